// "Display Dialog" without a window, "Hide Dialog" and the reboot commands with their resume
// entry, through the recording host and reboot seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/commands/Reboot.h"
#include "script/ScriptState.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

// A failing write throws before it records anything, and reboots are counted apart from entries,
// so a test can tell a missing entry from a missing reboot.
class RecordingReboot : public TRebootSeam {
 public:
  std::vector<TResumeEntry> written;
  int reboots = 0;
  bool failWrite = false;
  void WriteResumeEntry(const TResumeEntry& e) override {
    if (failWrite) throw Exception("access denied");
    written.push_back(e);
  }
  void RequestReboot() override { ++reboots; }
};

// The seam points at a member of this fixture, so it must be cleared before the member goes away.
// The other resets undo globals that the tests or the run change.
class DialogCommands : public ::testing::Test, public ScriptRunFixture {
 protected:
  RecordingReboot reboot;
  DialogCommands() { SetRebootSeam(&reboot); }
  ~DialogCommands() override {
    SetRebootSeam(nullptr);
    ParentWindow = 0;
    SilentMode = false;
    CommandLineArgs.clear();
    SfxPathArg.clear();
  }
};

// A modeless dialog's answer is its window handle, here 4242, while the result variable gets
// NOTMODAL. After "Hide Dialog" both WINDOWHANDLE and ParentWindow are back to 0.
TEST_F(DialogCommands, ModelessDialogSetsTheWindowHandleAndHideDialogClearsIt) {
  TestScript s;
  s.Add("Display Dialog", {"Progress", "RES", "FALSE"})  // 0
      .Add("Comment", {})                               // 1
      .Add("Hide Dialog", {});                          // 2
  std::vector<std::string> seen;
  int hides = 0;
  struct Host : FakeHost {
    int* hides;
    std::vector<std::string>* seen;
    void HideDialogs() override {
      ++*hides;
      // Reading the variable inside the call shows the order: the handle is still 4242 while the
      // host hides the dialogs and is reset only afterwards.
      seen->push_back(GetVariable("WINDOWHANDLE"));
    }
  };
  Host h;
  h.hides = &hides;
  h.seen = &seen;
  h.dialogAnswers = {4242};
  SetScriptHost(&h);
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"4242"}));
  EXPECT_EQ(GetVariable("RES"), "NOTMODAL");
  EXPECT_EQ(GetVariable("WINDOWHANDLE"), "0");
  EXPECT_EQ(ParentWindow, 0u);
  // The local host dies with this function, so the fixture's host has to be back in place before
  // returning.
  SetScriptHost(&host);
}

TEST_F(DialogCommands, SilentModelessDialogStoresNoWindowHandle) {
  // A silent run answers every dialog with Next (6); that is no window of a modeless dialog.
  TestScript s;
  s.Add("Display Dialog", {"Progress", "RES", "FALSE"})
      .Add("Display Dialog", {"Welcome", "RES2", "TRUE"});
  Property("SILENT", "TRUE");
  SilentMode = true;
  host.dialogAnswers = {kDialogNext, kDialogNext};
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_EQ(host.dialogsShown.size(), 2u);
  EXPECT_EQ(GetVariable("RES"), "NOTMODAL");
  EXPECT_EQ(GetVariable("WINDOWHANDLE"), "0");
  EXPECT_EQ(ParentWindow, 0u);
  EXPECT_EQ(GetVariable("RES2"), "NEXT");
}

// The numbers are script positions. Dialog 0 is detached only when the next dialog is about to be
// prepared, dialog 1 is detached before 3 is prepared, and the last dialog has no detach call at
// all.
TEST_F(DialogCommands, EachDialogIsBoundBeforeItShowsAndTheLastModalOneDetachedFirst) {
  TestScript s;
  s.Add("Display Dialog", {"Welcome", "RES", "TRUE"})    // 0
      .Add("Display Dialog", {"Progress", "RES", "FALSE"})  // 1
      .Add("Hide Dialog", {})                               // 2
      .Add("Display Dialog", {"Finish", "RES", "TRUE"});    // 3
  host.dialogAnswers = {kDialogNext, 777, kDialogNext};
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_EQ(host.dialogCalls,
            (std::vector<std::string>{"prepare 0", "show 0", "detach 0", "prepare 1", "show 1",
                                      "detach 1", "prepare 3", "show 3"}));
}

// The first terminate line ends the run, so the 9 is never reached. Text that is not a number
// gives exit code 0.
TEST_F(DialogCommands, TerminateWithExitCodeFromAVariable) {
  TestScript s;
  s.Add("Terminate with Exit Code", {"$CODE$"}).Add("Terminate with Exit Code", {"9"});
  Property("CODE", "3010");
  EXPECT_EQ(RunTest(s), 3010);
  TestScript t;
  t.Add("Terminate with Exit Code", {"not a number"});
  EXPECT_EQ(RunTest(t), 0);
}

// The resume command quotes the launcher path when one is set, otherwise the setup's own path, and
// then appends the arguments. Only "Reboot and Resume" sets runOnce, and a plain reboot writes no
// entry.
TEST_F(DialogCommands, RebootCommandsRegisterTheResumeEntryAndEndTheRun) {
  struct Case {
    const char* command;
    bool allUsers;
    const char* sfx;
    const char* args;
    bool written, runOnce;
    const char* data;
  } cases[] = {
      {"Reboot and Login", false, "", "", true, false, "\"C:\\Setup\\setup.exe\""},
      {"Reboot and Resume", true, "", "/s TARGET=x", true, true,
       "\"C:\\Setup\\setup.exe\" /s TARGET=x"},
      {"Reboot and Login", false, "D:\\media\\launch.exe", "/l=c:\\a.log", true, false,
       "\"D:\\media\\launch.exe\" /l=c:\\a.log"},
      {"Reboot Computer", false, "", "", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    reboot.written.clear();
    reboot.reboots = 0;
    SfxPathArg = c.sfx;
    CommandLineArgs = c.args;
    // Property adds to this list, so without the clear the ALLUSERS pair of the previous row would
    // still be there.
    CommandLineProperties.Clear();
    Property("ALLUSERS", c.allUsers ? "TRUE" : "FALSE");
    TestScript s;
    s.Add(c.command, {}).Add("Terminate with Exit Code", {"5"});
    EXPECT_EQ(RunTest(s), 0);  // the statement loop ends at the reboot line
    EXPECT_EQ(ran, (std::vector<int>{0}));
    EXPECT_EQ(reboot.reboots, 1);
    ASSERT_EQ(reboot.written.size(), c.written ? 1u : 0u);
    if (!c.written) continue;
    const TResumeEntry& e = reboot.written[0];
    EXPECT_EQ(e.name, "12345678");
    EXPECT_EQ(e.allUsers, c.allUsers);
    EXPECT_EQ(e.runOnce, c.runOnce);
    EXPECT_EQ(e.command, c.data);
  }
}

// The exception must not leave the reboot command: the run still ends with 0 and the reboot is
// requested once.
TEST_F(DialogCommands, RebootIsRequestedEvenWhenTheResumeEntryFails) {
  reboot.failWrite = true;
  TestScript s;
  s.Add("Reboot and Resume", {});
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_EQ(reboot.reboots, 1);
}

// The name is the eight characters after the opening brace; a shorter text gives what is left, so
// "{AB}" becomes "AB}". The path is quoted even without spaces, and empty arguments add no
// trailing blank.
TEST(ResumeEntry, NameAndCommandText) {
  EXPECT_EQ(ResumeValueName("{ABCDEF01-2222-3333-4444-555555555555}"), "ABCDEF01");
  EXPECT_EQ(ResumeValueName("{AB}"), "AB}");
  EXPECT_EQ(ResumeCommand("C:\\x y\\s.exe", ""), "\"C:\\x y\\s.exe\"");
  EXPECT_EQ(ResumeCommand("s.exe", "/s"), "\"s.exe\" /s");
}

}  // namespace
