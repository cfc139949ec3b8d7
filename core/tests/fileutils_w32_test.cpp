// File and folder utilities against the real file system of the bench.
#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/FileUtils_w32.h"
#include "core/untfscomp_w32.h"
#include "w32_temp_dir.h"

namespace {
// Copies the entries out, because callers pass the list straight from a search and it is destroyed
// at the end of that expression. The pointer must not be null: a search without matches is
// expected to give an empty list.
std::vector<std::string> V(const std::unique_ptr<TStringList>& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->Count(); ++i) out.push_back((*list)[i]);
  return out;
}

// For results whose order among sibling folders depends on the file system.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// An entry that does not start with the base gets a leading "!", so a path from elsewhere cannot
// pass for an expected relative one.
std::vector<std::string> Rel(const std::vector<std::string>& v, const std::string& base) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(s.rfind(base, 0) == 0 ? s.substr(base.size()) : "!" + s);
  return out;
}

// Position of an entry in a search result (size when missing).
size_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<size_t>(std::find(v.begin(), v.end(), s) - v.begin());
}

// The host path of a Windows path (Wine only).
std::string UnixPath(const std::string& dos) {
  using Fn = char*(CDECL*)(LPCWSTR);
  // The function is looked up at run time because only Wine exports it. On Windows the result is
  // empty text, which makes MakeHostLink fail without starting anything.
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return "";
  char* p = fn(AnsiToWide(dos).c_str());
  std::string s = p ? p : "";
  // Wine allocates the returned path on the process heap and leaves it to the caller to free.
  if (p) HeapFree(GetProcessHeap(), 0, p);
  return s;
}

// Runs a host program (Wine starts host programs; its process handle does not follow them,
// so the caller polls for the effect).
bool StartHost(std::string cmd) {
  // The command is taken by value because CreateProcessA wants a writable buffer. Both handles are
  // closed at once, since waiting on them would not show when the host program is done.
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

bool Exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A host symbolic link made with the host's ln.
bool MakeHostLink(const std::string& target, const std::string& link) {
  // The paths go into the command unquoted, so neither may contain a blank.
  std::string ut = UnixPath(target), ul = UnixPath(link);
  if (ut.empty() || ul.empty() || !StartHost("/bin/ln -s " + ut + " " + ul)) return false;
  // Waits up to 400 times 25 ms, ten seconds in all, for the link to appear.
  for (int i = 0; i < 400; ++i) {
    if (Exists(link)) return true;
    Sleep(25);
  }
  return false;
}

// Takes a host link away from the host side (Wine cannot remove it as itself).
void RemoveHostLink(const std::string& link) {
  // Does nothing when the link is already gone, so it can be called whether or not the code under
  // test removed it. Otherwise it waits up to ten seconds, as the host program runs on its own.
  if (!Exists(link) || !StartHost("/bin/rm " + UnixPath(link))) return;
  for (int i = 0; i < 400 && Exists(link); ++i) Sleep(25);
}
}  // namespace

TEST(FileUtils, FolderGlobalsAndUserFolder) {
  for (const std::string* dir : {&WinDir, &SysDir, &TempDir}) {
    ASSERT_FALSE(dir->empty());
    EXPECT_EQ(dir->back(), '\\');
    EXPECT_TRUE(FolderExistsAnsi(*dir)) << *dir;
  }
  // 32-bit code sees the redirected system folder under its own name.
  EXPECT_EQ(SysDir.size(), WinDir.size() + 9) << SysDir;
  ASSERT_FALSE(UserDataDir.empty());
  EXPECT_TRUE(FolderExistsAnsi(UserDataDir)) << UserDataDir;
  EXPECT_NE(UserDataDir.find("\\Thistlebank\\"), std::string::npos);
  // A recursive search must find nothing, so code that leaves a file in the per-user folder makes
  // this fail.
  EXPECT_EQ(V(FindFiles(UserDataDir + "*.*", true)).size(), 0u) << "the per-user folder stays empty";
}

TEST(FileUtils, ExistenceAndForceDirectories) {
  TempTree t("fu_exist");
  std::string f = t.File("a.txt");
  EXPECT_TRUE(FileExistsAnsi(f));
  EXPECT_FALSE(FileExistsAnsi(t.Path()));
  EXPECT_TRUE(FolderExistsAnsi(t.Path()));
  // Folder checks are made with and without the closing backslash, since callers hold paths in
  // both forms.
  EXPECT_TRUE(DirectoryExistsAnsi(ExcludeTrailingBackslash(t.Path())));
  EXPECT_FALSE(FolderExistsAnsi(f));
  EXPECT_FALSE(FileExistsAnsi(t.Path() + "missing.txt"));
  std::string deep = t.Path() + "x\\y\\z\\";
  EXPECT_TRUE(ForceDirectoriesAnsi(deep));
  EXPECT_TRUE(FolderExistsAnsi(deep));
  EXPECT_TRUE(ForceDirectoriesAnsi(deep)) << "an existing folder is fine";
  EXPECT_FALSE(ForceDirectoriesAnsi(f + "\\sub")) << "below a file nothing can be made";
  EXPECT_GT(DiskFreeForPath(t.Path()), 0);
  EXPECT_GT(GetScreenDPI(), 0);
}

TEST(FileUtils, FindFilesOrderDeeperFirst) {
  TempTree t("fu_find");
  t.File("y.dll");
  t.File("note.txt");
  t.File("sub\\x.dll");
  t.File("sub\\deeper\\w.dll");
  t.File("other\\v.dll");
  std::string mask = t.Path() + "*.dll";

  auto flat = V(FindFiles(mask, false));
  EXPECT_EQ(Rel(flat, t.Path()), std::vector<std::string>{"y.dll"});

  auto all = Rel(V(FindFiles(mask, true)), t.Path());
  // The order of the siblings other and sub is not fixed, so the set is compared sorted and the
  // depth rule is checked separately below.
  EXPECT_EQ(Sorted(all), (std::vector<std::string>{"other\\v.dll", "sub\\deeper\\w.dll", "sub\\x.dll", "y.dll"}));
  EXPECT_EQ(all.back(), "y.dll") << "the folder's own entries come last";
  // A missing first entry would count as the list's size and fail this check too.
  EXPECT_LT(IndexOf(all, "sub\\deeper\\w.dll"), IndexOf(all, "sub\\x.dll"));

  auto tree = Rel(V(FindFilesInTree(mask, true)), t.Path());
  EXPECT_EQ(Sorted(tree), Sorted(all));
  EXPECT_EQ(tree.back(), "y.dll");

  auto wide = V(FindFilesWide(mask, true));
  ASSERT_EQ(wide.size(), 4u);
  // The wide search may return short names, so its entries are checked for existence and not for
  // their spelling.
  for (const auto& s : wide) EXPECT_TRUE(FileExistsAnsi(s)) << s;

  EXPECT_TRUE(V(FindFiles(t.Path() + "missing\\*.dll", true)).empty());
  EXPECT_TRUE(V(FindFilesWide(t.Path() + "missing\\*.dll", true)).empty());
}

// Whether a hidden attribute sticks depends on the host file system (extended attributes);
// where it does not, the folder counts as a plain one.
TEST(FileUtils, HiddenFoldersAsFarAsTheHostKeepsTheAttribute) {
  TempTree t("fu_hidden");
  t.File("plain\\a.txt");
  t.File("plain\\inner\\b.txt");
  t.File("secret\\c.txt");
  std::string hiddenFile = t.File("h.txt");
  ASSERT_TRUE(SetFileAttributesA((t.Path() + "secret").c_str(), FILE_ATTRIBUTE_HIDDEN));
  // The attribute is read back because setting it can succeed without the host storing it. The
  // expectations below follow what was really kept.
  const bool kept = GetFileAttributesA((t.Path() + "secret").c_str()) & FILE_ATTRIBUTE_HIDDEN;
  SetFileAttributesA(hiddenFile.c_str(), FILE_ATTRIBUTE_HIDDEN);

  // With the attribute kept, the tree search leaves out secret and its c.txt but still lists the
  // hidden file h.txt: hidden folders are skipped, hidden files are not. The lists for a sorted
  // comparison are written in sorted order, and secret\c.txt can be appended without breaking it.
  std::vector<std::string> folders{"plain\\inner", "plain"}, inTree{"h.txt", "plain\\a.txt", "plain\\inner\\b.txt"};
  if (!kept) {
    folders = {"plain", "plain\\inner", "secret"};
    inTree.push_back("secret\\c.txt");
  }
  auto subfolders = Rel(V(ListSubfolders(t.Path(), true)), t.Path());
  // Only the chain plain\inner and plain remains here, so the exact order can be compared. In the
  // other case secret is a sibling of plain, and its place is not fixed.
  if (kept) EXPECT_EQ(subfolders, folders) << "deepest first, hidden ones left out";
  else EXPECT_EQ(Sorted(subfolders), folders);
  auto tree = Rel(V(FindFilesInTree(t.Path() + "*.txt", true)), t.Path());
  EXPECT_EQ(Sorted(tree), inTree);
  auto all = Rel(V(FindFiles(t.Path() + "*.txt", true)), t.Path());
  EXPECT_EQ(all.size(), 4u) << "the plain search descends hidden folders";
}

TEST(FileUtils, DeleteFolderContents) {
  TempTree t("fu_delete");
  // Windows refuses to delete a file with the read-only attribute, so the function has to clear it
  // first.
  std::string ro = t.File("readonly.txt");
  ASSERT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY));
  t.File("plain.txt");
  std::string subFile = t.File("sub\\inner.txt");
  std::string roSub = t.File("sub\\deep\\ro.txt");
  SetFileAttributesA(roSub.c_str(), FILE_ATTRIBUTE_READONLY);

  DeleteFolderContents(t.Path(), false);
  EXPECT_FALSE(FileExistsAnsi(ro)) << "read-only files go too";
  EXPECT_FALSE(FileExistsAnsi(t.Path() + "plain.txt"));
  EXPECT_TRUE(FileExistsAnsi(subFile)) << "without recurse subfolders stay";
  EXPECT_TRUE(FileExistsAnsi(roSub));

  // A folder can be removed only when it is empty, so the read-only file two levels down must go
  // before deep and sub can.
  DeleteFolderContents(t.Path(), true);
  EXPECT_FALSE(FolderExistsAnsi(t.Path() + "sub"));
  EXPECT_TRUE(FolderExistsAnsi(t.Path())) << "the folder itself stays";
  DeleteFolderContents(t.Path() + "missing", true);  // nothing to do, no failure
}

// Host symbolic links, made with the host's ln: the bench always has them.
TEST(FileUtils, HostLinksAreNeverFollowed) {
  TempTree outside("fu_outside");
  std::string keep = outside.File("keep.txt", "precious");
  std::string keepDeep = outside.File("deep\\keep.dll", "precious");
  std::string keepFile = outside.File("single.dll", "precious");
  std::string keepRo = outside.File("readonly.txt", "precious");
  // This target is read-only so that code which clears the attribute through a link, before
  // deleting, is noticed at the target.
  SetFileAttributesA(keepRo.c_str(), FILE_ATTRIBUTE_READONLY);
  TempTree t("fu_links");
  t.File("own.dll");
  t.File("sub\\own2.dll");
  std::string link = t.Path() + "sub\\link";
  // Links to single files, at the top and one level down; Wine shows these as plain files.
  std::string fileLink = t.Path() + "filelink.dll";
  std::string fileLinkDeep = t.Path() + "sub\\rolink.txt";
  ASSERT_TRUE(MakeHostLink(ExcludeTrailingBackslash(outside.Path()), link) && MakeHostLink(keepFile, fileLink) &&
              MakeHostLink(keepRo, fileLinkDeep))
      << "the host made no link";
  DWORD attrs = GetFileAttributesA(link.c_str());
  // The rest relies on the folder link being visible as a reparse point, so the test stops here if
  // it is not.
  ASSERT_TRUE(attrs & FILE_ATTRIBUTE_REPARSE_POINT) << std::hex << attrs;

  // The link to a file is listed like any file, but nothing below the folder link appears: neither
  // deep\keep.dll nor single.dll is reached through sub\link.
  auto found = Rel(V(FindFiles(t.Path() + "*.dll", true)), t.Path());
  EXPECT_EQ(Sorted(found), (std::vector<std::string>{"filelink.dll", "own.dll", "sub\\own2.dll"}));
  EXPECT_EQ(Rel(V(FindFilesInTree(t.Path() + "*.dll", true)), t.Path()).size(), 3u);
  EXPECT_EQ(V(FindFilesWide(t.Path() + "*.dll", true)).size(), 3u);
  // The linked folder is not even listed, so a caller that works through this list cannot enter
  // it.
  EXPECT_EQ(Rel(V(ListSubfolders(t.Path(), true)), t.Path()), std::vector<std::string>{"sub"});

  // The first pass handles only the link at the top; the recursive one then meets the folder link
  // and the link to the read-only file inside sub.
  DeleteFolderContents(t.Path(), false);
  EXPECT_TRUE(FileExistsAnsi(keepFile)) << "a file link's target must survive";
  EXPECT_FALSE(FileExistsAnsi(t.Path() + "own.dll"));
  DeleteFolderContents(t.Path(), true);
  for (const std::string& target : {keep, keepDeep, keepFile, keepRo}) {
    EXPECT_TRUE(FileExistsAnsi(target)) << target << ": a link's target must survive";
  }
  EXPECT_EQ(GetFileAttributesA(keepRo.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY))
      << "the target's attributes stay";
  EXPECT_FALSE(FileExistsAnsi(t.Path() + "sub\\own2.dll"));
  // On Windows the links are gone; Wine cannot remove them as themselves, so they may stay.
  for (const std::string& l : {fileLinkDeep, link, fileLink}) RemoveHostLink(l);
  // With the links taken away by the host nothing can keep sub from being emptied, so this pass
  // must remove it entirely.
  DeleteFolderContents(t.Path(), true);
  EXPECT_FALSE(FolderExistsAnsi(t.Path() + "sub"));
  for (const std::string& target : {keep, keepDeep, keepFile, keepRo}) EXPECT_TRUE(FileExistsAnsi(target));
  // The attribute is cleared so that the file can be deleted normally afterwards.
  SetFileAttributesA(keepRo.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The list a recursive delete works through: contents before their folder, subfolders before
// files, the mask on files only, and no host link (to a folder or a file) in it or below it.
TEST(FileUtils, EntriesForRemovalLeaveLinksOut) {
  TempTree outside("fu_rm_outside");
  std::string keep = outside.File("deep\\keep.txt", "precious");
  std::string keepFile = outside.File("single.txt", "precious");
  TempTree t("fu_rm");
  t.File("own.txt");
  t.File("own.log");
  t.File("sub\\own2.txt");
  t.File("sub\\inner\\own3.log");
  std::string dirLink = t.Path() + "sub\\dirlink";
  std::string fileLink = t.Path() + "filelink.txt";
  ASSERT_TRUE(MakeHostLink(ExcludeTrailingBackslash(outside.Path()), dirLink) &&
              MakeHostLink(keepFile, fileLink))
      << "the host made no link";
  // The mask drops own.log and own3.log, yet sub\inner is listed because folders are not filtered.
  // It comes before sub\own2.txt, as subfolders precede files, and sub follows its contents.
  // Neither link appears, although filelink.txt fits the mask.
  EXPECT_EQ(Rel(V(FindEntriesForRemoval(t.Path() + "*.txt")), t.Path()),
            (std::vector<std::string>{"sub\\inner", "sub\\own2.txt", "sub", "own.txt"}));
  RemoveHostLink(dirLink);
  RemoveHostLink(fileLink);
  EXPECT_TRUE(FileExistsAnsi(keep) && FileExistsAnsi(keepFile));
}

TEST(FileUtils, SparseFileOfFiveGigabytes) {
  TempTree t("fu_sparse");
  std::string p = t.Path() + "big.bin";
  HANDLE h = CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &n, nullptr);  // may be refused
  LARGE_INTEGER size;
  // The size needs more than 32 bits: 5368709243 is 1 in the upper half and 1073741947 in the
  // lower. A function that read only the lower half would return the second number.
  size.QuadPart = 5LL * 1024 * 1024 * 1024 + 123;
  ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
  // Moving the end of the file sets the size without writing five gigabytes of data.
  ASSERT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_EQ(GetFileSize64(p), size.QuadPart);
  EXPECT_EQ(GetFileSize64(t.Path() + "b*.bin"), size.QuadPart) << "first match of a mask";
  // A missing file gives 0, the same answer as an empty one, so the size cannot serve as a test
  // for existence.
  EXPECT_EQ(GetFileSize64(t.Path() + "missing.bin"), 0);
}

// What the compression switch asks of the file system, seen through its seam: the bench's file
// system refuses compression, so its answer alone would show nothing.
struct ControlSeen {
  // What the replacement function saw, plus the answer it should give. The format starts at 0xFFFF
  // because COMPRESSION_FORMAT_NONE is 0 and an untouched zero would look like a real request.
  int calls = 0;
  unsigned long code = 0;
  unsigned short format = 0xFFFF;
  BY_HANDLE_FILE_INFORMATION info{};
  bool answer = false;
};
ControlSeen g_control;

// Stands in for the call to the file system. The identity of the opened file is read here, since
// the handle is only sure to be open during the call.
bool RecordControl(void* handle, unsigned long code, unsigned short format) {
  ++g_control.calls;
  g_control.code = code;
  g_control.format = format;
  GetFileInformationByHandle(handle, &g_control.info);
  return g_control.answer;
}

// The file index of a file or folder, to tell which one a handle is open on.
uint64_t FileIndex(const std::string& path) {
  // Asking for no access and sharing everything lets this open succeed beside other handles.
  // Folders can be opened only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return 0;
  CloseHandle(h);
  // The index comes in two 32-bit halves, and the upper one must be widened before the shift.
  return (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

TEST(FileUtils, NtfsCompressionAsksForTheFormatOnThePathItself) {
  TempTree t("fu_compress");
  const std::string file = t.File("data.bin", "payload"), folder = t.Path() + "cache";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  // The function pointer is global, so the original is kept and put back before the last part,
  // which needs the system's own call.
  const NtfsControlCall saved = NtfsCompressionControl;
  NtfsCompressionControl = RecordControl;
  struct Case { std::string path; bool on, answer; unsigned short format; };
  const Case cases[] = {{file, true, true, COMPRESSION_FORMAT_LZNT1},
                        {file, false, false, COMPRESSION_FORMAT_NONE},
                        {folder, true, false, COMPRESSION_FORMAT_LZNT1},  // folders open too
                        {folder + "\\", false, true, COMPRESSION_FORMAT_NONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.on ? " on" : " off"));
    // A fresh record for each case makes the count of one below mean this call alone.
    g_control = ControlSeen{};
    g_control.answer = c.answer;
    EXPECT_EQ(SetNtfsCompression(c.path, c.on), 0) << "the result never tells";
    // Stops the test when no call came, because the fields compared next would hold only their
    // starting values.
    ASSERT_EQ(g_control.calls, 1);
    EXPECT_EQ(g_control.code, static_cast<unsigned long>(FSCTL_SET_COMPRESSION));
    EXPECT_EQ(g_control.format, c.format);
    EXPECT_EQ((uint64_t(g_control.info.nFileIndexHigh) << 32) | g_control.info.nFileIndexLow, FileIndex(c.path));
  }
  // Nothing to ask when the path cannot be opened for reading and writing.
  g_control = ControlSeen{};
  EXPECT_EQ(SetNtfsCompression(t.Path() + "missing.bin", true), 0);
  // This handle shares reading only, so an open that also asks for writing fails while it exists.
  // Together with the missing file it shows that no request is sent without an open handle.
  HANDLE readerOnly = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(readerOnly, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetNtfsCompression(file, true), 0) << "another handle shares reading only";
  CloseHandle(readerOnly);
  EXPECT_EQ(g_control.calls, 0);
  NtfsCompressionControl = saved;

  // The system's own call: refused here, ignored, the file unchanged and free again.
  EXPECT_EQ(SetNtfsCompression(file, true), 0);
  EXPECT_EQ(GetFileSize64(file), 7);
  // Opening with no sharing works only if no other handle to the file is open, so it detects one
  // left behind by SetNtfsCompression.
  HANDLE again = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the handle was closed";
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
}

TEST(FileUtils, NameOutsideTheCodePageUsesTheShortPath) {
  TempTree t("fu_wide");
  // Cyrillic and CJK letters fit no Western code page.
  const std::wstring name = L"\x0416\x4E2D.txt";
  std::wstring wdir = AnsiToWide(t.Path());
  HANDLE h = CreateFileW((wdir + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  ASSERT_TRUE(WideFileExists(wdir + name));
  // A folder path does not count as an existing file.
  EXPECT_FALSE(WideFileExists(wdir));

  auto plain = V(FindFiles(t.Path() + "*.txt", false));
  ASSERT_EQ(plain.size(), 1u);
  // Characters outside the code page arrive as "?", which cannot be part of a file name, so the
  // path found this way leads nowhere.
  EXPECT_NE(plain[0].find('?'), std::string::npos) << "the 8-bit search cannot name it";
  EXPECT_FALSE(FileExistsAnsi(plain[0]));

  auto wide = V(FindFilesWide(t.Path() + "*.txt", false));
  ASSERT_EQ(wide.size(), 1u);
  // The wide search gives the short name instead, which fits the code page and opens the same
  // file.
  EXPECT_EQ(wide[0].find('?'), std::string::npos) << wide[0];
  EXPECT_TRUE(FileExistsAnsi(wide[0])) << wide[0];

  std::wstring longName;
  // With true only the last part of the path is returned, with false the whole path.
  GetLongPathNameWide(AnsiToWide(wide[0]), true, longName);
  EXPECT_EQ(longName, name);
  GetLongPathNameWide(AnsiToWide(wide[0]), false, longName);
  EXPECT_EQ(longName, wdir + name);
  GetLongPathNameWide(wdir + L"missing.txt", true, longName);
  // The string still held the previous result, so this also shows that a failed look-up empties
  // it.
  EXPECT_TRUE(longName.empty());

  DeleteFolderContents(t.Path(), false);
  EXPECT_FALSE(WideFileExists(wdir + name)) << "removed through its short name";

  // The byte 0xC0 is a Cyrillic letter in code page 1251 and an accented Latin one in 1252, so the
  // two results show that the given code page is used.
  EXPECT_EQ(AnsiToWideCP("\xC0", 1251), L"\x0410");
  EXPECT_EQ(AnsiToWideCP("\xC0", 1252), L"\x00C0");
}

TEST(FileUtils, ModuleFileNameIsAlwaysTerminated) {
  char full[MAX_PATH + 1];
  DWORD n = GetModuleFileNameSafe(nullptr, full, sizeof full);
  ASSERT_GT(n, 5u);
  ASSERT_LT(n, sizeof full);
  EXPECT_EQ(std::strlen(full), n);
  EXPECT_EQ(ParamStrSafe(0), full);

  char small[8];
  // Filling the buffer with Z exposes a missing terminator, which memory that happens to be zero
  // would hide.
  std::memset(small, 'Z', sizeof small);
  // When the path does not fit, the result is 122 instead of a length. Eight bytes hold the first
  // seven characters and the terminator.
  EXPECT_EQ(GetModuleFileNameSafe(nullptr, small, sizeof small), 122u);
  EXPECT_EQ(std::string(small), std::string(full, 7));
  EXPECT_EQ(GetModuleFileNameSafe(nullptr, small, 0), 122u);
}

TEST(FileUtils, SpecialFoldersAndItemLists) {
  std::string appData;
  ASSERT_TRUE(GetSpecialFolderPath(CSIDL_APPDATA, appData));
  EXPECT_TRUE(FolderExistsAnsi(appData)) << appData;
  LPITEMIDLIST items = nullptr;
  // The shell allocates the item list, and the caller has to release it with CoTaskMemFree once
  // the path has been read.
  ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &items)));
  char buf[MAX_PATH + 1] = {0};
  EXPECT_TRUE(SHGetPathFromIDListSafe(items, buf));
  CoTaskMemFree(items);
  // The shell returns the folder without a closing backslash, while WinDir always ends in one.
  EXPECT_EQ(EnsureTrailingBackslash(buf), WinDir);
}

TEST(FileUtils, DeleteOnRebootIsQueued) {
  TempTree t("fu_reboot");
  std::string f = t.File("later.txt");
  EXPECT_TRUE(DeleteFileOnReboot(f));
  // The pending entry names the file; take it out again so the prefix stays clean.
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                          KEY_READ | KEY_WRITE, &k), ERROR_SUCCESS);
  // The first query passes no buffer and only learns the size, which then sets the length of the
  // vector.
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  std::vector<char> data(size + 2, 0);
  RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
  // The value is a series of texts separated by zero bytes. Building the string from the whole
  // range keeps them, so find also sees entries behind the first one.
  std::string all(data.begin(), data.end());
  EXPECT_NE(all.find("later.txt"), std::string::npos);
  RegDeleteValueA(k, "PendingFileRenameOperations");
  RegCloseKey(k);
}
