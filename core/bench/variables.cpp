// Store operations as the store grows: get and set must stay flat from 1,000 to 100,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/VariableManager.h"

namespace {

// Script-like names: upper-case words of 6 to 16 letters, digits and underscores (fixed seed).
AnsiString ScriptName(uint32_t& seed) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  AnsiString n(1, static_cast<char>('A' + (next() >> 8) % 26));
  size_t len = 6 + (next() >> 8) % 11;
  while (n.size() < len) n += alphabet[(next() >> 8) % 37];
  return n;
}

struct Store {
  // numbered: names that differ only in a decimal suffix (VARIABLE_0 ... VARIABLE_n).
  Store(int n, bool numbered = false) : vm(false, true) {
    uint32_t seed = 12345;
    while (static_cast<int>(names.size()) < n) {
      AnsiString name = numbered ? Format("VARIABLE_%d", static_cast<int>(names.size()))
                                 : ScriptName(seed);
      if (vm.Exists(name)) continue;
      names.push_back(name);
      vm.SetValue(name, Format("value number %d", n));
    }
  }
  TVariableManager vm;
  std::vector<AnsiString> names;
};

// Names visited in a scattered order so the caches see the table's real spread.
size_t Next(size_t i, size_t n) { return (i + 7919) % n; }

void BM_Get(benchmark::State& state) {
  Store s(static_cast<int>(state.range(0)));
  size_t i = 0, n = s.names.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.vm.GetValue(s.names[i]));
    i = Next(i, n);
  }
}

void BM_GetNumberedNames(benchmark::State& state) {
  Store s(static_cast<int>(state.range(0)), true);
  size_t i = 0, n = s.names.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.vm.GetValue(s.names[i]));
    i = Next(i, n);
  }
}

void BM_Set(benchmark::State& state) {
  Store s(static_cast<int>(state.range(0)));
  size_t i = 0, n = s.names.size();
  const AnsiString value = "a new value";
  for (auto _ : state) {
    s.vm.SetValue(s.names[i], value);
    i = Next(i, n);
  }
}

void BM_ExpandOneReference(benchmark::State& state) {
  Store s(static_cast<int>(state.range(0)));
  size_t i = 0, n = s.names.size();
  std::vector<AnsiString> texts;
  for (size_t k = 0; k < n; k += n / 100)
    texts.push_back("C:\\Program Files\\$" + s.names[k] + "$\\bin");
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.vm.Expand(texts[i % texts.size()]));
    ++i;
  }
}

// 10 KB of text holding 100 references spread over it.
void BM_Expand10KBText100Refs(benchmark::State& state) {
  Store s(static_cast<int>(state.range(0)));
  AnsiString text;
  const AnsiString filler(84, 'x');
  for (int k = 0; k < 100; ++k) {
    text += filler;
    text += "$" + s.names[(static_cast<size_t>(k) * 7919) % s.names.size()] + "$";
  }
  text.resize(10 * 1024, 'y');
  for (auto _ : state) benchmark::DoNotOptimize(s.vm.Expand(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_Get)->Arg(1000)->Arg(100000);
BENCHMARK(BM_GetNumberedNames)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Set)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ExpandOneReference)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Expand10KBText100Refs)->Arg(1000)->Arg(100000);
