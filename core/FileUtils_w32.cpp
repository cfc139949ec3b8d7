/*
 * Wraps Windows file and shell calls for a program whose paths are 8-bit texts: it searches, lists
 * and deletes folders, finds special folders and converts between code page and wide text. A
 * character the code page cannot hold tends to show up as a question mark, and the lookups that
 * check for one then turn to the short name, through UsableName or WideShortPath. Each folder is
 * read completely before its entries are used, so recursion and deletion do not disturb an open
 * search. The recursive walks do not enter reparse points. The folder globals are computed during
 * static initialization.
 */
#include "core/FileUtils_w32.h"

#include <shlobj.h>

#include <cstring>
#include <vector>

#include "base/LazyProc_w32.h"
#include "base/Registry_w32.h"
#include "base/SysUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/SetupEntry.h"
#include "core/uRegEx_w32.h"

namespace {
// A question mark is not allowed in a Windows file name, so finding one in a name from an 8-bit
// function means a character was lost in the conversion.
bool HasQuestionMark(const std::string& s) { return s.find('?') != std::string::npos; }
bool HasQuestionMark(const char* s) { return std::strchr(s, '?') != nullptr; }

// Without this filter the recursive walks would enter the folder itself and its parent again and
// again.
bool IsDots(const char* n) { return !std::strcmp(n, ".") || !std::strcmp(n, ".."); }
bool IsDots(const wchar_t* n) { return !wcscmp(n, L".") || !wcscmp(n, L".."); }

template <typename Data>
bool IsDir(const Data& d) { return (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
// Any reparse point counts as a link, so junctions and mounted volumes are covered as well as
// symbolic links.
template <typename Data>
bool IsLink(const Data& d) { return (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// All entries of one folder search, read before the caller acts on any of them.
std::vector<WIN32_FIND_DATAA> ReadEntries(const std::string& pattern) {
  std::vector<WIN32_FIND_DATAA> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  // No match and a failed search look alike to the callers: both give an empty list.
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (!IsDots(fd.cFileName)) out.push_back(fd);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

// The wide twin of ReadEntries, for names that do not fit the code page.
std::vector<WIN32_FIND_DATAW> ReadEntriesW(const std::wstring& pattern) {
  std::vector<WIN32_FIND_DATAW> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (!IsDots(fd.cFileName)) out.push_back(fd);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

// The name to hand to the 8-bit functions: the short name when the long one does not fit.
std::string UsableName(const WIN32_FIND_DATAA& fd) {
  // The alternate name is empty when the file has no separate short name; then the long name is
  // all there is.
  if (HasQuestionMark(fd.cFileName) && fd.cAlternateFileName[0]) return fd.cAlternateFileName;
  return fd.cFileName;
}

// Callers append names and masks directly to the result, so it has to end in a backslash.
std::string FolderOf(const std::string& mask) { return EnsureTrailingBackslash(ExtractFilePath(mask)); }

// Subfolders come first, so their files precede those of the folder itself. They are looked up
// with "*.*" because the name part of the mask is meant for files: with C:\a\*.txt, a folder
// C:\a\b would not match, yet it must be searched.
void FindFilesInto(const std::string& mask, bool recurse, std::vector<std::string>& out) {
  std::string folder = FolderOf(mask);
  std::string name = ExtractFileName(mask);
  if (recurse)
    for (const auto& fd : ReadEntries(folder + "*.*"))
      if (IsDir(fd) && !IsLink(fd)) FindFilesInto(folder + UsableName(fd) + "\\" + name, true, out);
  for (const auto& fd : ReadEntries(mask))
    if (!IsDir(fd)) out.push_back(folder + fd.cFileName);
}

// Lists deeper folders before their parent: for a folder holding b, which holds c, the result is
// b\c, then b. Hidden, system and link folders are left out together with everything below them.
std::vector<std::string> SubfolderPaths(const std::string& folder, bool recurse) {
  std::vector<std::string> out;
  std::string base = EnsureTrailingBackslash(folder);
  const DWORD skip = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;
  for (const auto& fd : ReadEntries(base + "*.*")) {
    if (!IsDir(fd) || (fd.dwFileAttributes & skip)) continue;
    std::string sub = base + UsableName(fd);
    if (recurse) {
      std::vector<std::string> inner = SubfolderPaths(sub, true);
      out.insert(out.end(), inner.begin(), inner.end());
    }
    out.push_back(sub);
  }
  return out;
}

std::unique_ptr<TStringList> ToList(const std::vector<std::string>& v) {
  auto list = std::make_unique<TStringList>();
  for (const auto& s : v) list->Add(s);
  return list;
}

// Differs from FindFilesInto in the descent: subfolders come from SubfolderPaths, so hidden and
// system folders are passed over. It asks for one level at a time because it recurses itself.
void FindFilesInTreeInto(const std::string& mask, bool recurse, std::vector<std::string>& out) {
  std::string folder = FolderOf(mask);
  std::string name = ExtractFileName(mask);
  if (recurse)
    for (const auto& sub : SubfolderPaths(folder, false)) FindFilesInTreeInto(sub + "\\" + name, true, out);
  for (const auto& fd : ReadEntries(mask))
    if (!IsDir(fd)) out.push_back(folder + fd.cFileName);
}

void FindFilesWideInto(const std::wstring& folder, const std::wstring& name, bool recurse,
                       std::vector<std::string>& out) {
  // Folder must already end in a backslash here and in the recursion, since names are appended to
  // it directly.
  if (recurse)
    for (const auto& fd : ReadEntriesW(folder + L"*.*"))
      if (IsDir(fd) && !IsLink(fd)) FindFilesWideInto(folder + fd.cFileName + L"\\", name, true, out);
  for (const auto& fd : ReadEntriesW(folder + name))
    if (!IsDir(fd)) {
      std::wstring full = folder + fd.cFileName;
      // The short path is preferred for every match, because it normally survives the conversion
      // to the code page. The converted long path is used when no short one can be had.
      std::string s = WideShortPath(full);
      out.push_back(s.empty() ? WideToAnsi(full) : s);
    }
}

// Wine's ntdll exports this function and the Windows one does not, so its presence tells them
// apart.
bool RunningOnWine() {
  HMODULE nt = GetModuleHandleA("ntdll.dll");
  return nt && GetProcAddress(nt, "wine_get_version");
}

// A link is removed as itself; its target is never touched (not even its attributes, which
// on some systems belong to the target). Wine deletes the target of a host symbolic link
// instead of the link, so there the link is left alone.
void RemoveLink(const std::string& path, bool folder) {
  static const bool wine = RunningOnWine();
  if (wine) return;
  if (folder) {
    // A folder link goes with RemoveDirectory and a file link with DeleteFile. Each call fails on
    // the other kind, so the second is tried when the first does not work.
    if (!RemoveDirectoryA(path.c_str())) DeleteFileA(path.c_str());
  } else if (!DeleteFileA(path.c_str())) {
    RemoveDirectoryA(path.c_str());
  }
}

// The path of an item as the system resolves it (every link followed); empty when it cannot
// be found out.
std::wstring ResolvedPath(const std::string& path) {
  using Fn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  // Looked up at run time because older Windows kernels lack the function, and a direct import
  // would keep the program from starting there.
  static const auto final = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
  if (!final) return L"";
  // Zero access is enough to ask for the path, full sharing avoids clashes with other users of the
  // item, and FILE_FLAG_BACKUP_SEMANTICS is required to open a folder.
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return L"";
  std::wstring buf(32768, L'\0');
  DWORD n = final(h, buf.data(), static_cast<DWORD>(buf.size()), 0);
  CloseHandle(h);
  // When the buffer is too small the call returns the size it needs, so a value at or above the
  // buffer size is a failure, not a length.
  if (n == 0 || n >= buf.size()) return L"";
  buf.resize(n);
  return buf;
}

// Wine shows a host symbolic link to a file as a plain file (no reparse attribute) and
// deletes its target when asked to delete it. An entry that is really in the folder resolves
// to the folder's own resolved path plus its name; anything else, or an entry whose path
// cannot be resolved, is taken for a link.
bool IsHiddenLink(const std::string& path, const std::wstring& resolvedFolder, const char* name) {
  // In doubt the answer is true, which makes the callers leave the entry alone.
  if (resolvedFolder.empty()) return true;
  std::wstring folder = resolvedFolder;
  if (folder.back() == L'\\') folder.pop_back();  // a drive's root
  std::wstring item = ResolvedPath(path);
  size_t cut = item.rfind(L'\\');
  // The last backslash must sit exactly where the folder's path ends. With the folder \\?\C:\data
  // (11 characters), \\?\C:\data\a.txt has it at 11 and the same start, so it belongs there;
  // \\?\C:\other\a.txt has it at 12 and counts as a link.
  if (cut == std::wstring::npos || cut != folder.size() || item.compare(0, cut, folder) != 0) return true;
  return WideToAnsi(item.substr(cut + 1)) != name;
}

// Does not free the list; that stays with the caller.
std::string PathFromItemList(LPITEMIDLIST items) {
  char buf[MAX_PATH + 1] = {0};
  if (!items || !SHGetPathFromIDListSafe(items, buf)) return "";
  return buf;
}

// Special folders for the per-user folder, each found with the 64-bit registry view under
// WOW64 so that the native folders are named.
std::string UserModuleFolder(int csidl) {
  bool wow = IsWow64();
  // RegistryViewFlag is shared with other registry code, so it has to be set again before every
  // way out of this function.
  RegistryViewFlag = wow ? KEY_WOW64_64KEY : 0;
  std::string path;
  // The shell names the 32-bit program folders to a 32-bit process, so these two are read from the
  // registry, where the 64-bit view holds the native ones.
  if (csidl == CSIDL_PROGRAM_FILES || csidl == CSIDL_PROGRAM_FILES_COMMON) {
    try {
      TRegistry reg(KEY_READ | RegistryViewFlag);
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      if (reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"))
        path = reg.ReadString(csidl == CSIDL_PROGRAM_FILES ? "ProgramFilesDir" : "CommonFilesDir");
    } catch (const ERegistryException&) {
      // Caught here so that the flag is still set below; the empty path tells the caller that no
      // folder was found.
      path.clear();
    }
  } else {
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(GetDesktopWindow(), csidl, &items))) {
      path = PathFromItemList(items);
      CoTaskMemFree(items);
    }
  }
  // Leaves the 32-bit view under WOW64 and 0 elsewhere, whatever the flag was before the call.
  RegistryViewFlag = wow ? KEY_WOW64_32KEY : 0;
  return path.empty() ? path : EnsureTrailingBackslash(path);
}

// Tries local application data, then roaming application data, then a folder beside the desktop;
// systems without the NT kernel use the common files folder. The result is empty when none is
// found. A returned path does not prove that the folder exists, since the outcome of creating it
// is not checked.
std::string MakeUserDataDir() {
  std::string base;
  if (IsWindowsNT()) {
    base = UserModuleFolder(CSIDL_LOCAL_APPDATA);
    if (base.empty()) base = UserModuleFolder(CSIDL_APPDATA);
    if (base.empty()) {
      // The trailing backslash has to go first, or ExtractFilePath would cut nothing.
      // C:\Users\me\Desktop then gives C:\Users\me\, and the result is C:\Users\me\Application
      // Data\.
      std::string desktop = ExcludeTrailingBackslash(UserModuleFolder(CSIDL_DESKTOP));
      // Without any folder there is nowhere sensible; never a folder relative to the cwd.
      if (!desktop.empty()) base = ExtractFilePath(desktop) + "Application Data\\";
    }
  } else {
    base = UserModuleFolder(CSIDL_PROGRAM_FILES_COMMON);
  }
  if (base.empty()) return "";
  std::string dir = EnsureTrailingBackslash(base) + "Thistlebank\\";
  ForceDirectoriesAnsi(dir);
  return dir;
}

std::string SystemFolder(UINT(WINAPI* get)(LPSTR, UINT)) {
  char buf[260];
  UINT n = get(buf, sizeof buf);
  // Zero is a failure, and a value of 260 or more is the size the call would have needed; neither
  // leaves a usable path in the buffer.
  if (n == 0 || n >= sizeof buf) return "";
  return EnsureTrailingBackslash(std::string(buf, n));
}

std::string TempFolder() {
  char buf[260];
  DWORD n = GetTempPathA(sizeof buf, buf);
  if (n == 0 || n >= sizeof buf) return "";
  return EnsureTrailingBackslash(std::string(buf, n));
}

std::string CommandLineArg(int index) {
  std::vector<std::string> args = SplitCommandLine(GetCommandLineA());
  return index >= 0 && static_cast<size_t>(index) < args.size() ? args[static_cast<size_t>(index)] : "";
}
}  // namespace

// Static initializers in other source files must not read these four, because the order of
// initialization between files is not defined.
std::string WinDir = SystemFolder(GetWindowsDirectoryA);
std::string SysDir = SystemFolder(GetSystemDirectoryA);
std::string TempDir = TempFolder();
std::string UserDataDir = MakeUserDataDir();

// The first call measures, the second converts. The explicit length keeps embedded zero characters
// and leaves the terminator out of the count; empty text returns early because the API treats a
// length of 0 as an error.
std::wstring AnsiToWideCP(const std::string& text, UINT codePage) {
  if (text.empty()) return L"";
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
  return w;
}

std::wstring AnsiToWide(const std::string& text) { return AnsiToWideCP(text, CP_ACP); }

// Characters outside the code page become a similar letter or the default character, normally the
// question mark that HasQuestionMark looks for.
std::string WideToAnsi(const std::wstring& text) {
  if (text.empty()) return "";
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

// The first call returns the size with the terminator, the second the length without it, so
// success means n is below the buffer size: C:\A.TXT gives 9, then 8. The item has to exist, and
// an empty result means no short path could be had.
std::string WideShortPath(const std::wstring& path) {
  DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring buf(n, L'\0');
  n = GetShortPathNameW(path.c_str(), buf.data(), n);
  if (n == 0 || n >= buf.size()) return "";
  buf.resize(n);
  return WideToAnsi(buf);
}

bool FileExistsAnsi(const std::string& path) {
  // This process-wide switch decides whether the 8-bit file functions use the ANSI or the OEM code
  // page. It is set at each entry point because any other code in the process may change it.
  SetFileApisToANSI();
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExistsAnsi(const std::string& path) {
  SetFileApisToANSI();
  return DirectoryExists(path);
}

bool DirectoryExistsAnsi(const std::string& path) { return FolderExistsAnsi(path); }

// Creates missing parents first: for C:\a\b on an empty drive it makes C:\a, then C:\a\b. True
// also when the folder was already there.
bool ForceDirectoriesAnsi(const std::string& path) {
  SetFileApisToANSI();
  std::string dir = ExcludeTrailingBackslash(path);
  if (dir.empty()) return false;
  if (FolderExistsAnsi(dir)) return true;
  std::string parent = ExcludeTrailingBackslash(ExtractFilePath(dir));
  // The recursion ends at a bare drive such as "C:" or when taking the parent no longer shortens
  // the path; neither can be created.
  if (!parent.empty() && parent != dir && parent.back() != ':' && !ForceDirectoriesAnsi(parent))
    return false;
  // The second test accepts a folder that someone else created between the check above and this
  // call.
  return CreateDirectoryA(dir.c_str(), nullptr) || FolderExistsAnsi(dir);
}

int64_t DiskFreeForPath(const std::string& path) {
  SetFileApisToANSI();
  // The drive part: "C:" or "\\server\share".
  std::string drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path.substr(0, 2);
  } else if (path.rfind("\\\\", 0) == 0) {
    size_t s = path.find('\\', 2);
    // In \\srv\data\x the first search finds the backslash at 5 and the second the one at 10, so
    // the drive is \\srv\data. Without a second backslash s is npos and substr takes the whole
    // text.
    s = s == std::string::npos ? s : path.find('\\', s + 1);
    drive = path.substr(0, s);
  }
  // A relative path has no drive part and gives 0, the same answer as a failed query or a full
  // disk.
  if (drive.empty()) return 0;
  ULARGE_INTEGER avail;
  // The first output is what the calling user may still write, which disk quotas can make smaller
  // than the free space of the whole disk.
  if (!GetDiskFreeSpaceExA(EnsureTrailingBackslash(drive).c_str(), &avail, nullptr, nullptr)) return 0;
  return static_cast<int64_t>(avail.QuadPart);
}

int64_t GetFileSize64(const std::string& path) {
  SetFileApisToANSI();
  WIN32_FIND_DATAA fd;
  // The size comes from the folder entry, so the file need not be opened and may be locked by
  // another program. A path with wildcards gives the size of the first match.
  HANDLE h = FindFirstFileA(path.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FindClose(h);
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 0
  // give 4,294,967,296.
  return static_cast<int64_t>(static_cast<uint64_t>(fd.nFileSizeHigh) << 32 | fd.nFileSizeLow);
}

// Horizontal dots per inch of the screen, 96 at normal scaling; -1 when no device context can be
// had.
int GetScreenDPI() {
  HDC dc = GetDC(nullptr);
  if (!dc) return -1;
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return dpi;
}

std::unique_ptr<TStringList> FindFiles(const std::string& mask, bool recurse) {
  SetFileApisToANSI();
  std::vector<std::string> out;
  FindFilesInto(mask, recurse, out);
  return ToList(out);
}

std::unique_ptr<TStringList> FindFilesInTree(const std::string& mask, bool recurse) {
  SetFileApisToANSI();
  std::vector<std::string> out;
  FindFilesInTreeInto(mask, recurse, out);
  return ToList(out);
}

std::unique_ptr<TStringList> FindFilesWide(const std::string& mask, bool recurse) {
  SetFileApisToANSI();
  std::vector<std::string> out;
  // The mask itself is still code page text; only the names found below its folder are read wide.
  FindFilesWideInto(AnsiToWide(FolderOf(mask)), AnsiToWide(ExtractFileName(mask)), recurse, out);
  return ToList(out);
}

std::unique_ptr<TStringList> ListSubfolders(const std::string& folder, bool recurse) {
  SetFileApisToANSI();
  return ToList(SubfolderPaths(folder, recurse));
}

void DeleteFolderContents(const std::string& folder, bool recurse) {
  SetFileApisToANSI();
  std::string base = EnsureTrailingBackslash(folder);
  // With an empty base the mask would be "*.*", which means the current folder.
  if (base.empty()) return;
  static const bool wine = RunningOnWine();
  std::vector<WIN32_FIND_DATAA> entries = ReadEntries(base + "*.*");
  std::wstring resolvedFolder;
  if (wine && !entries.empty()) resolvedFolder = ResolvedPath(base);
  for (const auto& fd : entries) {
    std::string path = base + UsableName(fd);
    // Runs before any delete so that, under Wine, an entry not proven to lie in this folder is
    // kept. The folder around it then stays too, as it is not empty.
    if (wine && !IsLink(fd) && IsHiddenLink(path, resolvedFolder, fd.cFileName)) continue;
    if (IsDir(fd)) {
      // Without recurse, subfolders and links to folders stay; plain files and links to files
      // still go.
      if (!recurse) continue;
      if (IsLink(fd)) {
        RemoveLink(path, true);
        continue;
      }
      // The contents go first because only an empty folder can be removed.
      DeleteFolderContents(path, true);
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      RemoveDirectoryA(path.c_str());
    } else if (IsLink(fd)) {
      RemoveLink(path, false);
    } else {
      // The read-only attribute would block the deletion. Results are not looked at, so a file in
      // use simply stays and the loop goes on.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
  }
}

// Each pass retries what the one before could not delete. Nothing reports whether the folder is
// gone, so a caller that needs to know has to look.
void DeleteFolderTree(const std::string& folder) {
  for (int pass = 0; pass < 3; ++pass) DeleteFolderContents(folder, true);
  RemoveDirectoryA(ExcludeTrailingBackslash(folder).c_str());
}

bool DeleteFileOnReboot(const std::string& path) {
  SetFileApisToANSI();
  // True means the deletion is scheduled, not done. The list of pending moves is kept for the
  // whole machine, so this needs administrator rights.
  if (IsWindowsNT()) return MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
  char shortPath[1024] = {0};
  DWORD n = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
  if (n == 0 || n >= sizeof shortPath) return false;
  // Older Windows works through the Rename section of wininit.ini at startup, before long names
  // are available, hence the short path. NUL as the new name means delete.
  return WritePrivateProfileStringA("Rename", "NUL", shortPath, (WinDir + "wininit.ini").c_str()) != FALSE;
}

BOOL SHGetPathFromIDListSafe(LPCITEMIDLIST items, char* buffer) {
  BOOL ok = SHGetPathFromIDListA(items, buffer);
  if (!IsWindowsNT()) return ok;
  // The 8-bit answer is accepted only if no character was lost and it leads to a real folder.
  // Otherwise the wide path is fetched and shortened, and if that fails too the first answer
  // stands.
  if (ok && !HasQuestionMark(buffer) && FolderExistsAnsi(buffer)) return ok;
  wchar_t wide[MAX_PATH + 1] = {0};
  if (!SHGetPathFromIDListW(items, wide)) return ok;
  std::string s = WideShortPath(wide);
  // Callers provide at least MAX_PATH characters, so the text must leave room for its terminator.
  if (s.empty() || s.size() >= MAX_PATH) return ok;
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return TRUE;
}

namespace {
using FolderPathA = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
using FolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
struct TFolderPathApi {
  FolderPathA getA = nullptr;
  FolderPathW getW = nullptr;
};

// Loaded once and kept: a run asks for several folders, and each load of the library costs
// more than the question.
const TFolderPathApi& FolderPathApi() {
  static const TFolderPathApi api = [] {
    TFolderPathApi a;
    // The library is not freed, because the pointers stay in use. If it or a function is missing
    // they stay null, and GetSpecialFolderPath returns false without getA.
    if (HMODULE lib = LoadSystemLibrary("shfolder.dll")) {
      a.getA = reinterpret_cast<FolderPathA>(reinterpret_cast<void*>(GetProcAddress(lib, "SHGetFolderPathA")));
      a.getW = reinterpret_cast<FolderPathW>(reinterpret_cast<void*>(GetProcAddress(lib, "SHGetFolderPathW")));
    }
    return a;
  }();
  return api;
}
}  // namespace

bool GetSpecialFolderPath(int csidl, std::string& path) {
  path.clear();
  const auto getA = FolderPathApi().getA;
  const auto getW = FolderPathApi().getW;
  bool ok = false;
  char buf[MAX_PATH + 1] = {0};
  if (getA && SUCCEEDED(getA(GetDesktopWindow(), csidl, nullptr, 0, buf))) {
    ok = true;
    path = buf;
    wchar_t wide[MAX_PATH + 1] = {0};
    // A lost character or a folder that is not there leads to a second question in wide form,
    // whose short path replaces the first answer. True therefore means the shell named a folder,
    // not that it exists.
    if ((HasQuestionMark(path) || !FolderExistsAnsi(path)) && getW &&
        SUCCEEDED(getW(GetDesktopWindow(), csidl, nullptr, 0, wide))) {
      std::string s = WideShortPath(wide);
      if (!s.empty()) path = s;
    }
  }
  return ok;
}

bool BrowseForFolder(const std::string& title, const std::wstring& root, std::string& path,
                     HWND owner) {
  IMalloc* shellMalloc = nullptr;
  if (FAILED(SHGetMalloc(&shellMalloc)) || !shellMalloc) return false;
  LPITEMIDLIST rootItems = nullptr;
  if (!root.empty()) {
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop))) {
      // A copy, because ParseDisplayName takes a writable string.
      std::wstring r = root;
      ULONG eaten = 0, attrs = 0;
      // A root that cannot be parsed leaves a null list, and the dialog then starts at the
      // desktop.
      if (FAILED(desktop->ParseDisplayName(owner, nullptr, r.data(), &eaten, &rootItems, &attrs)))
        rootItems = nullptr;
      desktop->Release();
    }
  }
  char display[MAX_PATH + 1] = {0};
  BROWSEINFOA bi{};
  bi.hwndOwner = owner;
  bi.pidlRoot = rootItems;
  bi.pszDisplayName = display;
  bi.lpszTitle = title.c_str();
  // The new dialog style needs COM initialized on the calling thread.
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&bi);
  // Cancelling gives no list; path then keeps the value it came with.
  bool ok = chosen != nullptr;
  if (chosen) {
    char buf[MAX_PATH + 1] = {0};
    SHGetPathFromIDListA(chosen, buf);
    path = buf;
    if (HasQuestionMark(path)) {
      wchar_t wide[MAX_PATH + 1] = {0};
      if (SHGetPathFromIDListW(chosen, wide)) {
        wchar_t shortW[260] = {0};
        DWORD n = GetShortPathNameW(wide, shortW, 260);
        if (n > 0 && n < 260) path = WideToAnsi(shortW);
      }
    }
    // Item lists belong to the shell's allocator, so this one and the root's are freed through it,
    // before the allocator itself is released.
    shellMalloc->Free(chosen);
  }
  if (rootItems) shellMalloc->Free(rootItems);
  shellMalloc->Release();
  return ok;
}

DWORD GetModuleFileNameSafe(HMODULE module, char* buffer, DWORD size) {
  char path[1024] = {0};
  // One character less than the array, so the zero it was filled with stays behind a path that had
  // to be cut.
  DWORD n = GetModuleFileNameA(module, path, sizeof path - 1);
  std::string s(path, n < sizeof path ? n : 0);
  if (IsWindowsNT() && HasQuestionMark(s)) {
    wchar_t wide[32768];
    DWORD wn = GetModuleFileNameW(module, wide, 32767);
    if (wn > 0 && wn < 32767) {
      wide[wn] = 0;
      std::string shortPath = WideShortPath(wide);
      if (!shortPath.empty()) s = shortPath;
    }
  }
  // Tested before anything is written, since size - 1 below would wrap around for 0.
  if (size == 0) return ERROR_INSUFFICIENT_BUFFER;
  // A path that does not fit is cut but still terminated: size 10 and 12 characters store 9 plus
  // the zero. The error code then takes the place of the length in the result.
  if (s.size() >= size) {
    std::memcpy(buffer, s.data(), size - 1);
    buffer[size - 1] = '\0';
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

std::string ParamStrSafe(int index) {
  // Index 0 is answered from the loaded module, not the command line, whose first word may be a
  // bare or relative name. Other indexes go to CommandLineArg, which gives empty text out of
  // range.
  if (IsWindowsNT() && index == 0) {
    char buf[261];
    GetModuleFileNameSafe(nullptr, buf, sizeof buf);
    return buf;
  }
  if (index == 0) {
    char buf[MAX_PATH + 1] = {0};
    GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return buf;
  }
  return CommandLineArg(index);
}

void GetLongPathNameWide(const std::wstring& path, bool nameOnly, std::wstring& result) {
  result.clear();
  using Fn = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
  HMODULE k32 = GetModuleHandleA("kernel32.dll");
  auto get = k32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k32, "GetLongPathNameW")))
                 : nullptr;
  // Looked up at run time since early Windows lacks it. Result was cleared above, so empty is the
  // sign of failure on each early return.
  if (!get) return;
  DWORD n = get(path.c_str(), nullptr, 0);
  if (n == 0) return;
  std::wstring buf(n, L'\0');
  n = get(path.c_str(), buf.data(), n);
  if (n == 0 || n >= buf.size()) return;
  buf.resize(n);
  if (!nameOnly) {
    result = buf;
    return;
  }
  WIN32_FIND_DATAW fd;
  // The search returns the last part as the disk stores it, so C:\PROGRA~1 with nameOnly gives
  // Program Files.
  HANDLE h = FindFirstFileW(buf.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  FindClose(h);
  result = fd.cFileName;
}

// Asks with the wide name, so it also finds files whose names the code page cannot express.
bool WideFileExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {
void FindEntriesForRemovalInto(const std::string& folder, const std::string& name,
                               std::vector<std::string>& out) {
  static const bool wine = RunningOnWine();
  std::vector<WIN32_FIND_DATAA> all = ReadEntries(folder + "*.*");
  // Both lists are read before the recursion starts. Folders come from "*.*" and are listed
  // whether or not their name fits the mask, which selects only files.
  std::vector<WIN32_FIND_DATAA> files = ReadEntries(folder + name);
  std::wstring resolvedFolder;
  if (wine && (!all.empty() || !files.empty())) resolvedFolder = ResolvedPath(folder);
  // Links are neither listed nor entered, so nothing outside the folder gets into the result.
  auto skipped = [&](const WIN32_FIND_DATAA& fd) {
    return IsLink(fd) || (wine && IsHiddenLink(folder + UsableName(fd), resolvedFolder, fd.cFileName));
  };
  for (const auto& fd : all) {
    if (!IsDir(fd) || skipped(fd)) continue;
    std::string sub = folder + UsableName(fd);
    FindEntriesForRemovalInto(sub + "\\", name, out);
    out.push_back(sub);
  }
  for (const auto& fd : files)
    if (!IsDir(fd) && !skipped(fd)) out.push_back(folder + UsableName(fd));
}
}  // namespace

// Contents precede their folder, so removing in list order meets each folder after its matching
// files. For C:\t\*.tmp with sub\a.tmp and b.tmp the list is C:\t\sub\a.tmp, C:\t\sub, C:\t\b.tmp;
// C:\t itself is not in it.
std::unique_ptr<TStringList> FindEntriesForRemoval(const std::string& mask) {
  SetFileApisToANSI();
  std::vector<std::string> out;
  FindEntriesForRemovalInto(FolderOf(mask), ExtractFileName(mask), out);
  return ToList(out);
}
