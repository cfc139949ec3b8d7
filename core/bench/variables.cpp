// Store operations as the store grows: get and set must stay flat from 1,000 to 100,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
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

// The names to look up: every stored name once, in a shuffled order (fixed seed), copied into
// one array that the loop reads front to back. Each operation then hits a random place of the
// whole store at both sizes, while reading the probe names themselves streams through memory
// and costs the same at both sizes. (Walking the store's own name array with a large stride, as
// this benchmark first did, took a cache and TLB miss per operation on the benchmark's array
// at 100,000 names and charged it to the store.)
std::vector<AnsiString> ProbeOrder(const std::vector<AnsiString>& names) {
  std::vector<AnsiString> probe(names);
  uint32_t seed = 987654321u;
  for (size_t i = probe.size(); i > 1; --i) {
    seed = seed * 1664525u + 1013904223u;
    std::swap(probe[i - 1], probe[(seed >> 4) % i]);
  }
  // Fresh copies, so that long names' buffers lie in probe order too.
  std::vector<AnsiString> fresh;
  fresh.reserve(probe.size());
  for (const AnsiString& n : probe) fresh.emplace_back(n.data(), n.size());
  return fresh;
}

void RunGet(benchmark::State& state, bool numbered) {
  Store s(static_cast<int>(state.range(0)), numbered);
  const std::vector<AnsiString> probe = ProbeOrder(s.names);
  size_t i = 0, n = probe.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.vm.GetValue(probe[i]));
    if (++i == n) i = 0;
  }
}

void BM_Get(benchmark::State& state) { RunGet(state, false); }

// Names that differ only in a decimal suffix: the prescribed hash spreads them over few
// buckets, so this one shows the chains' length, not the store's scaling.
void BM_GetNumberedNames(benchmark::State& state) { RunGet(state, true); }

void BM_Set(benchmark::State& state) {
  Store s(static_cast<int>(state.range(0)));
  const std::vector<AnsiString> probe = ProbeOrder(s.names);
  size_t i = 0, n = probe.size();
  const AnsiString value = "a new value";
  for (auto _ : state) {
    s.vm.SetValue(probe[i], value);
    if (++i == n) i = 0;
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
