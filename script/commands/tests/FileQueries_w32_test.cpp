// The file, folder and registration commands on the bench's file system and registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/FileUtils_w32.h"
#include "core/tests/w32_temp_dir.h"
#include "core/uRegEx_w32.h"
#include "script/commands/FileQueries.h"
#include "CommandLineRunner.h"

namespace {

// Gives the folder of the running test program with its trailing backslash, so names can be
// appended directly. The zeroed buffer is one longer than the size passed, which keeps the text
// terminated even when the path fills it.
std::string ExeFolder() {
  char path[MAX_PATH + 1] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return ExtractFilePath(path);
}

// For comparing paths whose case may differ from the expected text. The cast to unsigned char is
// needed because tolower is undefined for negative values other than EOF, which plain char can
// hold for accented letters.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Works on real files under a temporary tree and on the real registry. The platform and the
// registry view are process-wide, so the destructor puts them back even when an assertion ends a
// test early.
class FileQueries : public ::testing::Test {
 public:
  CommandLineRunner runner;
  TempTree tree{"filequeries"};
  std::string savedPlatform = PackagePlatform;
  ~FileQueries() override {
    PackagePlatform = savedPlatform;
    SetRegistryView32();
  }
  std::string Answer(const std::string& command, const std::vector<std::string>& params,
                     const std::string& variable = "R") {
    // A command that stores nothing would otherwise seem to give the previous answer. With this it
    // gives "stale", so an expected empty string also proves that the variable was written.
    SetVariable(variable, "stale", "test");
    return runner.Answer(command, params, variable);
  }
  // True for files and folders alike, as both have attributes, with or without a trailing
  // backslash on a folder.
  bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
};

// The third parameter picks the kind looked for, a file when true and a folder otherwise, and an
// item of the other kind answers FALSE. The -1 case shows that this also counts as true.
TEST_F(FileQueries, FilesAndFoldersExist) {
  std::string file = tree.File("sub\\a.txt");
  std::string folder = tree.Path() + "sub";
  // Doubled backslashes are collapsed before the test.
  std::string doubled = tree.Path() + "sub\\\\a.txt";
  struct Case {
    std::string path;
    const char* isFile;
    const char* expected;
  } cases[] = {
      {file, "TRUE", "TRUE"},          {file, "FALSE", "FALSE"},
      {folder, "FALSE", "TRUE"},       {folder + "\\", "FALSE", "TRUE"},
      {folder, "TRUE", "FALSE"},       {doubled, "-1", "TRUE"},
      {folder + "\\b.txt", "TRUE", "FALSE"}, {folder + "\\none", "FALSE", "FALSE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Answer("Does File/Folder Exist", {"R", c.path, c.isFile}), c.expected) << c.path;
}

TEST_F(FileQueries, SixtyFourBitPackageSeesTheNativeSystemFolder) {
  char sys[MAX_PATH + 1] = {0};
  // The process id keeps the name apart from that of another test run on the same machine.
  GetSystemDirectoryA(sys, MAX_PATH);
  // The 32-bit view of the system folder holds no 64-bit-only file: redirection decides.
  std::string path = std::string(sys) + "\\filequeries_" + std::to_string(GetCurrentProcessId());
  PackagePlatform = "x64";
  DisableFsRedirection(false);
  // Ends the test before the file is made: with redirection still on, a 32-bit process would
  // create it in the redirected folder and the checks below would mean nothing.
  ASSERT_TRUE(FsRedirectionDisabled);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // Given back before the query, so the command has to switch redirection off by itself to find
  // the file.
  RevertFsRedirection(false);
  EXPECT_EQ(Answer("Does File/Folder Exist", {"R", path, "TRUE"}), "TRUE");
  EXPECT_FALSE(FsRedirectionDisabled) << "redirection given back";
  // For a 32-bit package the same path is redirected, and the file is not found there.
  PackagePlatform = "Win32";
  EXPECT_EQ(Answer("Does File/Folder Exist", {"R", path, "TRUE"}), "FALSE");
  PackagePlatform = "x64";
  // The delete needs redirection off as well; otherwise it would look in the redirected folder and
  // leave the file behind.
  DisableFsRedirection(false);
  DeleteFileA(path.c_str());
  RevertFsRedirection(false);
}

TEST_F(FileQueries, FileVersionsFromTheFixtureLibraries) {
  std::string tools = ExeFolder() + "..\\tools\\";
  // The version libraries are taken from the tools folder next to the program's own or, when they
  // are not there, from the program's folder.
  if (!Exists(tools + "verdll_1_2_3_4.dll")) tools = ExeFolder();
  std::string v1234 = tools + "verdll_1_2_3_4.dll", v2 = tools + "verdll_2_0_0_0.dll";
  std::string v1 = tools + "verdll_1_0_0_0.dll";
  ASSERT_TRUE(Exists(v1234)) << v1234;
  std::string text = tree.File("plain.txt", "no version here");
  struct Get {
    std::string file;
    const char* version;
  } gets[] = {{v1234, "1.2.3.4"}, {v2, "2.0.0.0"}, {text, "0.0.0.0"}, {tree.Path() + "none.dll", "0.0.0.0"}};
  for (const Get& g : gets) {
    runner.Run("Get File Version", {g.file, "$Ver$"});
    // Stored under "$Ver$" and read as "VER": the dollar signs are dropped and case does not
    // matter in variable names.
    EXPECT_EQ(GetVariable("VER"), g.version) << g.file;
  }
  struct Check {
    std::string file;
    const char* byFile;
    std::string reference;
    const char* expected;
  } checks[] = {
      {v1234, "FALSE", "1.2.3.4", "FALSE"},  // equal is not newer
      {v1234, "FALSE", "1.2.3", "TRUE"},     // the missing build counts as 0
      {v1234, "FALSE", "1.2.3.5", "FALSE"},
      {v1234, "FALSE", "1.10", "FALSE"},     // parts compare as numbers
      {v1234, "FALSE", "", "TRUE"},
      {text, "FALSE", "0.0.0.0", "FALSE"},
      {v2, "TRUE", v1234, "TRUE"},
      {v1, "TRUE", v1234, "FALSE"},
      {v1234, "TRUE", v1234, "FALSE"},
      {v1, "TRUE", text, "TRUE"},
  };
  for (const Check& c : checks) {
    std::vector<std::string> params = {"R", c.file, c.byFile, "", ""};
    // The reference goes into slot 3 when it is a file and slot 4 when it is a version text; the
    // other slot stays empty.
    params[std::string(c.byFile) == "TRUE" ? 3 : 4] = c.reference;
    EXPECT_EQ(Answer("Check File Version", params), c.expected) << c.file << " " << c.reference;
  }
  // A 64-bit package makes the command switch redirection off, so the check after the raise has
  // something to prove. The "x" in 1.x.3 is the part that cannot be converted.
  PackagePlatform = "x64";
  EXPECT_THROW(runner.Run("Check File Version", {"R", v1234, "FALSE", "", "1.x.3"}), EConvertError);
  EXPECT_FALSE(FsRedirectionDisabled) << "redirection given back after the raise";
}

TEST_F(FileQueries, DiskSpaceOfTheVolume) {
  ULARGE_INTEGER avail{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExA(tree.Path().c_str(), &avail, &total, &free));
  runner.Run("Check Disk Space", {"$Space$", tree.Path(), "FALSE"});
  // FALSE asks for the size of the volume, which is fixed and can be compared exactly. The free
  // space asked for with TRUE may change between two calls, so only its range is checked.
  EXPECT_EQ(GetVariable("SPACE"), std::to_string(total.QuadPart));
  runner.Run("Check Disk Space", {"Space", tree.Path(), "TRUE"});
  // Read as 64 bits, since volume sizes in bytes go past what 32 bits hold.
  uint64_t got = std::stoull(GetVariable("SPACE"));
  EXPECT_GT(got, 0u);
  EXPECT_LE(got, total.QuadPart);
  // A path on no drive gives 0 rather than an error.
  runner.Run("Check Disk Space", {"Space", "Q:\\no\\such\\drive\\", "TRUE"});
  EXPECT_EQ(GetVariable("SPACE"), "0");
}

TEST_F(FileQueries, DeleteFilesRecursiveEmptiesMatchesAndEmptyFolders) {
  std::string root = tree.Path() + "del\\";
  tree.File("del\\a.txt");
  tree.File("del\\b.log");
  tree.File("del\\sub\\c.txt");
  std::string locked = tree.File("del\\sub\\locked.txt");
  std::string readOnly = tree.File("del\\sub\\deep\\d.txt");
  // Read-only files must go too, and with them their folder: d.txt is all that "deep" holds.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  tree.File("del\\keep\\e.log");
  CreateDirectoryA((root + "empty").c_str(), nullptr);
  // Held open without delete sharing: it stays, and the command still ends.
  HANDLE h = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The last part of the parameter is the pattern and the rest is the folder where the search
  // starts.
  runner.Run("Delete Files Recursive", {root + "*.txt"});
  CloseHandle(h);
  // A folder goes once nothing is left in it, even if it never held a match, as "empty" shows.
  // "keep" stays for e.log, "sub" for locked.txt, and the empty name stands for the root itself.
  struct Case {
    const char* rel;
    bool stays;
  } cases[] = {{"a.txt", false},       {"sub\\c.txt", false}, {"sub\\deep\\d.txt", false},
               {"sub\\deep", false},   {"empty", false},      {"b.log", true},
               {"keep\\e.log", true},  {"sub\\locked.txt", true}, {"sub", true}, {"", true}};
  for (const Case& c : cases) EXPECT_EQ(Exists(root + c.rel), c.stays) << c.rel;
  // Once nothing holds it the next run removes the rest of the matches and the folders.
  runner.Run("Delete Files Recursive", {root + "*.*"});
  EXPECT_FALSE(Exists(root + "sub"));
  EXPECT_FALSE(Exists(root + "keep"));
  EXPECT_FALSE(Exists(root + "b.log"));
  EXPECT_TRUE(Exists(root)) << "the searched folder itself stays";
}

TEST_F(FileQueries, DeleteFilesRecursiveRefusesRelativeFolders) {
  std::string kept = tree.File("rel\\x.txt");
  char saved[MAX_PATH + 1] = {0};
  GetCurrentDirectoryA(MAX_PATH, saved);
  // From here "rel\*.*" really leads to x.txt, so the file would be lost if relative folders were
  // accepted.
  SetCurrentDirectoryA(tree.Path().c_str());
  SetVariable("EMPTY", "", "test");
  runner.Run("Delete Files Recursive", {"rel\\*.*"});
  // An empty variable leaves the bare name "x.txt" with no folder at all. Searched from the
  // current folder it would reach rel\x.txt, so it must be refused too.
  runner.Run("Delete Files Recursive", {"$EMPTY$x.txt"});
  // A folder that is a process's current folder can't be removed, so the tree has to be left
  // before it is cleaned up.
  SetCurrentDirectoryA(saved);
  EXPECT_TRUE(Exists(kept));
}

// Section and key names ignore case. A missing file, section name, key or key name each answers
// with an empty string, the same as a key that has no value.
TEST_F(FileQueries, IniValues) {
  std::string ini = tree.File("s.ini", "[Main]\r\nName=Value here\r\nEmpty=\r\n[Other]\r\nName=2\r\n");
  struct Case {
    std::string file, section, key;
    const char* expected;
  } cases[] = {
      {ini, "Main", "Name", "Value here"}, {ini, "main", "name", "Value here"},
      {ini, "Other", "Name", "2"},         {ini, "Main", "Empty", ""},
      {ini, "Main", "Missing", ""},        {ini, "", "Name", ""},
      {ini, "Main", "", ""},               {tree.Path() + "none.ini", "Main", "Name", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Answer("Get INI File Settings", {"R", c.file, c.section, c.key}), c.expected)
        << c.section << "/" << c.key;
}

TEST_F(FileQueries, WriteLeavesAFileItCannotReadUntouched) {
  std::string path = tree.File("held.txt", "one\r\ntwo\r\n");
  // Another writer that lets no one read: a rewrite would lose the file's lines.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  runner.Run("Write to Text File", {path, "three", "FALSE"});
  CloseHandle(h);
  std::string text;
  bool missing = false;
  ASSERT_TRUE(LoadTextFile(path, text, missing));
  EXPECT_EQ(text, "one\r\ntwo\r\n");
  // A read-only file is rewritten.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  // With FALSE the text is added after the existing lines and gets its own line end.
  runner.Run("Write to Text File", {path, "three", "FALSE"});
  ASSERT_TRUE(LoadTextFile(path, text, missing));
  EXPECT_EQ(text, "one\r\ntwo\r\nthree\r\n");
}

TEST_F(FileQueries, FolderLocations) {
  char windows[MAX_PATH + 1] = {0};
  GetWindowsDirectoryA(windows, MAX_PATH);
  std::string win = Lower(EnsureTrailingBackslash(windows));
  // The same number can give another folder by platform, as 23 does, or by the all-users flag, as
  // 20 does. Numbers outside 0 to 28 and text that is no number give an empty answer. The program
  // folders are written out, so they must be on drive C.
  struct Case {
    const char* platform;
    const char* number;
    const char* allUsers;
    std::string expected;  // lower case
  } cases[] = {
      {"Win32", "25", "FALSE", win},
      {"Win32", "23", "FALSE", win + "syswow64\\"},
      {"x64", "23", "FALSE", win + "system32\\"},
      {"x64", "20", "TRUE", "c:\\program files\\common files\\"},
      {"Win32", "20", "TRUE", "c:\\program files (x86)\\common files\\"},
      {"x64", "20", "FALSE", "c:\\program files\\"},
      {"Win32", "20", "FALSE", "c:\\program files (x86)\\"},
      {"Win32", "29", "FALSE", ""},
      {"Win32", "-1", "TRUE", ""},
      {"Win32", "ten", "TRUE", ""},
  };
  for (const Case& c : cases) {
    PackagePlatform = c.platform;
    EXPECT_EQ(Lower(Answer("Get Folder Location", {"R", c.number, c.allUsers})), c.expected)
        << c.platform << " " << c.number;
    // The view must be back at 32-bit after each call, whatever the platform was.
    EXPECT_EQ(RegistryViewFlag, static_cast<uint32_t>(KEY_WOW64_32KEY));
  }
  PackagePlatform = "Win32";
  // Every number names a folder with a trailing backslash or none at all.
  for (int n = 0; n <= 28; ++n)
    for (const char* au : {"TRUE", "FALSE"}) {
      std::string folder = Answer("Get Folder Location", {"R", std::to_string(n), au});
      EXPECT_NE(folder, "stale") << n;
      // back() on an empty string is undefined, so empty answers are passed over.
      if (!folder.empty()) {
        EXPECT_EQ(folder.back(), '\\') << n << " " << folder;
      }
    }
  char appData[MAX_PATH + 1] = {0};
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, FALSE));
  // Number 26 is a fixed path below the user's application data, and 15 is that folder itself, so
  // both are checked against what the shell reports.
  EXPECT_EQ(Lower(Answer("Get Folder Location", {"R", "26", "FALSE"})),
            Lower(EnsureTrailingBackslash(appData) + "Microsoft\\Internet Explorer\\Quick Launch\\"));
  EXPECT_EQ(Lower(Answer("Get Folder Location", {"R", "15", "FALSE"})),
            Lower(EnsureTrailingBackslash(appData)));
}

TEST_F(FileQueries, WebRootFolderFromTheRegistry) {
  const char inet[] = "SOFTWARE\\Microsoft\\InetStp";
  const char roots[] = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";
  // Creates the key when it is absent and counts the terminating zero in the size, as registry
  // strings require. Writing under HKEY_LOCAL_MACHINE needs an elevated process.
  auto put = [](const char* key, const char* name, DWORD type, const char* text) {
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(h);
  };
  auto drop = [](const char* key, const char* name) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_WRITE, &h) != ERROR_SUCCESS) return;
    RegDeleteValueA(h, name);
    RegCloseKey(h);
  };
  // Sources are added from the weakest to the strongest, each while the weaker ones are still
  // there. This first check needs a machine that has none of these values.
  EXPECT_EQ(Answer("Get Folder Location", {"R", "27", "FALSE"}), "");
  // The folder is the text before the first comma, and a backslash is added: "C:\second,,201"
  // becomes "C:\second\".
  put(roots, "/,", REG_SZ, "C:\\second,,201");
  EXPECT_EQ(Answer("Get Folder Location", {"R", "27", "FALSE"}), "C:\\second\\");
  // "/" wins over "/,", and a backslash already at the end is not doubled.
  put(roots, "/", REG_SZ, "C:\\first\\,,201");
  EXPECT_EQ(Answer("Get Folder Location", {"R", "27", "FALSE"}), "C:\\first\\");
  // This value wins over both virtual roots, and its environment variable is expanded before the
  // answer is stored.
  put(inet, "PathWWWRoot", REG_EXPAND_SZ, "%SystemDrive%\\inetpub\\wwwroot");
  EXPECT_EQ(Lower(Answer("Get Folder Location", {"R", "27", "FALSE"})), "c:\\inetpub\\wwwroot\\");
  drop(inet, "PathWWWRoot");
  drop(roots, "/");
  drop(roots, "/,");
  // RegDeleteKey refuses a key that has subkeys, so the deepest goes first. A key that holds other
  // subkeys stays.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, roots);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\W3SVC");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, inet);
}

TEST_F(FileQueries, ShortAndLongPaths) {
  std::string file = tree.File("Long Folder Name\\Some Long File.txt");
  std::string shortForm = GetShortFileName(file);
  // On a volume without short names the long name comes back with its spaces, and the test ends
  // here because the cases would have nothing to compare.
  ASSERT_EQ(shortForm.find(' '), std::string::npos) << shortForm;
  // An existing item is found despite lower case and a doubled backslash. For a missing one even
  // the doubled backslash is kept, so the value is cleaned only when a conversion succeeds.
  struct Case {
    std::string value;
    const char* toShort;
    std::string expected;
  } cases[] = {
      {file, "TRUE", shortForm},
      {shortForm, "FALSE", file},
      {tree.Path() + "long folder name\\\\some long file.txt", "TRUE", shortForm},
      // No item, no other form: the value stays as it was.
      {tree.Path() + "Missing Folder\\\\x y.txt", "TRUE", tree.Path() + "Missing Folder\\\\x y.txt"},
      {tree.Path() + "Missing Folder\\x y.txt", "FALSE", tree.Path() + "Missing Folder\\x y.txt"},
      {"", "TRUE", ""},
  };
  for (const Case& c : cases) {
    // The command takes a variable's name and works in place: the same variable holds the input
    // and then the result.
    SetVariable("Path", c.value, "test");
    runner.Run("Convert Path", {"Path", c.toShort});
    EXPECT_EQ(Lower(GetVariable("PATH")), Lower(c.expected)) << c.value;
  }
}

TEST_F(FileQueries, RegisterLibraryWithTheTestServer) {
  std::string dll = tree.Path() + "regtestdll.dll";
  ASSERT_TRUE(CopyFileA((ExeFolder() + "regtestdll.dll").c_str(), dll.c_str(), FALSE));
  // A record key of this test's own: the core tests use the server at the same time.
  const char kRecord[] = "Software\\EngineTests\\RegisterLibraryCommand";
  // Removes counts left by a run that was broken off; the table below needs both to start at 0.
  RegDeleteKeyA(HKEY_CURRENT_USER, kRecord);
  SetEnvironmentVariableA("REGTESTDLL_KEY", kRecord);
  auto count = [&kRecord](const char* name) {
    // n starts at 0, which is the count to report while the server has not yet written the value.
    DWORD n = 0, size = sizeof n;
    RegGetValueA(HKEY_CURRENT_USER, kRecord, name, RRF_RT_REG_DWORD, nullptr, &n, &size);
    return n;
  };
  // The counts add up over the cases, so their order matters. A call that the server fails is
  // still counted, as in the third case with 2 registrations, while the missing library leaves
  // both counts at 2.
  struct Case {
    std::string file;
    const char* doRegister;
    const char* serverResult;  // null: success
    const char* expected;
    DWORD registers, unregisters;  // the server's calls so far
  } cases[] = {
      {dll, "TRUE", nullptr, "TRUE", 1, 0},
      {dll, "FALSE", nullptr, "TRUE", 1, 1},
      {dll, "TRUE", "80004005", "FALSE", 2, 1},
      {dll, "false", "80070005", "FALSE", 2, 2},
      {tree.Path() + "none.dll", "TRUE", nullptr, "FALSE", 2, 2},
  };
  PackagePlatform = "x64";
  for (const Case& c : cases) {
    // A null value removes the variable, so a failure set by one case does not reach the next.
    SetEnvironmentVariableA("REGTESTDLL_RESULT", c.serverResult);
    EXPECT_EQ(Answer("Register Library", {c.file, c.doRegister, "R"}), c.expected) << c.file;
    EXPECT_EQ(count("Register"), c.registers) << c.file << " " << c.doRegister;
    EXPECT_EQ(count("Unregister"), c.unregisters) << c.file << " " << c.doRegister;
    EXPECT_EQ(RegistryViewFlag, static_cast<uint32_t>(KEY_WOW64_32KEY));
    EXPECT_FALSE(FsRedirectionDisabled);
  }
  SetEnvironmentVariableA("REGTESTDLL_RESULT", nullptr);
  // Without a result variable the registration still runs and nothing is written.
  SetVariable("R", "kept", "test");
  runner.Run("Register Library", {dll, "TRUE", ""});
  // The loop ended at 2 registrations, so 3 proves that this run reached the server.
  EXPECT_EQ(count("Register"), 3u);
  EXPECT_EQ(GetVariable("R"), "kept");
  SetEnvironmentVariableA("REGTESTDLL_KEY", nullptr);
  RegDeleteKeyA(HKEY_CURRENT_USER, kRecord);
}

}  // namespace
