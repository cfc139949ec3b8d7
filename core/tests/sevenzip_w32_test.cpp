// Archive extraction through zim.lib and SevenZipWrap, on archives that the host's 7z made at
// build time (<build>/zimfixtures, see tools/make_zim_fixtures.py) and on crafted ones.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/SevenZipWrap_w32.h"

namespace {

// Cuts the executable's path twice, at its file name and then at its folder, before adding the
// fixture folder. For example C:\b\tests\t.exe becomes C:\b\tests, then C:\b, and the result is
// C:\b\zimfixtures\. The test program therefore has to sit exactly one folder below the build
// folder.
std::string FixtureDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  p.resize(p.find_last_of('\\'));
  p.resize(p.find_last_of('\\'));
  return p + "\\zimfixtures\\";
}

std::string Fixture(const char* name) { return FixtureDir() + name; }

// With length -1 the count includes the terminator, so the string is made n - 1 long and the
// second call writes its last zero over the string's own terminator. An empty input gives n = 1
// and an empty result.
std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n - 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
  return w;
}

// As the library lists names: characters outside the code page become "?", no best fit.
std::string Narrow(const std::wstring& w) {
  // Both calls must pass the same flags and the same replacement character, or the measured length
  // could differ from what is written.
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), -1, nullptr, 0, "?",
                              nullptr);
  std::string s(n - 1, '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), -1, s.data(), n, "?", nullptr);
  return s;
}

// Works depth first, because RemoveDirectoryW takes only empty folders. On a missing folder the
// search and the removal both fail quietly, so TempDir can call it before the folder exists.
void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring n = fd.cFileName;
      // Following these two entries would recurse into the same folder and its parent without end.
      if (n == L"." || n == L"..") continue;
      std::wstring p = dir + L"\\" + n;
      // DeleteFileW refuses a read-only file, and the extracted trees contain one.
      SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A junction or folder link is not descended into, so what it points to outside the tree
      // stays untouched.
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(p);
      else
        DeleteFileW(p.c_str());
    } while (FindNextFileW(h, &fd));
    // The search handle has to be closed before the removal below, since an open one keeps the
    // folder in use.
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

// Owns a fresh folder for one test scope and deletes it with its contents on leaving, also when an
// ASSERT returns early. The path has no trailing backslash, so callers add their own.
struct TempDir {
  TempDir() {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // Shared by all instances, so two folders alive in one test differ: process 1234 gets
    // zimtest1234_1 and then zimtest1234_2.
    static int counter = 0;
    path = std::string(tmp) + "zimtest" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(++counter);
    // Process ids are reused, so a run that ended abruptly may have left a folder of the same
    // name.
    RemoveTree(Wide(path));
    CreateDirectoryA(path.c_str(), nullptr);
  }
  ~TempDir() { RemoveTree(Wide(path)); }
  std::string Sub(const char* name) const { return path + "\\" + name; }
  std::string path;
};

// Snapshot of one file or folder, taken by Walk for comparison. For a folder, or a file that
// cannot be opened, the content stays empty.
struct Node {
  bool dir = false;
  std::string content;
  FILETIME mtime{};
  DWORD attributes = 0;
};

// Relative wide path -> node, for every file and folder below root.
void Walk(const std::wstring& root, const std::wstring& rel, std::map<std::wstring, Node>& out) {
  WIN32_FIND_DATAW fd;
  // At the top rel is empty and no separator is added, so the keys read "sub" and "sub\deeper"
  // rather than starting with a backslash.
  std::wstring base = rel.empty() ? root : root + L"\\" + rel;
  HANDLE h = FindFirstFileW((base + L"\\*").c_str(), &fd);
  // A missing root adds nothing, so callers see the same empty map as for an empty folder.
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    std::wstring r = rel.empty() ? n : rel + L"\\" + n;
    Node node;
    node.dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    node.mtime = fd.ftLastWriteTime;
    node.attributes = fd.dwFileAttributes;
    if (node.dir) {
      Walk(root, r, out);
    } else {
      HANDLE f = CreateFileW((root + L"\\" + r).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      if (f != INVALID_HANDLE_VALUE) {
        // The buffer takes its size from the directory entry and is then cut to the bytes really
        // read, so a short read cannot leave padding that compares as content.
        node.content.resize(fd.nFileSizeLow);
        DWORD got = 0;
        ReadFile(f, node.content.data(), fd.nFileSizeLow, &got, nullptr);
        node.content.resize(got);
        CloseHandle(f);
      }
    }
    out[r] = node;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

// The keys stay wide so that names the ANSI code page cannot hold are still told apart. Lookups in
// the map are case-sensitive, unlike the file system.
std::map<std::wstring, Node> Tree(const std::string& dir) {
  std::map<std::wstring, Node> t;
  Walk(Wide(dir), L"", t);
  return t;
}

// Takes a snapshot of the whole parent folder and picks the last path component from it. A missing
// file gives "<missing>", which sets it apart from an existing empty one.
std::string ReadText(const std::string& path) {
  auto t = Tree(path.substr(0, path.find_last_of('\\')));
  auto it = t.find(Wide(path.substr(path.find_last_of('\\') + 1)));
  return it == t.end() ? "<missing>" : it->second.content;
}

// Replaces an existing file, but creates no folders, so the parent must be there already.
void WriteText(const std::string& path, const std::string& text) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(f);
}

// Fills in what most tests leave alone: the null file list asks for the whole archive, and the
// default password opens the encrypted fixtures while plain ones ignore it. Note that modeFlag
// comes last here but before overwriteAll in the library call.
bool Extract(const std::string& archive, const std::string& dest, AnsiString& error,
             const AnsiString& password = "secret", bool overwriteAll = true,
             ZimProgressCallback progress = nullptr, ZimOverwriteCallback overwrite = nullptr,
             ZimPasswordCallback passwordCallback = nullptr, bool modeFlag = true) {
  return ExtractArchiveFiles(archive, password, dest, modeFlag, overwriteAll, error, nullptr,
                             progress, overwrite, nullptr, passwordCallback);
}

// All these archives hold the same source tree, packed by different methods, block layouts and
// encryption, so one snapshot serves as the expected result for each of them.
TEST(SevenZipWrap, EveryMethodExtractsToTheSourceTree) {
  static const char* const kArchives[] = {
      "copy", "lzma", "lzma2", "ppmd", "bcj", "bcj2", "delta", "arm", "armt", "arm64",
      "ppc", "sparc", "ia64", "riscv", "nonsolid", "solidsmall", "blocks", "enc_data",
      "enc_header", "enc_bcj2", "enc_copy"};
  auto source = Tree(Fixture("src"));
  // Tree gives an empty map for a missing folder; without this check an absent fixture tree would
  // leave little to compare.
  ASSERT_GE(source.size(), 10u);
  for (const char* name : kArchives) {
    SCOPED_TRACE(name);
    TempDir dest;
    // Starting from a non-empty text proves that success clears the error instead of leaving it as
    // it was.
    AnsiString error = "stale";
    ASSERT_TRUE(Extract(Fixture((std::string(name) + ".7z").c_str()), dest.path, error)) << error;
    EXPECT_EQ(error, "");
    auto got = Tree(dest.path);
    // Equal counts, together with finding each source path below, rule out extra entries as well
    // as missing ones.
    ASSERT_EQ(got.size(), source.size());
    for (const auto& [rel, want] : source) {
      SCOPED_TRACE(Narrow(rel));
      auto it = got.find(rel);
      ASSERT_NE(it, got.end());
      EXPECT_EQ(it->second.dir, want.dir);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole binary content.
      EXPECT_TRUE(it->second.content == want.content);
      // Times must match exactly, for folders too. Writing files into a folder changes its time,
      // so this also shows that folder times end up right after their contents are in place.
      EXPECT_EQ(CompareFileTime(&it->second.mtime, &want.mtime), 0);
      // The expected attribute follows from the name, not from the source file on disk.
      bool readOnly = rel.find(L"readonly") != std::wstring::npos;
      EXPECT_EQ((it->second.attributes & FILE_ATTRIBUTE_READONLY) != 0, readOnly);
    }
  }
}

// The five lists run in parallel: index i describes the same entry in each, which is why their
// counts are compared before any indexing.
TEST(SevenZipWrap, ListsEveryEntryWithItsSizeAttributesAndDate) {
  TStringList names, attributes, sizes, packed, dates;
  AnsiString error = "stale";
  ASSERT_TRUE(ListArchiveFiles(Fixture("lzma2.7z"), "", error, &names, &attributes, &sizes,
                               &packed, &dates));
  EXPECT_EQ(error, "");
  auto source = Tree(Fixture("src"));
  ASSERT_EQ(names.Count(), static_cast<int>(source.size()));
  ASSERT_EQ(attributes.Count(), names.Count());
  ASSERT_EQ(sizes.Count(), names.Count());
  ASSERT_EQ(packed.Count(), names.Count());
  ASSERT_EQ(dates.Count(), names.Count());
  // Keyed by the narrowed name because the listing is ANSI. The pointers refer to nodes in source,
  // which has to outlive this map.
  std::map<std::string, const Node*> byName;
  for (const auto& [rel, node] : source) byName[Narrow(rel)] = &node;
  int64_t packedTotal = 0;
  for (int i = 0; i < names.Count(); i++) {
    SCOPED_TRACE(names[i]);
    auto it = byName.find(names[i]);
    ASSERT_NE(it, byName.end());
    // A folder's node has empty content, so folders are expected to list with size 0.
    EXPECT_EQ(sizes[i], IntToStr(static_cast<int64_t>(it->second->content.size())));
    DWORD a = static_cast<DWORD>(StrToInt64(attributes[i]));
    EXPECT_LT(a, 0x10000u);  // no Unix mode bits
    EXPECT_EQ((a & FILE_ATTRIBUTE_DIRECTORY) != 0, it->second->dir);
    EXPECT_EQ((a & FILE_ATTRIBUTE_READONLY) != 0, names[i].find("readonly") != std::string::npos);
    EXPECT_NE(dates[i], "");
    // Only the sum is checked, since files that share a compressed block have no packed size of
    // their own.
    packedTotal += StrToInt64(packed[i]);
  }
  EXPECT_GT(packedTotal, 0);
}

struct ErrorCase {
  const char* archive;
  const char* password;
  const char* listError;     // expected text of the listing, "" when it succeeds
  const char* extractError;  // expected text of the extraction
};

// Where the encryption sits decides the step that fails. With an encrypted header even the names
// are unreadable, so the listing fails; with only the data encrypted the listing succeeds and the
// extraction ends in #1003.
TEST(SevenZipWrap, FailuresGiveTheirTextsAndWriteNothing) {
  static const ErrorCase kCases[] = {
      {"missing.7z", "", "The archive file was not found", "The archive file was not found"},
      {"enc_header.7z", "wrong",
       "The archive cannot be opened: unsupported archive or incorrect password",
       "The archive cannot be opened: unsupported archive or incorrect password"},
      {"enc_header.7z", "",
       "The archive cannot be opened: unsupported archive or incorrect password",
       "The archive cannot be opened: unsupported archive or incorrect password"},
      {"enc_data.7z", "wrong", "", "#1003"},
      {"enc_copy.7z", "wrong", "", "#1003"},
      {"enc_data.7z", "", "", "#1003"},
      {"junk.7z", "", "The archive cannot be opened: unsupported archive or incorrect password",
       "The archive cannot be opened: unsupported archive or incorrect password"},
      {"zero.7z", "", "The archive cannot be opened: unsupported archive or incorrect password",
       "The archive cannot be opened: unsupported archive or incorrect password"},
      {"truncated.7z", "", "General failure opening archive", "General failure opening archive"},
      {"corrupt_header.7z", "", "General failure opening archive",
       "General failure opening archive"},
  };
  for (const ErrorCase& c : kCases) {
    SCOPED_TRACE(std::string(c.archive) + " / " + c.password);
    TStringList names;
    AnsiString error;
    bool listed = ListArchiveFiles(Fixture(c.archive), c.password, error, &names, nullptr,
                                   nullptr, nullptr, nullptr);
    // An empty expected text doubles as the sign that the listing must succeed.
    EXPECT_EQ(listed, *c.listError == '\0');
    EXPECT_EQ(error, c.listError);
    TempDir dest;
    // The password is passed explicitly, as the helper's default would open the encrypted
    // archives. The error variable still holds the listing's text, so the extraction has to
    // replace it.
    EXPECT_FALSE(Extract(Fixture(c.archive), dest.path, error, c.password));
    EXPECT_EQ(error, c.extractError);
    EXPECT_TRUE(Tree(dest.path).empty());
  }
}

TEST(SevenZipWrap, CorruptDataFailsWithoutLeavingThatFile) {
  // corrupt_block.7z is damaged in its last LZMA2 block, decoded beside the earlier ones.
  for (const char* archive : {"corrupt_data.7z", "corrupt_block.7z"}) {
    SCOPED_TRACE(archive);
    TempDir dest;
    AnsiString error;
    EXPECT_FALSE(Extract(Fixture(archive), dest.path, error));
    EXPECT_EQ(error, "#1004");
    auto source = Tree(Fixture("src"));
    // Files decoded before the damage may remain, so the loop judges whatever is there instead of
    // expecting an empty folder. A path unknown to the source gets an empty node from operator[],
    // so an unexpected file with content fails too.
    for (const auto& [rel, node] : Tree(dest.path)) {
      SCOPED_TRACE(Narrow(rel));
      EXPECT_EQ(rel.find(L"~zim"), std::wstring::npos);  // no temporary file left behind
      if (!node.dir) {
        EXPECT_TRUE(node.content == source[rel].content);  // what stays is whole
      }
    }
  }
}

int g_passwordCalls = 0;
// Stands in for a password prompt: it copies the text with its terminator into the library's
// buffer and returns 1 to say that a password was given.
int ZIM_CALL CountingPassword(char* buffer) {
  g_passwordCalls++;
  lstrcpyA(buffer, "secret");
  return 1;
}

TEST(SevenZipWrap, PasswordIsAskedOnceInTheListingAndOnceInTheExtraction) {
  TempDir dest;
  AnsiString error;
  g_passwordCalls = 0;
  // The password argument is empty, so the archive can only be opened through the callback.
  ASSERT_TRUE(Extract(Fixture("enc_header.7z"), dest.path, error, "", true, nullptr, nullptr,
                      CountingPassword))
      << error;
  // One extraction call first lists the archive and then unpacks it, and each step asks once.
  EXPECT_EQ(g_passwordCalls, 2);
  // The default callback hands the password out once per call: both steps still succeed.
  TempDir dest2;
  ASSERT_TRUE(Extract(Fixture("enc_header.7z"), dest2.path, error, "secret")) << error;
  EXPECT_EQ(SZW_DefaultPasswordCallback(nullptr), 0);  // nothing pending afterwards
}

// Holds a copy of the name, so the records can be read after the extraction has ended.
struct ProgressCall {
  std::string name;
  uint64_t done, total;
};
std::vector<ProgressCall> g_progress;
// Zero-based number of the file whose first report is answered with 0. With -1 nothing is stopped:
// a report with done 0 has already been counted, so starts - 1 is at least 0.
int g_stopAtFile = -1;

// Files are counted by their reports with done 0 in g_progress, so the list must be cleared before
// each extraction or the numbering carries on from the last one.
int ZIM_CALL RecordingProgress(const char* name, uint64_t done, uint64_t total) {
  g_progress.push_back({name, done, total});
  int starts = 0;
  for (const auto& p : g_progress)
    if (p.done == 0) starts++;
  // With g_stopAtFile = 1 the first file's opening report gives 1 - 1 = 0 and continues, the
  // second's gives 2 - 1 = 1 and stops. Later reports of a file have done above 0 and go on.
  return starts - 1 == g_stopAtFile && done == 0 ? 0 : 1;
}

TEST(SevenZipWrap, ProgressReportsEachFileAndZeroStops) {
  {
    TempDir dest;
    AnsiString error;
    g_progress.clear();
    g_stopAtFile = -1;
    ASSERT_TRUE(Extract(Fixture("lzma2.7z"), dest.path, error, "", true, RecordingProgress));
    std::map<std::string, std::vector<ProgressCall>> perFile;
    // Grouping keeps the order of the calls within each name, so front and back are that file's
    // first and last report.
    for (const auto& p : g_progress) perFile[p.name].push_back(p);
    EXPECT_GE(perFile.size(), 7u);
    for (const auto& [name, calls] : perFile) {
      SCOPED_TRACE(name);
      EXPECT_EQ(calls.front().done, 0u);
      EXPECT_EQ(calls.back().done, calls.back().total);
    }
  }
  // A stop while later blocks are still being decoded ahead ends their decoding too.
  for (const char* archive : {"lzma2.7z", "nonsolid.7z", "blocks.7z"}) {
    SCOPED_TRACE(archive);
    TempDir dest;
    AnsiString error;
    g_progress.clear();
    g_stopAtFile = 1;
    EXPECT_FALSE(Extract(Fixture(archive), dest.path, error, "", true, RecordingProgress));
    EXPECT_EQ(error, "#1006");
    ASSERT_GE(g_progress.size(), 2u);
    // The first report belongs to a file that was finished, the last to the one that was refused,
    // as no report may follow the stop.
    std::string first = g_progress.front().name, stopped = g_progress.back().name;
    auto source = Tree(Fixture("src"));
    auto got = Tree(dest.path);
    auto it = got.find(Wide(first));
    ASSERT_NE(it, got.end());  // files written before the stop stay, whole
    EXPECT_TRUE(it->second.content == source[Wide(first)].content);
    // The refused file must not exist at all, not even empty.
    EXPECT_EQ(got.count(Wide(stopped)), 0u);
    for (const auto& [rel, node] : got) EXPECT_EQ(rel.find(L"~zim"), std::wstring::npos);
  }
}

int g_overwriteCalls = 0;
int g_overwriteAnswer = 0;
// Ignores the details of both files and gives the answer set by the test, so only the number of
// calls and the effect of the answer matter.
int ZIM_CALL CountingOverwrite(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t, uint32_t) {
  g_overwriteCalls++;
  return g_overwriteAnswer;
}

TEST(SevenZipWrap, OverwriteAnswersDecideAboutExistingFiles) {
  const std::string want = ReadText(Fixture("src\\text.txt"));
  // Without a callback overwriteAll alone decides. With one, the callback is asked even when
  // overwriteAll is true: the last row keeps both old files although the flag is set, after one
  // question for each.
  struct Case {
    bool overwriteAll;
    ZimOverwriteCallback callback;
    int answer;
    bool replaced;
    int calls;
  } cases[] = {
      {false, nullptr, 0, false, 0},
      {true, nullptr, 0, true, 0},
      {false, CountingOverwrite, ZIM_OVERWRITE_ALL, true, 1},  // asked once for both files
      {true, CountingOverwrite, ZIM_OVERWRITE_KEEP, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.overwriteAll << " " << c.answer);
    TempDir dest;
    WriteText(dest.Sub("text.txt"), "old");
    CreateDirectoryA(dest.Sub("sub").c_str(), nullptr);
    WriteText(dest.Sub("sub\\readonly.txt"), "old");
    // Replacing this file also has to get past its read-only attribute.
    SetFileAttributesA(dest.Sub("sub\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    g_overwriteCalls = 0;
    g_overwriteAnswer = c.answer;
    AnsiString error;
    // Keeping the existing files counts as success, so the call returns true in every row.
    ASSERT_TRUE(Extract(Fixture("lzma2.7z"), dest.path, error, "", c.overwriteAll, nullptr,
                        c.callback))
        << error;
    EXPECT_EQ(ReadText(dest.Sub("text.txt")), c.replaced ? want : "old");
    EXPECT_EQ(ReadText(dest.Sub("sub\\readonly.txt")), c.replaced ? "read only\n" : "old");
    EXPECT_EQ(g_overwriteCalls, c.calls);
  }
}

TEST(SevenZipWrap, EmptyArchiveListsNothingAndExtracts) {
  TStringList names;
  AnsiString error;
  ASSERT_TRUE(ListArchiveFiles(Fixture("empty.7z"), "", error, &names, nullptr, nullptr,
                               nullptr, nullptr));
  EXPECT_EQ(names.Count(), 0);
  TempDir dest;
  // An empty list is tried beside the null list that Extract passes; on an archive without entries
  // both succeed.
  TStringList none;
  EXPECT_TRUE(ExtractArchiveFiles(Fixture("empty.7z"), "", dest.path, true, true, error, &none));
  EXPECT_TRUE(Extract(Fixture("empty.7z"), dest.path, error));
  EXPECT_TRUE(Tree(dest.path).empty());
}

TEST(SevenZipWrap, NamesLeavingTheDestinationAreNotWritten) {
  TempDir dest;
  AnsiString error;
  // An acceptable archive of the same crafted kind comes first, so the failures below can be put
  // down to the names. Its target folder does not exist yet and is made by the extraction.
  ASSERT_TRUE(Extract(Fixture("crafted_ok.7z"), dest.Sub("ok"), error)) << error;
  EXPECT_EQ(ReadText(dest.Sub("ok\\dir\\b.txt")), "b\n");
  for (const char* bad : {"bad_dotdot", "bad_dotdot_slash", "bad_drive", "bad_lead", "bad_unc",
                          "bad_device", "bad_device_ext", "bad_stream", "bad_trailing_dots"}) {
    SCOPED_TRACE(bad);
    // The target lies one level below the folder that is examined, so an entry climbing out
    // through ".." would show up in the Tree check. That check also proves that the target itself
    // was not created.
    std::string target = dest.Sub(bad) + "\\inner";
    CreateDirectoryA(dest.Sub(bad).c_str(), nullptr);
    EXPECT_FALSE(Extract(Fixture((std::string(bad) + ".7z").c_str()), target, error));
    EXPECT_EQ(error, "#1007");
    EXPECT_EQ(ArchiveErrorText(1007), "General failure opening archive");
    EXPECT_TRUE(Tree(dest.Sub(bad)).empty());
    // Covers absolute names, which would land outside the temporary folder. It relies on the host
    // having no such file beforehand.
    EXPECT_EQ(GetFileAttributesA("C:\\evil.txt"), INVALID_FILE_ATTRIBUTES);
  }
}

TEST(SevenZipWrap, ModeFlagOffWritesFilesWithoutFolders) {
  TempDir dest;
  AnsiString error;
  ASSERT_TRUE(Extract(Fixture("lzma2.7z"), dest.path, error, "", true, nullptr, nullptr, nullptr,
                      false))
      << error;
  auto got = Tree(dest.path);
  // The file is stored as sub\deeper\small.txt and lands directly in the destination under its
  // last component.
  EXPECT_EQ(got.count(L"small.txt"), 1u);
  EXPECT_EQ(got.count(L"code.bin"), 1u);
  for (const auto& [rel, node] : got) EXPECT_FALSE(node.dir) << Narrow(rel);
}

TEST(SevenZipWrap, NamedSubsetAndUnknownName) {
  AnsiString error;
  TStringList files;
  files.Add("sub/deeper/SMALL.TXT");  // either separator, any case
  auto source = Tree(Fixture("src"));
  for (const char* archive : {"lzma2.7z", "blocks.7z"}) {
    SCOPED_TRACE(archive);
    TempDir dest;
    ASSERT_TRUE(ExtractArchiveFiles(Fixture(archive), "", dest.path, true, true, error, &files));
    auto got = Tree(dest.path);
    // The key is matched with case, so this also shows that the file takes its spelling from the
    // archive and not from the request.
    ASSERT_EQ(got.count(L"sub\\deeper\\small.txt"), 1u);
    EXPECT_TRUE(got[L"sub\\deeper\\small.txt"].content == source[L"sub\\deeper\\small.txt"].content);
    EXPECT_EQ(got.count(L"text.txt"), 0u);
  }
  // The list now holds one known and one unknown name. The unknown one fails the whole call before
  // anything is written, so the known file is not extracted either.
  files.Add("not-there.txt");
  TempDir dest2;
  EXPECT_FALSE(ExtractArchiveFiles(Fixture("lzma2.7z"), "", dest2.path, true, true, error, &files));
  EXPECT_EQ(error, "#1009");
  EXPECT_TRUE(Tree(dest2.path).empty());
}

TEST(SevenZipWrap, FileTimeToDateTimeLocalRoundsToDosSteps) {
  SYSTEMTIME st{};
  st.wYear = 2009;
  st.wMonth = 1;
  st.wDay = 2;
  st.wHour = 3;
  st.wMinute = 4;
  st.wSecond = 5;
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  // Going from local time to UTC here lets the function under test convert back, so the expected
  // value holds in any time zone.
  LocalFileTimeToFileTime(&local, &utc);
  double v = FileTimeToDateTimeLocal(utc);
  // The whole part counts days from 30 December 1899, and 5 seconds become 4 because DOS times
  // have two-second steps: 10800 + 240 + 4 = 11044 seconds of 86400. The tolerance is below a
  // hundredth of a second, enough to tell 4 from 5.
  EXPECT_NEAR(v, 39815.0 + (3 * 3600 + 4 * 60 + 4) / 86400.0, 1e-7);
  // An unset time gives 0 rather than a date in 1601.
  FILETIME zero{0, 0};
  EXPECT_EQ(FileTimeToDateTimeLocal(zero), 0.0);
}

// The fixture holds "sub\üml äut Ωmega.txt"; the ANSI code page cannot hold the Omega.
TEST(SevenZipWrap, NameOutsideTheCodePageIsReportedInAFormTheAnsiFunctionsOpen) {
  const std::wstring wide = L"sub\\\u00fcml\u00e4ut \u03a9mega.txt";
  BOOL lossy = FALSE;
  char probe[MAX_PATH];
  // Makes the same conversion as the listing, so probe is the exact text expected there, and lossy
  // tells whether a character had to be replaced.
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, probe, MAX_PATH, "?",
                      &lossy);
  if (!lossy) GTEST_SKIP() << "the code page holds every character of the name";

  TStringList names;
  AnsiString error;
  ASSERT_TRUE(ListArchiveFiles(Fixture("lzma2.7z"), "", error, &names, nullptr, nullptr, nullptr,
                               nullptr));
  std::string listed;
  for (int i = 0; i < names.Count(); i++)
    if (names[i].find("mega.txt") != std::string::npos) listed = names[i];
  // Before extraction the file has no short name: the lost character shows as "?", never as a
  // look-alike that could name another file.
  EXPECT_EQ(listed, std::string(probe));
  EXPECT_NE(listed.find('?'), std::string::npos);

  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "replacing" : "new");
    TempDir dest;
    if (overwrite) {
      CreateDirectoryA((dest.path + "\\sub").c_str(), nullptr);
      // Only the wide function can create this name. The file is empty, so the content check at
      // the end fails if the extraction did not replace it.
      HANDLE f = CreateFileW((Wide(dest.path) + L"\\" + wide).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, 0, nullptr);
      ASSERT_NE(f, INVALID_HANDLE_VALUE);
      CloseHandle(f);
    }
    g_progress.clear();
    g_stopAtFile = -1;
    ASSERT_TRUE(Extract(Fixture("lzma2.7z"), dest.path, error, "", true, RecordingProgress));
    std::set<std::string> reported;
    // Leaves out the other known files below sub, so what remains can only be the file with the
    // Omega, whatever short name the system gave it.
    for (const auto& p : g_progress)
      if (p.name.find("sub\\") == 0 && p.name.find('?') == std::string::npos &&
          p.name.find("code.bin") == std::string::npos &&
          p.name.find("readonly") == std::string::npos && p.name.find("deeper") == std::string::npos)
        reported.insert(p.name);
    ASSERT_EQ(reported.size(), 1u);  // the short form, and never the "?" form
    for (const auto& p : g_progress) EXPECT_EQ(p.name.find('?'), std::string::npos) << p.name;
    std::string name = *reported.begin();
    // Opening by the reported name through the ANSI function and finding the right text proves
    // that the name leads to this very file.
    HANDLE f = CreateFileA((dest.path + "\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << name;
    char buf[64] = {};
    DWORD got = 0;
    ReadFile(f, buf, sizeof buf - 1, &got, nullptr);
    CloseHandle(f);
    EXPECT_EQ(std::string(buf, got), "unicode name\n");
  }
}

}  // namespace
