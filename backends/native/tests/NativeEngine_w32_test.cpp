// The native engine on the bench: Create Folder and Delete Files run at once and through the
// queue, rolled back through the undo log, failures answered through the five-button question
// (driven by windriver.exe), silent runs that never block.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "backends/native/NativeEngine_w32.h"
#include "backends/native/tests/NativeBench_w32.h"
#include "backends/native/UndoLog.h"
#include "backends/native/tests/NativeBenchFixture_w32.h"
#include "base/Forms_w32.h"
#include "core/FileUtils_w32.h"
#include "core/TraceLog.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/uDlgAPI.h"
#include "tests/support/HangGuard_w32.h"

namespace {

// windriver.exe (beside this binary) on this process's windows; its exit code.
DWORD Drive(const std::string& args) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string exe(path, n);
  // Cut after the last backslash, so the driver is found beside the test program whatever the
  // current folder is.
  exe = exe.substr(0, exe.find_last_of('\\') + 1) + "windriver.exe";
  // The process id confines the driver to this program's windows, so a dialog of the same title
  // elsewhere is left alone.
  std::string cmd = "\"" + exe + "\" --pid " + std::to_string(GetCurrentProcessId()) + " " + args;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a writable command line, hence data() and not c_str(). A failed start
  // returns 0xFFFFFFFF, which cannot pass for the driver's success code 0.
  if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return 0xFFFFFFFF;
  // If the driver is still running after a minute, the exit code read next is STILL_ACTIVE (259),
  // which also fails a check for 0.
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}


TEST_F(NativeEngineBench, ImmediateCreateFolderAndItsRollback) {
  HangGuard guard(60000);
  const std::string folder = tree.Path() + "app\\deep\\er";
  // Made outside the engine, so no undo record covers this level and the rollback has to leave it
  // in place.
  ForceDirectoriesAnsi(tree.Path() + "app");
  EXPECT_TRUE(Run("Create Folder", {folder}));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_TRUE(DirectoryExistsAnsi(folder));
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "1024");
  EXPECT_EQ(ReadTrace(trace),
            (std::vector<std::string>{"      <NATIVE INSTALL>", "        <Create Folder>",
                                      "        < " + folder + " >", "        </Create Folder>",
                                      "      </NATIVE INSTALL>"}));
  // Rollback removes the levels this run made and keeps the one that was there.
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_FALSE(DirectoryExistsAnsi(tree.Path() + "app\\deep"));
  EXPECT_TRUE(DirectoryExistsAnsi(tree.Path() + "app"));
  const auto lines = ReadTrace(trace);
  // The folder's frame takes five lines and the rollback adds at least two, so index 5 is the
  // first line of the rollback.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[5], "      <NATIVE ROLLBACK>");
  EXPECT_EQ(lines.back(), "      </NATIVE ROLLBACK>");
}

TEST_F(NativeEngineBench, QueuedLinesWaitForTheQueueRun) {
  HangGuard guard(60000);
  const std::string folder = tree.Path() + "queued";
  const std::string a = tree.File("old\\a.tmp"), b = tree.File("old\\b.tmp"),
                    keep = tree.File("old\\keep.txt");
  // Deleting a read-only file fails on Windows until the attribute is cleared, so this checks that
  // the engine takes care of it.
  SetFileAttributesA(b.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(Run("Create Folder", {folder}, true));
  EXPECT_TRUE(Run("Delete Files", {tree.Path() + "old", "*.tmp"}, true));
  EXPECT_FALSE(DirectoryExistsAnsi(folder)) << "nothing happens before the queue runs";
  EXPECT_EQ(NativeQueueTotal(), 1024 + 102400);
  // The 12 is the line number that the fixture's Run passes, and the parameters are already joined
  // to comma text when the line is queued.
  EXPECT_EQ(NativeQueueLines(),
            (std::vector<AnsiString>{"Create Folder", "12", folder, "Win32", "Delete Files", "12",
                                     tree.Path() + "old,*.tmp", "Win32"}));
  // The frame names the queue run itself, and the two actions follow inside it in the order they
  // were queued. Progress ends at 1024 + 102400 = 103424.
  EXPECT_TRUE(RunNativeCommand("DELAYEDINSTALL", nullptr, 0, false));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_TRUE(DirectoryExistsAnsi(folder));
  EXPECT_FALSE(FileExistsAnsi(a));
  EXPECT_FALSE(FileExistsAnsi(b)) << "read-only files are deleted too";
  EXPECT_TRUE(FileExistsAnsi(keep));
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "103424");
  EXPECT_EQ(ReadTrace(trace),
            (std::vector<std::string>{
                "      <NATIVE DELAYEDINSTALL>", "        <Create Folder>",
                "        < " + folder + " >", "        </Create Folder>", "        <Delete Files>",
                "        < " + tree.Path() + "old\\*.tmp >", "        </Delete Files>",
                "      </NATIVE DELAYEDINSTALL>"}));
}

TEST_F(NativeEngineBench, QueuedFailureStopsTheQueue) {
  HangGuard guard(60000);
  const std::string first = tree.Path() + "first", third = tree.Path() + "third";
  PackagePlatform = "x64";  // each entry runs under the platform it was queued with
  Run("Create Folder", {first}, true);
  Run("Create Folder", {Blocked()}, true);
  PackagePlatform = "Win32";
  Run("Create Folder", {third}, true);
  // Set after the lines were queued and still obeyed: the error policy is read when the queue runs
  // and is not stored with an entry.
  SetVariable("NATIVE_ERROR", "ABORT", "test");
  // A marker value: the queue run works with its own total and has to put this one back, even when
  // it stops early.
  NativeProgressTotal = 777;
  RunNativeCommand("DELAYEDINSTALL", nullptr, 0, false);
  EXPECT_EQ(NativeResult, 0);
  EXPECT_TRUE(DirectoryExistsAnsi(first));
  EXPECT_FALSE(DirectoryExistsAnsi(third));
  EXPECT_EQ(PackagePlatform, "Win32");
  EXPECT_EQ(NativeProgressTotal, 777);
  const auto lines = ReadTrace(trace);
  // The abort leaves the action and the outer frame open, so the end of the error block is the
  // last line written.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "      </NATIVE DELAYEDINSTALL>"), 0);
  EXPECT_EQ(lines.back(), "        </NATIVE ERROR>");
}

// The error question answered through windriver.
TEST_F(NativeEngineBench, ErrorQuestionAnswers) {
  HangGuard guard(120000);
  // The three answers that do not retry meet a lasting fault. For Yes and Yes to All the blocker
  // is deleted first, so the single retry succeeds and no second question comes up to wait for an
  // answer.
  const struct {
    const char* button;
    bool unblockFirst;  // the fault is mended before the answer
    int result;
    const char* policyAfter;
    const char* cancelled;
    bool made;
  } kCases[] = {
      {"No", false, 1, "", "FALSE", false},
      {"No to All", false, 1, "IGNORE", "FALSE", false},
      {"Yes to All", true, 1, "RETRY", "FALSE", true},
      {"Yes", true, 1, "", "FALSE", true},
      {"Cancel", false, 0, "", "TRUE", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    // The "to all" rows leave a policy behind, which would keep the question from showing in the
    // next row and make the driver wait in vain.
    SetVariable("NATIVE_ERROR", "", "test");
    SetVariable("QORV_IsCancelled", "FALSE", "test");
    const std::string folder = Blocked();
    DWORD driven = 0xFFFFFFFF;
    // Run blocks this thread while the question is open, so the click has to come from another
    // one. The driver waits up to 20 seconds for the window, so it may start before the question
    // appears.
    std::thread driver([&] {
      const std::string blocker = tree.Path() + "blocker";
      if (c.unblockFirst) {
        Drive("--title Error --wait 20000 --list");  // the question is up
        // With the file gone its name is free, and the retry can make "blocker" as a folder with
        // "sub" below it.
        DeleteFileA(blocker.c_str());
      }
      driven = Drive(std::string("--title Error --wait 20000 --click \"") + c.button + "\"");
    });
    Run("Create Folder", {folder});
    // Joined before driven is read, as the thread writes it; its lambda also refers to locals of
    // this loop pass.
    driver.join();
    EXPECT_EQ(driven, 0u);
    EXPECT_EQ(NativeResult, c.result);
    EXPECT_EQ(GetVariable("NATIVE_ERROR"), c.policyAfter);
    EXPECT_EQ(GetVariable("QORV_IsCancelled"), c.cancelled);
    EXPECT_EQ(DirectoryExistsAnsi(folder), c.made);
    // After a retry "blocker" is a folder, otherwise it is still a file. Both kinds of removal are
    // tried, and the one that does not fit simply fails, so the next row can create the file anew.
    DeleteFolderContents(tree.Path() + "blocker", true);
    RemoveDirectoryA((tree.Path() + "blocker").c_str());
    DeleteFileA((tree.Path() + "blocker").c_str());
  }
  const auto lines = ReadTrace(trace);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "        <NATIVE ERROR>"), lines.end());
}

TEST_F(NativeEngineBench, PoliciesWithoutQuestion) {
  HangGuard guard(60000);
  const struct {
    const char* policy;
    bool silent;
    int result;
    const char* cancelled;
  } kCases[] = {
      {"IGNORE", false, 1, "FALSE"},
      {"", true, 1, "FALSE"},  // silent: the question is never shown
      {"ABORT", false, 0, "TRUE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.policy);
    SetVariable("NATIVE_ERROR", c.policy, "test");
    // The ABORT row sets this to TRUE, so it is reset before each run to show what that run did by
    // itself.
    SetVariable("QORV_IsCancelled", "FALSE", "test");
    SilentMode = c.silent;
    Run("Create Folder", {Blocked()});
    EXPECT_EQ(NativeResult, c.result);
    EXPECT_EQ(GetVariable("QORV_IsCancelled"), c.cancelled);
  }
}

// A silent run ends; an aborted action with ABORTONERROR rolls back what the run made.
TEST_F(NativeEngineBench, SilentAbortRollsBack) {
  HangGuard guard(60000);
  SilentMode = true;
  // Turns a failed action into a rollback of the whole run, where the fixture's default of FALSE
  // would leave the first folder standing.
  SetVariable("ABORTONERROR", "TRUE", "test");
  const std::string made = tree.Path() + "made";
  EXPECT_TRUE(Run("Create Folder", {made}));
  EXPECT_TRUE(DirectoryExistsAnsi(made));
  SetVariable("NATIVE_ERROR", "ABORT", "test");
  // The call reports the failed action, while NativeResult has since been overwritten by the
  // rollback that followed; the two therefore disagree here, false against 1.
  EXPECT_FALSE(Run("Create Folder", {Blocked()}));
  EXPECT_EQ(NativeResult, 1) << "the rollback's own result";
  EXPECT_FALSE(DirectoryExistsAnsi(made));
  EXPECT_EQ(GetVariable("QORV_IsCancelled"), "TRUE") << "the cancel request outlives the rollback";
}

}  // namespace
