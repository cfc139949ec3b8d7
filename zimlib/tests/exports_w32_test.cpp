// zim.lib called as the engine calls it: loaded by file name, its four stdcall exports found by
// their plain names, the listing read by byte offsets, the callbacks' arguments checked. The
// archives come from <build>/zimfixtures (tools/make_zim_fixtures.py).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "zimlib/ZimApi.h"

namespace {

// Keeps the trailing backslash, so a file name can be appended directly and Fixture can take
// exactly one character off.
std::string ExeDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of('\\') + 1);
}

// Goes one folder up from the test program: from "C:\b\tests\" the pop leaves "C:\b\tests", the
// cut gives "C:\b\", and "zimfixtures\" plus the name follows. An empty name yields the fixture
// folder itself, which one test uses on purpose.
std::string Fixture(const std::string& name) {
  std::string bin = ExeDir();
  bin.pop_back();
  return bin.substr(0, bin.find_last_of('\\') + 1) + "zimfixtures\\" + name;
}

// The library, loaded once for the test program.
struct Library {
  // Stays null when loading failed, and then the four pointers are null too. Taking their types
  // from the header's declarations keeps signature and calling convention in step with it.
  HMODULE module = nullptr;
  decltype(&::ExtractArchive) Extract = nullptr;
  decltype(&::OpenListArchive) OpenList = nullptr;
  decltype(&::CloseListArchive) CloseList = nullptr;
  decltype(&::GetLastArchiveError) LastError = nullptr;
};

// GetProcAddress gives null for a name that is not exported exactly as spelled, and the casts pass
// that null on for SetUp to find. The step through void* avoids a compiler warning about
// converting between unrelated function types.
template <class Fn>
Fn Export(HMODULE m, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// The static initialiser runs once, on first use. The module is not unloaded here, so the pointers
// stay good across tests.
const Library& Zim() {
  static Library lib = [] {
    Library l;
    l.module = LoadLibraryA((ExeDir() + "zim.lib").c_str());
    if (!l.module) return l;
    l.Extract = Export<decltype(l.Extract)>(l.module, "ExtractArchive");
    l.OpenList = Export<decltype(l.OpenList)>(l.module, "OpenListArchive");
    l.CloseList = Export<decltype(l.CloseList)>(l.module, "CloseListArchive");
    l.LastError = Export<decltype(l.LastError)>(l.module, "GetLastArchiveError");
    return l;
  }();
  return lib;
}

class ZimExports : public ::testing::Test {
 protected:
  void SetUp() override {
    const Library& l = Zim();
    // A fatal failure in SetUp keeps the test body from running, which is why the tests call
    // through the pointers without checking them.
    ASSERT_NE(l.module, nullptr) << "zim.lib beside the test program";
    ASSERT_TRUE(l.Extract && l.OpenList && l.CloseList && l.LastError) << "an export is missing";
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    static int n = 0;
    // The process id separates test programs running side by side, the counter separates tests
    // within one run. GetTempPathA's result already ends in a backslash.
    dest = std::string(tmp) + "zimexports" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n);
    Clean(dest);
    CreateDirectoryA(dest.c_str(), nullptr);
  }
  void TearDown() override { Clean(dest); }
  // Deletes depth first, because RemoveDirectoryA only takes an empty folder. A folder that does
  // not exist is no error, so SetUp can call this before creating it.
  static void Clean(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string n = fd.cFileName;
        if (n == "." || n == "..") continue;
        const std::string p = dir + "\\" + n;
        // DeleteFileA refuses a read-only file, so attributes are cleared first.
        SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Clean(p);
        else DeleteFileA(p.c_str());
      } while (FindNextFileA(h, &fd));
      // The search handle has to be closed before the removal below, since it keeps the folder in
      // use.
      FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
  }
  std::string dest;
};

// One listed entry, read by the offsets the engine relies on.
struct Listed {
  std::string name;
  uint64_t size = 0, packSize = 0, time = 0;
  uint32_t attributes = 0;
};

// Reads raw bytes at a fixed stride of 48 instead of using the struct's members, so a changed
// layout in the header shows up as a failure: entry 2 starts at byte 96 and its size at 104. Names
// are copied, so the map outlives the listing. Duplicate names collapse into one element, and a
// count of 0 never touches the pointer.
std::map<std::string, Listed> ReadEntries(const ZimListEntry* entries, int32_t count) {
  std::map<std::string, Listed> out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(entries);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + size_t(i) * 48;
    Listed l;
    const char* name = nullptr;
    std::memcpy(&name, e, sizeof name);
    l.name = name ? name : "<null>";
    std::memcpy(&l.size, e + 8, 8);
    std::memcpy(&l.packSize, e + 16, 8);
    std::memcpy(&l.time, e + 32, 8);
    std::memcpy(&l.attributes, e + 40, 4);
    out[l.name] = l;
  }
  return out;
}

// All bits set stands for failure, so a missing source file cannot pass for an empty one.
uint64_t HostFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return ~0ull;
  return uint64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

// The marker text makes a missing file fail a content comparison legibly. It is also returned when
// a writer still has the file open, because the share mode admits readers only.
std::string ReadAll(const std::string& path) {
  std::string out;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

void WriteAll(const std::string& path, const std::string& text) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(h, text.data(), DWORD(text.size()), &n, nullptr);
  CloseHandle(h);
}

TEST_F(ZimExports, ListingHasTheEntryLayoutTheEngineReads) {
  ZimListEntry* entries = nullptr;
  // Starts at -1 so that a count the library never wrote would be noticed.
  int32_t count = -1;
  void* handle = Zim().OpenList(Fixture("copy.7z").c_str(), 0, nullptr, 0, 0, 0, "", &entries, &count);
  ASSERT_NE(handle, nullptr) << Zim().LastError();
  ASSERT_NE(entries, nullptr);
  // The entries and their name strings belong to the handle, so they must be copied out before
  // CloseList frees them.
  const auto listed = ReadEntries(entries, count);
  Zim().CloseList(handle);
  ASSERT_EQ(listed.size(), size_t(count)) << "names are unique";

  const char* files[] = {"text.txt", "random.bin", "empty.txt", "sub\\code.bin", "sub\\readonly.txt",
                         "sub\\deeper\\small.txt"};
  // 2020-05-09 04:53:20 UTC, the stamp of every source file, as a FILETIME.
  const uint64_t stamp = (1589000000ull + 11644473600ull) * 10000000ull;
  uint64_t packed = 0, sizes = 0;  // over every entry
  for (const char* f : files) {
    SCOPED_TRACE(f);
    auto it = listed.find(f);
    ASSERT_NE(it, listed.end()) << "listed with '\\' separators";
    EXPECT_EQ(it->second.size, HostFileSize(Fixture(std::string("src\\") + f)));
    EXPECT_EQ(it->second.time, stamp);
    EXPECT_EQ(it->second.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
  sizes = 0;
  // Only the sums can be compared: a solid block's packed size is listed on its first file and the
  // others show 0. Two stored files of 10 and 20 bytes in one block would list 30 and 0.
  for (const auto& [name, l] : listed) {
    packed += l.packSize;
    sizes += l.size;
  }
  EXPECT_EQ(packed, sizes) << "stored without compression: the packed sizes add up to the files";
  EXPECT_EQ(listed.at("sub\\readonly.txt").attributes & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(listed.at("text.txt").attributes & FILE_ATTRIBUTE_READONLY, 0u);
  // Folders are listed without a trailing separator, also one that holds no files.
  for (const char* folder : {"sub", "emptydir", "sub\\deeper"}) {
    ASSERT_EQ(listed.count(folder), 1u) << folder;
    EXPECT_NE(listed.at(folder).attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << folder;
  }
}

TEST_F(ZimExports, FailedOpeningsLeaveTheirCodePerThread) {
  struct Case { std::string archive; int32_t code; };
  const Case cases[] = {{Fixture("no-such-archive.7z"), 1001},
                        {Fixture(""), 1001},  // a folder is no archive file
                        {Fixture("junk.7z"), 1003},
                        {Fixture("enc_header.7z"), 1003}};  // no password for the header
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    ZimListEntry* entries = nullptr;
    int32_t count = 0;
    EXPECT_EQ(Zim().OpenList(c.archive.c_str(), 0, nullptr, 0, 0, 0, "", &entries, &count), nullptr);
    EXPECT_EQ(Zim().LastError(), c.code);
    const char* none[] = {"x"};
    // The name is never looked up: extraction opens the archive before matching names, so the open
    // error is reported and not 1009 for an unmatched name.
    ZimTargetFiles list{const_cast<char**>(none), 1};
    EXPECT_EQ(Zim().Extract(c.archive.c_str(), 1, dest.c_str(), &list, 0, "", nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Zim().LastError(), c.code);
  }
  // Another thread's failure leaves this thread's code alone.
  int32_t other = 0;
  // The error code is thread-local. The new thread records 1001 in its own copy, while this thread
  // still holds 1003 from the last case above. Joining before the checks makes reading the result
  // race-free.
  std::thread([&] {
    ZimListEntry* entries = nullptr;
    int32_t count = 0;
    Zim().OpenList(Fixture("no-such-archive.7z").c_str(), 0, nullptr, 0, 0, 0, "", &entries, &count);
    other = Zim().LastError();
  }).join();
  EXPECT_EQ(other, 1001);
  EXPECT_EQ(Zim().LastError(), 1003);
}

// What the callbacks saw and what they shall answer. Tests assign a fresh value before an
// extraction whose calls they check, so nothing carries over from an earlier one.
struct Calls {
  std::vector<std::pair<int32_t, int32_t>> second;
  // A later report for the same name replaces the earlier one, which leaves the final state to
  // compare.
  std::map<std::string, std::pair<uint64_t, uint64_t>> lastProgress;
  struct Question { std::string name; uint32_t v[9]; };
  std::vector<Question> overwrite;
  int overwriteAnswer = ZIM_OVERWRITE_KEEP;
  int passwordCalls = 0;
  const char* password = nullptr;
};
// Global because the callbacks take no user pointer. It needs no lock, since the library calls
// them on the thread that called Extract.
Calls g_calls;

int ZIM_CALL Second(int32_t done, int32_t total) {
  g_calls.second.push_back({done, total});
  return 1;
}
// Returning 0 here would stop the extraction with code 1006.
int ZIM_CALL Progress(const char* name, uint64_t done, uint64_t total) {
  g_calls.lastProgress[name] = {done, total};
  return 1;
}
// The nine numbers are the existing file's size, write time and attributes, then the archived
// file's size and time. Sizes and times come as two halves, low half first.
int ZIM_CALL Overwrite(const char* name, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                       uint32_t g, uint32_t h, uint32_t i) {
  g_calls.overwrite.push_back({name, {a, b, c, d, e, f, g, h, i}});
  return g_calls.overwriteAnswer;
}
// The library reads the buffer only when 1 is returned; after 0 it falls back to the password
// argument.
int ZIM_CALL Password(char* buffer) {
  ++g_calls.passwordCalls;
  if (!g_calls.password) return 0;
  std::strcpy(buffer, g_calls.password);
  return 1;
}

TEST_F(ZimExports, ExtractionReportsEachFileThroughTheCallbacks) {
  const std::string archive = Fixture("crafted_ok.7z");
  const char* names[] = {"ok.txt", "dir\\b.txt"};
  ZimTargetFiles list{const_cast<char**>(names), 2};
  g_calls = Calls{};
  ASSERT_NE(Zim().Extract(archive.c_str(), 1, dest.c_str(), &list, 0, "", Password, Progress, Second, Overwrite), 0)
      << Zim().LastError();
  // Readable at once, because Extract waits for its writing thread before it returns.
  EXPECT_EQ(ReadAll(dest + "\\ok.txt"), "fine\n");
  EXPECT_EQ(ReadAll(dest + "\\dir\\b.txt"), "b\n") << "mode 0 keeps the folders";
  EXPECT_EQ(g_calls.second, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 2}}));
  // Both numbers are the file's full size: "fine\n" is 5 bytes, and "b\n" below is 2.
  EXPECT_EQ(g_calls.lastProgress["ok.txt"], (std::pair<uint64_t, uint64_t>{5, 5}));
  EXPECT_EQ(g_calls.lastProgress["dir\\b.txt"], (std::pair<uint64_t, uint64_t>{2, 2}));
  EXPECT_TRUE(g_calls.overwrite.empty()) << "nothing existed";
  EXPECT_EQ(g_calls.passwordCalls, 0) << "nothing is encrypted";

  // Mode 1 writes every file straight into the destination.
  const std::string flat = dest + "\\flat";
  // A fresh folder for this run, since without an overwrite callback files that already exist
  // would be kept.
  CreateDirectoryA(flat.c_str(), nullptr);
  ASSERT_NE(Zim().Extract(archive.c_str(), 1, flat.c_str(), &list, 1, "", nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ReadAll(flat + "\\b.txt"), "b\n");
  EXPECT_EQ(GetFileAttributesA((flat + "\\dir").c_str()), INVALID_FILE_ATTRIBUTES);

  // Only the listed names are written.
  const std::string one = dest + "\\one";
  CreateDirectoryA(one.c_str(), nullptr);
  // Shares the name array but counts only its first element, so "dir\b.txt" is not requested.
  ZimTargetFiles first{const_cast<char**>(names), 1};
  ASSERT_NE(Zim().Extract(archive.c_str(), 1, one.c_str(), &first, 0, "", nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ReadAll(one + "\\ok.txt"), "fine\n");
  EXPECT_EQ(GetFileAttributesA((one + "\\dir").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ZimExports, OverwriteQuestionCarriesBothFilesAndItsAnswerDecides) {
  const std::string archive = Fixture("crafted_ok.7z");
  const char* names[] = {"ok.txt", "dir\\b.txt"};
  ZimTargetFiles list{const_cast<char**>(names), 2};
  ZimListEntry* entries = nullptr;
  int32_t count = 0;
  void* h = Zim().OpenList(archive.c_str(), 0, nullptr, 0, 0, 0, "", &entries, &count);
  ASSERT_NE(h, nullptr);
  const uint64_t archivedTime = ReadEntries(entries, count).at("ok.txt").time;
  Zim().CloseList(h);

  const std::string existing = dest + "\\ok.txt";
  WriteAll(existing, "older content");
  // The halves differ, so passing them in the wrong order would be caught.
  const FILETIME when{0x12345678, 0x01D00000};
  HANDLE f = CreateFileA(existing.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  SetFileTime(f, nullptr, nullptr, &when);
  CloseHandle(f);
  // Read back from disk, as the file system may add attributes of its own to a new file.
  const DWORD attributes = GetFileAttributesA(existing.c_str());

  struct Case { int answer; const char* content; };
  // The order matters: keeping leaves the old file and its time in place for the second round,
  // while overwriting destroys them. An "all" answer lasts for one Extract call, so no state
  // passes between rounds.
  for (const Case c : {Case{ZIM_OVERWRITE_KEEP, "older content"}, Case{ZIM_OVERWRITE_ALL, "fine\n"}}) {
    SCOPED_TRACE(c.answer);
    g_calls = Calls{};
    g_calls.overwriteAnswer = c.answer;
    ASSERT_NE(Zim().Extract(archive.c_str(), 1, dest.c_str(), &list, 0, "", nullptr, nullptr, nullptr, Overwrite), 0);
    EXPECT_EQ(ReadAll(existing), c.content);
    ASSERT_EQ(g_calls.overwrite.size(), 1u) << "only the file that existed is asked about";
    const auto& q = g_calls.overwrite[0];
    EXPECT_EQ(q.name, "ok.txt");
    // 13 is the length of "older content" and 5 that of "fine\n"; both high halves are 0.
    const uint32_t want[9] = {13, 0, when.dwLowDateTime, when.dwHighDateTime, attributes, 5, 0,
                              uint32_t(archivedTime), uint32_t(archivedTime >> 32)};
    // The label counts callback arguments from 1, with the name as the first, so index 0 is value
    // 2.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(q.v[i], want[i]) << "value " << i + 2;
    // Leaves ok.txt as the only existing file for the next round.
    DeleteFileA((dest + "\\dir\\b.txt").c_str());
  }
}

TEST_F(ZimExports, PasswordComesFromTheCallbackOrTheArgument) {
  const std::string archive = Fixture("enc_copy.7z");
  const char* names[] = {"text.txt"};
  ZimTargetFiles list{const_cast<char**>(names), 1};
  const std::string want = ReadAll(Fixture("src\\text.txt"));
  struct Case { const char* callbackGives; const char* argument; bool ok; };
  // A callback that gives nothing falls back to the argument, as in the second case. With neither,
  // opening the encrypted data fails just as it does with a wrong password.
  const Case cases[] = {{"secret", "", true}, {nullptr, "secret", true}, {"wrong", "", false}, {nullptr, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.callbackGives ? c.callbackGives : "-") + "/" + c.argument);
    g_calls = Calls{};
    g_calls.password = c.callbackGives;
    // Removes the previous round's output, which would otherwise be kept and could pass for this
    // round's result.
    DeleteFileA((dest + "\\text.txt").c_str());
    const int32_t r = Zim().Extract(archive.c_str(), 1, dest.c_str(), &list, 0, c.argument, Password, nullptr,
                                    nullptr, nullptr);
    EXPECT_EQ(r != 0, c.ok);
    // Holds even where the argument has the right password, because the callback is asked first.
    EXPECT_GE(g_calls.passwordCalls, 1) << "the callback is asked";
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
    if (c.ok) EXPECT_TRUE(ReadAll(dest + "\\text.txt") == want);
    else EXPECT_EQ(Zim().LastError(), 1003);
  }
}

}  // namespace
