// Launch rules that need no system: show modes, the environment block and every branch of the
// de-elevated launch through a scripted fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ProcessLaunch.h"

using namespace std::string_literals;

TEST(LaunchRules, ShowModeWindowStates) {
  // Each pair is a mode and the window state expected for it. Modes outside 0 to 5, here -1 and
  // 99, fall back to 1, the same state as mode 5.
  const int expected[][2] = {{0, 5}, {1, 0}, {2, 3}, {3, 2}, {4, 7}, {5, 1}, {-1, 1}, {99, 1}};
  for (const auto& c : expected) EXPECT_EQ(ShowModeWindowState(c[0]), c[1]) << c[0];
}

// Each non-empty line ends in one NUL and a further NUL closes the block. A text without any such
// line gives an empty string, not a lone NUL.
TEST(LaunchRules, EnvironmentBlock) {
  struct Case { std::string text, block; };
  // The s suffix keeps the embedded NULs: built from a plain literal, the expected block would
  // stop at "A=1".
  const Case cases[] = {
      {"", ""},
      {"A=1\r\nB=2", "A=1\0B=2\0\0"s},
      {"A=1\r\nB=2\r\n", "A=1\0B=2\0\0"s},
      // An empty line would end the block early and lose what follows.
      {"A=1\r\n\r\nB=2", "A=1\0B=2\0\0"s},
      {"\r\n\r\nA=x y", "A=x y\0\0"s},
      {"\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EnvironmentBlock(c.text), c.block) << c.text;
}

// Only the program is quoted. The arguments follow as given, with their own quotes, and the
// separating space stays even when there are none.
TEST(LaunchRules, QuotedCommandLine) {
  EXPECT_EQ(QuotedCommandLine("C:\\P F\\a.exe", "/x \"y\""), "\"C:\\P F\\a.exe\" /x \"y\"");
  EXPECT_EQ(QuotedCommandLine("a.exe", ""), "\"a.exe\" ");
}

namespace {

// Answers each step as told and records the steps taken.
class ScriptedSystem : public TDeElevationSystem {
 public:
  // The defaults describe the one situation in which the token path is taken, so a case only has
  // to change what it is about.
  unsigned major = 6;
  bool shellFound = true;
  uint32_t shellLevel = kIntegrityMedium, ownLevel = kIntegrityHigh;
  bool debug = true;
  std::string failAt;  // the step that fails
  std::vector<std::string> steps;

  unsigned MajorVersion() override { return major; }
  // The id 42 is handed out even when the search fails. The later steps compare against it, which
  // shows that the launch passes the found id on.
  bool FindShell(uint32_t& id) override {
    id = 42;
    // Step stands first so that the attempt is recorded even when shellFound is false.
    return Step("find") && shellFound;
  }
  bool IntegrityLevel(uint32_t id, uint32_t& level) override {
    EXPECT_EQ(id, 42u);
    level = shellLevel;
    return Step("shell level");
  }
  bool OwnIntegrityLevel(uint32_t& level) override {
    level = ownLevel;
    return Step("own level");
  }
  bool EnableDebugPrivilege() override { return Step("debug") && debug; }
  bool OpenShellProcess(uint32_t id) override { return id == 42 && Step("open"); }
  bool OpenShellToken() override { return Step("token"); }
  bool DuplicateShellToken() override { return Step("duplicate"); }
  bool RemovePrivileges() override { return Step("remove"); }
  // The values must arrive just as RunWith gave them.
  bool StartWithToken(const std::string& line, const std::string& env, int show) override {
    EXPECT_EQ(line, "\"p.exe\" a");
    EXPECT_EQ(env, "A=1");
    EXPECT_EQ(show, 3);
    return Step("start");
  }
  int FinishStarted(bool wait) override {
    // The recorded name carries the wait flag, so a last step of "finish wait" proves that the
    // flag came through.
    Step(wait ? "finish wait" : "finish");
    // 77 here and 5 in RunNormally tell the caller which path produced the result.
    return 77;
  }
  int RunNormally(const std::string& line, const std::string& folder, const std::string& env,
                  bool wait, int show) override {
    EXPECT_EQ(line, "\"p.exe\" a");
    EXPECT_EQ(folder, "C:\\w");
    EXPECT_EQ(env, "A=1");
    EXPECT_TRUE(wait);
    EXPECT_EQ(show, 3);
    Step("normal");
    return 5;
  }

 private:
  // The name is recorded before the outcome is decided, so a failing step is still the last entry
  // in steps.
  bool Step(const std::string& name) {
    steps.push_back(name);
    return name != failAt;
  }
};

int RunWith(ScriptedSystem& s) { return RunDeElevatedWith(s, "\"p.exe\" a", "C:\\w", "A=1", true, 3); }

}  // namespace

// From opening the shell process onwards, a failure ends the launch with its own code and no
// normal launch follows.
TEST(DeElevatedLaunch, TokenPathAndItsFailureCodes) {
  struct Case { const char* failAt; int result; const char* lastStep; };
  const Case cases[] = {
      {"", 77, "finish wait"},
      {"open", kLaunchOpenShell, "open"},
      {"token", kLaunchOpenShellToken, "token"},
      {"duplicate", kLaunchDuplicateToken, "duplicate"},
      {"remove", kLaunchRemovePrivileges, "remove"},
      // No way to start with the token: a failure, never 0 as if the program had run.
      {"start", kLaunchCreateFailed, "start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt);
    ScriptedSystem s;
    s.failAt = c.failAt;
    EXPECT_EQ(RunWith(s), c.result);
    ASSERT_FALSE(s.steps.empty());
    EXPECT_EQ(s.steps.back(), c.lastStep);
    EXPECT_EQ(std::count(s.steps.begin(), s.steps.end(), "normal"), 0);
  }
}

// Each row breaks one condition of the token path. An own level of 0x4000 also runs normally, so
// the engine's level has to equal kIntegrityHigh, not merely reach it.
TEST(DeElevatedLaunch, RunsNormallyUnlessHighEngineBesideMediumShell) {
  struct Case { const char* what; unsigned major; bool found; uint32_t shell, own; bool debug;
                const char* failAt; };
  const Case cases[] = {
      {"Windows XP", 5, true, kIntegrityMedium, kIntegrityHigh, true, ""},
      {"no Progman window", 6, false, kIntegrityMedium, kIntegrityHigh, true, ""},
      {"engine not elevated", 6, true, kIntegrityMedium, kIntegrityMedium, true, ""},
      {"shell elevated too", 6, true, kIntegrityHigh, kIntegrityHigh, true, ""},
      {"shell level unknown", 6, true, kIntegrityMedium, kIntegrityHigh, true, "shell level"},
      {"own level unknown", 6, true, kIntegrityMedium, kIntegrityHigh, true, "own level"},
      {"system integrity engine", 6, true, kIntegrityMedium, 0x4000, true, ""},
      {"no debug privilege", 6, true, kIntegrityMedium, kIntegrityHigh, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSystem s;
    s.major = c.major;
    s.shellFound = c.found;
    s.shellLevel = c.shell;
    s.ownLevel = c.own;
    s.debug = c.debug;
    s.failAt = c.failAt;
    EXPECT_EQ(RunWith(s), 5);
    EXPECT_EQ(s.steps.back(), "normal");
    // The decision falls before the shell process is opened, so no row may get that far.
    EXPECT_EQ(std::count(s.steps.begin(), s.steps.end(), "open"), 0);
  }
}
