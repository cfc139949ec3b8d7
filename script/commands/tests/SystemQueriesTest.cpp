// "Get System Settings" and "Get OS or SP Level" over a machine of the test's own: every
// selector, the thresholds at their edges, the view and redirection given back on every path.
#include <gtest/gtest.h>

#include "script/commands/SystemQueries.h"
#include "CommandLineRunner.h"

namespace {

// A whole machine held in plain fields. The defaults describe an ordinary one, so a test sets only
// what matters to its selector. Enter and Leave merely count, which is enough to show that each
// Enter was paired even when the command raised.
class FakeFacts : public TSystemFacts {
 public:
  int entered = 0, left = 0;
  // In order: NT family, major, minor, service pack. The default is thus 6.1 with service pack 1.
  TWindowsVersion version{true, 6, 1, 1};
  bool server = false, admin = false, power = false, users = true, guests = false;
  bool elevated = false, wow64 = true, tablet = false, mediaCenter = false;
  bool vmware = false, virtualPc = false;
  // Two separate figures: selectors 1 to 7 are tested through the bytes, selector 84 through the
  // MiB. Setting one doesn't move the other.
  int64_t memoryBytes = 512ll << 20, memoryMiB = 512;
  int width = 1024, height = 768, bits = 32, dpi = 96;
  std::string languageName = "English (United States)";
  uint16_t languageId = 1033;
  std::string owner = "Owner", organization = "Org";
  // The outer braces are the struct's, the inner ones its array of four parts.
  TVersionQuad browser{{8, 0, 7600, 16385}};
  std::string ie = "8.0.7600.16385";
  bool webServer = false;
  uint32_t webMajor = 0, webMinor = 0;
  std::string anonymous = "IUSR_BOX", user = "alice", computer = "BOX", domain = "WORKGROUP";
  std::string architecture = "AMD64";

  void Enter() override { ++entered; }
  void Leave() override { ++left; }
  TWindowsVersion WindowsVersion() override { return version; }
  bool IsServer() override { return server; }
  bool IsAdministratorsMember() override { return admin; }
  bool IsPowerUsersMember() override { return power; }
  bool IsUsersMember() override { return users; }
  bool IsGuestsMember() override { return guests; }
  bool IsElevated() override { return elevated; }
  int64_t PhysicalMemoryBytes() override { return memoryBytes; }
  int64_t PhysicalMemoryMiB() override { return memoryMiB; }
  void ScreenSize(int& w, int& h) override {
    w = width;
    h = height;
  }
  int BitsPerPixel() override { return bits; }
  int ScreenDpi() override { return dpi; }
  void UILanguage(std::string& name, uint16_t& id) override {
    name = languageName;
    id = languageId;
  }
  void RegisteredOwner(std::string& o, std::string& org) override {
    o = owner;
    org = organization;
  }
  TVersionQuad BrowserLibraryVersion() override { return browser; }
  std::string InternetExplorerVersion() override { return ie; }
  // The numbers are filled in even when the answer is false. The row with major 9 and no server
  // uses this: the command must go by the answer, not by the number.
  bool WebServerVersion(uint32_t& major, uint32_t& minor) override {
    major = webMajor;
    minor = webMinor;
    return webServer;
  }
  std::string WebServerAnonymousUser() override { return anonymous; }
  std::string UserName() override { return user; }
  std::string ComputerName() override { return computer; }
  std::string DomainName() override { return domain; }
  bool IsWow64() override { return wow64; }
  bool IsTabletPc() override { return tablet; }
  bool IsMediaCenter() override { return mediaCenter; }
  bool InVMware() override { return vmware; }
  bool InVirtualPc() override { return virtualPc; }
  std::string ProcessorArchitecture() override { return architecture; }
};

// Lends its facts to the commands for one test. The pointer is cleared in the destructor body,
// while facts still exists.
class SystemQueries : public ::testing::Test {
 public:
  FakeFacts facts;
  CommandLineRunner runner;
  SystemQueries() { SetSystemFacts(&facts); }
  ~SystemQueries() override { SetSystemFacts(nullptr); }
  // Here the result variable is the first parameter, whereas the Check commands take it last.
  std::string Setting(int selector) {
    return runner.Answer("Get System Settings", {"R", std::to_string(selector)});
  }
};

using Machine = void (*)(FakeFacts&);

// One row: the selector, a change to a fresh default machine, and the expected text. The change is
// a plain function pointer, which works because the lambdas capture nothing.
struct SettingCase {
  int selector;
  Machine machine;
  const char* expected;
};

// Sets only the byte count; a shift by 20 turns MiB into bytes. Rows that need a value just below
// an edge set the field themselves, as with 30 MiB less one byte.
void Mib(FakeFacts& f, int64_t mib) { f.memoryBytes = mib << 20; }

// Most selectors stand here with values on both sides of an edge. Selector 7 accepts 2046 MiB and
// refuses 2045, so with the allowance its limit is 2048. Selector 8 takes 600 by 800 but not 800
// by 599: both sides must be long enough. Selector 37 accepts 6.0.2800.1106 and refuses build part
// 1105. Selector 76 needs a server and, for 6.0, a service pack, while 10.0 passes without one. A
// new selector should get its edge rows here too.
const SettingCase kSettingCases[] = {
    {0, [](FakeFacts& f) { f.admin = true; }, "TRUE"},
    {0, [](FakeFacts&) {}, "FALSE"},
    // The 2 MiB allowance of the memory rows, at its edge.
    {1, [](FakeFacts& f) { Mib(f, 31); }, "TRUE"},
    {1, [](FakeFacts& f) { f.memoryBytes = (30ll << 20) - 1; }, "FALSE"},
    {1, [](FakeFacts& f) { Mib(f, 30); }, "TRUE"},
    {7, [](FakeFacts& f) { Mib(f, 2046); }, "TRUE"},
    {7, [](FakeFacts& f) { Mib(f, 2045); }, "FALSE"},
    {5, [](FakeFacts& f) { Mib(f, 510); }, "TRUE"},
    {6, [](FakeFacts& f) { Mib(f, 510); }, "FALSE"},
    // Screens count in either orientation.
    {8, [](FakeFacts& f) { f.width = 600, f.height = 800; }, "TRUE"},
    {8, [](FakeFacts& f) { f.width = 800, f.height = 599; }, "FALSE"},
    {9, [](FakeFacts& f) { f.width = 800, f.height = 600; }, "FALSE"},
    {10, [](FakeFacts& f) { f.width = 1280, f.height = 1024; }, "TRUE"},
    {11, [](FakeFacts& f) { f.width = 1200, f.height = 1600; }, "TRUE"},
    {12, [](FakeFacts& f) { f.width = 1440, f.height = 1920; }, "TRUE"},
    {12, [](FakeFacts& f) { f.width = 1920, f.height = 1200; }, "FALSE"},
    {13, [](FakeFacts& f) { f.bits = 8; }, "TRUE"},
    {15, [](FakeFacts& f) { f.bits = 24; }, "TRUE"},
    {16, [](FakeFacts& f) { f.bits = 24; }, "FALSE"},
    {14, [](FakeFacts& f) { f.bits = 8; }, "FALSE"},
    // Platform and Windows versions (no platform test in the version rows).
    {17, [](FakeFacts& f) { f.version = {false, 4, 10, 0}; }, "TRUE"},
    {18, [](FakeFacts& f) { f.version = {false, 4, 10, 0}; }, "FALSE"},
    {18, [](FakeFacts&) {}, "TRUE"},
    {19, [](FakeFacts& f) { f.version = {false, 4, 0, 0}; }, "TRUE"},
    {23, [](FakeFacts& f) { f.version = {false, 3, 95, 0}; }, "FALSE"},
    {20, [](FakeFacts& f) { f.version = {false, 4, 10, 0}; }, "TRUE"},
    {21, [](FakeFacts& f) { f.version = {false, 4, 10, 0}; }, "FALSE"},
    {21, [](FakeFacts& f) { f.version = {false, 4, 11, 0}; }, "TRUE"},
    {22, [](FakeFacts& f) { f.version = {false, 4, 11, 0}; }, "FALSE"},
    {22, [](FakeFacts& f) { f.version = {false, 4, 90, 0}; }, "TRUE"},
    {24, [](FakeFacts& f) { f.version = {true, 4, 0, 6}; }, "FALSE"},
    {24, [](FakeFacts& f) { f.version = {true, 5, 0, 0}; }, "TRUE"},
    {25, [](FakeFacts& f) { f.version = {true, 5, 0, 4}; }, "FALSE"},
    {26, [](FakeFacts& f) { f.version = {true, 5, 2, 0}; }, "TRUE"},
    {69, [](FakeFacts& f) { f.version = {true, 5, 2, 2}; }, "FALSE"},
    {69, [](FakeFacts& f) { f.version = {true, 6, 0, 0}; }, "TRUE"},
    {79, [](FakeFacts& f) { f.version = {true, 6, 0, 2}; }, "FALSE"},
    {79, [](FakeFacts& f) { f.version = {true, 10, 0, 0}; }, "TRUE"},
    // Server rows.
    {76, [](FakeFacts& f) { f.server = true, f.version = {true, 6, 0, 0}; }, "FALSE"},
    {76, [](FakeFacts& f) { f.server = true, f.version = {true, 6, 0, 1}; }, "TRUE"},
    {76, [](FakeFacts& f) { f.server = true, f.version = {true, 10, 0, 0}; }, "TRUE"},
    {76, [](FakeFacts& f) { f.version = {true, 6, 1, 0}; }, "FALSE"},
    {81, [](FakeFacts& f) { f.server = true, f.version = {true, 6, 0, 2}; }, "FALSE"},
    {81, [](FakeFacts& f) { f.server = true, f.version = {true, 6, 1, 0}; }, "TRUE"},
    {68, [](FakeFacts& f) { f.server = true; }, "TRUE"},
    // Service packs.
    {27, [](FakeFacts& f) { f.version.ServicePack = 0; }, "FALSE"},
    {29, [](FakeFacts& f) { f.version.ServicePack = 3; }, "TRUE"},
    {30, [](FakeFacts& f) { f.version.ServicePack = 3; }, "FALSE"},
    {32, [](FakeFacts& f) { f.version.ServicePack = 6; }, "TRUE"},
    // Texts of the machine.
    {33, [](FakeFacts& f) { f.languageId = 1031; }, "1031"},
    {34, [](FakeFacts& f) { f.languageName = "Deutsch"; }, "Deutsch"},
    {35, [](FakeFacts&) {}, "Owner"},
    {36, [](FakeFacts&) {}, "Org"},
    {59, [](FakeFacts&) {}, "IUSR_BOX"},
    {60, [](FakeFacts&) {}, "alice"},
    {61, [](FakeFacts&) {}, "BOX"},
    {62, [](FakeFacts&) {}, "WORKGROUP"},
    {64, [](FakeFacts& f) { f.dpi = 120; }, "120"},
    {75, [](FakeFacts&) {}, "AMD64"},
    {82, [](FakeFacts& f) { f.width = 1366; }, "1366"},
    {83, [](FakeFacts& f) { f.height = 700; }, "700"},
    {84, [](FakeFacts& f) { f.memoryMiB = 3072; }, "3072"},
    // Browser library versions: equal counts, the first differing part decides.
    {37, [](FakeFacts& f) { f.browser = {{6, 0, 2800, 1106}}; }, "TRUE"},
    {37, [](FakeFacts& f) { f.browser = {{6, 0, 2800, 1105}}; }, "FALSE"},
    {38, [](FakeFacts& f) { f.browser = {{6, 0, 2800, 1105}}; }, "TRUE"},
    {39, [](FakeFacts& f) { f.browser = {{5, 50, 4807, 2300}}; }, "TRUE"},
    {46, [](FakeFacts& f) { f.browser = {{4, 72, 3612, 1706}}; }, "FALSE"},
    {47, [](FakeFacts& f) { f.browser = {{4, 72, 3612, 1706}}; }, "TRUE"},
    {51, [](FakeFacts& f) { f.browser = {{4, 70, 1155, 0}}; }, "FALSE"},
    {52, [](FakeFacts& f) { f.browser = {{4, 70, 1155, 0}}; }, "TRUE"},
    {52, [](FakeFacts& f) { f.browser = {}; }, "FALSE"},
    // Web server versions; no version in the registry is no server.
    {80, [](FakeFacts& f) { f.webServer = true, f.webMajor = 7, f.webMinor = 5; }, "TRUE"},
    {80, [](FakeFacts& f) { f.webServer = true, f.webMajor = 7, f.webMinor = 0; }, "FALSE"},
    {73, [](FakeFacts& f) { f.webServer = true, f.webMajor = 7, f.webMinor = 0; }, "TRUE"},
    {53, [](FakeFacts& f) { f.webServer = true, f.webMajor = 5, f.webMinor = 1; }, "FALSE"},
    {54, [](FakeFacts& f) { f.webServer = true, f.webMajor = 5, f.webMinor = 1; }, "TRUE"},
    {58, [](FakeFacts& f) { f.webServer = true, f.webMajor = 2, f.webMinor = 0; }, "TRUE"},
    {58, [](FakeFacts& f) { f.webServer = false, f.webMajor = 9; }, "FALSE"},
    // Group order: administrators, power users, users, guests.
    {63, [](FakeFacts& f) { f.users = f.guests = true; }, "USER"},
    {63, [](FakeFacts& f) { f.admin = f.users = true; }, "ADMIN"},
    {63, [](FakeFacts& f) { f.power = f.guests = true, f.users = false; }, "POWER"},
    {63, [](FakeFacts& f) { f.users = false, f.guests = true; }, "GUEST"},
    {63, [](FakeFacts& f) { f.users = false; }, "ERROR"},
    {65, [](FakeFacts& f) { f.wow64 = false; }, "FALSE"},
    {66, [](FakeFacts& f) { f.tablet = true; }, "TRUE"},
    {67, [](FakeFacts& f) { f.mediaCenter = true; }, "TRUE"},
    {77, [](FakeFacts& f) { f.elevated = true; }, "TRUE"},
    // Virtual machines.
    {70, [](FakeFacts& f) { f.vmware = true; }, "TRUE"},
    {74, [](FakeFacts& f) { f.vmware = true; }, "FALSE"},
    {71, [](FakeFacts& f) { f.virtualPc = true; }, "TRUE"},
    {74, [](FakeFacts& f) { f.virtualPc = true; }, "FALSE"},
    {74, [](FakeFacts&) {}, "TRUE"},
    // Browser versions from the registry's text; missing parts count as 0.
    {78, [](FakeFacts& f) { f.ie = "8.0.6001.18702"; }, "TRUE"},
    {78, [](FakeFacts& f) { f.ie = "8.0.6001.18701"; }, "FALSE"},
    {72, [](FakeFacts& f) { f.ie = "8.0.6001.18701"; }, "TRUE"},
    {72, [](FakeFacts& f) { f.ie = "7"; }, "FALSE"},
    {78, [](FakeFacts& f) { f.ie = "9.0"; }, "TRUE"},
    {72, [](FakeFacts& f) { f.ie = ""; }, "FALSE"},
    // Outside the table: empty text.
    {85, [](FakeFacts&) {}, ""},
    {-1, [](FakeFacts&) {}, ""},
};

TEST_F(SystemQueries, EverySelectorOnFakeMachines) {
  for (const SettingCase& c : kSettingCases) {
    FakeFacts fresh;
    // Each row starts from the default machine, so no change leaks into the next one. The two
    // counters are carried over, because the checks after the loop need the totals of all rows.
    fresh.entered = facts.entered;
    fresh.left = facts.left;
    facts = fresh;
    c.machine(facts);
    // The rows outside the table expect empty text, so the old value shows that the command really
    // cleared the variable.
    SetVariable("R", "stale", "test");
    EXPECT_EQ(Setting(c.selector), c.expected) << "selector " << c.selector;
  }
  // Exactly one Enter for each row, including selectors outside the table, and below as many
  // Leaves.
  EXPECT_EQ(facts.entered, static_cast<int>(std::size(kSettingCases)));
  EXPECT_EQ(facts.left, facts.entered);
}

TEST_F(SystemQueries, SelectorThatIsNoNumberRaisesWithTheViewGivenBack) {
  // The runner lets the exception through, so the test sees the state the command leaves behind:
  // "eight" can't be converted, and the view must have been given back on the way out.
  EXPECT_THROW(runner.Run("Get System Settings", {"NewVar", "eight"}), EConvertError);
  EXPECT_EQ(facts.entered, 1);
  EXPECT_EQ(facts.left, 1);
  // The result variable was made before the selector was read.
  EXPECT_TRUE(VariableExists("NEWVAR"));
  // The name was given as "NewVar" but is kept in upper case. It stays empty because the
  // conversion raised before any answer was stored.
  EXPECT_EQ(GetVariable("NEWVAR"), "");
}

// The same failure inside a whole script: the exception must not leave the run but become one
// reported error that quotes the bad text, and the following line must not run.
TEST_F(SystemQueries, RaisedSelectorEndsTheRunAsScriptError) {
  ScriptRunFixture run;
  // Set again after the run fixture was built, so that the run surely asks this fake.
  SetSystemFacts(&facts);
  TestScript s;
  s.Add("Get System Settings", {"R", "high"});
  s.Add("Set Variable", {"AFTER", "ran"});
  run.RunTest(s);
  ASSERT_EQ(run.host.errors.size(), 1u);
  EXPECT_NE(run.host.errors[0].find("high"), std::string::npos) << run.host.errors[0];
  EXPECT_EQ(facts.left, facts.entered);
  // The second script line would have created the variable, so its absence shows that the run
  // ended at the first.
  EXPECT_FALSE(VariableExists("AFTER"));
}

// The numbers alone don't settle the name. Version 5.1 is XP only in the NT family and UNKNOWN
// outside it. Version 6.1 is 2008R2 on a server and SEVEN elsewhere. A 6.0 server counts as 2008
// from service pack 1 on, without one it is VISTA, and a 6.0 workstation stays VISTA even with
// service pack 2.
TEST_F(SystemQueries, ReleaseNames) {
  struct Case {
    TWindowsVersion version;
    bool server;
    const char* name;
  } cases[] = {
      {{true, 4, 0, 6}, false, "NT4"},     {{true, 5, 0, 4}, false, "2000"},
      {{true, 5, 1, 3}, false, "XP"},      {{true, 5, 2, 2}, true, "2003"},
      {{true, 6, 0, 0}, true, "VISTA"},    {{true, 6, 0, 1}, true, "2008"},
      {{true, 6, 0, 2}, false, "VISTA"},   {{true, 6, 1, 0}, true, "2008R2"},
      {{true, 6, 1, 1}, false, "SEVEN"},   {{true, 6, 2, 0}, false, "UNKNOWN"},
      {{true, 3, 51, 0}, false, "UNKNOWN"}, {{false, 4, 0, 0}, false, "95"},
      {{false, 4, 10, 0}, false, "98"},    {{false, 4, 11, 0}, false, "98SE"},
      {{false, 4, 90, 0}, false, "ME"},    {{false, 5, 1, 0}, false, "UNKNOWN"},
  };
  for (const Case& c : cases) {
    facts.version = c.version;
    facts.server = c.server;
    // TRUE as second parameter asks for the release name. The calls after the loop show that
    // "false" and an empty parameter both give the service pack number.
    EXPECT_EQ(runner.Answer("Get OS or SP Level", {"R", "TRUE"}), c.name)
        << c.version.Major << "." << c.version.Minor << " sp" << c.version.ServicePack;
  }
  facts.version = {true, 5, 1, 3};
  EXPECT_EQ(runner.Answer("Get OS or SP Level", {"R", "false"}), "3");
  // Service pack 0 is answered as "0", not as empty text.
  facts.version = {true, 6, 1, 0};
  EXPECT_EQ(runner.Answer("Get OS or SP Level", {"R", ""}), "0");
  EXPECT_EQ(facts.left, facts.entered);
}

TEST(VersionText, FourNumbersFromTheLeft) {
  struct Case {
    const char* text;
    TVersionQuad v;
  } cases[] = {{"1.2.3.4", {{1, 2, 3, 4}}}, {"1.2.3", {{1, 2, 3, 0}}}, {"", {{0, 0, 0, 0}}},
               {"7", {{7, 0, 0, 0}}},       {"1.2.3.4.5", {{1, 2, 3, 4}}}};
  for (const Case& c : cases) {
    TVersionQuad v = ParseVersionText(c.text);
    // Compared part by part, so a failure names the text and the position.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.part[i], c.v.part[i]) << c.text << " part " << i;
  }
  // A part that is present but no number raises instead of counting as 0, unlike a missing one.
  EXPECT_THROW(ParseVersionText("1.x.3"), EConvertError);
}

}  // namespace
