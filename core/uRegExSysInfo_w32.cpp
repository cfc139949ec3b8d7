// System information: version, accounts and groups, screen, memory, drives, special folders,
// file versions, path forms and the environment.
#include <windows.h>
#include <lm.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

#include "base/OSError_w32.h"
#include "base/Registry_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"

namespace {
// Closes the handle on every way out of a function. Null means nothing was opened, so it starts as
// null and is filled in by the open call.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h) CloseHandle(h);
  }
};

// The process token's information of one class, in a buffer sized from the system's answer.
bool TokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS cls, std::vector<uint8_t>& buf) {
  DWORD needed = 0;
  // This call is expected to fail: with no buffer it only reports the size needed. A size still at
  // zero means the query itself failed.
  GetTokenInformation(token, cls, nullptr, 0, &needed);
  if (needed == 0) return false;
  buf.assign(needed, 0);
  return GetTokenInformation(token, cls, buf.data(), needed, &needed) != FALSE;
}
}  // namespace

// When the system gave no valid version record, the result is a default-constructed
// TWindowsVersion.
TWindowsVersion GetWindowsVersion() {
  const TSystemVersionInfo& v = SystemVersionInfo();
  if (!v.Valid) return {};
  return ComputeWindowsVersion(v.Info.dwPlatformId, v.Info.dwMajorVersion, v.Info.dwMinorVersion,
                               v.Info.dwBuildNumber, v.Info.szCSDVersion);
}

std::string GetComputerNameText() {
  // Fifteen characters, the longest NetBIOS computer name, plus the terminator. On success n holds
  // the length without the terminator.
  char buf[16] = {0};
  DWORD n = sizeof buf;
  if (!GetComputerNameA(buf, &n)) return "";
  return std::string(buf, n < sizeof buf ? n : sizeof buf - 1);
}

// Returns the account name for true and the domain for false. The NT branch asks the process
// token, so a thread that impersonates somebody still gets the account the process runs under.
// Outside NT there is no domain to report. Any failure gives empty text.
std::string GetUserOrDomainName(bool account) {
  if (!IsWindowsNT()) {
    if (!account) return "";
    char buf[261] = {0};
    DWORD n = sizeof buf;
    return GetUserNameA(buf, &n) ? std::string(buf) : std::string();
  }
  Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h)) return "";
  std::vector<uint8_t> info;
  if (!TokenInfo(token.h, TokenUser, info)) return "";
  PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
  DWORD nameLen = 0, domainLen = 0;
  SID_NAME_USE use;
  // First of two calls: it fetches the two lengths, terminators included, so that the strings can
  // be sized before the second call fills them.
  LookupAccountSidA(nullptr, sid, nullptr, &nameLen, nullptr, &domainLen, &use);
  if (nameLen == 0 || domainLen == 0) return "";
  std::string name(nameLen, '\0'), domain(domainLen, '\0');
  if (!LookupAccountSidA(nullptr, sid, name.data(), &nameLen, domain.data(), &domainLen, &use))
    return "";
  // Wine counts the terminator in the lengths it hands back; the text ends at the first zero.
  name.resize(std::strlen(name.c_str()));
  domain.resize(std::strlen(domain.c_str()));
  return account ? name : domain;
}

void GetRegisteredOwner(std::string& owner, std::string& organization) {
  owner.clear();
  organization.clear();
  TRegistry reg(KEY_READ | RegistryViewFlag);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The NT family and the older systems keep these values under different keys. If the key does
  // not open, both results stay empty.
  std::string key = std::string("SOFTWARE\\Microsoft\\") + (IsWindowsNT() ? "Windows NT" : "Windows") +
                    "\\CurrentVersion\\";
  if (!reg.OpenKey(key, false)) return;
  // A value of another type than text reads as empty text, like a missing one.
  auto text = [&reg](const char* name) {
    try {
      return reg.ReadString(name);
    } catch (const ERegistryException&) {
      return std::string();
    }
  };
  owner = text("RegisteredOwner");
  organization = text("RegisteredOrganization");
}

bool IsTokenElevated() {
  Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h)) return false;
  TOKEN_ELEVATION e{};
  DWORD n = 0;
  if (!GetTokenInformation(token.h, TokenElevation, &e, sizeof e, &n)) return false;
  return e.TokenIsElevated != 0;
}

// Looks for the group S-1-5-32-relativeId in the token's group list, for example S-1-5-32-544 for
// 544. Only the SID is compared, not the entry's attributes, so an administrator's unelevated
// token still counts as a member. Outside NT the answer is true for any id.
bool IsBuiltinGroupMember(DWORD relativeId) {
  if (!IsWindowsNT()) return true;
  Handle token;
  // An impersonating thread has its own token, which takes precedence. Without one the first call
  // fails and the process token is used. TRUE makes the access check run against the process's
  // identity instead of the impersonated one.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token.h) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h))
    return false;
  std::vector<uint8_t> info;
  if (!TokenInfo(token.h, TokenGroups, info)) return false;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID alias = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, relativeId, 0, 0, 0, 0, 0, 0,
                                &alias))
    return false;
  const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(info.data());
  bool found = false;
  for (DWORD i = 0; i < groups->GroupCount && !found; ++i)
    found = EqualSid(alias, groups->Groups[i].Sid) != FALSE;
  // The SID was allocated by AllocateAndInitializeSid and must go back through FreeSid. The loop
  // therefore ends through its condition and not through a return.
  FreeSid(alias);
  return found;
}

bool IsAdministratorsMember() { return IsWindowsNT() ? IsBuiltinGroupMember(544) : true; }
// The check for NT cannot be dropped here or in the two functions below: IsBuiltinGroupMember
// answers true outside NT, whereas these must answer false.
bool IsUsersMember() { return IsWindowsNT() ? IsBuiltinGroupMember(545) : false; }
bool IsGuestsMember() { return IsWindowsNT() ? IsBuiltinGroupMember(546) : false; }
bool IsPowerUsersMember() { return IsWindowsNT() ? IsBuiltinGroupMember(547) : false; }

// From major version 6 on, membership is not enough, because user account control can hand an
// administrator a limited token. There the token must be elevated as well. Before that, membership
// decides.
bool IsUserAdmin() {
  if (!IsWindowsNT()) return true;
  if (!IsAdministratorsMember()) return false;
  return GetWindowsVersion().Major > 5 ? IsTokenElevated() : true;
}

// Takes the language from the version resource of winver.exe in SysDir, using the first entry of
// its translation table. Both results are cleared before the first call that can raise.
void GetSystemUILanguage(std::string& languageName, uint16_t& languageId) {
  languageName.clear();
  languageId = 0;
  std::string file = SysDir + "winver.exe";
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &dummy);
  if (size == 0) RaiseLastOSError(file);
  std::vector<uint8_t> data(size);
  if (!GetFileVersionInfoA(file.c_str(), 0, size, data.data()))
    RaiseLastOSError(file);
  void* p = nullptr;
  UINT len = 0;
  char query[] = "\\VarFileInfo\\Translation";
  if (!VerQueryValueA(data.data(), query, &p, &len) || len < 4)
    RaiseOSError(ERROR_RESOURCE_TYPE_NOT_FOUND, file);
  // An entry holds the language in its low word and the code page in its high word: 0x04B00409
  // gives language 0x0409 and code page 0x04B0.
  DWORD entry = *static_cast<DWORD*>(p);
  languageId = static_cast<uint16_t>(entry & 0xFFFF);
  char name[260] = {0};
  VerLanguageNameA(languageId, name, sizeof name);
  languageName = name;
}

// The result is the colour depth in bits per pixel, such as 32, and not a number of colours. Zero
// means the display context could not be created.
int GetDisplayColorCount() {
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return 0;
  int bits = GetDeviceCaps(dc, BITSPIXEL);
  DeleteDC(dc);
  return bits;
}

void GetScreenSize(int& width, int& height) {
  width = GetSystemMetrics(SM_CXSCREEN);
  height = GetSystemMetrics(SM_CYSCREEN);
}

// With totals set the figures are the full amounts, otherwise what is available now.
TMemoryTotals GetMemoryTotals(bool totals) {
  MEMORYSTATUS ms{};
  ms.dwLength = sizeof ms;
  GlobalMemoryStatus(&ms);
  TMemoryTotals t;
  t.Physical = static_cast<int64_t>(totals ? ms.dwTotalPhys : ms.dwAvailPhys) & 0xFFFFFFFF;
  t.PageFile = static_cast<int64_t>(totals ? ms.dwTotalPageFile : ms.dwAvailPageFile) & 0xFFFFFFFF;
  t.Virtual = static_cast<int64_t>(totals ? ms.dwTotalVirtual : ms.dwAvailVirtual) & 0xFFFFFFFF;
  return t;
}

// Selector 0 gives the memory load in percent, 1 to 6 give an amount in MiB in the order of the
// fields array, and anything else gives -1. Both arrays must keep the same order, or the answer
// would depend on which call supplied it.
int64_t GetMemoryMB(int selector) {
  if (selector < 0 || selector > 6) return -1;
  using Fn = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
  HMODULE k32 = GetModuleHandleA("kernel32.dll");
  // Looked up at run time, so the program does not depend on the export being there. If it is
  // absent or fails, the older GlobalMemoryStatus below supplies the same seven figures.
  auto ex = k32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k32, "GlobalMemoryStatusEx")))
                : nullptr;
  MEMORYSTATUSEX mx{};
  mx.dwLength = sizeof mx;  // 64 bytes
  if (ex && ex(&mx)) {
    const DWORDLONG fields[7] = {mx.dwMemoryLoad,    mx.ullTotalPhys,     mx.ullAvailPhys,
                                 mx.ullTotalPageFile, mx.ullAvailPageFile, mx.ullTotalVirtual,
                                 mx.ullAvailVirtual};
    return selector == 0 ? static_cast<int64_t>(fields[0]) : BytesToRoundedMiB(fields[selector]);
  }
  MEMORYSTATUS ms{};
  ms.dwLength = sizeof ms;
  GlobalMemoryStatus(&ms);
  const SIZE_T fields[7] = {ms.dwMemoryLoad,    ms.dwTotalPhys,     ms.dwAvailPhys,
                            ms.dwTotalPageFile, ms.dwAvailPageFile, ms.dwTotalVirtual,
                            ms.dwAvailVirtual};
  return selector == 0 ? static_cast<int64_t>(fields[0]) : BytesToRoundedMiB(fields[selector]);
}

std::string GetFirstCdRomDrive() {
  // Tries the letters in order and returns the first match as a root path such as "D:\". Empty
  // text means no drive reported itself as a CD-ROM.
  for (char d = 'A'; d <= 'Z'; ++d) {
    char root[4] = {d, ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_CDROM) return root;
  }
  return "";
}

std::string GetBootDir() {
  TRegistry reg(KEY_READ | RegistryViewFlag);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", false)) return "";
  return reg.ReadString("BootDir");
}

// The two program folders are read from the registry, so that RegistryViewFlag decides between the
// 32-bit and 64-bit locations. Other folders come from the shell. A result that is not empty ends
// in a backslash; an unknown folder or a registry value of the wrong type gives empty text.
std::string GetSpecialFolder(int csidl) {
  std::string path;
  if (csidl == CSIDL_PROGRAM_FILES || csidl == CSIDL_PROGRAM_FILES_COMMON) {
    try {
      TRegistry reg(KEY_READ | RegistryViewFlag);
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      if (reg.OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", false))
        path = reg.ReadString(csidl == CSIDL_PROGRAM_FILES ? "ProgramFilesDir" : "CommonFilesDir");
    } catch (const ERegistryException&) {
      path.clear();
    }
  } else {
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(GetDesktopWindow(), csidl, &items)) && items) {
      char buf[MAX_PATH + 1] = {0};
      if (SHGetPathFromIDListSafe(items, buf)) path = buf;
      // The shell allocated the item list and leaves it to the caller to free, whether or not it
      // converted to a path.
      CoTaskMemFree(items);
    }
  }
  return path.empty() ? path : EnsureTrailingBackslash(path);
}

// True means that the file has version data, not that the numbers were found: without a fixed info
// block they all stay zero.
bool GetFileVersionParts(const std::string& fileName, TFileVersion& version) {
  version = TFileVersion{};
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &dummy);
  if (size == 0) return false;
  std::vector<uint8_t> data(size);
  void* p = nullptr;
  UINT len = 0;
  char root[] = "\\";
  if (GetFileVersionInfoA(fileName.c_str(), 0, size, data.data()) &&
      VerQueryValueA(data.data(), root, &p, &len) && len >= sizeof(VS_FIXEDFILEINFO)) {
    const VS_FIXEDFILEINFO* fi = static_cast<const VS_FIXEDFILEINFO*>(p);
    version.VersionMS = fi->dwFileVersionMS;
    version.VersionLS = fi->dwFileVersionLS;
    // Each 32-bit half packs two numbers, the higher one first: a VersionMS of 0x000A0002 gives
    // Major 10 and Minor 2.
    version.Major = fi->dwFileVersionMS >> 16;
    version.Minor = fi->dwFileVersionMS & 0xFFFF;
    version.Release = fi->dwFileVersionLS >> 16;
    version.Build = fi->dwFileVersionLS & 0xFFFF;
  }
  return true;
}

// Works from the end of the path towards its root: the recursive call converts the folder, and the
// directory entry found for p supplies the last name in its long form. The recursion ends when no
// shorter folder is left. If p is not found, it comes back unconverted, only without its quotes.
std::string GetLongFileName(const std::string& path) {
  std::string p = StripPathQuotes(path);
  std::string folder = ExtractFilePath(p);
  if (folder == p || folder.empty()) return p;
  std::string longFolder = GetLongFileName(folder);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(p.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return p;
  FindClose(h);
  return longFolder + "\\" + fd.cFileName;
}

std::string GetShortFileName(const std::string& path) {
  char buf[260] = {0};
  DWORD n = GetShortPathNameA(path.c_str(), buf, sizeof buf);
  // Zero means failure, and a value of at least the buffer size is the length that would have been
  // needed. In both cases the caller gets the path as passed in.
  if (n == 0 || n >= sizeof buf) return path;
  return std::string(buf, n);
}

std::string GetEnvironmentText() {
  char* block = GetEnvironmentStringsA();
  if (!block) return "";
  std::string out;
  // The block is a run of zero-terminated strings closed by an empty one, so each step skips one
  // string and its terminator. "A=1" and "B=2" become "A=1$NEWLINE$B=2".
  for (const char* p = block; *p; p += std::strlen(p) + 1) {
    if (!out.empty() || p != block) out += "$NEWLINE$";
    out += p;
  }
  FreeEnvironmentStringsA(block);
  return out;
}

std::string GetInternetExplorerVersion() {
  try {
    // The mask leaves out RegistryViewFlag, unlike the other registry reads here.
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Internet Explorer")) return "";
    return reg.ReadString("Version");
  } catch (...) {
    // A version that cannot be read (no key, another type) is reported like no browser: empty.
    return "";
  }
}
