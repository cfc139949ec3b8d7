#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/SetupEntry.h"
#include "script/ControlFlowScan.h"
#include "script/commands/CommandTable.h"
#include "script/EngineCache.h"
#include "script/ScriptState.h"
#include "ScriptTestSupport.h"

namespace {

using Lines = std::vector<int>;
const std::vector<std::string> kTrue = {"ALLUSERS", "0", "FALSE"};  // ALLUSERS is "FALSE" here
const std::vector<std::string> kFalse = {"ALLUSERS", "0", "TRUE"};

class Interpreter : public ::testing::Test, public ScriptRunFixture {};

// "Set Variable" NAME to "$NAME$" declares NAME for the compile check and keeps the value it
// was given on the command line (the value is expanded before it is stored).

TEST_F(Interpreter, EmptyScriptRunsAllPhasesAndEndsZero) {
  TestScript s;
  EXPECT_EQ(RunTest(s), 0);
  const std::vector<std::string> expected = {
      "    <Variables>", "    </Variables>", "    <CompileScript>", "    </CompileScript>",
      "    <BootStrap>", "    </BootStrap>", "    <qorv>",          "    </qorv>",
      "    <ExitScript>", "    </ExitScript>"};
  EXPECT_EQ(host.traces, expected);
  EXPECT_EQ(host.resumeDeleted, std::vector<std::string>{"12345678"});
}

TEST_F(Interpreter, DisabledIgnoreLabelCommentAndUnknownLinesDoNothing) {
  TestScript s;
  s.Add("Terminate with Exit Code", {"7"}, true)
      .Add("Ignore", {})
      .Add("Comment", {"hello"})
      .Add("Label", {"here"})
      .Add("No Such Command", {"x"})
      .Add("terminate install", {})  // names are compared with case
      .Add("Terminate with Exit Code", {"9"}, true);
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_EQ(ran, (Lines{2, 3, 4, 5}));
}

TEST_F(Interpreter, TerminateWithExitCode) {
  struct {
    const char* param;
    int code;
  } cases[] = {{"5", 5}, {"$CODE$", 3010}, {"abc", 0}, {"", 0}, {"-2", -2}};
  for (const auto& c : cases) {
    TestScript s;
    s.Add("Set Variable", {"CODE", "$CODE$"}).Add("Terminate with Exit Code", {c.param}).Add(
        "Terminate with Exit Code", {"99"});
    Property("CODE", "3010");
    EXPECT_EQ(RunTest(s), c.code) << c.param;
    CommandLineProperties.Clear();
  }
}

TEST_F(Interpreter, CompileFailureEndsProcessWith314) {
  TestScript s;
  s.Add("If", kTrue);
  EXPECT_EQ(RunTest(s), 314);
  EXPECT_EQ(host.traces.back(), "    <CompileScript>");
}

// Branch selection: each row marks which lines run.
TEST_F(Interpreter, IfElseIfElseRunsExactlyOneBranch) {
  struct Row {
    std::vector<std::string> a, b;
    Lines expected;
  } rows[] = {
      {kFalse, kTrue, {0, 2, 3, 4, 6}},  // B's branch only; its Else sends it to the End
      {kTrue, kTrue, {0, 1, 2, 6}},    // A's branch; Else If not evaluated, skipped to End
      {kFalse, kFalse, {0, 2, 5, 6}},  // the Else branch
  };
  for (const Row& r : rows) {
    TestScript s;
    s.Add("If", r.a)            // 0
        .Add("Comment", {"A"})  // 1
        .Add("Else If", r.b)    // 2
        .Add("Comment", {"B"})  // 3
        .Add("Else", {})        // 4
        .Add("Comment", {"C"})  // 5
        .Add("End", {});        // 6
    RunTest(s);
    EXPECT_EQ(ran, r.expected);
  }
}

TEST_F(Interpreter, LaterElseIfIsNotEvaluatedOnceABranchRan) {
  // The second Else If names a variable whose value is not a number: an evaluation would be
  // harmless, so watch the lines instead: only the first true branch and the End run.
  TestScript s;
  s.Add("If", kFalse).Add("Else If", kTrue).Add("Comment", {}).Add("Else If", kTrue)
      .Add("Comment", {}).Add("End", {});
  RunTest(s);
  EXPECT_EQ(ran, (Lines{0, 1, 2, 3, 5}));
}

TEST_F(Interpreter, NestedBlocksInSkippedBranchAreSkippedWhole) {
  TestScript s;
  s.Add("If", kFalse)            // 0
      .Add("If", kTrue)          // 1
      .Add("Comment", {})        // 2
      .Add("Else", {})           // 3
      .Add("Comment", {})        // 4
      .Add("End", {})            // 5
      .Add("End", {}, true)      // 6 disabled End does not end the skip
      .Add("Comment", {})        // 7
      .Add("Else", {})           // 8
      .Add("Comment", {"else"})  // 9
      .Add("End", {});           // 10
  RunTest(s);
  EXPECT_EQ(ran, (Lines{0, 9, 10}));
}

TEST_F(Interpreter, ConditionCodes) {
  struct Row {
    const char* left;
    const char* code;
    const char* right;
    const char* negate;
    bool expected;
  } rows[] = {
      {"12", "1", "2", "", false},    {"a12", "1", "2", "", true},
      {"12", "0", "012", "", true},   {"abc", "0", "ABC", "", false},
      {"abc", "4", "ABC", "", true},  {"xAbCx", "3", "abc", "", true},
      {"10", "2", "9", "", true},     {"10", "2", "9x", "", false},
      {"b", "2", "a", "", true},      {"1.10", "6", "1.9", "", true},
      {"2", "6", "2.0.0.0", "", false}, {"abc", "7", "abc", "", false},
      {"abc", "0", "abc", "TRUE", false}, {"abc", "0", "abd", "-1", true},
  };
  for (const Row& r : rows) {
    TestScript s;
    s.Add("Set Variable", {"LEFT", "$LEFT$"})
        .Add("If", {"$LEFT$", r.code, r.right, r.negate})
        .Add("Terminate with Exit Code", {"1"})
        .Add("End", {});
    Property("LEFT", r.left);
    EXPECT_EQ(RunTest(s), r.expected ? 1 : 0) << r.left << " " << r.code << " " << r.right;
    CommandLineProperties.Clear();
  }
}

TEST_F(Interpreter, ExistenceConditionAndExpandedOperands) {
  TestScript s;
  s.Add("Set Variable", {"A", "$A$"})
      .Add("Set Variable", {"B", "$B$"})
      .Add("If", {"A", "5", ""})  // exists
      .Add("If", {"B", "0", "x$A$"})  // B holds "x$A$" expanded to x1; right is x1
      .Add("Terminate with Exit Code", {"4"})
      .Add("End", {})
      .Add("End", {});
  Property("A", "1");
  Property("B", "x$A$");
  EXPECT_EQ(RunTest(s), 4);
}

TEST_F(Interpreter, WhileFalseNeverRunsBodyAndLeavesLoopStack) {
  TestScript s;
  s.Add("While", kFalse).Add("Terminate with Exit Code", {"1"}).Add("Wend", {})
      .Add("Comment", {});
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_EQ(ran, (Lines{0, 3}));
  EXPECT_EQ(LoopStack.Count(), 0);
}

TEST_F(Interpreter, RepeatUntilBreakContinue) {
  // Repeat / Until with a callback that flips the condition after some rounds.
  TestScript s;
  s.Add("Set Variable", {"DONE", "$DONE$"})  // 0
      .Add("Repeat", {})               // 1
      .Add("Comment", {"body"})        // 2
      .Add("Until", {"DONE", "0", "yes"})  // 3
      .Add("Comment", {"after"});      // 4
  Property("DONE", "no");
  int rounds = 0;
  ran.clear();
  TScriptLineCallback cb = [&](int position) {
    ran.push_back(position - 1);
    if (position - 1 == 2 && ++rounds == 5) ScriptVariables.SetValue("DONE", "yes");
    return true;
  };
  RunScript(&s.commands, &s.keys, &s.flags, &s.media, &s.params, cb, "x.msi");
  EXPECT_EQ(rounds, 5);
  EXPECT_EQ(std::count(ran.begin(), ran.end(), 1), 5);
  EXPECT_EQ(ran.back(), 4);
  EXPECT_EQ(LoopStack.Count(), 0);
}

TEST_F(Interpreter, BreakLeavesInnermostLoopAndContinueSkipsTheRest) {
  TestScript s;
  s.Add("While", kTrue)                // 0
      .Add("Repeat", {})               // 1
      .Add("Break", {})                // 2
      .Add("Until", kTrue)             // 3
      .Add("If", kTrue)                // 4
      .Add("Break", {})                // 5 leaves the While from inside an If
      .Add("End", {})                  // 6
      .Add("Wend", {})                 // 7
      .Add("Comment", {"after"});      // 8
  RunTest(s);
  EXPECT_EQ(ran, (Lines{0, 1, 2, 4, 5, 8}));
  EXPECT_EQ(LoopStack.Count(), 0);

  // Continue restarts the body without re-testing the While condition.
  TestScript c;
  c.Add("Set Variable", {"N", "$N$"})   // 0
      .Add("While", {"N", "0", "go"})  // 1
      .Add("Comment", {"top"})       // 2
      .Add("Continue", {})           // 3
      .Add("Comment", {"never"})     // 4
      .Add("Wend", {});              // 5
  Property("N", "go");
  int tops = 0;
  ran.clear();
  TScriptLineCallback cb = [&](int position) {
    ran.push_back(position - 1);
    if (position - 1 == 2 && ++tops == 3) return false;  // stop the run
    return true;
  };
  RunScript(&c.commands, &c.keys, &c.flags, &c.media, &c.params, cb, "x.msi");
  EXPECT_EQ(ran, (Lines{0, 1, 2, 3, 2, 3, 2}));
}

TEST_F(Interpreter, GoToLabelJumpsOutOfBlocksToTheLabelLine) {
  TestScript s;
  s.Add("If", kTrue)               // 0
      .Add("GoTo Label", {"out"})  // 1
      .Add("Comment", {})          // 2
      .Add("End", {})              // 3
      .Add("Comment", {})          // 4
      .Add("Label", {"OUT"}, true) // 5 disabled labels are targets too
      .Add("Terminate with Exit Code", {"6"});  // 6
  EXPECT_EQ(RunTest(s), 6);
  EXPECT_EQ(ran, (Lines{0, 1, 6}));
}

TEST_F(Interpreter, LabelLookupComparesNamesOnly) {
  // A label named like another label's line number must not be confused with it.
  TestScript s;
  s.Add("GoTo Label", {"2"})                 // 0
      .Add("Label", {"A"})                   // 1
      .Add("Label", {"2"})                   // 2 (ScriptLabels: A,1,2,2)
      .Add("Terminate with Exit Code", {"2"});  // 3
  EXPECT_EQ(RunTest(s), 2);
  EXPECT_EQ(ran, (Lines{0, 2, 3}));
}

// Wizard Loop with three dialogs, scripted answers.
TEST_F(Interpreter, WizardLoopSteppingFollowsDialogResults) {
  struct Row {
    std::vector<intptr_t> answers;
    std::vector<std::string> shown;
  } rows[] = {
      {{kDialogNext, kDialogNext, kDialogNext}, {"2", "3", "5"}},
      {{kDialogBack}, {"2"}},                                  // Back on the first leaves
      {{kDialogNext, kDialogBack, kDialogNext, kDialogCancel}, {"2", "3", "2", "3"}},
      {{kDialogNext, kDialogOtherControl, kDialogNext}, {"2", "3", "5"}},
  };
  for (const Row& r : rows) {
    TestScript s;
    s.Add("Set Variable", {"RES", ""})             // 0
        .Add("Wizard Loop", {})                    // 1
        .Add("Display Dialog", {"One", "RES", "TRUE"})    // 2
        .Add("Display Dialog", {"Two", "RES", "TRUE"})    // 3
        .Add("Display Dialog", {"Skip", "RES", "TRUE"}, true)  // 4 disabled
        .Add("Display Dialog", {"Three", "RES", "TRUE"})  // 5
        .Add("End", {})                            // 6
        .Add("Comment", {"after"});                // 7
    host.dialogsShown.clear();
    host.dialogAnswers = r.answers;
    EXPECT_EQ(RunTest(s), 0);
    EXPECT_EQ(host.dialogsShown, r.shown);
    EXPECT_EQ(ran.back(), 7);
    EXPECT_EQ(ran[ran.size() - 2], 6);
  }
  EXPECT_EQ(GetVariable("RES"), "NEXT");
}

TEST_F(Interpreter, DisplayDialogResultAndCondition) {
  TestScript s;
  s.Add("Set Variable", {"SHOW", "$SHOW$"})
      .Add("Display Dialog", {"A", "R1", "TRUE", "$SHOW$", "", "FALSE"})  // SHOW false: skipped
      .Add("Display Dialog", {"B", "r2", "TRUE", "SHOW", "", "TRUE"})      // shown
      .Add("Display Dialog", {"C", "R3", "TRUE"});
  Property("SHOW", "FALSE");
  host.dialogAnswers = {kDialogBack, kDialogOtherControl};
  RunTest(s);
  EXPECT_EQ(host.dialogsShown, (std::vector<std::string>{"2", "3"}));
  EXPECT_FALSE(VariableExists("R1"));
  EXPECT_EQ(GetVariable("R2"), "BACK");
  EXPECT_EQ(GetVariable("R3"), "");  // the fake names no closing control
}

TEST_F(Interpreter, RuntimeErrorShowsSourceReferenceAndFinishes) {
  // PROGRESS must be a number while a dialog is shown modeless: the next prologue fails.
  TestScript p;
  p.Add("Comment", {"PROGRESS comes from the command line"})
      .Add("Display Dialog", {"A", "", "FALSE"})  // modeless: ParentWindow = handle
      .Add("Comment", {})                         // the prologue of this line fails
      .Add("Terminate with Exit Code", {"3"});
  ScriptSourceRefs->Add("main.zim*9");
  ScriptSourceRefs->Add("main.zim*10");
  ScriptSourceRefs->Add("main.zim*11");
  Property("PROGRESS", "abc");
  host.dialogAnswers = {4242};
  EXPECT_EQ(RunTest(p), 0);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].rfind("Runtime error in setup script:\r\rSource File: main\r"
                                 "Line Number: 12\r\r",
                                 0),
            0u)
      << host.errors[0];
  EXPECT_EQ(std::find(host.traces.begin(), host.traces.end(), "    </qorv>"), host.traces.end());
  ParentWindow = 0;
}

TEST_F(Interpreter, ChangedProgressVariablesRefreshTheShownDialog) {
  TestScript p;
  p.Add("Comment", {"PROGRESS and PROGRESSTEXT come from the command line"})
      .Add("Comment", {})  // no dialog shown: nothing to refresh
      .Add("Display Dialog", {"A", "", "FALSE"})
      .Add("Comment", {})  // changed since the last look: one refresh
      .Add("Comment", {}); // unchanged: none
  Property("PROGRESS", "35");
  Property("PROGRESSTEXT", "Copying");
  host.dialogAnswers = {4242};
  RunTest(p);
  EXPECT_EQ(host.progressRefreshes, std::vector<std::string>{"Copying 35/100/0"});
  ParentWindow = 0;
}

TEST_F(Interpreter, RuntimeErrorWithoutSourceReferenceStillReports) {
  TestScript p;
  p.Add("Comment", {"PROGRESS comes from the command line"})
      .Add("Display Dialog", {"A", "", "FALSE"})
      .Add("Comment", {});
  Property("PROGRESS", "abc");
  host.dialogAnswers = {4242};
  EXPECT_EQ(RunTest(p), 0);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find("Source File: \rLine Number: 0\r\r"), std::string::npos);
  ParentWindow = 0;
}

// The error box's source reference: the file name of the entry and its number + 1, for every
// entry that exists, empty or not.
TEST_F(Interpreter, RuntimeErrorLineNumberFollowsTheSourceReference) {
  struct Row {
    const char* ref;
    const char* expected;
  } rows[] = {
      {"setup\\main.zim*11", "Source File: main\rLine Number: 12\r\r"},
      {"", "Source File: \rLine Number: 1\r\r"},
      {"main.zim", "Source File: \rLine Number: 1\r\r"},
      {"main.zim*$A", "Source File: main\rLine Number: 1\r\r"},  // decimal only
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ref);
    TestScript p;
    p.Add("Comment", {"PROGRESS comes from the command line"})
        .Add("Display Dialog", {"A", "", "FALSE"})
        .Add("Comment", {});  // its prologue fails
    ScriptSourceRefs->Clear();
    ScriptSourceRefs->Add("main.zim*1");
    ScriptSourceRefs->Add("main.zim*2");
    ScriptSourceRefs->Add(r.ref);
    CommandLineProperties.Clear();
    Property("PROGRESS", "abc");
    host.errors.clear();
    host.dialogAnswers = {4242};
    RunTest(p);
    ParentWindow = 0;
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find(r.expected), std::string::npos) << host.errors[0];
  }
}

// The normal fetch stops at the last line: an "Ignore" line there is fetched (its prologue and
// the line callback run) and does nothing; a disabled last line is still skipped.
TEST_F(Interpreter, LastLineIsFetchedEvenWhenItIsIgnore) {
  struct Row {
    std::vector<std::pair<const char*, bool>> lines;  // command, disabled
    Lines expected;
  } rows[] = {
      {{{"Comment", false}, {"Ignore", false}}, {0, 1}},
      {{{"Ignore", false}}, {0}},
      {{{"Ignore", false}, {"Ignore", false}, {"Comment", false}}, {2}},
      {{{"Comment", false}, {"Ignore", false}, {"Ignore", false}}, {0, 2}},
      {{{"Comment", false}, {"Ignore", true}}, {0}},
      {{{"Ignore", false}, {"Comment", true}}, {}},
  };
  for (const Row& r : rows) {
    TestScript s;
    for (const auto& [command, disabled] : r.lines) s.Add(command, {}, disabled);
    EXPECT_EQ(RunTest(s), 0);
    EXPECT_EQ(ran, r.expected) << "script of " << r.lines.size() << " lines";
  }
}

// Without a cache root the state folder would be "{REV}\" in the working folder: the final save
// must neither create nor mark anything, on the normal end and on the media-gone end.
TEST_F(Interpreter, FinalStateSaveNeedsACacheRoot) {
  PersistedVariableNames.Clear();
  PersistedVariableNames.Add("TARGETDIR");
  for (bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "media gone" : "normal end");
    host.mediaGone = gone;
    host.hiddenFolders.clear();
    host.forcedFolders.clear();
    TestScript s;
    s.Add("Comment", {});
    RunTest(s);
    EXPECT_EQ(host.hiddenFolders, std::vector<std::string>{});
    EXPECT_EQ(host.forcedFolders, std::vector<std::string>{});
  }
  host.mediaGone = false;
  PersistedVariableNames.Clear();
}

TEST(CacheRoot, OnlyRootedFoldersAreUsable) {
  struct Row {
    const char* root;
    bool usable;
  } rows[] = {
      {"C:\\Users\\me\\AppData\\Cache\\", true}, {"c:\\", true},
      {"\\\\server\\share\\cache\\", true},      {"", false},
      {"cache\\", false},                            {"C:cache\\", false},
      {"\\cache\\", false},                         {".\\", false},
      {"1:\\cache\\", false},
  };
  for (const Row& r : rows) EXPECT_EQ(IsAbsoluteFolder(r.root), r.usable) << r.root;
}

TEST_F(Interpreter, PredefinedVariablesAndCommandLineOverride) {
  TestScript s;
  s.Add("Comment", {});
  Property("TITLE", "From command line");
  Property("NEWVAR", "x");
  SfxPathArg = "c:\\sfx\\launch.exe";
  RunTest(s);
  SfxPathArg.clear();
  const std::pair<const char*, const char*> expected[] = {
      {"QORV_TIMEOUT", "10"}, {"NATIVE_ENGINE", "FALSE"}, {"NATIVE_ERROR", "PROMPT"},
      {"IISHOST", "localhost"}, {"EXEFILE", "C:\\Setup\\setup.exe"}, {"EXEDIR", "C:\\Setup\\"},
      {"ROOTDIR", "C:\\Setup\\"}, {"WIZARD", "NEXT"}, {"VERSION", "1.2.3"}, {"SILENT", "FALSE"},
      {"REBOOTNOW", "OK"}, {"SFXPATH", "c:\\sfx\\"}, {"SFXFILE", "launch.exe"},
      {"GPOPATH", ""}, {"SETUPPATH", "$SFXPATH$"}, {"NEWLINE", "\r\n"},
      {"USERNAME", "Owner"}, {"USERCOMPANY", "Org"}, {"TITLE", "From command line"},
      {"NEWVAR", "x"}, {"MSIFILE", "C:\\Temp\\zim1\\setup.msi"}, {"ABORT", "FALSE"},
      {"DATE", "1/2/2024"}, {"TIME", "10:11:12 AM"}, {"QORV_thMax", "100"},
      {"ABORTONERROR", "TRUE"}, {"COMPANY", ""}, {"STARTMENU", "Demo"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(GetVariable(name), value) << name;
  EXPECT_EQ(CaptionTitle, "From command line");  // the refresh follows TITLE
}

TEST_F(Interpreter, SecondInstanceStopsAtMarker) {
  CompilerConstants->Add("SINGLEINSTANCE");
  CompilerConstants->Add("TRUE");
  TestScript s;
  s.Add("Terminate with Exit Code", {"8"});
  host.markerTaken = true;
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_EQ(host.traces.back(), "    </BootStrap>");
  EXPECT_TRUE(ran.empty());

  host.markerTaken = false;
  host.traces.clear();
  EXPECT_EQ(RunTest(s), 8);
  EXPECT_TRUE(host.markerHeld);
  EXPECT_TRUE(host.markerReleased);
}

TEST(Dispatch, EveryBuiltinHasAHandlerOrIsListedAsPending) {
  const std::vector<std::string> pendingList = CommandsWithoutHandler();
  const std::vector<std::string> builtinList = BuiltinCommandNames();
  std::set<std::string> pending(pendingList.begin(), pendingList.end());
  EXPECT_EQ(builtinList.size(), 110u);
  std::set<std::string> builtin(builtinList.begin(), builtinList.end());
  EXPECT_EQ(builtin.size(), 110u);
  for (const std::string& name : pending) EXPECT_TRUE(builtin.count(name)) << name;
  for (const std::string& name : builtin)
    EXPECT_NE(HasCommandHandler(name.c_str()), pending.count(name) == 1) << name;
}

TEST(ControlFlowScan, VersionComparison) {
  EXPECT_TRUE(IsVersionGreater("1.10", "1.9"));
  EXPECT_FALSE(IsVersionGreater("2", "2.0.0.0"));
  EXPECT_TRUE(IsVersionGreater("2.0.0.1", "2"));
  EXPECT_FALSE(IsVersionGreater("abc", "0"));
}

TEST(ControlFlowScan, LoopScanPastTheScriptIsAnIndexError) {
  TestScript s;
  s.Add("While", {}).Add("Comment", {});
  TScriptLines lines(&s.commands, &s.keys, &s.flags, &s.media, &s.params);
  EXPECT_THROW(ScanLoopForward(lines, 1, "Wend", nullptr), std::exception);
  EXPECT_THROW(ScanLoopBackward(lines, 1, "Repeat", nullptr), std::exception);
}

}  // namespace

namespace {

// When the setup's folder has gone from its (not fixed) drive by the end of the script, the run
// ends there: the support folder goes, the eject tags close the trace and the process ends with
// the exit code. While the folder is there, the run returns to the start-up as usual.
TEST_F(Interpreter, GoneMediaEndsTheRunWithTheEjectTags) {
  const std::vector<std::string> gone = {
      "    </qorv>", "    <ExitScript>", "    </ExitScript>", "  </RunScript>", "  <Free>", "  </Free>",
      "  <CachedSupportDir>", "  </CachedSupportDir>", "  <RemovableMediaPrematureEject>",
      "  </RemovableMediaPrematureEject>", "</Brambleworks>"};
  for (bool mediaGone : {false, true}) {
    SCOPED_TRACE(mediaGone);
    host.traces.clear();
    host.mediaChecked.clear();
    host.foldersDeleted.clear();
    host.mediaGone = mediaGone;
    SupportDir = "C:\\Temp\\zim1\\";
    TestScript s;
    s.Add("Terminate with Exit Code", {"5"}).Add("Terminate with Exit Code", {"6"});
    EXPECT_EQ(RunTest(s), 5);
    EXPECT_EQ(host.mediaChecked, std::vector<std::string>{"C:\\Setup\\"});  // EXEDIR
    size_t tail = mediaGone ? gone.size() : 3;
    ASSERT_GE(host.traces.size(), tail);
    EXPECT_EQ(std::vector<std::string>(host.traces.end() - tail, host.traces.end()),
              std::vector<std::string>(gone.begin(), gone.begin() + tail));
    EXPECT_EQ(host.foldersDeleted, mediaGone ? std::vector<std::string>{"C:\\Temp\\zim1\\"}
                                             : std::vector<std::string>{});
  }
  SupportDir.clear();
}

}  // namespace
