// Several threads on the one store at once: writers, readers, expansion and the export. Run
// under the host sanitizers (and ThreadSanitizer when built with it) this must stay silent.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/VariableManager.h"

namespace {

TEST(VariablesThreads, ConcurrentReadWriteExport) {
  ClearVariables();
  constexpr int kWriters = 4, kRounds = 3000;
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([w, &bad] {
      AnsiString prefix = Format("T%d_", w);
      for (int i = 0; i < kRounds; ++i) {
        SetVariable(prefix + IntToStr(i % 50), IntToStr(i), "Test Action");
        ScriptVariables.SetValue("SHARED", prefix + IntToStr(i));
        AnsiString v = GetVariable(prefix + IntToStr(i % 50));
        if (v != IntToStr(i)) bad = true;  // only this thread writes its own names
        AnsiString s = ExpandVariables("<$SHARED$>");
        if (s.size() < 2 || s.front() != '<' || s.back() != '>') bad = true;
      }
    });
  }
  threads.emplace_back([&bad] {
    for (int i = 0; i < 300; ++i) {
      TStringList list;
      list.SetCommaText(GetVariablesAsCommaText());
      if (list.Count() % 2 != 0) bad = true;
      (void)TextToBool(GetVariable("SHARED"));
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(bad);
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < 50; ++k)
      EXPECT_TRUE(VariableExists(Format("t%d_%d", w, k)));
  TStringList all;
  EXPECT_EQ(ScriptVariables.ToList(all), 2 * (kWriters * 50 + 1));
  ClearVariables();
}

}  // namespace
