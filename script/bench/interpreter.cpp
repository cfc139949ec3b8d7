// Statements per second of the real statement loop, for a loop of cheap statements run 100,000
// times, with 100 and with 100,000 variables in the store: the per-statement refresh reads and
// writes a fixed set of variables, so the rate must not fall with the size of the store.
//
// Nothing in the engine changes a variable at run time yet, so the loops cannot end by their own
// condition; the line callback ends the run after the wanted number of statements instead.
#include <benchmark/benchmark.h>

#include <string>

#include "base/Classes.h"
#include "core/VariableManager.h"
#include "script/ScriptHost.h"
#include "script/mscriptexec.h"

namespace {

constexpr int kIterations = 100000;

struct Ended {};

// No system behind it: fixed clock texts, so the figures are the interpreter's own.
class BenchHost : public TScriptHost {
 public:
  uint32_t tick = 0;
  uint32_t TickCount() override { return ++tick; }
  [[noreturn]] void ExitProcess(int) override { throw Ended{}; }
  AnsiString ExeFile() override { return "C:\\Setup\\setup.exe"; }
  AnsiString DateText() override { return "1/2/2024"; }
  AnsiString TimeText() override { return "10:11:12 AM"; }
};

struct Script {
  TStringList commands, keys, flags, media;
  TScriptParameterStore params;
  TStringList* store = new TStringList;
  Script() { params.Add(store); }
  void Add(const std::string& command, const std::vector<std::string>& values = {}) {
    std::string key = "{KEY-" + std::to_string(commands.Count()) + "}";
    commands.Add(command);
    keys.Add(key);
    flags.Add("");
    media.Add("");
    store->Add(key);
    for (size_t i = 0; i < 4; ++i) store->Add(i < values.size() ? values[i] : std::string());
  }
};

// The setup information a payload would carry, the same for every benchmark.
void ResetSetupInformation() {
  CommandLineProperties.Clear();
  CompilerConstants->Clear();
  ScriptSourceRefs->Clear();
  ProductCode = "{12345678-1111-2222-3333-444444444444}";
  ProductTitle = "Bench";
  RevisionCode = "{AAAAAAAA-1111-2222-3333-444444444444}";
  CacheMode = 0;
}

// kind 0: Label / Comment / GoTo Label (3 statements per pass);
// kind 1: While (always true) / Comment / Wend (3 statements per pass).
void RunLoop(benchmark::State& state, int kind) {
  const int variables = static_cast<int>(state.range(0));
  SilentMode = state.range(1) != 0;
  BenchHost host;
  SetScriptHost(&host);
  ResetSetupInformation();

  Script s;
  s.Add("Set Variable", {"X", ""});
  if (kind == 0) {
    s.Add("Label", {"top"});
    s.Add("Comment", {"cheap"});
    s.Add("GoTo Label", {"top"});
  } else {
    s.Add("While", {"$X$", "0", "", ""});
    s.Add("Comment", {"cheap"});
    s.Add("Wend");
  }
  const int64_t statements = 3LL * kIterations;
  for (auto _ : state) {
    int64_t ran = 0;
    TScriptLineCallback cb = [&](int) {
      if (ran == 1) {
        // The store after phase 3 clears it: filled here, outside the timing.
        state.PauseTiming();
        for (int i = 0; i < variables; ++i)
          ScriptVariables.SetValue("BENCH_VARIABLE_" + std::to_string(i), "value");
        state.ResumeTiming();
      }
      return ran++ < statements;
    };
    try {
      RunScript(&s.commands, &s.keys, &s.flags, &s.media, &s.params, cb, "C:\\Temp\\setup.msi");
    } catch (const Ended&) {
      state.SkipWithError("the run ended the process");
    }
    benchmark::DoNotOptimize(ran);
  }
  SetScriptHost(nullptr);
  SilentMode = false;
  state.counters["statements/s"] =
      benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsIterationInvariantRate);
  TStringList all;
  // ToList gives name and value entries.
  state.counters["variables"] = static_cast<double>(ScriptVariables.ToList(all) / 2);
}

// A whole run (compile check and execution) of a script of N lines: every parameter read looks
// up its line's key, so the cost per line must not grow with the script's length.
void LargeScript(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  BenchHost host;
  SetScriptHost(&host);
  ResetSetupInformation();
  Script s;
  s.Add("Set Variable", {"X", ""});
  for (int i = 0; i < lines; ++i) {
    if (i % 2) s.Add("If", {"$X$", "0", "never", ""}), s.Add("Comment", {"skipped"}), s.Add("End");
    else s.Add("Comment", {"line"});
  }
  for (auto _ : state) {
    try {
      RunScript(&s.commands, &s.keys, &s.flags, &s.media, &s.params, nullptr, "C:\\Temp\\setup.msi");
    } catch (const Ended&) {
      state.SkipWithError("the run ended the process");
    }
  }
  SetScriptHost(nullptr);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(s.commands.Count()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(LargeScript)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void GoToLoop(benchmark::State& state) { RunLoop(state, 0); }
void WhileLoop(benchmark::State& state) { RunLoop(state, 1); }

// Args: variables in the store, silent (the silent-mode rule looks at the command line).
BENCHMARK(GoToLoop)->Args({100, 0})->Args({100000, 0})->Args({100, 1})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WhileLoop)->Args({100, 0})->Args({100000, 0})->Unit(benchmark::kMillisecond);

}  // namespace
