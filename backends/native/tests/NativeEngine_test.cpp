// The engine's run against an in-memory host: the queue and its weights, positional parameter
// lists, each mode's trace frame, the retry loop under every error policy, progress.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "backends/native/NativeEngine.h"
#include "core/VariableManager.h"

namespace {

using TLines = std::vector<AnsiString>;

// Stands in for the machine while a TNativeRun works: the overrides answer from fields a test has
// filled and record the calls in others, so no disk, registry or dialog is touched. Assigning a
// fresh TFakeHost() wipes both the script and the records, which the table tests do between rows.
class TFakeHost : public TNativeHost {
 public:
  TLines Trace_;
  std::set<AnsiString> Dirs;
  // A negative count is never lowered, so such a folder fails for good. A count of 2 fails twice
  // and succeeds on the third call.
  std::map<AnsiString, int> FolderFaults;  // folder -> failures before it can be made
  std::map<AnsiString, int> Attempts;
  TLines Files, Deleted, Questions;
  // Used up from the front, one per question, so the order here is the order of the replies.
  std::vector<TNativeAnswer> Answers;
  AnsiString Platform = "Win32";
  TLines PlatformsSeen;
  bool Silent_ = false;
  int StopAfterSteps = -1;  // Terminated from this many progress reports on
  int Steps = 0;
  bool ReplayResult = true, ReplayThrows = false;
  TLines Replays;
  std::vector<std::pair<AnsiString, AnsiString>> Undo;
  std::vector<uint64_t> Dropped;
  std::vector<int64_t> Positions, Maxima;
  int Redirections = 0, Restores = 0;
  bool ThrowOnDelete = false;

  void Trace(const AnsiString& line) override { Trace_.push_back(line); }
  AnsiString PackagePlatform() override { return Platform; }
  void SetPackagePlatform(const AnsiString& p) override { Platform = p; }
  int StopAfterAttempts = -1;
  // Attempts are summed over all folders, failed ones included. A negative limit switches its half
  // of the test off; a StopAfterSteps of 0 makes this true from the start, before a single report
  // has come in.
  bool Terminated() override {
    int attempts = 0;
    for (const auto& a : Attempts) attempts += a.second;
    return (StopAfterSteps >= 0 && Steps >= StopAfterSteps) ||
           (StopAfterAttempts >= 0 && attempts >= StopAfterAttempts);
  }
  bool Silent() override { return Silent_; }
  TNativeAnswer AskRetry(const AnsiString& text) override {
    // Recorded before an answer is chosen, so questions can be counted even when none was
    // scripted. An empty answer list replies No, which keeps a surplus question from turning into
    // an endless retry.
    Questions.push_back(text);
    if (Answers.empty()) return TNativeAnswer::No;
    TNativeAnswer a = Answers.front();
    Answers.erase(Answers.begin());
    return a;
  }
  void ReportProgress(const AnsiString&, int64_t position, int64_t maximum) override {
    // The count includes the report being made, so with StopAfterSteps = 2 the second report
    // itself brings on the stop.
    ++Steps;
    Positions.push_back(position);
    Maxima.push_back(maximum);
  }
  void RedirectionOff(const AnsiString& platform) override {
    ++Redirections;
    PlatformsSeen.push_back(platform);
  }
  void RestoreRedirection() override { ++Restores; }
  bool DirectoryExists(const AnsiString& path) override { return Dirs.count(path) > 0; }
  bool ForceDirectories(const AnsiString& path, uint32_t& code) override {
    // Counted before the fault is looked up, so failures are included: two faults and one success
    // leave 3 here.
    ++Attempts[path];
    auto f = FolderFaults.find(path);
    if (f != FolderFaults.end() && f->second != 0) {
      if (f->second > 0) --f->second;
      // Windows' access-denied code, set on failure alone. It reaches the trace and the question
      // through ErrorText as "Access denied (5)".
      code = 5;
      return false;
    }
    Dirs.insert(path);
    return true;
  }
  std::vector<AnsiString> FindFiles(const AnsiString&) override { return Files; }
  uint32_t RemoveFile(const AnsiString& path) override {
    if (ThrowOnDelete) throw std::runtime_error("boom");
    // Recorded even when the call then answers 32, so Deleted lists the tries and not the
    // successes. A throwing delete leaves no record, as the throw comes first.
    Deleted.push_back(path);
    return path.find("locked") != AnsiString::npos ? 32 : 0;
  }
  AnsiString ErrorText(uint32_t code) override { return "Access denied (" + IntToStr(code) + ")"; }
  bool ReplayUndoLog(bool uninstall) override {
    // Recorded ahead of the throw, so a test can tell a replay that failed from one that was never
    // asked for.
    Replays.push_back(uninstall ? "uninstall" : "rollback");
    if (ReplayThrows) throw std::runtime_error("replay");
    return ReplayResult;
  }
  uint64_t AddUndoEntry(const AnsiString& action, const AnsiString& data) override {
    Undo.emplace_back(action, data);
    // Tickets are 1-based positions in Undo. DropUndoEntry notes the ticket but leaves Undo as it
    // is, so an entry that was given back shows up in Dropped and still counts here.
    return Undo.size();
  }
  void DropUndoEntry(uint64_t ticket) override { Dropped.push_back(ticket); }
};

using TLine = TLineParamList;

class NativeEngine : public ::testing::Test {
 protected:
  TFakeHost host;
  // The variables, the queue and NativeCommandParams live outside the fixture and would otherwise
  // carry over from one test to the next.
  void SetUp() override {
    ClearVariables();
    ResetNativeQueue();
    NativeCommandParams.clear();
  }
  // Packs the parameters as comma text, the form BuildNativeParams produces, and passes an empty
  // queue, so the action runs at once. The 5000 is the maximum that progress reports carry in this
  // mode.
  TNativeRun Immediate(const AnsiString& action, const TLines& params) {
    TStringList list;
    for (const AnsiString& s : params) list.Add(s);
    return TNativeRun(host, action, list.CommaText(), 7, 5000, {}, 0);
  }
  static AnsiString Comma(const TLines& params) {
    TStringList list;
    for (const AnsiString& s : params) list.Add(s);
    return list.CommaText();
  }
};

// Weights are matched by exact case: "Create Folder" gets 1024, "create folder" gets 0.
TEST_F(NativeEngine, QueueWeightsAndEntries) {
  const struct {
    const char* action;
    int64_t weight;
  } kCases[] = {
      {"Write Registry", 512},     {"Control Service", 2097152}, {"Create Shortcut", 10240},
      {"Create File Type", 5120},  {"Create Folder", 1024},      {"Delete Files", 102400},
      {"Set Environment", 1024},   {"Edit INI File", 10240},     {"Create ODBC DSN", 5120},
      {"Install Files", 0},        {"Install Assembly", 0},      {"Install Service", 0},
      {"Install ODBC Driver", 0},  {"Copy/Move Local Files", 0}, {"create folder", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(NativeQueueWeight(c.action), c.weight) << c.action;

  // A line of weight 0 is still queued and merely adds nothing to the total: 512 + 512 + 0 = 1024.
  // NativeQueueLines flattens the queue to four texts per entry.
  AppendNativeQueue({"Write Registry", 3, "a,b", "Win32"}, NativeQueueWeight("Write Registry"));
  AppendNativeQueue({"Write Registry", 4, "c", "x64"}, NativeQueueWeight("Write Registry"));
  AppendNativeQueue({"Install Files", 9, "", "Win32"}, NativeQueueWeight("Install Files"));
  EXPECT_EQ(NativeQueueTotal(), 1024);
  EXPECT_EQ(NativeQueueLines(),
            (TLines{"Write Registry", "3", "a,b", "Win32", "Write Registry", "4", "c", "x64",
                    "Install Files", "9", "", "Win32"}));
}

TEST_F(NativeEngine, BuildNativeParamsPositions) {
  SetVariable("APPDIR", "C:\\App", "test");
  // These two lead the list for Install Assembly and Create Shortcut, ahead of the values taken
  // from the line; the other rows must not pick them up.
  NativeCommandParams = {"HDR", "svc"};
  // In Write Registry a second parameter of 4 follows ALLUSERS: TRUE gives 2 and FALSE gives 1,
  // while 3 stays 3. The type comes from the last two parameters: "TRUE" and empty give STRING,
  // empty and "-1" give INTEGER, and BINARY passes through. Copy/Move puts the new name last and a
  // flag for its presence fourth. Of a value with a bar, Create Shortcut takes the part before it
  // ("3|x" gives 3) and Copy/Move the part after it ("x|TRUE" gives TRUE).
  const struct {
    const char* action;
    TLines line;
    const char* allUsers;
    AnsiString expected;
  } kCases[] = {
      {"Create Folder", {"$APPDIR$\\\\Sub"}, "", "C:\\App\\Sub"},
      {"Delete Files", {"$APPDIR$", "*.$APPDIR$"}, "", "C:\\App,*.C:\\App"},
      {"Write Registry", {"10", "4", "K\\$APPDIR$", "N", "D", "TRUE", ""}, "TRUE",
       "TRUE,2,K\\C:\\App,N,D,STRING"},
      {"Write Registry", {"0", "4", "K", "N", "D", "", "-1"}, "FALSE",
       "FALSE,1,K,N,D,INTEGER"},
      {"Write Registry", {"0", "3", "K", "N", "D", "", "BINARY"}, "TRUE",
       "FALSE,3,K,N,D,BINARY"},
      {"Install Assembly", {"x", "TRUE", "$APPDIR$"}, "", "HDR,svc,C:\\App,TRUE"},
      {"Copy/Move Local Files", {"S", "*.txt", "D", "new", "TRUE", "x|TRUE"}, "",
       "S,*.txt,D,TRUE,TRUE,new"},
      {"Copy/Move Local Files", {"S", "*.txt", "D", "", "FALSE", "x"}, "",
       "S,*.txt,D,FALSE,FALSE,"},
      {"Create Shortcut", {"", "", "", "", "", "", "i.ico", "3|x", "1|y"}, "",
       "HDR,svc,i.ico,3,1"},
      {"Create ODBC DSN", {"dsn", "drv", "TRUE", "A=[APPDIR]"}, "", "dsn,drv,TRUE,A=C:\\App"},
      {"ROLLBACK", {"x"}, "", ""},
      {"DELAYEDINSTALL", {"x"}, "", ""},
      {"UNINSTALL", {"x"}, "", ""},
      {"Create Folder", {}, "", "\"\""},  // a missing parameter is an empty text
  };
  for (const auto& c : kCases) {
    SetVariable("ALLUSERS", c.allUsers, "test");
    TLine line(c.line);
    // The first row also shows the doubled backslash after the variable shrinking to one. The
    // three whole-run modes give an empty text, unlike Create Folder without parameters, which
    // gives one quoted empty item.
    EXPECT_EQ(BuildNativeParams(c.action, &line), c.expected) << c.action;
  }
}

TEST_F(NativeEngine, SwitchesReadTheirVariables) {
  // The two switches default in opposite ways: an empty NATIVE_ENGINE is off, while rollback stays
  // on until NATIVE_ROLLBACK says false. Case does not matter, as "true" and "False" are both
  // understood.
  EXPECT_FALSE(IsNativeEngine());
  EXPECT_TRUE(IsNativeRollbackEnabled());  // empty counts as enabled
  SetVariable("NATIVE_ENGINE", "true", "t");
  SetVariable("NATIVE_ROLLBACK", "False", "t");
  SetVariable("DELAYUNTIL_APPLYCHANGES", "TRUE", "t");
  EXPECT_TRUE(IsNativeEngine());
  EXPECT_FALSE(IsNativeRollbackEnabled());
  EXPECT_TRUE(IsDelayUntilApplyChanges());
}

TEST_F(NativeEngine, ImmediateCreateFolderFrame) {
  TNativeRun run = Immediate("Create Folder", {"C:\\App\\Sub"});
  run.Execute();
  EXPECT_EQ(run.Result, 1);
  EXPECT_EQ(host.Trace_, (TLines{"      <NATIVE INSTALL>", "        <Create Folder>",
                                 "        < C:\\App\\Sub >", "        </Create Folder>",
                                 "      </NATIVE INSTALL>"}));
  EXPECT_TRUE(host.Dirs.count("C:\\App\\Sub"));
  ASSERT_EQ(host.Undo.size(), 1u);
  EXPECT_EQ(host.Undo[0].first, "Create Folder");
  // The folder was made, so its undo record has to stay for a later rollback.
  EXPECT_TRUE(host.Dropped.empty());
  // One step of the folder's weight, 0 + 1024, reported against the maximum of 5000 that Immediate
  // passes.
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "1024");
  EXPECT_EQ(host.Maxima, (std::vector<int64_t>{5000}));
  // Redirection is switched off for the package platform and restored on the way out.
  EXPECT_EQ(host.PlatformsSeen, (TLines{"Win32"}));
  EXPECT_GE(host.Restores, 1);
}

TEST_F(NativeEngine, DeleteFilesIgnoresFailuresAndAddsNoUndo) {
  // The middle file answers 32; b.txt, which comes after it, must still be tried.
  host.Files = {"C:\\D\\a.txt", "C:\\D\\locked.txt", "C:\\D\\b.txt"};
  TNativeRun run = Immediate("Delete Files", {"C:\\D", "*.txt"});
  run.Execute();
  EXPECT_EQ(run.Result, 1);
  EXPECT_EQ(host.Deleted, host.Files);
  EXPECT_TRUE(host.Undo.empty());
  EXPECT_EQ(host.Trace_, (TLines{"      <NATIVE INSTALL>", "        <Delete Files>",
                                 "        < C:\\D\\*.txt >", "        </Delete Files>",
                                 "      </NATIVE INSTALL>"}));
  // The weight is charged once for the line and not per file: three files still give 102400.
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "102400");
}

// An unknown name gets its opening and closing lines with nothing between them, and counts as
// done.
TEST_F(NativeEngine, UnknownActionCompletes) {
  TNativeRun run = Immediate("No Such Action", {});
  run.Execute();
  EXPECT_EQ(run.Result, 1);
  EXPECT_EQ(host.Trace_, (TLines{"      <NATIVE INSTALL>", "        <No Such Action>",
                                 "        </No Such Action>", "      </NATIVE INSTALL>"}));
}

// One failing Create Folder under each policy and answer.
TEST_F(NativeEngine, ErrorPolicies) {
  using A = TNativeAnswer;
  // Yes and No settle one failure, whereas the "to all" answers store a policy: YesToAll writes
  // RETRY, NoToAll writes IGNORE. With one fault and YesToAll, attempt 1 fails, one question is
  // asked, the policy turns to RETRY and attempt 2 succeeds: 2 attempts, 1 question. Two faults
  // answered Yes twice make 3 attempts and 2 questions. A result of 0 goes together with
  // QORV_IsCancelled = TRUE.
  const struct {
    const char* policy;
    bool silent;
    int faults;  // -1: never clears
    std::vector<A> answers;
    int result;
    int attempts;
    bool made;
    int questions;
    const char* policyAfter;
    const char* cancelled;
  } kCases[] = {
      {"ABORT", false, -1, {}, 0, 1, false, 0, "ABORT", "TRUE"},
      {"abort", true, -1, {}, 0, 1, false, 0, "abort", "TRUE"},
      {"retry", false, 2, {}, 1, 3, true, 0, "retry", ""},  // clears on the third try
      {"IGNORE", false, -1, {}, 1, 1, false, 0, "IGNORE", ""},
      {"", true, -1, {}, 1, 1, false, 0, "", ""},  // silent prompt: ignored, never asked
      {"PROMPT", false, 2, {A::Yes, A::Yes}, 1, 3, true, 2, "PROMPT", ""},
      {"", false, -1, {A::No}, 1, 1, false, 1, "", ""},
      {"", false, -1, {A::Cancel}, 0, 1, false, 1, "", "TRUE"},
      {"", false, -1, {A::NoToAll}, 1, 1, false, 1, "IGNORE", ""},
      {"", false, 1, {A::YesToAll}, 1, 2, true, 1, "RETRY", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.policy << " answers " << c.answers.size());
    // A "to all" answer leaves its policy in NATIVE_ERROR and a cancel leaves QORV_IsCancelled
    // set, so both have to be wiped before the next row.
    ClearVariables();
    host = TFakeHost();
    host.Silent_ = c.silent;
    host.Answers = c.answers;
    host.FolderFaults["C:\\F"] = c.faults;
    SetVariable("NATIVE_ERROR", c.policy, "t");
    TNativeRun run = Immediate("Create Folder", {"C:\\F"});
    run.Execute();
    EXPECT_EQ(run.Result, c.result);
    EXPECT_EQ(host.Attempts["C:\\F"], c.attempts);
    EXPECT_EQ(host.Dirs.count("C:\\F") > 0, c.made);
    EXPECT_EQ(static_cast<int>(host.Questions.size()), c.questions);
    EXPECT_EQ(GetVariable("NATIVE_ERROR"), c.policyAfter);
    EXPECT_EQ(GetVariable("QORV_IsCancelled"), c.cancelled);
    // A failure that was not retried into success gives back its undo record.
    EXPECT_EQ(host.Dropped.size(), c.made ? 0u : 1u);
    // A cancelled run stops inside the action, so the outer closing line is missing; an ignored
    // failure still closes the frame.
    const bool closed = host.Trace_.back() == "      </NATIVE INSTALL>";
    EXPECT_EQ(closed, c.result == 1);
  }
}

TEST_F(NativeEngine, ErrorTripleAndQuestionText) {
  host.FolderFaults["C:\\F"] = -1;
  host.Answers = {TNativeAnswer::No};
  TNativeRun run = Immediate("Create Folder", {"C:\\F"});
  run.Execute();
  // Message and path are parted by two carriage returns without line feeds, and the question
  // repeats this text before its own sentence. In the trace the error block stands where a
  // successful run writes "< C:\F >".
  const AnsiString text = "Access denied (5)\r\rC:\\F";
  EXPECT_EQ(host.Trace_, (TLines{"      <NATIVE INSTALL>", "        <Create Folder>",
                                 "        <NATIVE ERROR>", "          < " + text + " >",
                                 "        </NATIVE ERROR>", "        </Create Folder>",
                                 "      </NATIVE INSTALL>"}));
  EXPECT_EQ(host.Questions, (TLines{text + "\r\rWould you like to try again?"}));
}

TEST_F(NativeEngine, ErrorCodeZeroNeitherLogsNorAsks) {
  TNativeRun run = Immediate("x", {});
  // Starts true so that the clearing is visible: code 0 means no error, so HandleError has to end
  // the caller's retry loop as well as return false.
  bool retry = true;
  EXPECT_FALSE(run.HandleError("t", retry, 0));
  EXPECT_FALSE(retry);
  EXPECT_TRUE(host.Trace_.empty());
  EXPECT_TRUE(host.Questions.empty());
}

TEST_F(NativeEngine, RetryEndsWhenTheStartIsStopped) {
  // A lasting fault under RETRY: the stop request arrives after the third attempt.
  host.FolderFaults["C:\\F"] = -1;
  // RETRY asks nothing and this fault never clears, so the stop request is what ends the loop.
  host.StopAfterAttempts = 3;
  SetVariable("NATIVE_ERROR", "RETRY", "t");
  TNativeRun run = Immediate("Create Folder", {"C:\\F"});
  run.Execute();
  EXPECT_EQ(run.Result, 0);
  EXPECT_EQ(host.Attempts["C:\\F"], 3);
  // Being stopped counts as a failure, so the undo record of the folder that was never made is
  // given back.
  EXPECT_EQ(host.Dropped.size(), 1u);
}

TEST_F(NativeEngine, StepProgressAccounting) {
  TNativeRun run = Immediate("x", {});
  // Text that is no number counts as 0, so the first step gives 0 + 300 and the second 300 + 700 =
  // 1000. The running position is kept in the variable, which is why a test can preset it.
  SetVariable("NATIVE_PROGRESS", "not a number", "t");
  EXPECT_TRUE(run.StepProgress("a", 300));
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "300");
  EXPECT_TRUE(run.StepProgress("b", 700));
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "1000");
  EXPECT_EQ(host.Positions, (std::vector<int64_t>{300, 1000}));
  // The fake now counts as terminated at once, and StepProgress passes that on as false, the sign
  // for an action to stop.
  host.StopAfterSteps = 0;
  EXPECT_FALSE(run.StepProgress("c", 1));
}

TNativeQueueEntry Entry(const AnsiString& action, int line, const AnsiString& params,
                        const AnsiString& platform) {
  return {action, line, params, platform};
}

TEST_F(NativeEngine, QueueReplay) {
  host.Platform = "Win32";
  SetVariable("NATIVE_PROGRESS", "0", "t");
  std::vector<TNativeQueueEntry> queue = {Entry("Create Folder", 2, "C:\\A", "x64"),
                                          Entry("Delete Files", 3, "C:\\A,*.tmp", "Win32")};
  // The last argument is the queue's total, 1024 + 102400 = 103424. It takes the place of the 5000
  // as the maximum in both reports.
  TNativeRun run(host, "DELAYEDINSTALL", "", 0, 5000, queue, 103424);
  run.Execute();
  EXPECT_EQ(run.Result, 1);
  EXPECT_EQ(host.Trace_,
            (TLines{"      <NATIVE DELAYEDINSTALL>", "        <Create Folder>", "        < C:\\A >",
                    "        </Create Folder>", "        <Delete Files>",
                    "        < C:\\A\\*.tmp >", "        </Delete Files>",
                    "      </NATIVE DELAYEDINSTALL>"}));
  // Redirection follows the platform stored with each entry, in queue order; the caller's own
  // platform is back in place afterwards.
  EXPECT_EQ(host.PlatformsSeen, (TLines{"x64", "Win32"}));
  EXPECT_EQ(host.Maxima, (std::vector<int64_t>{103424, 103424}));
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "103424");
  EXPECT_EQ(host.Platform, "Win32");
}

TEST_F(NativeEngine, QueueStopsAtACancelledEntry) {
  host.Platform = "Win32";
  std::vector<TNativeQueueEntry> queue = {Entry("Create Folder", 2, "C:\\A", "x64"),
                                          Entry("Create Folder", 3, "C:\\B", "x64"),
                                          Entry("Create Folder", 4, "C:\\C", "x64")};
  host.StopAfterSteps = 2;  // the second entry is cancelled at its first step
  TNativeRun run(host, "DELAYEDINSTALL", "", 0, 5000, queue, 3072);
  run.Execute();
  EXPECT_EQ(run.Result, 0);
  EXPECT_TRUE(host.Dirs.count("C:\\A"));
  // Progress is reported before the folder is made, so a stop at that point leaves nothing of the
  // second entry behind. The third never starts, and no closing lines follow.
  EXPECT_FALSE(host.Dirs.count("C:\\B"));
  EXPECT_FALSE(host.Dirs.count("C:\\C"));
  EXPECT_EQ(host.Trace_.back(), "        <Create Folder>");
  EXPECT_EQ(host.Platform, "Win32");
}

TEST_F(NativeEngine, ExceptionsBecomeTheGeneralFailure) {
  host.ThrowOnDelete = true;
  // The throw sits in RemoveFile, so at least one file has to be found for it to happen.
  host.Files = {"C:\\x"};
  // Delete Files is reached both ways, through a queue entry and directly from the parameter text,
  // and must end the same.
  for (const char* mode : {"DELAYEDINSTALL", "Delete Files"}) {
    SCOPED_TRACE(mode);
    host.Trace_.clear();
    host.Platform = "Win32";
    TNativeRun run(host, mode, "C:\\D,x", 0, 5000,
                   {Entry("Delete Files", 1, "C:\\D,x", "x64")}, 102400);
    run.Execute();
    // The exception does not leave Execute. The -1 sets it apart from the 0 of a cancelled run,
    // and the general message replaces the exception's own "boom".
    EXPECT_EQ(run.Result, -1);
    EXPECT_EQ(run.ErrorText, "General setup failure");
    EXPECT_NE(host.Trace_.back().find("</NATIVE"), 0u);
    // The queue entry had switched to x64, so the platform has to be restored on the exception
    // path too.
    EXPECT_EQ(host.Platform, "Win32");
  }
}

TEST_F(NativeEngine, UndoModes) {
  // A rollback reports 1 whatever the replay does, even when it throws, while an uninstall passes
  // the outcome on: 0 for a replay that returns false, -1 for one that throws. In both modes a
  // throw leaves out the closing line.
  const struct {
    const char* mode;
    bool replay, throws;
    int result;
    bool closed;
  } kCases[] = {
      {"ROLLBACK", true, false, 1, true},   {"ROLLBACK", false, false, 1, true},
      {"ROLLBACK", false, true, 1, false},  {"UNINSTALL", true, false, 1, true},
      {"UNINSTALL", false, false, 0, true}, {"UNINSTALL", false, true, -1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.mode << c.replay << c.throws);
    host = TFakeHost();
    host.ReplayResult = c.replay;
    host.ReplayThrows = c.throws;
    TNativeRun run(host, c.mode, "", 0, 0, {}, 0);
    run.Execute();
    EXPECT_EQ(run.Result, c.result);
    EXPECT_EQ(host.Replays, (TLines{SameText(c.mode, "UNINSTALL") ? "uninstall" : "rollback"}));
    TLines frame{"      <NATIVE " + AnsiString(c.mode) + ">"};
    if (c.closed) frame.push_back("      </NATIVE " + AnsiString(c.mode) + ">");
    EXPECT_EQ(host.Trace_, frame);
  }
}

TEST_F(NativeEngine, RollbackProgressRunsBackwards) {
  TNativeRun run(host, "ROLLBACK", "", 0, 10000, {}, 0);
  run.Execute();  // sets the mode
  SetVariable("NATIVE_PROGRESS", "2500", "t");
  run.StepProgress("x", 500);
  // The amount counted is 2500 + 500 = 3000, and a rollback reports the maximum less that: 10000 -
  // 3000 = 7000.
  EXPECT_EQ(host.Positions.back(), 7000);
}

}  // namespace

namespace {

// Adds the two calls that CheckOverwrite needs: file facts looked up by path, and an overwrite
// question with one fixed answer.
class TOverwriteHost : public TFakeHost {
 public:
  std::map<AnsiString, TFileFacts> Facts;
  TLines Asked;
  TNativeAnswer Answer = TNativeAnswer::No;
  TFileFacts FileFacts(const AnsiString& path) override {
    auto f = Facts.find(path);
    // A path that was not entered gives default facts, which the engine takes as a file that is
    // not there.
    return f == Facts.end() ? TFileFacts{} : f->second;
  }
  TNativeAnswer AskOverwrite(const AnsiString& text) override {
    Asked.push_back(text);
    return Answer;
  }
};

TNativeHost::TFileFacts Facts(uint16_t major, int64_t modified, const char* date = "d") {
  TNativeHost::TFileFacts f;
  f.exists = true;
  f.version[0] = major;
  f.modified = modified;
  f.dateText = date;
  return f;
}

TEST(NativeOverwrite, VersionThenDate) {
  const struct {
    uint16_t first[4], second[4];
    int64_t firstTime, secondTime;
    bool newer;
  } kCases[] = {
      {{2, 0, 0, 0}, {1, 9, 9, 9}, 0, 5, true},
      {{1, 2, 3, 4}, {1, 2, 3, 4}, 9, 0, false},  // equal versions: not newer, whatever the date
      {{1, 2, 3, 5}, {1, 2, 3, 4}, 0, 0, true},
      {{1, 2, 2, 9}, {1, 2, 3, 0}, 9, 0, false},
      {{0, 0, 0, 0}, {1, 0, 0, 0}, 9, 0, false},  // only the second has a version
      {{1, 0, 0, 0}, {0, 0, 0, 0}, 9, 0, true},   // only the first: by date
      {{1, 0, 0, 0}, {0, 0, 0, 0}, 0, 9, false},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 9, 3, true},   // neither: the later time is newer
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 3, 3, false},
  };
  for (const auto& c : kCases) {
    TNativeHost::TFileFacts a, b;
    for (int i = 0; i < 4; ++i) a.version[i] = c.first[i], b.version[i] = c.second[i];
    a.modified = c.firstTime;
    b.modified = c.secondTime;
    AnsiString va, vb;
    EXPECT_EQ(CompareFileVersions(a, b, va, vb), c.newer)
        << c.first[0] << "." << c.first[1] << "." << c.first[2] << "." << c.first[3];
  }
  TNativeHost::TFileFacts none, some = Facts(2, 0);
  AnsiString va, vb;
  CompareFileVersions(none, some, va, vb);
  EXPECT_EQ(va, "<no version information>");
  EXPECT_EQ(vb, "2.0.0.0");
}

TEST(NativeOverwrite, Policies) {
  using A = TNativeAnswer;
  // A newer target is kept without a question, even under ALWAYS, unless NATIVE_OVERWRITE_OLDER is
  // TRUE. NEVER holds even then, and so does a silent run without a policy. YesToAll stores ALWAYS
  // and NoToAll stores NEVER for the files that follow, while Cancel stores no policy and sets
  // QORV_IsCancelled.
  const struct {
    const char* policy;
    const char* older;
    uint16_t sourceMajor, targetMajor;
    bool silent;
    A answer;
    bool overwrite, cancel, asked;
    const char* policyAfter;
  } kCases[] = {
      {"NEVER", "TRUE", 2, 1, false, A::Yes, false, false, false, "NEVER"},
      {"always", "", 2, 1, false, A::No, true, false, false, "always"},
      {"ALWAYS", "", 1, 2, false, A::Yes, false, false, false, "ALWAYS"},  // only older targets
      {"ALWAYS", "TRUE", 1, 2, false, A::No, true, false, false, "ALWAYS"},
      {"", "", 1, 2, false, A::Yes, false, false, false, ""},  // newer target kept, no question
      {"", "TRUE", 1, 2, false, A::Yes, true, false, true, ""},
      {"", "", 2, 1, false, A::No, false, false, true, ""},
      {"", "", 2, 1, false, A::YesToAll, true, false, true, "ALWAYS"},
      {"", "", 2, 1, false, A::NoToAll, false, false, true, "NEVER"},
      {"", "", 2, 1, false, A::Cancel, false, true, true, ""},
      {"", "TRUE", 2, 1, true, A::Yes, false, false, false, ""},  // silent keeps the file
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.policy << "/" << c.older << " " << c.sourceMajor
                                      << " over " << c.targetMajor);
    ClearVariables();
    SetVariable("NATIVE_OVERWRITE", c.policy, "t");
    SetVariable("NATIVE_OVERWRITE_OLDER", c.older, "t");
    TOverwriteHost host;
    host.Silent_ = c.silent;
    host.Answer = c.answer;
    host.Facts["S"] = Facts(c.sourceMajor, 0, "sd");
    host.Facts["T"] = Facts(c.targetMajor, 0, "td");
    TNativeRun run(host, "x", "", 0, 0, {}, 0);
    // Starts as the opposite of the expected value, so a path that forgets to set it fails the
    // row.
    bool overwrite = !c.overwrite;
    // The return value says whether the user cancelled; the decision itself comes back through the
    // third argument.
    EXPECT_EQ(run.CheckOverwrite("S", "T", overwrite), c.cancel);
    EXPECT_EQ(overwrite, c.overwrite);
    EXPECT_EQ(host.Asked.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(GetVariable("NATIVE_OVERWRITE"), c.policyAfter);
    EXPECT_EQ(GetVariable("QORV_IsCancelled"), c.cancel ? "TRUE" : "");
  }
  // A missing target is simply written; the question's text.
  TOverwriteHost host;
  host.Facts["S"] = Facts(2, 0, "sd");
  TNativeRun run(host, "x", "", 0, 0, {}, 0);
  bool overwrite = false;
  // The last row left NATIVE_OVERWRITE_OLDER at TRUE, which must not reach the checks below.
  ClearVariables();
  EXPECT_FALSE(run.CheckOverwrite("S", "T", overwrite));
  EXPECT_TRUE(overwrite);
  host.Facts["S"] = Facts(2, 5, "sd");  // versioned over unversioned: the later time decides
  host.Facts["T"] = Facts(0, 0, "td");
  // The source's time of 5 beats the target's 0, so it is newer and the question is reached. With
  // equal times the target would be kept unasked.
  run.CheckOverwrite("S", "T", overwrite);
  ASSERT_EQ(host.Asked.size(), 1u);
  EXPECT_EQ(host.Asked[0],
            "T\r\rOld file version: <no version information>\rOld file date: td\r\r"
            "New file version: 2.0.0.0\rNew file date: sd\r\rWould you like to overwrite this file?");
}

}  // namespace
