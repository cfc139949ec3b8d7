// The run-program commands on the bench: a cancel while the program runs shows the box, stores
// -314 and leaves the program running; the light-mode stub prepending keeps the file on failure.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Forms_w32.h"
#include "core/FileUtils_w32.h"
#include "core/VariableManager.h"
#include "core/tests/launchprobe_w32.h"
#include "core/tests/w32_temp_dir.h"
#include "script/commands/ProgramRuns_w32.h"
#include "script/tests/ScriptTestSupport.h"
#include "tests/support/HangGuard_w32.h"

namespace {

// Runs real programs and real files: a probe process is started by a script, cancelled from a
// second thread and must survive. While the script blocks the test thread, a timer on that same
// thread finds the message box, records its text here and closes it. The remaining tests call the
// stub prepending and the reporting file search directly, on temporary trees.
std::vector<std::string> g_boxes;

// Returning TRUE goes on to the next window, FALSE ends the enumeration, so one call handles at
// most one box. OK is posted, not sent, so the box closes after this callback has returned.
BOOL CALLBACK CloseBox(HWND w, LPARAM) {
  char cls[32] = "", text[256] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
  GetDlgItemTextA(w, 65535, text, sizeof text);
  g_boxes.push_back(text);
  PostMessageA(w, WM_COMMAND, IDOK, 0);
  return FALSE;
}

void CALLBACK CloseBoxTick(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), CloseBox, 0);
}

class ProgramRunsOnBench : public ::testing::Test, public ScriptRunFixture {};

TEST_F(ProgramRunsOnBench, CancelDuringALongRunStoresMinus314AndLeavesTheProgram) {
  HangGuard guard(120000);
  TempTree t("runs_cancel");
  // Asked for on the test thread before the canceller uses it: a window belongs to the thread that
  // creates it, and the wake-up messages must arrive here.
  Application.Handle();
  // A timer without a window is dispatched by this thread's message loops, including the one
  // inside a modal message box, so it still fires while RunTest is blocked.
  const UINT_PTR closer = SetTimer(nullptr, 0, 100, CloseBoxTick);
  const std::string probe = ProbePath();
  for (const std::string command : {"Run Program", "Run Program As"}) {
    SCOPED_TRACE(command);
    const bool as = command == "Run Program As";
    const std::string out = t.Path() + (as ? "as.txt" : "run.txt");
    const std::string args = "\"" + out + "\" 5 60000";
    TestScript s;
    // With ABORTONERROR "FALSE" the script goes on after the cancel, so the line that copies
    // ABORTEDONERROR can still run.
    s.Add("Set Variable", {"ABORTONERROR", "FALSE"});
    if (as)
      s.Add(command, {probe, "", args, "1", "", "", "", "rc", "TRUE", ""});
    else
      s.Add(command, {probe, "TRUE", args, "TRUE", "rc"});
    s.Add("Set Variable", {"AFTER", "$ABORTEDONERROR$"});
    g_boxes.clear();
    std::atomic<bool> stop{false};
    // Written by the canceller and read only after join, so it needs no atomic.
    DWORD pid = 0;
    std::thread canceller([&] {
      // Waiting for the probe's record makes sure that the program is running before the cancel is
      // set.
      pid = ReadProbeRecord(out, 30000).pid;
      SetVariable("QORV_IsCancelled", "TRUE", "test");
      // The waiting loop sleeps in its message wait until something arrives.
      while (!stop) {
        PostMessageA(Application.Handle(), WM_NULL, 0, 0);
        Sleep(100);
      }
    });
    RunTest(s);
    stop = true;
    canceller.join();
    EXPECT_EQ(GetVariable("RC"), "-314");
    EXPECT_EQ(GetVariable("AFTER"), "TRUE");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Setup cancelled");
    ASSERT_NE(pid, 0u);
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    ASSERT_NE(h, nullptr);
    // A wait of zero only polls: a timeout means the process has not ended.
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
    // The command leaves the program alive, so the test has to end it.
    TerminateProcess(h, 0);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
  }
  KillTimer(nullptr, closer);
}

TEST(PrependStub, JoinsOrLeavesTheFileAlone) {
  TempTree t("prepend");
  const std::string file = t.File("pack.dat", "PAYLOAD");
  // On success the original stays under ".nox", the joined file starts with the stub's "MZ" and
  // ends with the 7 bytes of the payload, and no ".to" file remains.
  ASSERT_TRUE(PrependStub(file));
  AnsiString joined = ReadFileBytes(file);
  EXPECT_EQ(ReadFileBytes(file + ".nox"), "PAYLOAD");
  EXPECT_EQ(joined.substr(0, 2), "MZ");
  EXPECT_EQ(joined.substr(joined.size() - 7), "PAYLOAD");
  EXPECT_FALSE(FileExistsAnsi(file + ".to"));

  // The file is already aside once: nothing may be overwritten.
  const std::string other = t.File("other.dat", "SECOND");
  t.File("other.dat.nox", "OLDER");
  EXPECT_FALSE(PrependStub(other));
  EXPECT_EQ(ReadFileBytes(other), "SECOND");
  EXPECT_EQ(ReadFileBytes(other + ".nox"), "OLDER");
  EXPECT_FALSE(FileExistsAnsi(other + ".to"));

  EXPECT_FALSE(PrependStub(t.Path() + "missing.dat"));
  EXPECT_FALSE(FileExistsAnsi(t.Path() + "missing.dat.to"));
}

// Has no work of its own; it only supplies an object on which Terminate can be called before the
// search starts.
class TIdleThread : public TThread {
  void Execute() override {}
};

TEST(FindAllFilesReporting, PublishesProgressAndStopsWhenTerminated) {
  TempTree t("find_reporting");
  t.File("data\\a.txt");
  t.File("data\\b.txt");
  SetVariable("QORV_thProgressText", "", "test");
  auto all = FindAllFilesReporting(t.Path() + "data\\*.txt", true, false);
  ASSERT_EQ(all->Count(), 2);
  // The progress text is left at the last path found, index 1 of the two.
  EXPECT_EQ(GetVariable("QORV_thProgressText"), (*all)[1]);
  EXPECT_EQ(GetVariable("QORV_thMax"), "100");

  TIdleThread stopped;
  stopped.Terminate();
  auto first = FindAllFilesReporting(t.Path() + "data\\*.txt", true, false, &stopped);
  // The search was told to stop beforehand and still returns one file, so the stop takes effect
  // after a find has been added.
  EXPECT_EQ(first->Count(), 1);
}

}  // namespace
