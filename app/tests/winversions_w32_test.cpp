// The branches that depend on the Windows version, run under Wine's per-program version
// setting: the test program copies itself under another name, gives that name a version in
// HKCU "Software\Wine\AppDefaults" and runs the WindowsVersionChild tests in the copy, so this
// process keeps its own version.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/Classes.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/SetupEntry.h"
#include "core/SysInfo.h"
#include "core/TraceLog.h"
#include "core/uRegEx_w32.h"
#include "app/uSetupInit_w32.h"
#include "core/tests/w32_temp_dir.h"

namespace {
const char kChildVar[] = "ENGINE_WINVER_CHILD";
// The file a copy writes when its checks have run to their end, holding its version's name.
const char kMarkerVar[] = "ENGINE_WINVER_MARKER";

struct VersionCase {
  const char* name;  // Wine's version name
  TWindowsVersion expected;
};

// What Wine reports for each setting: XP SP3, Vista SP2, 98 with the second edition's build
// number, NT 4.0 with "Service Pack 6a", 95.
const VersionCase kVersions[] = {
    {"winxp", {true, 5, 1, 3}}, {"vista", {true, 6, 0, 2}}, {"win98", {false, 4, 11, 0}},
    {"nt40", {true, 4, 0, 6}},  {"win95", {false, 4, 0, 0}},
};

std::string Env(const char* name) {
  char value[MAX_PATH + 1] = {0};
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? value : "";
}

bool IsChild() { return !Env(kChildVar).empty(); }

const VersionCase* ChildCase() {
  const std::string name = Env(kChildVar);
  for (const auto& c : kVersions)
    if (name == c.name) return &c;
  return nullptr;
}

// The trace log as this version writes it: 8-bit text on Windows 9x, UTF-16 on NT.
void CheckTraceLog(const std::string& dir, bool nt) {
  const std::string log = dir + "run.log";
  WriteFileBytes(log, "left from an earlier run");
  LogFilePath = log;
  SetupLogFresh = true;
  WriteTraceLine("<Brambleworks>");
  WriteTraceLine(std::string("    <qorv>\0after a NUL", 22));
  LogFilePath.clear();
  SetupLogFresh = true;
  std::string expected = "<Brambleworks>\r\n    <qorv>\r\n";
  if (nt) {
    std::string wide;
    for (char ch : expected) wide += std::string{ch, '\0'};
    expected = wide;
  }
  EXPECT_EQ(ReadFileBytes(log), expected) << (nt ? "UTF-16" : "8-bit text");
}

struct PreparationChildren {
  HWND label = nullptr;
  int shownStatics = 0;
};

BOOL CALLBACK FindPreparationChild(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<PreparationChildren*>(p);
  char text[200] = {0};
  GetWindowTextA(w, text, sizeof text);
  if (std::strstr(text, "is preparing the Brambleworks Wizard")) f->label = w;
  char cls[32] = {0};
  GetClassNameA(w, cls, sizeof cls);
  if (!lstrcmpiA(cls, "Static") && (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE)) ++f->shownStatics;
  return TRUE;
}

// The preparation window's two designs: the glass one from Windows XP on, the plain label and
// icon before.
void CheckPreparationWindow(const std::string& dir, bool xpOrLater) {
  SupportDir = dir;
  TSetupInit init;
  ASSERT_NE(init.Handle(), nullptr);
  EXPECT_EQ(init.HasAeroPngImage(), xpOrLater);
  PreparationChildren found;
  EnumChildWindows(init.Handle(), FindPreparationChild, reinterpret_cast<LPARAM>(&found));
  ASSERT_NE(found.label, nullptr);
  EXPECT_EQ((GetWindowLongA(found.label, GWL_STYLE) & WS_VISIBLE) != 0, !xpOrLater) << "the plain label";
  // Glass: the glow label and the logo; plain: the label and the second icon.
  EXPECT_EQ(found.shownStatics, 2);
  SupportDir.clear();
}

bool RunningOnWine() {
  HMODULE nt = GetModuleHandleA("ntdll.dll");
  return nt && GetProcAddress(nt, "wine_get_version");
}

std::string ReadText(HKEY root, const char* key, const char* value, DWORD view) {
  char buf[MAX_PATH + 1] = {0};
  DWORD size = sizeof buf, type = 0;
  HKEY h;
  if (RegOpenKeyExA(root, key, 0, KEY_READ | view, &h) != ERROR_SUCCESS) return "";
  LONG rc = RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(h);
  return rc == ERROR_SUCCESS && type == REG_SZ ? buf : "";
}

std::string ModulePath() {
  char buf[MAX_PATH + 1] = {0};
  GetModuleFileNameA(nullptr, buf, MAX_PATH);
  return buf;
}

std::string UserName() {
  char buf[261] = {0};
  DWORD n = sizeof buf;
  return GetUserNameA(buf, &n) ? buf : "";
}
}  // namespace

// Runs in the renamed copy only.
TEST(WindowsVersionChild, VersionDependentAnswers) {
  if (!IsChild()) GTEST_SKIP() << "runs in the version-set copy only";
  const VersionCase* c = ChildCase();
  ASSERT_NE(c, nullptr) << "no expectations for the version " << Env(kChildVar);
  const TWindowsVersion v = GetWindowsVersion();
  EXPECT_EQ(v.IsNT, c->expected.IsNT);
  EXPECT_EQ(v.Major, c->expected.Major);
  EXPECT_EQ(v.Minor, c->expected.Minor);
  EXPECT_EQ(v.ServicePack, c->expected.ServicePack);
  EXPECT_EQ(IsWindowsNT(), c->expected.IsNT);

  // The version setting does not change WOW64: the views stay those of a 64-bit system.
  EXPECT_TRUE(IsWow64());
  EXPECT_EQ(RegistryViewFlag, uint32_t(KEY_WOW64_32KEY));
  EXPECT_EQ(ParamStrSafe(0), ModulePath());

  if (!v.IsNT) {
    EXPECT_TRUE(SetPrivilege("SeDebugPrivilege", true));
    EXPECT_FALSE(TerminateProcessById(GetCurrentProcessId(), 3)) << "never on Windows 9x";
    EXPECT_TRUE(IsUserAdmin());
    EXPECT_TRUE(IsAdministratorsMember());
    EXPECT_FALSE(IsUsersMember());
    EXPECT_FALSE(IsGuestsMember());
    EXPECT_FALSE(IsPowerUsersMember());
    EXPECT_EQ(GetUserOrDomainName(false), "");
    EXPECT_EQ(GetUserOrDomainName(true), UserName());
    std::string owner, org;
    GetRegisteredOwner(owner, org);
    const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    EXPECT_EQ(owner, ReadText(HKEY_LOCAL_MACHINE, key, "RegisteredOwner", 0));
    EXPECT_EQ(org, ReadText(HKEY_LOCAL_MACHINE, key, "RegisteredOrganization", 0));
    // The per-user folder of Windows 9x is below the common program files, read in the
    // 64-bit view under WOW64.
    std::string common = ReadText(HKEY_LOCAL_MACHINE, key, "CommonFilesDir", KEY_WOW64_64KEY);
    ASSERT_FALSE(common.empty());
    EXPECT_EQ(UserDataDir, EnsureTrailingBackslash(common) + "Thistlebank\\");
    EXPECT_TRUE(FolderExistsAnsi(UserDataDir));

    // Delete at restart goes to wininit.ini; its one "NUL" key keeps the latest file only.
    TempTree t("winver_9x");
    std::string a = t.File("a.txt"), b = t.File("b.txt");
    std::string ini = WinDir + "wininit.ini";
    DeleteFileA(ini.c_str());
    EXPECT_TRUE(DeleteFileOnReboot(a));
    EXPECT_TRUE(DeleteFileOnReboot(b));
    char got[1024] = {0};
    GetPrivateProfileStringA("Rename", "NUL", "", got, sizeof got, ini.c_str());
    EXPECT_EQ(lstrcmpiA(got, GetShortFileName(b).c_str()), 0) << got;
    DeleteFileA(ini.c_str());
    EXPECT_FALSE(DeleteFileOnReboot(t.Path() + "missing.txt")) << "no short path of a missing file";
    DeleteFileA(ini.c_str());
  } else {
    // NT: the per-user folder is below the local application data.
    EXPECT_EQ(UserDataDir, GetSpecialFolder(CSIDL_LOCAL_APPDATA) + "Thistlebank\\");
    EXPECT_EQ(GetUserOrDomainName(true), UserName());
    EXPECT_FALSE(GetUserOrDomainName(false).empty());
    // Elevation counts from Windows Vista on only.
    const bool admin = IsAdministratorsMember();
    EXPECT_EQ(IsUserAdmin(), v.Major > 5 ? admin && IsTokenElevated() : admin);
    if (v.Major < 6) {
      EXPECT_FALSE(IsDwmCompositionEnabled());
    }
  }

  TempTree work("winver_child");
  CheckTraceLog(work.Path(), v.IsNT);
  CheckPreparationWindow(work.Path(), v.Major > 5 || (v.Major == 5 && v.Minor != 0));

  // Every check above has run: the parent looks for this.
  WriteFileBytes(Env(kMarkerVar), c->name);
}

TEST(WindowsVersions, BranchesUnderOtherVersions) {
  if (IsChild()) GTEST_SKIP() << "the copy runs no copies";
  if (!RunningOnWine()) GTEST_SKIP() << "needs Wine's per-program version";
  char self[MAX_PATH + 1] = {0};
  ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  TempTree t("winver");
  // The copies load the archive DLL that the test program imports.
  std::string selfDir = self;
  selfDir.resize(selfDir.find_last_of('\\') + 1);
  ASSERT_TRUE(CopyFileA((selfDir + "zim.lib").c_str(), (t.Path() + "zim.lib").c_str(), FALSE));
  for (const auto& c : kVersions) {
    SCOPED_TRACE(c.name);
    std::string exeName = std::string("app_tests_") + c.name + "_" + std::to_string(GetCurrentProcessId()) + ".exe";
    std::string exe = t.Path() + exeName;
    ASSERT_TRUE(CopyFileA(self, exe.c_str(), FALSE));
    std::string key = "Software\\Wine\\AppDefaults\\" + exeName;
    HKEY appKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &appKey, nullptr),
              ERROR_SUCCESS);
    LONG set = RegSetValueExA(appKey, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.name),
                              static_cast<DWORD>(std::strlen(c.name) + 1));
    RegCloseKey(appKey);
    ASSERT_EQ(set, ERROR_SUCCESS);
    const std::string marker = t.Path() + c.name + ".ran";
    SetEnvironmentVariableA(kChildVar, c.name);
    SetEnvironmentVariableA(kMarkerVar, marker.c_str());
    std::string cmd = "\"" + exe + "\" --gtest_filter=WindowsVersionChild.* --gtest_color=no";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(kChildVar, nullptr);
    SetEnvironmentVariableA(kMarkerVar, nullptr);
    DWORD rc = 99;
    if (started) {
      // A generous guard against a hung copy, not a speed check.
      EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
      GetExitCodeProcess(pi.hProcess, &rc);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    EXPECT_TRUE(started);
    EXPECT_EQ(rc, 0u) << "the copy's tests failed (see its output above)";
    EXPECT_EQ(ReadFileBytes(marker), c.name) << "the copy ran its checks to the end";
  }
  // The Windows 9x copy made its per-user folder below the common program files.
  std::string common = ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                "CommonFilesDir", KEY_WOW64_64KEY);
  if (!common.empty()) RemoveDirectoryA((EnsureTrailingBackslash(common) + "Thistlebank").c_str());
}
