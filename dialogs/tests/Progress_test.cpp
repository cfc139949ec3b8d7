// Progress reports, the heartbeat and the taskbar button's state around prompts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/VariableManager.h"
#include "dialogs/Progress.h"
#include "script/ScriptState.h"

namespace {

// Records what the display asks of the taskbar button.
class TRecordingTaskbar : public TTaskbarButton {
 public:
  // A test sets this to false to act as a system without a taskbar list.
  bool available = true;
  std::vector<std::string> calls;
  bool Available() override { return available; }
  void SetState(uintptr_t window, TTaskbarState state) override {
    // The window is recorded as a plain number, so the tests can tell ParentWindow (77) from a
    // window passed as an argument (5).
    calls.push_back("state " + std::to_string(window) + " " + std::to_string(int(state)));
  }
  void SetValue(uintptr_t window, uint64_t completed, uint64_t total) override {
    calls.push_back("value " + std::to_string(completed) + "/" + std::to_string(total));
  }
  void SetOverlay(uintptr_t window, bool on, const AnsiString& description) override {
    calls.push_back("overlay " + std::to_string(window) + (on ? " on " : " off ") + description);
  }
};

class ProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearVariables();
    // The mode saved by a prompt outlives the call that saved it, so one test's prompt would
    // otherwise reach into the next.
    ResetTaskbarPromptState();
    SetTaskbarButton(&taskbar);
    // No real window: the number just has to turn up again in the recorded calls.
    ParentWindow = 77;
  }
  void TearDown() override {
    SetTaskbarButton(nullptr);
    ParentWindow = 0;
    ClearVariables();
  }
  static void SetProgressVariables(const char* text, const char* pos, const char* max,
                                   const char* min) {
    SetVariable("QORV_thProgressText", text, "test");
    SetVariable("QORV_thProgress", pos, "test");
    SetVariable("QORV_thMax", max, "test");
    SetVariable("QORV_thMin", min, "test");
  }
  // Text, position, maximum, minimum: the order in which the expected values of the cases are
  // written.
  static std::vector<std::string> ProgressVariables() {
    return {GetVariable("QORV_thProgressText"), GetVariable("QORV_thProgress"),
            GetVariable("QORV_thMax"), GetVariable("QORV_thMin")};
  }
  TRecordingTaskbar taskbar;
};

TEST_F(ProgressTest, ReportsWriteWhatTheyCarry) {
  using V = std::vector<std::string>;
  // "$IGNORE$" keeps the text and position -1 keeps all three numbers, so the two together leave
  // just the heartbeat. Either can be used alone: the third case writes numbers under the old
  // text, the fourth a text over the old numbers. With "$QORV$" the arguments are not used, so the
  // 99s appear nowhere.
  struct Case {
    const char* text;
    int64_t position, maximum, minimum;
    V want;  // text, position, maximum, minimum afterwards
  } cases[] = {
      {"Copying", 5, 10, 1, {"Copying", "5", "10", "1"}},
      {"$IGNORE$", -1, 50, 0, {"old", "1", "2", "0"}},  // only the heartbeat
      {"$IGNORE$", 3000000000, 6000000000, 0, {"old", "3000000000", "6000000000", "0"}},
      {"New text", -1, 0, 0, {"New text", "1", "2", "0"}},
      {"$QORV$", 99, 99, 99, {"old", "1", "2", "0"}},  // re-publishes what stands
  };
  for (const Case& c : cases) {
    SetProgressVariables("old", "1", "2", "0");
    // Emptied first, because an empty text does not parse as a number: the check below passes only
    // if the report wrote a tick.
    SetVariable("QORV_LastDelegateTick", "", "test");
    ReportProgress(c.text, c.position, c.maximum, c.minimum);
    EXPECT_EQ(ProgressVariables(), c.want) << c.text << " " << c.position;
    int64_t tick = 0;
    EXPECT_TRUE(TryStrToInt64(GetVariable("QORV_LastDelegateTick"), tick)) << c.text;
  }
}

TEST_F(ProgressTest, ValuesThatAreNoNumbersRaiseOnTheMainThreadAndReadAsZeroOnAWorker) {
  // Two values are no numbers here, "half" and the empty minimum.
  SetProgressVariables("Busy", "half", "100", "");
  EXPECT_THROW(ReportProgress("$QORV$", 0, 0, 0), EConvertError);
  bool raised = false;
  std::thread worker([&] {
    // An exception that leaves a thread's function ends the whole program, so it is caught here
    // and turned into a flag.
    try {
      ReportProgress("$QORV$", 0, 0, 0);
    } catch (...) {
      raised = true;
    }
  });
  worker.join();
  EXPECT_FALSE(raised);
  // The zeros are also written back: "half" and the empty minimum both become "0", while the valid
  // 100 stays.
  EXPECT_EQ(ProgressVariables(), (std::vector<std::string>{"Busy", "0", "100", "0"}));
}

// CopyHeartbeat remembers the last report's tick, and TakeHeartbeat compares against it. With 100
// remembered, 100 gives false; 101 gives true and is remembered in turn, so the next call gives
// false again.
TEST_F(ProgressTest, HeartbeatMovesOnlyWithAReport) {
  SetVariable("QORV_LastDelegateTick", "100", "test");
  CopyHeartbeat();
  EXPECT_FALSE(TakeHeartbeat()) << "no report since the copy";
  SetVariable("QORV_LastDelegateTick", "101", "test");
  EXPECT_TRUE(TakeHeartbeat());
  EXPECT_EQ(GetVariable("QORV_LastActiveTick"), "101");
  EXPECT_FALSE(TakeHeartbeat()) << "the newer value was taken over";
}

TEST_F(ProgressTest, PromptsPauseTheButtonAndRestoreTheMode) {
  // The first prompt saves MARQUEE. Had the second one saved again, it would have stored PAUSE,
  // and the end of the prompts would bring back PAUSE instead of MARQUEE. In the re-apply step the
  // first two flags are not used: it passes false for both and still gets ERROR.
  struct Step {
    bool shown, error, reapply;
    const char* modeAfter;
    int state;
  } steps[] = {
      {true, false, false, "PAUSE", tbsPaused},
      {true, true, false, "ERROR", tbsError},  // a second prompt keeps the first saved mode
      {false, false, true, "ERROR", tbsError},  // re-apply: the recorded prompt again
      {false, false, false, "MARQUEE", tbsIndeterminate},
      {false, false, false, "MARQUEE", tbsIndeterminate},  // gone twice: the last saved value
  };
  SetVariable("PROGRESSMODE", "MARQUEE", "test");
  for (const Step& s : steps) {
    taskbar.calls.clear();
    SetTaskbarProgressState(s.shown, s.error, s.reapply);
    EXPECT_EQ(GetVariable("PROGRESSMODE"), s.modeAfter);
    // The whole list is compared, so each step must make exactly one call, for ParentWindow.
    EXPECT_EQ(taskbar.calls, std::vector<std::string>{"state 77 " + std::to_string(s.state)});
  }
  taskbar.available = false;
  taskbar.calls.clear();
  SetVariable("PROGRESSMODE", "", "test");
  SetTaskbarProgressState(true, true, false);
  EXPECT_EQ(GetVariable("PROGRESSMODE"), "") << "no taskbar list: nothing happens";
  EXPECT_TRUE(taskbar.calls.empty());
}

// A balloon's prompt state lasts while the script goes on: a mode the script sets meanwhile
// is not undone when the prompt ends.
TEST_F(ProgressTest, PromptEndKeepsAModeSetWhileItLasted) {
  SetVariable("PROGRESSMODE", "", "test");
  SetTaskbarProgressState(true, false, false);
  EXPECT_EQ(GetVariable("PROGRESSMODE"), "PAUSE");
  // The mode is no longer the PAUSE that the prompt set, so the prompt's end must not put back the
  // empty mode saved before it.
  SetVariable("PROGRESSMODE", "MARQUEE", "script");
  SetTaskbarProgressState(false, false, false);
  EXPECT_EQ(GetVariable("PROGRESSMODE"), "MARQUEE");

  // The other side of the rule: nothing changes the mode during this prompt, so its PAUSE gives
  // way to the MARQUEE saved at its start.
  SetTaskbarProgressState(true, false, false);
  SetTaskbarProgressState(false, false, false);
  EXPECT_EQ(GetVariable("PROGRESSMODE"), "MARQUEE") << "its own PAUSE is undone";
}

TEST_F(ProgressTest, OverlayFollowsTheTrayAndIsReapplied) {
  // The overlay's description is taken from TITLE, also when the overlay is switched off.
  SetVariable("TITLE", "Demo", "test");
  taskbar.calls.clear();
  SetTaskbarOverlay(true, false);
  SetTaskbarOverlay(false, true);  // re-apply: the last choice, not the argument
  SetTaskbarOverlay(false, false);
  EXPECT_EQ(taskbar.calls,
            (std::vector<std::string>{"overlay 77 on Demo", "overlay 77 on Demo", "overlay 77 off Demo"}));
}

TEST_F(ProgressTest, RefreshSetsValueAndStateByMode) {
  using V = std::vector<std::string>;
  // The normal state comes first, then the value. ERROR and PAUSE add their own state after the
  // value, so theirs is the last one set, while MARQUEE sends one state and no value. The values
  // go out as 64-bit numbers without scaling.
  struct Case {
    const char* mode;
    int64_t position, maximum;
    V calls;
  } cases[] = {
      {"", 30, 60, {"state 5 2", "value 30/60"}},
      {"", 0, 0, {"state 5 2", "value 1/1"}},  // nothing to do counts as done
      {"MARQUEE", 30, 60, {"state 5 1"}},
      {"ERROR", 30, 60, {"state 5 2", "value 30/60", "state 5 4"}},
      {"PAUSE", 3000000000, 6000000000, {"state 5 2", "value 3000000000/6000000000", "state 5 8"}},
  };
  for (const Case& c : cases) {
    SetVariable("PROGRESSMODE", c.mode, "test");
    taskbar.calls.clear();
    // Window 5 differs from ParentWindow, so the expected calls also show that the argument
    // decides which button is changed.
    RefreshTaskbar(5, TProgressValues{"", c.position, c.maximum, 0});
    EXPECT_EQ(taskbar.calls, c.calls) << c.mode;
  }
}

}  // namespace
