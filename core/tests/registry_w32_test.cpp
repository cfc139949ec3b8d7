// Registry layer and redirection switches on the bench's real WOW64 views.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"

namespace {
// Relative to HKEY_LOCAL_MACHINE. Wipe spells out the same two parts separately, so both places
// must change together.
const char kBase[] = "Software\\BrambleRegTest";

// Sets the view flag and the package platform for one test, and puts both back.
struct ViewScope {
  // The initialisers save the old values before the constructor body overwrites them.
  uint32_t flag = RegistryViewFlag;
  std::string platform = PackagePlatform;
  ViewScope(uint32_t f, const char* p) {
    RegistryViewFlag = f;
    PackagePlatform = p;
  }
  // Runs on an early return too, so a failed ASSERT doesn't leave a changed view to later tests.
  ~ViewScope() {
    RegistryViewFlag = flag;
    PackagePlatform = platform;
  }
};

// Writes through the Windows API instead of the layer under test, so type and size can disagree
// with the text. Missing parent keys are created on the way. An ASSERT that fails in here leaves
// just this helper; the calling test goes on.
void RawSet(REGSAM view, const std::string& key, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(k);
}

// Vista's RegDeleteTree: the tests run on later systems only (the tree targets XP's API level).
extern "C" LONG WINAPI RegDeleteTreeA(HKEY key, LPCSTR subKey);

// Software is kept apart for 32-bit and 64-bit programs, so the tree has to be removed from both
// views. The result of the delete is ignored because the key is often absent.
void Wipe() {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | view, &k) == ERROR_SUCCESS) {
      RegDeleteTreeA(k, "BrambleRegTest");
      RegCloseKey(k);
    }
  }
}

// Wiping before each test as well as after it clears what an aborted run left behind.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { Wipe(); }
  void TearDown() override { Wipe(); }
};
}  // namespace

TEST_F(Registry, EachViewReadsItsOwnValue) {
  // The 32-bit and 64-bit views are told apart here as a 32-bit program on 64-bit Windows sees
  // them.
  ASSERT_TRUE(IsWow64());
  const std::string key = std::string(kBase) + "\\Views";
  // Both texts have ten characters, and the size of 11 includes the terminator.
  RawSet(KEY_WOW64_64KEY, key, "Which", REG_SZ, "sixty-four", 11);
  RawSet(KEY_WOW64_32KEY, key, "Which", REG_SZ, "thirty-two", 11);
  struct Case { const char* platform; bool update; const char* expected; uint32_t flag; };
  // The flags have the values of KEY_WOW64_64KEY (0x100) and KEY_WOW64_32KEY (0x200). The last row
  // shows that SetRegistryView32 wins even for an x64 package.
  const Case cases[] = {{"x64", true, "sixty-four", 0x100},
                        {"ia64", true, "sixty-four", 0x100},
                        {"Win32", true, "thirty-two", 0x200},
                        {"x64", false, "thirty-two", 0x200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    // Starts from flag 0, which no row expects, so the flag checked below must have been set by
    // the call.
    ViewScope scope(0, c.platform);
    if (c.update) UpdateRegistryViewFlag();
    else SetRegistryView32();
    EXPECT_EQ(RegistryViewFlag, c.flag);
    std::string text;
    // Starts at 1 so that the 0 checked below has to come from the read.
    DWORD err = 1;
    ASSERT_TRUE(RegistryReadString(HKEY_LOCAL_MACHINE, key, "Which", text, err));
    EXPECT_EQ(err, 0u);
    EXPECT_EQ(text, c.expected);
  }
  // Writes land in the chosen view only.
  ViewScope scope(0x100, "x64");
  DWORD err;
  ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, key, "OnlyIn64", 7, err));
  EXPECT_TRUE(RegistryValueExists(HKEY_LOCAL_MACHINE, key, "OnlyIn64"));
  // Changing the flag is enough to turn later calls to the other view; the scope still restores
  // the value it saved.
  RegistryViewFlag = 0x200;
  EXPECT_FALSE(RegistryValueExists(HKEY_LOCAL_MACHINE, key, "OnlyIn64"));
}

TEST_F(Registry, TypedReadsOfOddRawValues) {
  ViewScope scope(0x200, "Win32");
  const std::string key = std::string(kBase) + "\\Raw";
  const DWORD dw = 0x01020304;
  // Zero bytes, so not even a terminator is stored; dropping a last byte must cope with that.
  RawSet(KEY_WOW64_32KEY, key, "empty", REG_SZ, "", 0);
  RawSet(KEY_WOW64_32KEY, key, "abc0", REG_SZ, "abc", 4);
  // Four letters in four bytes, stored without a terminator.
  RawSet(KEY_WOW64_32KEY, key, "abcd", REG_SZ, "abcd", 4);
  RawSet(KEY_WOW64_32KEY, key, "dword", REG_DWORD, &dw, 4);
  // A DWORD with two of its four bytes.
  RawSet(KEY_WOW64_32KEY, key, "short", REG_DWORD, "\x05\x06", 2);
  RawSet(KEY_WOW64_32KEY, key, "multi", REG_MULTI_SZ, "a\0bc\0\0", 6);
  RawSet(KEY_WOW64_32KEY, key, "bin", REG_BINARY, "\x00\xFF\x41", 3);
  RawSet(KEY_WOW64_32KEY, key, "exp", REG_EXPAND_SZ, "%TEMP%\\x", 9);
  // An empty name addresses the key's default value.
  RawSet(KEY_WOW64_32KEY, key, "", REG_SZ, "default", 8);

  struct Case { const char* name; bool ok; const char* text; };
  // The last byte goes whatever it holds. Wine's 8-bit query hands a value stored without a
  // terminator back with one added, so "abcd" keeps its d there (Windows gives "abc").
  char raw[16] = {0};
  DWORD rawSize = sizeof raw;
  HKEY rk;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &rk), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExA(rk, "abcd", nullptr, nullptr, reinterpret_cast<BYTE*>(raw), &rawSize), ERROR_SUCCESS);
  RegCloseKey(rk);
  // Works out the expectation from what this system returns: a size of 4 gives "abc", a size of 5
  // gives "abcd". The test for zero keeps the unsigned size from wrapping round.
  const std::string abcd(raw, rawSize > 0 ? rawSize - 1 : 0);
  const Case sz[] = {{"empty", true, ""}, {"abc0", true, "abc"}, {"abcd", true, abcd.c_str()},
                     {"dword", false, ""}, {"exp", false, ""}, {"", true, "default"}};
  for (const auto& c : sz) {
    SCOPED_TRACE(c.name);
    // Old contents show that a failed read empties the text and sets the error itself.
    std::string text = "stale";
    DWORD err = 99;
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, key, c.name, text, err), c.ok);
    EXPECT_EQ(err, 0u) << "a type mismatch reports error 0";
    EXPECT_EQ(text, c.text);
  }
  std::string text;
  DWORD err;
  // A missing value and a missing key give the same error, so a caller can't tell them apart by
  // the code.
  EXPECT_FALSE(RegistryReadString(HKEY_LOCAL_MACHINE, key, "missing", text, err));
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(RegistryReadString(HKEY_LOCAL_MACHINE, key + "\\nokey", "x", text, err));
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(RegistryReadExpandString(HKEY_LOCAL_MACHINE, key, "exp", text, err));
  EXPECT_EQ(text, "%TEMP%\\x") << "not expanded";
  ASSERT_TRUE(RegistryReadMultiSz(HKEY_LOCAL_MACHINE, key, "multi", text, err));
  // Six bytes are stored, a 0 b c 0 0, and five come back.
  EXPECT_EQ(text, std::string("a\0bc\0", 5)) << "inner zeros stay, only the last byte goes";
  // The path form takes the part after the last backslash as the value name.
  ASSERT_TRUE(RegistryReadMultiSzPath(HKEY_LOCAL_MACHINE, key + "\\multi", text));

  uint32_t v = 0;
  ASSERT_TRUE(RegistryReadDword(HKEY_LOCAL_MACHINE, key, "dword", v, err));
  EXPECT_EQ(v, dw);
  ASSERT_TRUE(RegistryReadDword(HKEY_LOCAL_MACHINE, key, "short", v, err));
  // The bytes 05 06 are read low byte first and the missing upper two count as zero, which gives
  // 0x0605.
  EXPECT_EQ(v, 0x0605u);
  // Another type mismatch: the read returns false while the error says 0, so success must be
  // judged by the return value.
  EXPECT_FALSE(RegistryReadDword(HKEY_LOCAL_MACHINE, key, "abc0", v, err));
  EXPECT_EQ(err, 0u);

  ASSERT_TRUE(RegistryReadBinaryPath(HKEY_LOCAL_MACHINE, key + "\\bin", text));
  // Binary data keeps its last byte, unlike the string reads.
  EXPECT_EQ(text, std::string("\x00\xFF\x41", 3));

  // Path forms: no backslash fails with error 0; a trailing backslash names the default value.
  std::vector<uint8_t> data;
  // Set to 5 first, so that the 0 below must have been written by the call.
  err = 5;
  EXPECT_FALSE(RegistryReadValuePath(HKEY_LOCAL_MACHINE, "NoBackslash", REG_SZ, data, err));
  EXPECT_EQ(err, 0u);
  ASSERT_TRUE(RegistryReadValuePath(HKEY_LOCAL_MACHINE, key + "\\", REG_SZ, data, err));
  // This read hands back the raw bytes, so the terminator is still there: 7 letters and a zero
  // make 8.
  EXPECT_EQ(std::string(data.begin(), data.end()), std::string("default\0", 8));
  EXPECT_TRUE(RegistryHasDefaultValue(HKEY_LOCAL_MACHINE, key));

  DWORD type = 77;
  EXPECT_TRUE(RegistryGetValueType(HKEY_LOCAL_MACHINE, key, "multi", type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_FALSE(RegistryGetValueType(HKEY_LOCAL_MACHINE, key, "missing", type));
  // A failed query resets the type, so the REG_MULTI_SZ from the call before doesn't linger.
  EXPECT_EQ(type, 0u);
}

TEST_F(Registry, WritersBuildTheirData) {
  ViewScope scope(0x200, "Win32");
  // Neither Write nor Deeper exists yet; the first write has to create both levels.
  const std::string key = std::string(kBase) + "\\Write\\Deeper";
  DWORD err;
  ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, key, "s", "text", err));
  ASSERT_TRUE(RegistryWriteExpandString(HKEY_LOCAL_MACHINE, key, "e", "%x%", err));
  ASSERT_TRUE(RegistryWriteMultiSz(HKEY_LOCAL_MACHINE, key, "m", std::string("a\0b", 3), err));
  ASSERT_TRUE(RegistryWriteBinary(HKEY_LOCAL_MACHINE, key, "b", {1, 2, 3}, err));
  ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, key, "d", 0xDEADBEEF, err));
  struct Case { const char* name; DWORD type; std::string bytes; };
  // The bytes each writer must store. Strings gain one zero and the multi-string two, so the three
  // bytes a 0 b become five. Binary data stays as given, and 0xDEADBEEF is stored low byte first
  // as EF BE AD DE.
  const Case cases[] = {{"s", REG_SZ, std::string("text\0", 5)},
                        {"e", REG_EXPAND_SZ, std::string("%x%\0", 4)},
                        {"m", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
                        {"b", REG_BINARY, "\x01\x02\x03"},
                        {"d", REG_DWORD, "\xEF\xBE\xAD\xDE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data;
    ASSERT_TRUE(RegistryReadValue(HKEY_LOCAL_MACHINE, key, c.name, c.type, data, err));
    EXPECT_EQ(std::string(data.begin(), data.end()), c.bytes);
  }
  // A handle that names no open key makes the write fail with a real error code, unlike the
  // mismatches that report 0.
  EXPECT_FALSE(RegistryWriteString(reinterpret_cast<HKEY>(0x1234), "x", "y", "z", err));
  EXPECT_NE(err, 0u);

  ASSERT_TRUE(RegistryDeleteValue(HKEY_LOCAL_MACHINE, key, "s", err));
  EXPECT_FALSE(RegistryValueExists(HKEY_LOCAL_MACHINE, key, "s"));
  // Deleting the same value twice isn't treated as success; the second call reports that it wasn't
  // found.
  EXPECT_FALSE(RegistryDeleteValue(HKEY_LOCAL_MACHINE, key, "s", err));
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, NameListings) {
  ViewScope scope(0x200, "Win32");
  const std::string key = std::string(kBase) + "\\List";
  DWORD err;
  std::string names = "stale";
  // A missing key returns false and also clears the old list.
  EXPECT_FALSE(RegistryListValueNames(HKEY_LOCAL_MACHINE, key, names));
  EXPECT_EQ(names, "");
  // Writing creates the key, and deleting the default value again leaves a key that exists but
  // holds no values.
  ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, key + "\\Empty", "", "", err));
  ASSERT_TRUE(RegistryDeleteValue(HKEY_LOCAL_MACHINE, key + "\\Empty", "", err));
  // The list is empty just as for a missing key; the return value is what separates the two.
  EXPECT_TRUE(RegistryListValueNames(HKEY_LOCAL_MACHINE, key + "\\Empty", names));
  EXPECT_EQ(names, "");

  const std::string longName(2000, 'n');  // longer than a 1024-character buffer
  for (const char* n : {"one", "two"}) ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, key, n, "v", err));
  ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, key, longName, "v", err));
  ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, key, "three", "v", err));
  ASSERT_TRUE(RegistryListValueNames(HKEY_LOCAL_MACHINE, key, names));
  // Wine enumerates values sorted by name; Windows in creation order.
  auto split = [](const std::string& t) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t p; (p = t.find("\r\n", at)) != std::string::npos; at = p + 2) out.push_back(t.substr(at, p - at));
    out.push_back(t.substr(at));
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(split(names), (std::vector<std::string>{longName, "one", "three", "two"})) << "no name is cut off";

  ASSERT_TRUE(RegistryListSubkeys(HKEY_LOCAL_MACHINE, kBase, names));
  EXPECT_EQ(names, "List");
  // Direct children are listed by name alone, without their path.
  ASSERT_TRUE(RegistryListSubkeys(HKEY_LOCAL_MACHINE, key, names));
  EXPECT_EQ(names, "Empty");
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key + "\\Nope"));
}

TEST_F(Registry, DeletingKeys) {
  DWORD err;
  ViewScope scope(0x200, "Win32");
  const std::string key = std::string(kBase) + "\\Del";
  // Creates Del as well, as the parent of Child.
  ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, key + "\\Child", "v", "x", err));
  EXPECT_FALSE(RegistryDeleteKey(HKEY_LOCAL_MACHINE, key, err)) << "subkeys are not removed first";
  EXPECT_NE(err, 0u);
  // Child first and then its parent, the order a caller has to follow itself.
  EXPECT_TRUE(RegistryDeleteKey(HKEY_LOCAL_MACHINE, key + "\\Child", err));
  EXPECT_EQ(err, 0u);
  EXPECT_TRUE(RegistryDeleteKey(HKEY_LOCAL_MACHINE, key, err));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key));

  // A key that exists only in the 64-bit view, below a parent that also exists only there.
  RawSet(KEY_WOW64_64KEY, std::string(kBase) + "\\Only64\\Target", "v", REG_SZ, "x", 2);
  RawSet(KEY_WOW64_32KEY, std::string(kBase) + "\\Only64x", "v", REG_SZ, "x", 2);
  // Without a backslash there is no parent to split off, so the call fails.
  EXPECT_FALSE(DeleteRegistryKey64(HKEY_LOCAL_MACHINE, "NoBackslash"));
  // The view flag is still 0x200 here, so the deletion reaches the 64-bit view regardless of it.
  EXPECT_TRUE(DeleteRegistryKey64(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\Only64\\Target"));
  // Switched so that the checks below look where the key was.
  RegistryViewFlag = 0x100;
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\Only64\\Target"));
  // Just the last key of the path is removed; its parent stays.
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\Only64"));
  EXPECT_FALSE(DeleteRegistryKey64(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\Only64\\Target"));
}

namespace {
// A file that only the 64-bit system folder holds.
struct Only64File {
  // Must stay declared before path, whose initialiser uses it; members are initialised in order of
  // declaration.
  std::string name = "brambletest_only64.txt";
  std::string path = WinDir + "system32\\" + name;
  // Redirection has to be off for this thread while the file is made, or system32 would lead to
  // the 32-bit folder. The saved state is handed back afterwards, so the test starts with
  // redirection as it was.
  Only64File() {
    PVOID old;
    Wow64DisableWow64FsRedirection(&old);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    Wow64RevertWow64FsRedirection(old);
  }
  // Switches redirection off for itself again, since a test may end in either state, and then
  // restores the state it found.
  ~Only64File() {
    PVOID old;
    Wow64DisableWow64FsRedirection(&old);
    DeleteFileA(path.c_str());
    Wow64RevertWow64FsRedirection(old);
  }
  // Asks for the same path each time, so the answer tells whether redirection is off in the
  // calling thread.
  bool Visible() const { return FileExistsAnsi(path); }
};
}  // namespace

TEST(FsRedirection, SwitchesFollowThePackage) {
  Only64File f;
  ASSERT_FALSE(f.Visible()) << "redirected to the 32-bit folder by default";
  {
    ViewScope scope(0x200, "Win32");
    // The argument says whether the call is forced; an unforced one follows the package platform.
    DisableFsRedirection(false);
    EXPECT_FALSE(FsRedirectionDisabled);
    EXPECT_FALSE(f.Visible()) << "a 32-bit package never switches redirection off";
    RevertFsRedirection(false);
  }
  ViewScope scope(0x100, "x64");
  DisableFsRedirection(false);
  EXPECT_TRUE(FsRedirectionDisabled);
  EXPECT_TRUE(f.Visible());
  DisableFsRedirection(false);  // unforced calls do not nest
  RevertFsRedirection(false);
  EXPECT_FALSE(FsRedirectionDisabled);
  EXPECT_FALSE(f.Visible()) << "two switch-offs and one restore leave redirection on";
  // A restore with nothing left to undo changes nothing.
  RevertFsRedirection(false);
  EXPECT_FALSE(f.Visible());

  // Forced calls act whatever the flag says and leave it alone.
  DisableFsRedirection(true);
  EXPECT_FALSE(FsRedirectionDisabled);
  EXPECT_TRUE(f.Visible());
  RevertFsRedirection(true);
  EXPECT_FALSE(f.Visible());
}

TEST(FsRedirection, AWorkerNeverLeavesTheMainThreadSwitchedOff) {
  Only64File f;
  ViewScope scope(0x100, "x64");
  DisableFsRedirection(false);
  ASSERT_TRUE(f.Visible());
  // Both start opposite to the expected result, so a worker that didn't get that far would fail
  // the checks.
  bool workerSaw = false, workerAfter = true;
  std::thread worker([&] {
    EXPECT_FALSE(f.Visible()) << "redirection belongs to each thread";
    // The worker switches off twice, as nested workers do; the inner restore sees the outer
    // switch-off's state and keeps it.
    PVOID raw;
    // The states nest: this call saves "on" and the forced one saves "off". The forced restore
    // therefore goes back to off, and the raw restore then returns to on, which workerAfter
    // records.
    Wow64DisableWow64FsRedirection(&raw);
    DisableFsRedirection(true);
    workerSaw = f.Visible();
    RevertFsRedirection(true);
    Wow64RevertWow64FsRedirection(raw);
    workerAfter = f.Visible();
  });
  // Joined before the checks, since the worker writes both flags and uses the file object.
  worker.join();
  EXPECT_TRUE(workerSaw);
  EXPECT_FALSE(workerAfter);
  EXPECT_TRUE(f.Visible()) << "the main thread's switch-off is untouched";
  RevertFsRedirection(false);
  EXPECT_FALSE(f.Visible()) << "and its restore uses its own cookie";
}
