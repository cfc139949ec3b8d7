// The Windows bodies of the file, folder and registration commands.
#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"
#include "script/commands/PackageView_w32.h"
#include "script/commands/FileQueries.h"

namespace {

// A repeat pass that still removes something is normal (an entry let go of late); a tree that
// keeps changing under the command must not hold it for ever.
constexpr int kMaxRemovalPasses = 16;

TVersionQuad FileVersionOf(const AnsiString& path) {
  TFileVersion fv;
  GetFileVersionParts(path, fv);
  return {{fv.Major, fv.Minor, fv.Release, fv.Build}};
}

AnsiString VersionText(const TVersionQuad& v) {
  return std::to_string(v.part[0]) + "." + std::to_string(v.part[1]) + "." +
         std::to_string(v.part[2]) + "." + std::to_string(v.part[3]);
}

// A text value of a key opened with plain read access; empty when it is missing or no text.
std::string ReadTextValue(HKEY root, const char* key, const char* name) {
  HKEY h;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return "";
  std::string text;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(h, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    text.assign(size, '\0');
    if (RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
        ERROR_SUCCESS)
      text.resize(std::min<size_t>(size, text.find('\0')));
    else
      text.clear();
  }
  RegCloseKey(h);
  return text;
}

std::string ExpandEnvironment(const std::string& text) {
  if (text.empty()) return text;
  std::string out(266240, '\0');
  DWORD n = ExpandEnvironmentStringsA(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
  if (n == 0 || n > out.size()) return "";
  out.resize(n - 1);
  return out;
}

std::string CutAtComma(const std::string& text) { return text.substr(0, text.find(',')); }

std::string WebRootFolder() {
  std::string root =
      ExpandEnvironment(ReadTextValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot"));
  if (!root.empty()) return root;
  const char key[] = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";
  root = CutAtComma(ReadTextValue(HKEY_LOCAL_MACHINE, key, "/"));
  if (root.empty()) root = CutAtComma(ReadTextValue(HKEY_LOCAL_MACHINE, key, "/,"));
  return root;
}

std::string QuickLaunchFolder() {
  std::string appData = ReadTextValue(
      HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\",
      "AppData");
  if (appData.empty()) return "";
  return EnsureTrailingBackslash(appData) + "Microsoft\\Internet Explorer\\Quick Launch\\";
}

std::string SystemFolder() {
  if (IsWow64() && PackagePlatform == "Win32") {
    std::string wow = GetSystemWow64Dir();
    if (!wow.empty()) return wow;
  }
  char dir[MAX_PATH + 1] = {0};
  UINT n = GetSystemDirectoryA(dir, MAX_PATH);
  return n == 0 || n > MAX_PATH ? std::string() : std::string(dir, n);
}

std::string WindowsFolder() {
  char dir[MAX_PATH + 1] = {0};
  UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
  return n == 0 || n > MAX_PATH ? std::string() : std::string(dir, n);
}

// The folder of one "Get Folder Location" number; empty for a number outside 0 to 28.
std::string FolderLocation(int number, bool allUsers) {
  // The shell folder of each number: {all users, this user}; -1 marks the numbers with a rule
  // of their own.
  static const int kFolders[29][2] = {
      {32, 32}, {33, 33}, {46, 5},  {31, 6},  {53, 13}, {54, 39}, {55, 14}, {19, 19},
      {27, 27}, {-1, -1}, {-1, -1}, {47, 48}, {22, 11}, {24, 7},  {23, 2},  {35, 26},
      {59, 59}, {25, 0},  {20, 20}, {62, 40}, {43, 38}, {8, 8},   {9, 9},   {-1, -1},
      {21, 21}, {-1, -1}, {-1, -1}, {-1, -1}, {28, 28}};
  if (number < 0 || number > 28) return "";
  int csidl = kFolders[number][allUsers ? 0 : 1];
  if (csidl >= 0) return GetSpecialFolder(csidl);
  switch (number) {
    case 9: return GetBootDir();
    case 10: return GetFirstCdRomDrive();
    case 23: return SystemFolder();
    case 25: return WindowsFolder();
    case 26: return QuickLaunchFolder();
    case 27: return WebRootFolder();
  }
  return "";
}

}  // namespace

TRedirectionOff::TRedirectionOff() { DisableFsRedirection(false); }
TRedirectionOff::~TRedirectionOff() { RevertFsRedirection(false); }

void MakeFileAttributesNormal(const AnsiString& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TFlow DoDoesFileFolderExist(TCommandContext& ctx) {
  TRedirectionOff redirection;
  AnsiString path = ctx.Path(2);
  bool exists = ctx.Flag(3) ? FileExistsAnsi(path) : DirectoryExistsAnsi(path);
  ctx.SetPlainResult(1, exists ? "TRUE" : "FALSE");
  return TFlow::Next;
}

TFlow DoGetFileVersion(TCommandContext& ctx) {
  TRedirectionOff redirection;
  ctx.SetNamedResult(2, VersionText(FileVersionOf(ctx.Path(1))));
  return TFlow::Next;
}

TFlow DoCheckFileVersion(TCommandContext& ctx) {
  TRedirectionOff redirection;
  CreatePlainResult(ctx, 1);
  TVersionQuad version = FileVersionOf(ctx.Path(2));
  TVersionQuad reference =
      ctx.Flag(3) ? FileVersionOf(ctx.Path(4)) : ParseVersionText(ctx.Expanded(5));
  ctx.SetPlainResult(1, VersionNewer(version, reference) ? "TRUE" : "FALSE");
  return TFlow::Next;
}

TFlow DoCheckDiskSpace(TCommandContext& ctx) {
  TRedirectionOff redirection;
  ULARGE_INTEGER available{}, total{}, free{};
  AnsiString answer = "0";
  if (GetDiskFreeSpaceExA(ctx.Path(2).c_str(), &available, &total, &free))
    answer = std::to_string(ctx.Flag(3) ? available.QuadPart : total.QuadPart);
  ctx.SetNamedResult(1, answer);
  return TFlow::Next;
}

TFlow DoDeleteFilesRecursive(TCommandContext& ctx) {
  TRedirectionOff redirection;
  AnsiString mask = ctx.Path(1);
  // An unset variable in the path leaves a bare root or a relative name: never empty those.
  if (!IsRemovableTreeFolder(ExtractFilePath(mask))) return TFlow::Next;
  std::unique_ptr<TStringList> entries = FindEntriesForRemoval(mask);
  for (int pass = 0; pass < kMaxRemovalPasses; ++pass) {
    int n = entries->Count();
    for (int i = n - 1; i >= 0; --i) {
      const AnsiString& entry = entries->Get(i);
      SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(entry.c_str());
    }
    for (int i = n - 1; i >= 0; --i) RemoveDirectoryA(entries->Get(i).c_str());
    entries = FindEntriesForRemoval(mask);
    if (entries->Count() == n) break;
  }
  return TFlow::Next;
}

TFlow DoGetIniFileSettings(TCommandContext& ctx) {
  TRedirectionOff redirection;
  AnsiString file = ctx.Path(2), section = ctx.Path(3), key = ctx.Path(4);
  AnsiString value;
  if (!section.empty() && !key.empty()) {
    std::string buf(26000, '\0');
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf.data(),
                                       static_cast<DWORD>(buf.size()), file.c_str());
    value.assign(buf.data(), n);
  }
  ctx.SetPlainResult(1, value);
  return TFlow::Next;
}

TFlow DoGetFolderLocation(TCommandContext& ctx) {
  TRedirectionOff redirection;
  TPackageView view;
  int number = -1;
  // A number that is no number, or one outside the table, names no folder.
  if (!TryStrToInt(ctx.Raw(2), number)) number = -1;
  std::string folder;
  try {
    folder = FolderLocation(number, ctx.Flag(3));
  } catch (const Exception&) {
    // The folder's registry value could not be read as text: no folder.
    folder.clear();
  }
  if (!folder.empty()) folder = EnsureTrailingBackslash(folder);
  ctx.SetPlainResult(1, folder);
  return TFlow::Next;
}

TFlow DoConvertPath(TCommandContext& ctx) {
  TRedirectionOff redirection;
  AnsiString value = GetVariable(ctx.Raw(1));
  AnsiString path = NormalizePath(value);
  AnsiString converted = value;
  // Without the item on disk there is no other form: the value stays as it was.
  if (!path.empty() && GetFileAttributesA(StripPathQuotes(path).c_str()) != INVALID_FILE_ATTRIBUTES)
    converted = ctx.Flag(2) ? GetShortFileName(path) : GetLongFileName(path);
  ctx.SetPlainResult(1, converted);
  return TFlow::Next;
}

TFlow DoRegisterLibrary(TCommandContext& ctx) {
  TRedirectionOff redirection;
  TPackageView view;
  CreatePlainResult(ctx, 3);
  bool ok = RegisterServerFile(ctx.Path(1), ctx.Flag(2));
  ctx.SetPlainResult(3, ok ? "TRUE" : "FALSE");
  return TFlow::Next;
}
