// The system queries on the bench's own machine: what Wine shows, every selector answered
// without an error, and the registry view and redirection given back.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "core/uRegEx_w32.h"
#include "CommandLineRunner.h"

namespace {

// Each numbered selector of "Get System Settings" is put through a CommandLineRunner and its
// answer compared, first for shape and then for value. The queries share process-wide state with
// the rest of the test program: the package platform, the registry view and the file redirection
// flag. One test sweeps every selector under both platforms and looks at that state after each
// answer; the other compares chosen answers with Windows API results or fixed facts.
class SystemQueriesOnWine : public ::testing::Test {
 public:
  CommandLineRunner runner;
  std::string savedPlatform = PackagePlatform;
  // PackagePlatform is a global that the sweep leaves at "x64", so it is put back here even when
  // an assertion ends a test early.
  ~SystemQueriesOnWine() override {
    PackagePlatform = savedPlatform;
    SetRegistryView32();
  }
  std::string Setting(int selector) {
    // Seeding R keeps the previous selector's answer from passing for this one: a selector that
    // writes nothing leaves "stale", which is neither TRUE nor FALSE.
    SetVariable("R", "stale", "test");
    return runner.Answer("Get System Settings", {"R", std::to_string(selector)});
  }
};

TEST_F(SystemQueriesOnWine, EverySelectorAnswersAndTheStateIsGivenBack) {
  // These selectors may answer with something other than TRUE or FALSE, so for them only the state
  // checks below apply.
  const std::set<int> texts = {33, 34, 35, 36, 59, 60, 61, 62, 63, 64, 75, 82, 83, 84};
  for (const char* platform : {"Win32", "x64"}) {
    PackagePlatform = platform;
    for (int s = 0; s <= 84; ++s) {
      std::string answer = Setting(s);
      if (!texts.count(s)) {
        EXPECT_TRUE(answer == "TRUE" || answer == "FALSE") << s << ": " << answer;
      }
      EXPECT_EQ(RegistryViewFlag, static_cast<uint32_t>(KEY_WOW64_32KEY)) << s;
      EXPECT_FALSE(FsRedirectionDisabled) << s;
    }
  }
}

TEST_F(SystemQueriesOnWine, FactsWineShows) {
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {0};
  // n goes in as the buffer size and comes back as a length, hence the reset before GetUserNameA.
  DWORD n = sizeof computer;
  GetComputerNameA(computer, &n);
  char user[256] = {0};
  n = sizeof user;
  GetUserNameA(user, &n);
  const std::pair<int, std::string> expected[] = {
      {17, "FALSE"},
      {18, "TRUE"},
      {25, "TRUE"},
      {79, "TRUE"},
      {27, "TRUE"},  // Windows 7 SP1
      {28, "FALSE"},
      {1, "TRUE"},
      {65, "TRUE"},  // 32-bit code in a 64-bit prefix
      {75, "AMD64"},
      {61, computer},
      {60, user},
      {82, std::to_string(GetSystemMetrics(SM_CXSCREEN))},
      {83, std::to_string(GetSystemMetrics(SM_CYSCREEN))},
      {56, "FALSE"},  // no web server
      {74, "TRUE"},
  };
  for (const auto& [selector, answer] : expected) EXPECT_EQ(Setting(selector), answer) << selector;
  EXPECT_GT(std::stoll(Setting(84)), 0);
  EXPECT_NE(Setting(33), "0");
  EXPECT_EQ(runner.Answer("Get OS or SP Level", {"R", "FALSE"}), "1");
  std::string release = runner.Answer("Get OS or SP Level", {"R", "TRUE"});
  // Windows 7 and Server 2008 R2 share version 6.1, so either name is accepted.
  EXPECT_TRUE(release == "SEVEN" || release == "2008R2") << release;
}

}  // namespace
