// System information on the bench (Windows 7 SP1 as Wine reports it, WOW64).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/Registry_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"
#include "w32_temp_dir.h"

namespace {
// Switches the package platform, and with it the registry view, for one scope. The member
// initialisers save both globals before the constructor body changes them, and the destructor puts
// back the saved values directly without deriving the flag again.
struct ViewScope {
  uint32_t flag = RegistryViewFlag;
  std::string platform = PackagePlatform;
  explicit ViewScope(const char* p) {
    // The platform is set before the update, so that the flag is worked out for the new value.
    PackagePlatform = p;
    UpdateRegistryViewFlag();
  }
  ~ViewScope() {
    RegistryViewFlag = flag;
    PackagePlatform = platform;
  }
};
}  // namespace

TEST(SysInfo, WindowsVersion) {
  TWindowsVersion v = GetWindowsVersion();
  EXPECT_TRUE(v.IsNT);
  // Windows 7 carries the version number 6.1, so these values pin the test to that system.
  EXPECT_EQ(v.Major, 6u);
  EXPECT_EQ(v.Minor, 1u);
  EXPECT_EQ(v.ServicePack, 1u);
}

TEST(SysInfo, AccountsAndGroups) {
  std::string computer = GetComputerNameText();
  EXPECT_FALSE(computer.empty());
  // A NetBIOS computer name has at most 15 characters.
  EXPECT_LE(computer.size(), 15u);
  EXPECT_FALSE(GetUserOrDomainName(true).empty());
  EXPECT_FALSE(GetUserOrDomainName(false).empty());
  bool admin = IsAdministratorsMember();
  // A member of Administrators who runs with a filtered token is not elevated, so the right side
  // is false although the membership may exist.
  EXPECT_EQ(IsUserAdmin(), admin && IsTokenElevated()) << "on Windows 6 elevation counts too";
  EXPECT_FALSE(IsBuiltinGroupMember(0x7FFF)) << "no such alias";
  // The token's own answer for each built-in group.
  struct Group { const char* name; bool (*member)(); WELL_KNOWN_SID_TYPE sid; };
  const Group groups[] = {{"Administrators", IsAdministratorsMember, WinBuiltinAdministratorsSid},
                          {"Users", IsUsersMember, WinBuiltinUsersSid},
                          {"Guests", IsGuestsMember, WinBuiltinGuestsSid},
                          {"Power Users", IsPowerUsersMember, WinBuiltinPowerUsersSid}};
  for (const Group& g : groups) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    ASSERT_TRUE(CreateWellKnownSid(g.sid, nullptr, sid, &size)) << g.name;
    BOOL member = FALSE;
    // A null token stands for the caller's own, and a group that is present but not enabled counts
    // as no membership.
    ASSERT_TRUE(CheckTokenMembership(nullptr, sid, &member)) << g.name;
    EXPECT_EQ(g.member(), member != FALSE) << g.name;
  }
  std::string owner = "stale", org = "stale";
  GetRegisteredOwner(owner, org);
  EXPECT_NE(owner, "stale");
}

// A registered owner or organisation of another type than text reads as empty text; the other
// value is still read. The values are put back afterwards.
TEST(SysInfo, RegisteredOwnerOfAnotherTypeReadsAsEmpty) {
  const char* key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  HKEY h;
  // The view flag makes the test write where that flag points. Opening the key for writing needs
  // administrator rights.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE | RegistryViewFlag, &h),
            ERROR_SUCCESS);
  // Keeps the raw bytes and the type, so any kind of value can be put back unchanged.
  struct Saved {
    const char* name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool present = false;
  } saved[] = {{"RegisteredOwner"}, {"RegisteredOrganization"}};
  for (Saved& v : saved) {
    DWORD size = 0;
    v.present = RegQueryValueExA(h, v.name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS;
    // The spare byte keeps data() usable when the value is empty; the last resize cuts the buffer
    // back to the real size.
    v.data.resize(size + 1);
    if (v.present) RegQueryValueExA(h, v.name, nullptr, &v.type, v.data.data(), &size);
    v.data.resize(size);
  }
  auto put = [&](const char* name, DWORD type, const void* data, DWORD size) {
    RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size);
  };
  const DWORD number = 0x41424344;  // bytes that would read as text "DCBA"
  const BYTE binary[] = {'b', 'i', 'n'};
  // Sizes include the terminator, so "Me" takes 3 bytes and "Firm" 5; the multi-string takes 5
  // with the literal's own zero. REG_EXPAND_SZ counts as text, while REG_MULTI_SZ does not.
  struct Row {
    DWORD ownerType;
    const void* owner;
    DWORD ownerSize;
    DWORD orgType;
    const void* org;
    DWORD orgSize;
    const char* wantOwner;
    const char* wantOrg;
  } rows[] = {
      {REG_SZ, "Me", 3, REG_DWORD, &number, 4, "Me", ""},
      {REG_DWORD, &number, 4, REG_SZ, "Firm", 5, "", "Firm"},
      {REG_BINARY, binary, 3, REG_MULTI_SZ, "a\0b\0", 5, "", ""},
      {REG_EXPAND_SZ, "Owner", 6, REG_SZ, "", 1, "Owner", ""},
  };
  for (const Row& r : rows) {
    put("RegisteredOwner", r.ownerType, r.owner, r.ownerSize);
    put("RegisteredOrganization", r.orgType, r.org, r.orgSize);
    // The stale text shows that both outputs are assigned, even when the value has another type.
    std::string owner = "stale", org = "stale";
    // The checks in this loop are EXPECT forms, which go on after a failure, so the restoring loop
    // below is still reached.
    EXPECT_NO_THROW(GetRegisteredOwner(owner, org)) << r.wantOwner << "/" << r.wantOrg;
    EXPECT_EQ(owner, r.wantOwner);
    EXPECT_EQ(org, r.wantOrg);
  }
  // A value that was absent before is deleted, so the key does not keep an empty one.
  for (const Saved& v : saved) {
    if (v.present)
      put(v.name, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    else
      RegDeleteValueA(h, v.name);
  }
  RegCloseKey(h);
}

TEST(SysInfo, SpecialFoldersPerView) {
  // Has the ANSI file functions of the whole process take names in the ANSI code page, not the OEM
  // one.
  SetFileApisToANSI();
  std::string pf64, pf32, cf64, cf32;
  {
    // Each scope ends before the next begins, so the second view starts from the restored globals.
    ViewScope scope("x64");
    pf64 = GetSpecialFolder(CSIDL_PROGRAM_FILES);
    cf64 = GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON);
  }
  {
    ViewScope scope("Win32");
    pf32 = GetSpecialFolder(CSIDL_PROGRAM_FILES);
    cf32 = GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON);
  }
  EXPECT_EQ(pf64, "C:\\Program Files\\");
  EXPECT_EQ(pf32, "C:\\Program Files (x86)\\");
  EXPECT_EQ(cf64, "C:\\Program Files\\Common Files\\");
  EXPECT_EQ(cf32, "C:\\Program Files (x86)\\Common Files\\");
  std::string win = GetSpecialFolder(CSIDL_WINDOWS);
  EXPECT_EQ(win, WinDir);
  EXPECT_EQ(GetSpecialFolder(0x7777), "") << "an identifier the shell does not know";
}

TEST(SysInfo, ScreenMemoryAndDrives) {
  int w = 0, h = 0;
  GetScreenSize(w, h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_GT(GetDisplayColorCount(), 0);
  // Selector 0 gives the memory load in percent, 1 to 6 give amounts, and any number outside that
  // range gives -1.
  int64_t load = GetMemoryMB(0);
  EXPECT_GE(load, 0);
  EXPECT_LE(load, 100);
  for (int sel = 1; sel <= 6; ++sel) EXPECT_GE(GetMemoryMB(sel), 0) << sel;
  EXPECT_GE(GetMemoryMB(1), GetMemoryMB(2));
  EXPECT_EQ(GetMemoryMB(7), -1);
  EXPECT_EQ(GetMemoryMB(-1), -1);
  TMemoryTotals total = GetMemoryTotals(true), avail = GetMemoryTotals(false);
  EXPECT_GT(total.Physical, 0);
  EXPECT_LE(avail.Physical, total.Physical);
  // A 32-bit process has at most 4 GB of address space, so the total must fit in 32 bits.
  EXPECT_EQ(total.Virtual >> 32, 0);
}

// Which drives are CD-ROMs depends on the host's drive mapping: whatever it is, the answer is
// the first CD-ROM letter, or empty when no letter is one.
TEST(SysInfo, FirstCdRomDriveOfTheHostsDriveMapping) {
  std::string first;
  for (char d = 'Z'; d >= 'A'; --d) {
    const char root[4] = {d, ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_CDROM) first = root;
  }
  EXPECT_EQ(GetFirstCdRomDrive(), first);
}

TEST(SysInfo, FileVersionsAndLanguage) {
  TFileVersion v;
  ASSERT_TRUE(GetFileVersionParts(SysDir + "kernel32.dll", v));
  EXPECT_GT(v.Major, 0u);
  // Each 32-bit half packs two numbers. For 6.1.7601.17514 the upper half is 6 * 65536 + 1, so the
  // shift gives 6, and the low word of the lower half is 17514.
  EXPECT_EQ(v.Major, v.VersionMS >> 16);
  EXPECT_EQ(v.Build, v.VersionLS & 0xFFFF);
  TempTree t("si_ver");
  // The same variable still holds the earlier result, so the zero checked next proves that a
  // failing call clears it.
  EXPECT_FALSE(GetFileVersionParts(t.File("plain.txt"), v));
  EXPECT_EQ(v.VersionMS, 0u);
  EXPECT_FALSE(GetFileVersionParts(t.Path() + "missing.dll", v));

  std::string name;
  uint16_t lang = 0;
  GetSystemUILanguage(name, lang);
  EXPECT_NE(lang, 0);
  EXPECT_FALSE(name.empty());
}

TEST(SysInfo, LongAndShortNames) {
  TempTree t("si_names");
  t.File("Mixed Case Folder\\Some Long File.txt");
  std::string shortPath = GetShortFileName(t.Path() + "Mixed Case Folder\\Some Long File.txt");
  // The long path contains spaces and an 8.3 name cannot, so this stops the test on a volume that
  // makes no short names, or if the temporary path itself keeps a space.
  ASSERT_EQ(shortPath.find(' '), std::string::npos) << shortPath;
  // The temporary path may itself contain short components, so it is expanded before being used in
  // the expected texts.
  std::string base = ExcludeTrailingBackslash(GetLongFileName(t.Path()));
  // Quotes and a trailing backslash are dropped, and existing components get their stored
  // spelling. The missing file cannot be looked up, so its row expects the given path unexpanded,
  // with t.Path() in place of base.
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"\"" + t.Path() + "mixed case folder\\\"", base + "\\Mixed Case Folder"},
      {shortPath, base + "\\Mixed Case Folder\\Some Long File.txt"},
      {t.Path() + "MIXED CASE FOLDER\\missing.txt\\", t.Path() + "MIXED CASE FOLDER\\missing.txt"},
      {"C:\\", "C:"},
      {"C:", "C:"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetLongFileName(c.in), c.out) << c.in;
  EXPECT_EQ(GetShortFileName(t.Path() + "missing.txt"), t.Path() + "missing.txt")
      << "without a short form the path stays as it was";
}

TEST(SysInfo, EnvironmentText) {
  std::string env = GetEnvironmentText();
  size_t entries = 0;
  char* block = GetEnvironmentStringsA();
  // The block is a run of zero-terminated strings closed by an empty one, so each step jumps over
  // one entry and its terminator.
  for (const char* p = block; *p; p += std::strlen(p) + 1) ++entries;
  FreeEnvironmentStringsA(block);
  size_t seps = 0;
  // The step of 9 is the length of the marker. The marker stands between entries only, so three
  // entries give two of them and none at the end.
  for (size_t at = 0; (at = env.find("$NEWLINE$", at)) != std::string::npos; at += 9) ++seps;
  ASSERT_GT(entries, 0u);
  EXPECT_EQ(seps, entries - 1);
  EXPECT_NE(env.find("="), std::string::npos);
  EXPECT_NE(env.substr(env.size() - 9), "$NEWLINE$");
}

// A value of HKLM, saved and put back around a test.
class SavedValue {
 public:
  // Keeps the key and name pointers without copying, so the texts must outlive the object. If the
  // key cannot be opened, had_ stays false and the destructor deletes the value instead of writing
  // one.
  SavedValue(uint32_t view, const char* key, const char* name) : view_(view), key_(key), name_(name) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | view, &h) != ERROR_SUCCESS) return;
    DWORD size = sizeof data_;
    had_ = RegQueryValueExA(h, name, nullptr, &type_, data_, &size) == ERROR_SUCCESS;
    size_ = size;
    RegCloseKey(h);
  }
  ~SavedValue() {
    HKEY h;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_, 0, nullptr, 0, KEY_SET_VALUE | view_, nullptr, &h, nullptr))
      return;
    if (had_) RegSetValueExA(h, name_, 0, type_, data_, size_);
    else RegDeleteValueA(h, name_);
    RegCloseKey(h);
  }
  // A failing ASSERT here leaves only this method, not the calling test, which then goes on.
  void Write(DWORD type, const void* data, DWORD size) {
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_, 0, nullptr, 0, KEY_SET_VALUE | view_, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(h, name_, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
  }
  // REG_SZ data includes the terminator, hence the added 1.
  void WriteText(const char* text) { Write(REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1)); }

 private:
  uint32_t view_;
  const char* key_;
  const char* name_;
  bool had_ = false;
  DWORD type_ = 0, size_ = 0;
  BYTE data_[1024];
};

TEST(SysInfo, InternetExplorerVersionIsReadWithoutViewBits) {
  const char* key = "SOFTWARE\\Microsoft\\Internet Explorer";
  // The two registry views get different texts below, so the answer shows which view was read.
  // Both values are put back when the test ends, also after a failure.
  SavedValue v32(KEY_WOW64_32KEY, key, "Version"), v64(KEY_WOW64_64KEY, key, "Version");
  v32.WriteText("8.0.7601.17514");
  v64.WriteText("9.64");
  {
    ViewScope scope("x64");  // the package's view does not apply here
    EXPECT_EQ(GetInternetExplorerVersion(), "8.0.7601.17514");
  }
  const DWORD number = 8;
  v32.Write(REG_DWORD, &number, sizeof number);
  EXPECT_EQ(GetInternetExplorerVersion(), "") << "a value of another type gives empty text";
}

TEST(SysInfo, RegistryBackedAnswers) {
  ViewScope scope("Win32");
  const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
  // The flag is read here, so the scope above has to be set up first.
  TRegistry reg(KEY_ALL_ACCESS | RegistryViewFlag);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(key, true));
  bool had = reg.ValueExists("BootDir");
  std::string saved = had && reg.GetDataType("BootDir") == TRegDataType::rdString ? reg.ReadString("BootDir") : "";
  reg.WriteString("BootDir", "C:\\");
  EXPECT_EQ(GetBootDir(), "C:\\");
  reg.WriteInteger("BootDir", 3);
  // Unlike the Internet Explorer version, which turns a value of another type into empty text,
  // this one throws.
  EXPECT_THROW(GetBootDir(), ERegistryException) << "a value of another type reaches the caller";
  if (had) reg.WriteString("BootDir", saved);
  else reg.DeleteValue("BootDir");
}
