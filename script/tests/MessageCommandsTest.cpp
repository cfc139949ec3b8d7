/*
 * Runs the message box, balloon and tray lines of a script against a seam that writes down each
 * call as text, and compares those texts with expected lists. The fixture installs the seam and a
 * host whose page window is 77; Run then puts a Display Dialog line in front of a test's own
 * lines, so that they have an owner window. Nothing reaches the seam until the run starts, and Run
 * gives back a copy of what it recorded. Comparing whole lists checks the order of the calls too.
 */
#include <gtest/gtest.h>

#include "dialogs/uDlgAPI.h"
#include "script/commands/Messages.h"
#include "ScriptTestSupport.h"

namespace {

class RecordingSeam : public TMessageSeam {
 public:
  // One text per call, in call order. The expected strings in the tests repeat these formats,
  // numbers in decimal.
  std::vector<std::string> calls;
  std::vector<int> answers;  // consumed by ShowBox in order; 0 when none are left
  bool newer = true;

  int ShowBox(uintptr_t owner, const AnsiString& text, const AnsiString& caption,
              uint32_t flags) override {
    calls.push_back("box " + std::to_string(owner) + " " + caption + "|" + text + " " +
                    std::to_string(flags));
    if (answers.empty()) return 0;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void PromptState(bool shown, bool error) override {
    // The error flag counts only while the prompt is shown; once hidden, the text is "prompt off"
    // whatever the flag says.
    calls.push_back(std::string("prompt ") + (shown ? (error ? "error" : "paused") : "off"));
  }
  void ShowTrayIcon(const AnsiString& hint) override { calls.push_back("icon " + hint); }
  void HideTrayIcon() override { calls.push_back("no icon"); }
  void SetOverlay(bool on) override { calls.push_back(on ? "overlay" : "no overlay"); }
  bool NewerBalloons() override { return newer; }
  void ShowBalloon(const AnsiString& title, const AnsiString& text, int icon, int ms) override {
    calls.push_back("balloon " + title + "|" + text + " " + std::to_string(icon) + " " +
                    std::to_string(ms));
  }
  // Takes its time in seconds, where the newer balloon takes milliseconds.
  void ShowOldBalloon(const AnsiString& title, const AnsiString& text, int icon,
                      int seconds) override {
    calls.push_back("old balloon " + title + "|" + text + " " + std::to_string(icon) + " " +
                    std::to_string(seconds));
  }
  void StartBalloonTimer(int ms) override { calls.push_back("timer " + std::to_string(ms)); }
  void HideWizard(uintptr_t w) override { calls.push_back("hide " + std::to_string(w)); }
  void RestoreWizard(uintptr_t w) override { calls.push_back("restore " + std::to_string(w)); }
};

// A wizard page is up, shown modeless: its window is 77.
class WizardHost : public FakeHost {
 public:
  intptr_t ShowDialog(const AnsiString&, bool, AnsiString&) override { return 77; }
};

class MessageCommands : public ::testing::Test, public ScriptRunFixture {
 protected:
  RecordingSeam seam;
  WizardHost wizard;
  void SetUp() override {
    SetScriptHost(&wizard);
    SetMessageSeam(&seam);
    HiddenToTray = false;
  }
  void TearDown() override {
    // The seam is a member of the fixture, so the global pointer must go before the member does.
    // ParentWindow and HiddenToTray are globals as well and would carry over into the next test.
    SetMessageSeam(nullptr);
    ParentWindow = 0;
    HiddenToTray = false;
  }
  // Runs the lines after TITLE is set; the calls the seam saw, the run's end left out.
  std::vector<std::string> Run(TestScript& lines, bool silent = false) {
    TestScript s;
    // Gives the lines under test their owner, window 77. In silent mode no page comes up and the
    // owner is 0.
    s.Add("Display Dialog", {"Page", "RES", "FALSE"});
    for (int i = 0; i < lines.Count(); ++i) {
      std::vector<std::string> values;
      for (int n = 1; n <= 10; ++n) values.push_back(lines.store->Get(i * 11 + n));
      s.Add(lines.commands.Get(i), values);
    }
    seam.calls.clear();
    if (silent) Property("SILENT", "TRUE");
    RunTest(s);
    CommandLineProperties.Clear();
    std::vector<std::string> calls = seam.calls;
    // Drops a single call, and only from the end. The "no icon" that opens the last tray case
    // stays, since other calls follow it.
    if (!calls.empty() && calls.back() == "no icon") calls.pop_back();
    return calls;
  }
};

// The flags join the icon's bits with the buttons' bits: icon "1" gives 0x20 and buttons "4" give
// 0x04, together 0x24. The answers are the Win32 result codes, from 1 for OK to 7 for NO.
TEST_F(MessageCommands, MessageBoxStylesAndAnswers) {
  struct Case {
    const char* icon;
    const char* buttons;
    int answer;
    uint32_t flags;
    const char* prompt;
    const char* stored;
  } cases[] = {
      {"0", "1", 1, 0x40, "prompt paused", "OK"},
      {"1", "4", 7, 0x24, "prompt paused", "NO"},
      {"2", "5", 2, 0x33, "prompt paused", "CANCEL"},
      {"3", "0", 3, 0x12, "prompt error", "ABORT"},
      {"0", "0", 4, 0x42, "prompt paused", "RETRY"},
      {"0", "0", 5, 0x42, "prompt paused", "IGNORE"},
      {"0", "4", 6, 0x44, "prompt paused", "YES"},
      {"0", "3", 4, 0x45, "prompt paused", "RETRY"},
      {"7", "9", 1, 0x00, "prompt paused", "OK"},  // out of range: no icon, the OK button
  };
  for (const Case& c : cases) {
    TestScript s;
    s.Add("Set Variable", {"WHO", "world"})
        .Add("MessageBox", {"Hi $WHO$", "Text for $WHO$", c.icon, c.buttons, "answer"});
    // Just one answer is queued; a box shown twice would add a call and fail the comparison.
    seam.answers = {c.answer};
    std::vector<std::string> calls = Run(s);
    const std::string box = "box 77 Hi world|Text for world " + std::to_string(c.flags);
    EXPECT_EQ(calls, (std::vector<std::string>{c.prompt, box, "prompt off"})) << c.icon << c.buttons;
    EXPECT_EQ(GetVariable("ANSWER"), c.stored) << c.icon << c.buttons;
  }
}

TEST_F(MessageCommands, MessageBoxRetriesWithoutOwnerAndStoresNothingOnFailure) {
  TestScript s;
  // ANSWER starts out as OK, so a value left over from before the box can be told from a stored
  // one.
  s.Add("Set Variable", {"ANSWER", "OK"}).Add("MessageBox", {"C", "T", "0", "1", "answer"});
  seam.answers = {0, 6};
  std::vector<std::string> calls = Run(s);
  // The prompt, the box with owner 77, the box with owner 0, and the prompt going off. The check
  // stops the test before calls[2] could be read past the end.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2], "box 0 C|T 64") << "again, without the owner that is gone";
  EXPECT_EQ(GetVariable("ANSWER"), "YES");

  seam.answers = {};  // it fails both times: no answer, not the previous one
  Run(s);
  EXPECT_EQ(GetVariable("ANSWER"), "");
}

TEST_F(MessageCommands, SilentMessagesShowNothingAndTouchNothing) {
  TestScript s;
  s.Add("MessageBox", {"C", "T", "0", "1", "answer"})
      .Add("MessageBalloon", {"B", "T", "0", "12"})
      .Add("System Tray", {"TRUE", "TRUE", "", ""});
  EXPECT_EQ(Run(s, true), (std::vector<std::string>{"hide 0"})) << "no page is shown";
  EXPECT_FALSE(VariableExists("ANSWER"));
  EXPECT_TRUE(HiddenToTray) << "the wizard is still hidden in silent mode";
}

TEST_F(MessageCommands, BalloonTimeOutAndIcons) {
  // Times are held between 10 and 30 seconds: 5 rises to 10, 60 falls to 30, and text that is no
  // number counts as 10.
  struct Case {
    const char* timeout;
    int seconds;
  } times[] = {{"5", 10}, {"60", 30}, {"", 10}, {"abc", 10}, {"20", 20}};
  for (const auto& t : times) EXPECT_EQ(BalloonSeconds(t.timeout), t.seconds) << t.timeout;

  TestScript s;
  s.Add("Set Variable", {"TITLE", "Demo"}).Add("MessageBalloon", {"Done", "All set", "1", "15"});
  // The tray icon comes first, because a balloon needs an icon to belong to. The 15 seconds are
  // within the limits, so timer and balloon both get 15 * 1000 ms.
  EXPECT_EQ(Run(s), (std::vector<std::string>{"icon Demo", "prompt paused", "timer 15000",
                                               "balloon Done|All set 1 15000"}));
  // The old balloon has its own icon numbers, and icon "5", which has no match, becomes -1. The
  // time of 5 seconds is raised to 10 here too.
  seam.newer = false;
  const struct {
    const char* icon;
    int old;
  } icons[] = {{"0", 1}, {"1", 3}, {"2", 0}, {"5", -1}};
  for (const auto& i : icons) {
    TestScript t;
    t.Add("MessageBalloon", {"B", "T", i.icon, "5"});
    std::vector<std::string> calls = Run(t);
    EXPECT_EQ(calls.back(), "old balloon B|T " + std::to_string(i.old) + " 10") << i.icon;
  }
}

// In order, the parameters hide the wizard, show the icon, restore the wizard and remove the icon.
// Hiding brings the icon and overlay along, and removing the icon restores the wizard. The first
// row shows that lower-case "true" does not count.
TEST_F(MessageCommands, SystemTraySteps) {
  struct Case {
    std::vector<std::string> params;
    std::vector<std::string> calls;
    bool hidden;
  } cases[] = {
      {{"true", "", "", ""}, {}, false},
      {{"TRUE", "", "", ""}, {"icon Demo", "overlay", "hide 77"}, true},
      {{"TRUE", "", "TRUE", ""}, {"icon Demo", "overlay", "hide 77", "restore 77"}, false},
      {{"", "TRUE", "", ""}, {"icon Demo", "overlay"}, false},
      {{"", "", "", "TRUE"}, {"no icon", "no overlay", "restore 77"}, false},
  };
  for (const Case& c : cases) {
    TestScript s;
    s.Add("Set Variable", {"TITLE", "Demo"}).Add("System Tray", c.params);
    EXPECT_EQ(Run(s), c.calls) << c.params[0] << c.params[1] << c.params[2] << c.params[3];
    EXPECT_EQ(HiddenToTray, c.hidden);
    // The second row leaves the flag set after its run, and the next row must not start with it.
    HiddenToTray = false;
  }
}

}  // namespace
