// The program, archive and search commands read their lines into the runs and write their
// results by the convention; a cancel that leaves writes nothing and ends the script.
#include <gtest/gtest.h>

#include "core/VariableManager.h"
#include "script/commands/ProgramRuns.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

// Feeds program, archive and search lines to a fake that records each request and returns a preset
// outcome, then checks the variables the commands wrote. The fixture installs the fake before the
// script runs, and the tests set the answers first. Simple calls are kept as text and the two
// large requests as copies, so their fields can be checked after the run. A last test checks the
// progress arithmetic and text of direct extraction without any script.
class TRecordingRuns : public TProgramRuns {
 public:
  std::vector<std::string> calls;
  TRunAsRequest runAs;
  TExtractRequest extract;
  TRunOutcome answer{0, false};
  TExtractOutcome extractAnswer;
  std::vector<std::string> found;
  bool leave = false;

  TRunOutcome RunProgram(const AnsiString& p, const AnsiString& a, bool hidden,
                         bool wait) override {
    // Flags are appended as digits, hidden before wait: "10" means hidden and not waited for.
    calls.push_back("run " + p + "|" + a + "|" + std::to_string(hidden) + std::to_string(wait));
    return answer;
  }
  TRunOutcome RunLightModeSetup(const AnsiString& f, const AnsiString& a, bool wait) override {
    calls.push_back("light " + f + "|" + a + "|" + std::to_string(wait));
    return answer;
  }
  TRunOutcome RunProgramAs(const TRunAsRequest& r) override {
    calls.push_back("as");
    runAs = r;
    return answer;
  }
  TExtractOutcome ExtractArchive(const TExtractRequest& r) override {
    calls.push_back("extract");
    extract = r;
    return extractAnswer;
  }
  TFindOutcome FindFiles(const AnsiString& p, bool recurse, bool folders) override {
    calls.push_back("find " + p + "|" + std::to_string(recurse) + std::to_string(folders));
    TFindOutcome out;
    out.list = std::make_unique<TStringList>();
    // The list is filled even when leave is set, so a command that ignored leave would have
    // something to write.
    for (const auto& f : found) out.list->Add(f);
    out.leave = leave;
    return out;
  }
};

class ProgramRunsTest : public ::testing::Test, public ScriptRunFixture {
 protected:
  TRecordingRuns runs;
  ProgramRunsTest() { SetProgramRuns(&runs); }
  // A script that starts with the variables the lines refer to.
  static void AddVariables(TestScript& s,
                           const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    // These lines come first in the script because the lines under test refer to $DIR$ and $ARGS$
    // when they run.
    s.Add("Set Variable", {"DIR", "C:\\Tools"}).Add("Set Variable", {"ARGS", "/q"});
    for (const auto& [name, value] : extra) s.Add("Set Variable", {name, value});
  }
  ~ProgramRunsTest() override { SetProgramRuns(nullptr); }
};

TEST_F(ProgramRunsTest, RunProgramAndLightModeReadAndWrite) {
  // The negative code has to reach the variables as the text "-5".
  runs.answer = {-5, false};
  TestScript s;
  AddVariables(s);
  // The parameters are program, hidden, arguments, wait and result variable. The first line hides
  // and does not wait, giving "10", and still stores its result; the second gives "01" and names
  // no variable. Results named in lower case are read back in upper case.
  s.Add("Run Program", {"$DIR$\\\\a.exe", "TRUE", "$ARGS$ x", "FALSE", "rc1"})
      .Add("Run Program", {"b.exe", "FALSE", "", "TRUE", ""})
      .Add("Run Light Mode Setup", {"$DIR$\\pack.dat", "rc2", "-z", "TRUE"});
  RunTest(s);
  EXPECT_EQ(runs.calls, (std::vector<std::string>{"run C:\\Tools\\a.exe|/q x|10",
                                                  "run b.exe||01",
                                                  "light C:\\Tools\\pack.dat|-z|1"}));
  EXPECT_EQ(GetVariable("RC1"), "-5");
  EXPECT_EQ(GetVariable("RC2"), "-5");
}

TEST_F(ProgramRunsTest, RunProgramAsMapsEveryParameter) {
  // The largest 32-bit signed value shows that the result is stored without loss.
  runs.answer = {2147483647, false};
  TestScript s;
  AddVariables(s, {{"ENVTEXT", "A=1"}});
  // The order is program, folder, arguments, show mode, user, password, domain, result variable,
  // wait and environment. Nearly every position has a distinct value, so two swapped parameters
  // would show.
  s.Add("Run Program As", {"$DIR$\\p.exe", "$DIR$\\\\w", "$ARGS$", "3", "$QORV_UAC$", "pw",
                           "DOM", "rc", "TRUE", "$ENVTEXT$"});
  RunTest(s);
  ASSERT_EQ(runs.calls, (std::vector<std::string>{"as"}));
  const TRunAsRequest& r = runs.runAs;
  EXPECT_EQ(r.program, "C:\\Tools\\p.exe");
  EXPECT_EQ(r.folder, "C:\\Tools\\w");
  EXPECT_EQ(r.arguments, "/q");
  EXPECT_EQ(r.showMode, 3);
  // The shell-token marker is no variable: it reaches the run as written.
  EXPECT_EQ(r.user, kShellTokenUser);
  EXPECT_EQ(r.password, "pw");
  EXPECT_EQ(r.domain, "DOM");
  EXPECT_TRUE(r.wait);
  EXPECT_EQ(r.environment, "A=1");
  EXPECT_EQ(GetVariable("RC"), "2147483647");
}

// The text "max" fails to convert before the run is reached: no call is recorded, one error is
// reported and the result variable is not created.
TEST_F(ProgramRunsTest, ShowModeThatIsNoNumberIsARuntimeError) {
  TestScript s;
  s.Add("Run Program As", {"p.exe", "", "", "max", "", "", "", "rc", "TRUE", ""})
      .Add("Set Variable", {"AFTER", "1"});
  RunTest(s);
  EXPECT_TRUE(runs.calls.empty());
  EXPECT_EQ(host.errors.size(), 1u);
  EXPECT_FALSE(VariableExists("RC"));
}

TEST_F(ProgramRunsTest, ExtractResultIsSuccessOrTheErrorText) {
  struct Case { bool success; const char* error; const char* result; };
  // On failure the error text itself becomes the result, so "#2" is stored unchanged.
  const Case cases[] = {{true, "", "SUCCESS"}, {false, "#2", "#2"}};
  for (const auto& c : cases) {
    runs.extractAnswer = {c.success, c.error, false};
    TestScript s;
  AddVariables(s, {{"PW", "se cret"}});
    s.Add("Extract 7Zip Archive", {"$DIR$\\a.7z", "C:\\\\Out", "res", "$PW$", "TRUE", "FALSE"});
    RunTest(s);
    EXPECT_EQ(GetVariable("RES"), c.result);
  }
  // The recorder holds the request of the last case; both cases send the same line, so one check
  // is enough.
  EXPECT_EQ(runs.extract.archive, "C:\\Tools\\a.7z");
  EXPECT_EQ(runs.extract.target, "C:\\Out");
  EXPECT_EQ(runs.extract.password, "se cret");
  EXPECT_TRUE(runs.extract.overwriteAll);
  EXPECT_FALSE(runs.extract.modeFlag);
}

TEST_F(ProgramRunsTest, FindAllFilesNamesAndQuoting) {
  // Paths are joined with a bar, and just the one containing a space is put in quotes.
  runs.found = {"C:\\Data\\Sub\\b.txt", "C:\\Data\\Sub", "C:\\Program Files\\x.txt"};
  // The result name may be written plain or between dollar signs. With $FOUND$ the name must not
  // be replaced by its value, or the list would go to a variable called "stale".
  for (const char* name : {"found", "$FOUND$"}) {
    SCOPED_TRACE(name);
    TestScript s;
  AddVariables(s, {{"FOUND", "stale"}});
    s.Add("Find All Files", {"$DIR$\\*.txt", "TRUE", "FALSE", name});
    RunTest(s);
    EXPECT_EQ(GetVariable("FOUND"), "C:\\Data\\Sub\\b.txt|C:\\Data\\Sub|\"C:\\Program Files\\x.txt\"");
  }
  EXPECT_EQ(runs.calls.back(), "find C:\\Tools\\*.txt|10");
}

TEST_F(ProgramRunsTest, CancelThatLeavesWritesNoResult) {
  // A code is supplied along with the request to leave, so the missing RC1 proves that leaving
  // wins over storing.
  runs.answer = {-314, true};
  runs.leave = true;
  TestScript s;
  s.Add("Run Program", {"a.exe", "FALSE", "", "TRUE", "rc1"})
      .Add("Set Variable", {"AFTER", "1"});
  RunTest(s);
  EXPECT_FALSE(VariableExists("RC1"));
  // AFTER would be set by the next line, so its absence shows that the script ended there.
  EXPECT_FALSE(VariableExists("AFTER"));
  TestScript f;
  f.Add("Find All Files", {"C:\\*.*", "FALSE", "FALSE", "gone"}).Add("Set Variable", {"AFTER", "1"});
  RunTest(f);
  EXPECT_FALSE(VariableExists("GONE"));
  EXPECT_FALSE(VariableExists("AFTER"));
}

TEST(DirectExtractProgress, PercentAndText) {
  struct Case { uint64_t done, total; int percent; };
  // The result is the whole percentage plus one, capped at 100: 50 of 100 gives 51, and 99 and 100
  // of 100 both give 100. A total of zero gives 100 instead of a division by zero. In the row near
  // 2^62, done times 100 no longer fits in 64 bits, so a plain multiplication would wrap. More
  // done than total is capped too.
  const Case cases[] = {{0, 100, 1},    {50, 100, 51},          {99, 100, 100},
                        {100, 100, 100}, {0, 0, 100},           {5, 0, 100},
                        {1ull << 40, 1ull << 41, 51}, {(1ull << 62) - 1, 1ull << 62, 100}, {~0ull, 3, 100}};
  for (const auto& c : cases)
    EXPECT_EQ(DirectExtractPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
  // Only the part after the last backslash is shown, with its spaces kept.
  EXPECT_EQ(DirectExtractText("docs\\read me.txt", 42), "read me.txt, 42% complete");
}

}  // namespace
