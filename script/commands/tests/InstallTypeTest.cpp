// The road of install-type lines: command headers, the records of the Windows Installer road,
// and the native road's hand-over with its source check and rollback.
#include <gtest/gtest.h>

#include "backends/msi/MsiRules.h"
#include "backends/native/NativeEngine.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "script/commands/InstallType.h"
#include "script/commands/NativeHandover.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

class TRecordingHandover : public TNativeHandover {
 public:
  // "action|first positional parameter|line|deferred", or the engine command.
  std::vector<std::string> seen;
  bool answer = true;
  bool Run(const AnsiString& action, TNativeLineParams& line, int lineNumber,
           bool deferred) override {
    TStringList params;
    params.SetCommaText(BuildNativeParams(action, &line));
    seen.push_back(action + "|" + (params.Count() ? params[0] : AnsiString()) + "|" +
                   std::to_string(lineNumber) + "|" + (deferred ? "queued" : "now"));
    return answer;
  }
  bool RunCommand(const AnsiString& action) override {
    seen.push_back(action);
    return answer;
  }
};

class InstallTypeTest : public ::testing::Test, public ScriptRunFixture {
 protected:
  TRecordingHandover handover;
  InstallTypeTest() {
    SetNativeHandover(&handover);
    CommandHeaders->Clear();
    DataDir = "C:\\Setup\\data\\";
  }
  ~InstallTypeTest() override {
    SetNativeHandover(nullptr);
    CommandHeaders->Clear();
    DataDir.clear();
  }
};

TEST_F(InstallTypeTest, CommandHeaderByRoadAndCommand) {
  TestScript s;
  s.Add("Write Registry").Add("Install Files").Add("Install Service").Add("Create Folder");
  TScriptLines lines(&s.commands, &s.keys, &s.flags, &s.media, &s.params);
  // Headers for lines 0, 1 and 2; line 3 has none. "00000003" reads like a line index and must
  // not be taken for one.
  for (const char* e : {"0A0A0A0A", "0", "1B1B1B1B", "1", "2C2C2C2C", "2", "00000003", "9"})
    CommandHeaders->Add(e);
  const struct {
    const char* engine;
    int line;
    bool scan;
    const char* header;  // nullptr: raises the rebuild message
  } kCases[] = {
      {"FALSE", 0, false, "0A0A0A0A"}, {"FALSE", 1, false, "1B1B1B1B"},
      {"FALSE", 3, false, nullptr},    {"FALSE", 3, true, ""},
      {"TRUE", 0, false, ""},          {"true", 1, false, "1B1B1B1B"},
      {"TRUE", 2, false, "2C2C2C2C"},  {"TRUE", 3, false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.engine << " line " << c.line << " scan " << c.scan);
    SetVariable("NATIVE_ENGINE", c.engine, "test");
    HeaderScanMode = c.scan;
    if (c.header == nullptr) {
      try {
        GetCommandHeader(lines, c.line);
        ADD_FAILURE() << "no error raised";
      } catch (const ECommandHeaderError& e) {
        EXPECT_STREQ(e.Message().c_str(), kRebuildProjectMessage);
      }
    } else {
      EXPECT_EQ(GetCommandHeader(lines, c.line), c.header);
    }
  }
  HeaderScanMode = false;
}

// On the Windows Installer road a line only records; a line reached twice records twice, and
// the values are the run-time values of the recorded parameters, renumbered from 1.
TEST_F(InstallTypeTest, InstallerRoadRecordsEachTimeALineRuns) {
  TestScript s;
  s.Add("Set Variable", {"APPDIR", "C:\\\\App"})
      .Add("Install Files", {"", "", "$APPDIR$\\\\Bin"})
      .Add("Install ODBC Driver", {"Drv", "", "", "$APPDIR$\\Odbc"})
      .Add("Create ODBC DSN", {"Dsn", "Drv"})
      .Add("Set Variable", {"APPDIR", "D:\\Other"})
      .Add("Install Files", {"", "", "$APPDIR$"})
      .Add("Comment");
  for (const char* e : {"11111111", "1", "22222222", "2", "33333333", "3", "44444444", "5"})
    CommandHeaders->Add(e);
  TakePackagePropertyQueue();
  const std::vector<std::string> properties = RunForProperties(s);
  // The package's queue gets the same names and values.
  std::unique_ptr<TMsiPropertyQueue> queue = TakePackagePropertyQueue();
  std::vector<std::string> queued;
  for (int i = 0; queue && i < queue->Names.Count(); ++i) {
    queued.push_back(queue->Names[i]);
    queued.push_back(queue->Values[i]);
  }
  EXPECT_TRUE(host.errors.empty());
  const std::vector<std::string> expected = {
      "A11111111", "FALSE", "A22222222", "FALSE", "A33333333", "FALSE", "A44444444", "FALSE",
      "A11111111", "TRUE",  "P11111111_1", "C:\\App\\Bin",
      "A22222222", "TRUE",  "P22222222_1", "C:\\App\\Odbc",
      "A33333333", "TRUE",
      "A44444444", "TRUE",  "P44444444_1", "D:\\Other"};
  EXPECT_EQ(properties, expected);
  EXPECT_EQ(queued, expected);
  EXPECT_TRUE(handover.seen.empty());
}

TEST_F(InstallTypeTest, InstallerRoadLineWithoutHeaderEndsTheRun) {
  TestScript s;
  s.Add("Install Files", {"", "", "C:\\App"}).Add("Comment");
  RunTest(s);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find(kRebuildProjectMessage), std::string::npos) << host.errors[0];
  EXPECT_EQ(ran, std::vector<int>({0}));
}

// Native road: the file commands carry their header as the prepared value; a failure rolls
// back unless NATIVE_ROLLBACK is "FALSE" (the empty text rolls back too) and ends the loop.
TEST_F(InstallTypeTest, NativeRoadHandsOverAndRollsBackOnFailure) {
  const struct {
    const char* delay;
    const char* rollback;
    bool answer;
    std::vector<std::string> seen;
    std::vector<int> ran;
  } kCases[] = {
      {"FALSE", "", true,
       {"Install Files|77777777|1|now", "Install Assembly|88888888|2|now",
        "Create ODBC DSN|Dsn|3|now"},
       {0, 1, 2, 3}},
      {"TRUE", "", true,
       {"Install Files|77777777|1|queued", "Install Assembly|88888888|2|queued",
        "Create ODBC DSN|Dsn|3|queued"},
       {0, 1, 2, 3}},
      {"FALSE", "", false, {"Install Files|77777777|1|now", "ROLLBACK"}, {0}},
      {"FALSE", "TRUE", false, {"Install Files|77777777|1|now", "ROLLBACK"}, {0}},
      {"FALSE", "false", false, {"Install Files|77777777|1|now"}, {0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.delay << " rollback '" << c.rollback << "' "
                                      << c.answer);
    handover.seen.clear();
    handover.answer = c.answer;
    CommandHeaders->Clear();
    for (const char* e : {"77777777", "0", "88888888", "1"}) CommandHeaders->Add(e);
    TestScript s;
    s.Add("Install Files", {"", "", "C:\\App"})
        .Add("Install Assembly", {"", "TRUE", "C:\\App"})
        .Add("Create ODBC DSN", {"Dsn", "Drv"})
        .Add("Comment");
    CommandLineProperties.Clear();
    Property("NATIVE_ENGINE", "TRUE");
    Property("DELAYUNTIL_APPLYCHANGES", c.delay);
    Property("NATIVE_ROLLBACK", c.rollback);
    RunTest(s);
    EXPECT_EQ(handover.seen, c.seen);
    EXPECT_EQ(ran, c.ran);
  }
}

// Applied at once in a maintenance run without the setup sources (silent: nobody to ask), an
// "Install Files" line reaches no engine and ends the run; queued, it does not need them yet.
TEST_F(InstallTypeTest, ImmediateFileLineNeedsTheSources) {
  SilentMode = true;
  for (const char* delay : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(delay);
    handover.seen.clear();
    CommandHeaders->Clear();
    for (const char* e : {"77777777", "0"}) CommandHeaders->Add(e);
    TestScript s;
    s.Add("Install Files", {"", "", "C:\\App"}).Add("Create Folder", {"C:\\App"});
    CommandLineProperties.Clear();
    Property("NATIVE_ENGINE", "TRUE");
    Property("DELAYUNTIL_APPLYCHANGES", delay);
    Property("MAINTENANCE", "TRUE");
    RunTest(s);
    if (std::string(delay) == "FALSE") {
      EXPECT_TRUE(handover.seen.empty());
      EXPECT_EQ(ran, std::vector<int>({0}));
      EXPECT_FALSE(GetVariable("LASTERROR").empty());
    } else {
      EXPECT_EQ(handover.seen, std::vector<std::string>({"Install Files|77777777|1|queued",
                                                         "Create Folder|C:\\App|2|queued"}));
    }
  }
  SilentMode = false;
}

// A replay that failed part way still answers true: its result decides the rollback.
TEST_F(InstallTypeTest, DelayedInstallRollsBackOnFailure) {
  const struct {
    const char* rollback;
    bool answer;
    int result;
    std::vector<std::string> seen;
  } kCases[] = {
      {"", true, 1, {"DELAYEDINSTALL"}},
      {"", false, 1, {"DELAYEDINSTALL", "ROLLBACK"}},
      {"", true, 0, {"DELAYEDINSTALL", "ROLLBACK"}},
      {"", true, -1, {"DELAYEDINSTALL", "ROLLBACK"}},
      {"FALSE", false, 0, {"DELAYEDINSTALL"}},
  };
  for (const auto& c : kCases) {
    handover.seen.clear();
    handover.answer = c.answer;
    NativeResult = c.result;
    SetVariable("NATIVE_ROLLBACK", c.rollback, "test");
    EXPECT_EQ(RunDelayedInstall(), c.answer);
    EXPECT_EQ(handover.seen, c.seen);
  }
  NativeResult = 1;
}

}  // namespace
