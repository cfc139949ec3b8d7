// The assembly cache over a recording Fusion.dll: fake framework keys in HKLM point at a test
// folder holding it (the bench makes these programs prefer it to Wine's own, scripts/wine-env). The removal tools are the carried stand-ins (mgac.exe, mgacy.exe beside the
// test program), which load the same fake.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "backends/gac/AssemblyCache_w32.h"
#include "backends/msi/MsiApi_w32.h"
#include "core/uRegEx_w32.h"

namespace {

// The tests write and delete this tree under HKLM, so they need the rights to do so.
const char kKey[] = "SOFTWARE\\Microsoft\\.NETFramework";

// Keeps the trailing backslash, so file names can be appended directly.
std::string BinDir() {
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.rfind('\\') + 1);
}

// Drops the fake's "create" and "release" lines, leaving just the installs and uninstalls to
// compare. A log that does not exist gives an empty list, which is how tests show that Fusion was
// not called.
std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != "release" && line.rfind("create", 0) != 0) lines.push_back(line);
  return lines;
}

// The install reference as the fake logs it: structure size, flags, scheme, identifier and data.
// The size 32 holds for a 32-bit build: 4 + 4 + 16 for the two numbers and the GUID, plus two
// pointers of 4 bytes; with 8-byte pointers it would be 40.
const char kReference[] = "32,0,{2EC93463-B0C3-45E1-8364-327E96AEA856},{PRODUCT-CODE},Brambleworks";

// Gives each test a private framework root with a fake Fusion.dll in all three version folders.
// The folders exist from the start, but the code finds them only after Frameworks has written the
// registry keys.
class AssemblyCacheTest : public ::testing::Test {
 protected:
  std::string root, log;

  void SetUp() override {
    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test programs running at the same time out of each other's folders.
    root = std::string(temp) + "gac-test-" + std::to_string(GetCurrentProcessId()) + "\\";
    for (const char* v : {"v1.1.4322", "v2.0.50727", "v4.0.30319"}) {
      CreateDirectoryA(root.c_str(), nullptr);
      CreateDirectoryA((root + v).c_str(), nullptr);
      ASSERT_TRUE(CopyFileA((BinDir() + "fakefusion.dll").c_str(),
                            (root + v + "\\Fusion.dll").c_str(), FALSE));
    }
    log = root + "fusion.log";
    // The fake is steered through environment variables, which the removal tools started by the
    // tests inherit, so one setting covers both the loaded DLL and the child processes.
    SetEnvironmentVariableA("FAKE_FUSION_LOG", log.c_str());
    SetEnvironmentVariableA("FAKE_FUSION_HR", nullptr);
    SetEnvironmentVariableA("FAKE_FUSION_DISPOSITION", nullptr);
    // The cached folders are process-wide and would otherwise carry over from the test before.
    ClearDotNetFolders();
  }
  void TearDown() override {
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    ClearDotNetFolders();
    SetMsiApi(nullptr);
    SetEnvironmentVariableA("FAKE_FUSION_LOG", nullptr);
    SetEnvironmentVariableA("FAKE_FUSION_HR", nullptr);
    SetEnvironmentVariableA("FAKE_FUSION_DISPOSITION", nullptr);
    for (const char* v : {"v1.1.4322", "v2.0.50727", "v4.0.30319"}) {
      // Windows does not delete a DLL that is still loaded, so every TAssemblyCacheInfo must be
      // gone before TearDown. The tests hold them as locals or temporaries for that reason.
      DeleteFileA((root + v + "\\Fusion.dll").c_str());
      RemoveDirectoryA((root + v).c_str());
    }
    // RemoveDirectoryA works only on an empty folder, so the log and the version folders have to
    // go before the root.
    DeleteFileA(log.c_str());
    RemoveDirectoryA(root.c_str());
  }
  // Framework keys: InstallRoot (without its trailing backslash) and the given Policy keys.
  void Frameworks(const std::vector<std::string>& policies) {
    // Starts from an empty tree, so a second call within one test leaves just the policies it
    // names and not those of the first.
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    DWORD error = 0;
    // The root is written without its backslash, so a result equal to root proves that
    // GetDotNetInstallRoot adds it.
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, "InstallRoot",
                                    root.substr(0, root.size() - 1), error));
    for (const std::string& p : policies) {
      HKEY k;
      ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, (std::string(kKey) + "\\Policy\\" + p).c_str(), &k),
                ERROR_SUCCESS);
      RegCloseKey(k);
    }
    // Has to follow the registry changes, as folders already found would otherwise still be
    // returned from the cache.
    ClearDotNetFolders();
  }
};

// Each row sets the Policy keys and expects one folder per index. With only v1.1, index 3 falls
// back to v1.1.4322 while 1 and 2 stay empty, although their folders exist on disk: the key
// decides, not the folder.
TEST_F(AssemblyCacheTest, FrameworkFoldersFollowThePolicyKeys) {
  struct Case {
    std::vector<std::string> policies;
    const char* dirs[4];  // expected folder below the root for index 0..3, "" for none
  } cases[] = {
      {{"v4.0", "v2.0", "v1.1"}, {"v1.1.4322", "v2.0.50727", "v4.0.30319", "v4.0.30319"}},
      {{"v4.0", "v2.0"}, {"", "v2.0.50727", "v4.0.30319", "v4.0.30319"}},
      {{"v1.1"}, {"v1.1.4322", "", "", "v1.1.4322"}},
      {{}, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    Frameworks(c.policies);
    EXPECT_EQ(GetDotNetInstallRoot(), root);
    for (int i = 0; i < 4; ++i) {
      // An expected "" stays empty instead of becoming the bare root.
      const std::string want = *c.dirs[i] ? root + c.dirs[i] + "\\" : "";
      EXPECT_EQ(GetDotNetFrameworkDir(i), want) << "index " << i << ", " << c.policies.size();
    }
  }
  // An empty slot is looked up again: the framework installed later is found.
  Frameworks({});
  EXPECT_EQ(GetDotNetFrameworkDir(3), "");
  HKEY k;
  RegCreateKeyA(HKEY_LOCAL_MACHINE, (std::string(kKey) + "\\Policy\\v2.0").c_str(), &k);
  RegCloseKey(k);
  // The key was added without ClearDotNetFolders, so this passes only because the empty result was
  // not cached.
  EXPECT_EQ(GetDotNetFrameworkDir(3), root + "v2.0.50727\\");
  // Without keys at all nothing is found and nothing is loaded.
  SHDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
  // The root was cached by the lookups above, so deleting the keys alone would not be noticed.
  ClearDotNetFolders();
  EXPECT_EQ(GetDotNetInstallRoot(), "");
  // With no framework the default constructor gets an empty folder and loads nothing, and both
  // operations answer false instead of using a null interface.
  TAssemblyCacheInfo none;
  EXPECT_FALSE(none.Available());
  EXPECT_FALSE(none.InstallAssembly("C:\\a.dll", "{P}", false));
  EXPECT_FALSE(none.UninstallAssembly("a", "{P}", true));
}

TEST_F(AssemblyCacheTest, InstallAndRemovalPassTheFlagsAndTheProductReference) {
  // With v2.0 as the only policy, the default constructor loads the fake from the v2.0.50727
  // folder.
  Frameworks({"v2.0"});
  {
    TAssemblyCacheInfo cache;
    ASSERT_TRUE(cache.Available());
    EXPECT_TRUE(cache.InstallAssembly("C:\\app\\Lib.dll", "{PRODUCT-CODE}", false));
    EXPECT_TRUE(cache.InstallAssembly("C:\\app\\Lib.dll", "{PRODUCT-CODE}", true));
    EXPECT_TRUE(cache.UninstallAssembly("Lib,Version=1.0.0.0", "{PRODUCT-CODE}", false));
    EXPECT_TRUE(cache.UninstallAssembly("Lib,Version=1.0.0.0", "{PRODUCT-CODE}", true));
    // The top bit of this code is set, which makes it a negative HRESULT and so a failure. The
    // fake picks the change up while cache is already loaded.
    SetEnvironmentVariableA("FAKE_FUSION_HR", "0x80070005");
    EXPECT_FALSE(cache.InstallAssembly("C:\\app\\Lib.dll", "{PRODUCT-CODE}", false));
    EXPECT_FALSE(cache.UninstallAssembly("Lib", "{PRODUCT-CODE}", false));
    SetEnvironmentVariableA("FAKE_FUSION_HR", "1");  // S_FALSE is no failure
    EXPECT_TRUE(cache.UninstallAssembly("Lib", "{PRODUCT-CODE}", false));
  }
  const std::string ref = kReference;
  // One line for each of the seven calls in order, the two failed ones included. Flags 1 is the
  // plain refresh and 2 the forced one; ref=none comes from withoutReference, and disposition=none
  // from the null pointer the wrapper passes.
  const std::vector<std::string> want = {
      "install flags=1 path=C:\\app\\Lib.dll ref=" + ref,
      "install flags=2 path=C:\\app\\Lib.dll ref=" + ref,
      "uninstall flags=0 name=Lib,Version=1.0.0.0 ref=" + ref + " disposition=none",
      "uninstall flags=0 name=Lib,Version=1.0.0.0 ref=none disposition=none",
      "install flags=1 path=C:\\app\\Lib.dll ref=" + ref,
      "uninstall flags=0 name=Lib ref=" + ref + " disposition=none",
      "uninstall flags=0 name=Lib ref=" + ref + " disposition=none",
  };
  EXPECT_EQ(ReadLines(log), want);
  // The native engine's cache is the same wrapper.
  DeleteFileA(log.c_str());
  // The temporary unloads its Fusion.dll at the end of this statement, before the log is read.
  EXPECT_TRUE(TGacAssemblyCache().InstallAssembly("C:\\x.dll", "{PRODUCT-CODE}", true));
  EXPECT_EQ(ReadLines(log),
            std::vector<std::string>{"install flags=2 path=C:\\x.dll ref=" + ref});
}

// ---- The package's assemblies, over an in-memory MsiAssembly and MsiAssemblyName

struct FakePackage {
  // An in-memory package behind the fake Msi functions below. Opening a view copies the matching
  // rows into views, and each fetch moves one of them into records under a new handle.
  std::vector<std::string> components;  // MsiAssembly rows
  struct Row {
    std::string component, name, value;
  };
  std::vector<Row> names;  // MsiAssemblyName rows
  std::vector<std::string> queries;
  std::map<MSIHANDLE_T, std::vector<std::string>> views;  // rows left to fetch
  std::map<MSIHANDLE_T, std::string> records;
  // Views and records draw their handles from this one counter, so no two share a number; the
  // first is 101, well away from the database's 1.
  MSIHANDLE_T next = 100;
};
// The Msi functions are plain function pointers and cannot carry state, so they reach the package
// through this global. It is valid only between the SetUp and TearDown of MsiAssemblyRemovalTest.
FakePackage* g_package = nullptr;

// Returns the text from the end of before up to the next single quote: given "`Name` = '" and a
// query ending in `Name` = 'Version', it yields Version. A doubled quote would cut it short, so
// test components contain none.
std::string Between(const std::string& text, const std::string& before) {
  size_t at = text.find(before);
  if (at == std::string::npos) return "";
  at += before.size();
  return text.substr(at, text.find('\'', at) - at);
}

UINT WINAPI FakeOpenDatabase(LPCSTR path, LPCSTR persist, MSIHANDLE_T* db) {
  // A null persist argument means read-only, so opening the package in another mode would fail the
  // tests.
  if (std::string(path) != "C:\\pkg.msi" || persist != nullptr) return ERROR_OPEN_FAILED;
  *db = 1;
  return ERROR_SUCCESS;
}
UINT WINAPI FakeOpenView(MSIHANDLE_T, LPCSTR query, MSIHANDLE_T* view) {
  FakePackage& p = *g_package;
  const std::string q = query;
  p.queries.push_back(q);
  std::vector<std::string> rows;
  // The query is compared literally, both spaces after FROM included; any other text is taken for
  // a lookup in the name table.
  if (q == "SELECT * FROM  `MsiAssembly`") {
    rows = p.components;
  } else {
    const std::string component = Between(q, "`Component_` = '"), name = Between(q, "`Name` = '");
    // Names are matched with regard to case, so PublicKeyToken and publicKeyToken are different
    // rows, as the reader's second token query expects.
    for (const FakePackage::Row& r : p.names)
      if (r.component == component && r.name == name) rows.push_back(r.value);
  }
  *view = ++p.next;
  p.views[*view] = rows;
  return ERROR_SUCCESS;
}
UINT WINAPI FakeExecute(MSIHANDLE_T, MSIHANDLE_T) { return ERROR_SUCCESS; }
UINT WINAPI FakeFetch(MSIHANDLE_T view, MSIHANDLE_T* record) {
  std::vector<std::string>& rows = g_package->views[view];
  // The rows are used up as they are fetched, so a view that matched nothing ends at its first
  // fetch.
  if (rows.empty()) return ERROR_NO_MORE_ITEMS;
  *record = ++g_package->next;
  g_package->records[*record] = rows.front();
  rows.erase(rows.begin());
  return ERROR_SUCCESS;
}
UINT WINAPI FakeClose(MSIHANDLE_T) { return ERROR_SUCCESS; }
UINT WINAPI FakeCloseHandle(MSIHANDLE_T) { return ERROR_SUCCESS; }
// Follows the size rule RecordText depends on. For "Alpha" a size of 0 gives ERROR_MORE_DATA and
// 5; the second call with 6 has room for the terminator, copies the text and sets 5 again.
UINT WINAPI FakeGetString(MSIHANDLE_T record, UINT field, LPSTR value, DWORD* size) {
  const std::string& text = g_package->records[record];
  if (field != 1) return ERROR_INVALID_PARAMETER;
  if (*size <= text.size()) {
    *size = text.size();
    return ERROR_MORE_DATA;
  }
  memcpy(value, text.c_str(), text.size() + 1);
  *size = text.size();
  return ERROR_SUCCESS;
}

// Adds the fake package to the framework fixture, so a test can run the real removal tools against
// the fake Fusion.dll with identities taken from memory.
class MsiAssemblyRemovalTest : public AssemblyCacheTest {
 protected:
  FakePackage package;
  TMsiApi api{};
  void SetUp() override {
    AssemblyCacheTest::SetUp();
    // Starts from the system's table, so entries not replaced below keep their usual functions.
    api = SystemMsiApi();
    api.OpenDatabaseA = FakeOpenDatabase;
    api.DatabaseOpenViewA = FakeOpenView;
    api.ViewExecute = FakeExecute;
    api.ViewFetch = FakeFetch;
    api.ViewClose = FakeClose;
    api.CloseHandle = FakeCloseHandle;
    api.RecordGetStringA = FakeGetString;
    g_package = &package;
    // The table is passed by address and api is a member of the fixture, so TearDown takes it back
    // before the fixture is destroyed.
    SetMsiApi(&api);
  }
  void TearDown() override {
    SetMsiApi(nullptr);
    g_package = nullptr;
    AssemblyCacheTest::TearDown();
  }
};

// CompB has no token row, so its entry is empty instead of missing, and its Culture row is not
// asked for.
TEST_F(MsiAssemblyRemovalTest, ReadsNamesVersionsAndTokensPerComponent) {
  package.components = {"CompA", "CompB"};
  package.names = {{"CompA", "Name", "Alpha"},
                   {"CompA", "Version", "1.0.0.0"},
                   {"CompA", "PublicKeyToken", "0123456789abcdef"},
                   {"CompB", "Name", "Beta"},
                   {"CompB", "Version", "2.0.0.0"},
                   {"CompB", "Culture", "neutral"}};
  const TMsiAssemblyList list = ReadMsiAssemblies("C:\\pkg.msi");
  EXPECT_EQ(list.names, (std::vector<AnsiString>{"Alpha", "Beta"}));
  EXPECT_EQ(list.versions, (std::vector<AnsiString>{"1.0.0.0", "2.0.0.0"}));
  EXPECT_EQ(list.tokens, (std::vector<AnsiString>{"0123456789abcdef", ""}));
  EXPECT_EQ(package.queries.front(), "SELECT * FROM  `MsiAssembly`");
  // The fake refuses this path, which shows that a package that cannot be opened gives an empty
  // list and raises nothing.
  EXPECT_TRUE(ReadMsiAssemblies("C:\\other.msi").names.empty());
}

TEST_F(MsiAssemblyRemovalTest, TheStandInToolRemovesEachAssemblyWithoutReference) {
  Frameworks({"v4.0", "v2.0"});
  package.components = {"CompA", "CompB"};
  package.names = {{"CompA", "Name", "Alpha"},
                   {"CompA", "Version", "1.0.0.0"},
                   {"CompA", "PublicKeyToken", "0123456789abcdef"},
                   {"CompB", "Name", "Beta"},
                   {"CompB", "Version", "2.0.0.0"}};
  const std::string tool = BinDir() + "mgacy.exe";
  // The tool is a separate process, and the call waits for it, so the log is complete when it is
  // read below.
  EXPECT_EQ(RemoveMsiAssemblies("C:\\pkg.msi", tool), 0);
  // The tool asks Fusion for the disposition, unlike TAssemblyCacheInfo, which passes null; this
  // is why the lines end in "asked" here.
  EXPECT_EQ(ReadLines(log),
            (std::vector<std::string>{
                "uninstall flags=0 name=Alpha,Version=1.0.0.0,PublicKeyToken=0123456789abcdef "
                "ref=none disposition=asked",
                "uninstall flags=0 name=Beta,Version=2.0.0.0 ref=none disposition=asked"}));

  // The exit code is the last run's: an assembly still referenced is not removed (1).
  SetEnvironmentVariableA("FAKE_FUSION_DISPOSITION", "5");
  EXPECT_EQ(RemoveMsiAssemblies("C:\\pkg.msi", tool), 1);
  SetEnvironmentVariableA("FAKE_FUSION_DISPOSITION", nullptr);
  SetEnvironmentVariableA("FAKE_FUSION_HR", "0x80070005");
  EXPECT_EQ(RemoveMsiAssemblies("C:\\pkg.msi", tool), 1);
  // A tool that cannot start.
  EXPECT_EQ(RemoveMsiAssemblies("C:\\pkg.msi", root + "missing.exe"), -1);
  // The 2.0 tool without its framework says so (2); the 4.0 one still works.
  SetEnvironmentVariableA("FAKE_FUSION_HR", nullptr);
  // Removes the v2.0 policy set at the start, so the two tools now differ: mgac.exe reports 2,
  // while mgacy.exe still finds its framework.
  Frameworks({"v4.0"});
  EXPECT_EQ(RemoveMsiAssemblies("C:\\pkg.msi", BinDir() + "mgac.exe"), 2);
  EXPECT_EQ(RemoveMsiAssemblies("C:\\pkg.msi", tool), 0);
}

// Covers both ways to get no parameters: a package without rows, and one name with two versions.
TEST_F(MsiAssemblyRemovalTest, UnequalOrEmptyListsRunNoTool) {
  Frameworks({"v4.0"});
  const std::string tool = BinDir() + "mgacy.exe";
  EXPECT_EQ(RemoveMsiAssemblies("C:\\pkg.msi", tool), 0);  // no assemblies
  package.components = {"CompA"};
  package.names = {{"CompA", "Name", "Alpha"},
                   {"CompA", "Version", "1.0.0.0"},
                   {"CompA", "Version", "1.0.0.1"}};
  // The missing tool would give -1 if it were started, so 0 proves that no run was attempted.
  EXPECT_EQ(RemoveMsiAssemblies("C:\\pkg.msi", root + "missing.exe"), 0);
  EXPECT_TRUE(ReadLines(log).empty());
}

}  // namespace

// The carried tool on its own: its command line as the C runtime splits it, its exit codes and
// the line it prints (which must reach a redirected output before the process ends).
class RemovalToolTest : public AssemblyCacheTest {
 protected:
  // The preset code stays when the process cannot be started, and it matches none of the expected
  // exit codes, so such a run fails the test.
  struct TRun {
    DWORD code = 0xFFFFFFFF;
    std::string output;
  };
  int runs = 0;
  // The base TearDown cannot remove the root while an output file in it is still held open. The
  // loop then tries again up to 100 times, 20 ms apart, about two seconds in all, and ends as soon
  // as the folder is gone.
  void TearDown() override {
    AssemblyCacheTest::TearDown();
    // The output files go once the last handle to them closes.
    for (int i = 0; i < 100 && GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
      if (RemoveDirectoryA(root.c_str())) break;
      Sleep(20);
    }
  }
  // Starts mgacy.exe with its output and error streams sent to one file, waits for it, and returns
  // the exit code and the text. The arguments are passed on unchanged, because how the tool splits
  // them is what is being tested.
  TRun Run(const std::string& args) {
    TRun run;
    // A file per run: Wine's console host may hold the inherited handle a moment longer.
    const std::string outFile = root + "tool" + std::to_string(++runs) + ".out";
    // The TRUE makes the handle inheritable; the child can write to it only with this and the
    // inherit flag of CreateProcessA together.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    // Sharing for reading and deletion lets the file be read and deleted below even if another
    // process still holds the inherited handle.
    HANDLE out = CreateFileA(outFile.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                             CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE) << outFile << " " << GetLastError();
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    std::string command = "\"" + BinDir() + "mgacy.exe\" " + args;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &si, &pi)) {
      WaitForSingleObject(pi.hProcess, INFINITE);
      GetExitCodeProcess(pi.hProcess, &run.code);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    CloseHandle(out);
    // Binary mode keeps the \r\n that the expected texts contain; text mode would turn it into \n.
    std::ifstream in(outFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    in.close();
    DeleteFileA(outFile.c_str());
    return run;
  }
};

// The rows cover the splitting rules: a backslash before a quote gives a literal quote, and text
// right after a closing quote joins the same argument, so "x y"z arrives as x yz. A surplus
// argument, an empty name, another switch or no arguments give the usage text and code 3, with no
// call to Fusion.
TEST_F(RemovalToolTest, SplitsItsCommandLineLikeTheRuntimeAndReportsEachRemoval) {
  Frameworks({"v4.0"});
  const std::string usage = "usage: /u <assembly name>[,Version=...][,PublicKeyToken=...]\r\n";
  struct Case {
    const char* args;
    DWORD code;
    std::string output;  // "" with a logged name: the line the tool prints for that name
    const char* name;    // the name Fusion receives, nullptr for no call
  } cases[] = {
      {"/u Alpha,Version=1.0.0.0", 0, "", "Alpha,Version=1.0.0.0"},
      {"/U \"Beta, Version=2.0.0.0\"", 0, "", "Beta, Version=2.0.0.0"},
      {"/u a\\\"b", 0, "", "a\"b"},
      {"/u \"x y\"z", 0, "", "x yz"},
      {"/u Alpha Beta", 3, usage, nullptr},
      {"/u \"\"", 3, usage, nullptr},
      {"/x Alpha", 3, usage, nullptr},
      {"", 3, usage, nullptr},
  };
  for (const Case& c : cases) {
    // The log grows with each call, as the longer tests show, so it is cleared to leave this
    // case's line alone.
    DeleteFileA(log.c_str());
    const TRun run = Run(c.args);
    EXPECT_EQ(run.code, c.code) << c.args;
    if (c.name) {
      EXPECT_EQ(run.output, std::string(c.name) + ": removed (0x00000000)\r\n") << c.args;
      EXPECT_EQ(ReadLines(log), (std::vector<std::string>{std::string("uninstall flags=0 name=") +
                                                          c.name + " ref=none disposition=asked"}))
          << c.args;
    } else {
      EXPECT_EQ(run.output, c.output) << c.args;
      EXPECT_TRUE(ReadLines(log).empty()) << c.args;
    }
  }
  // Left in place or failed: 1, with the result code in the line.
  SetEnvironmentVariableA("FAKE_FUSION_DISPOSITION", "5");
  // The call itself succeeds here, hence the zero code in the line; the disposition alone makes
  // the tool report the assembly as not removed.
  TRun run = Run("/u Alpha");
  EXPECT_EQ(run.code, 1u);
  EXPECT_EQ(run.output, "Alpha: not removed (0x00000000)\r\n");
  SetEnvironmentVariableA("FAKE_FUSION_DISPOSITION", nullptr);
  SetEnvironmentVariableA("FAKE_FUSION_HR", "0x80070005");
  run = Run("/u Alpha");
  EXPECT_EQ(run.code, 1u);
  EXPECT_EQ(run.output, "Alpha: not removed (0x80070005)\r\n");
  // Without its framework: 2 and the message.
  SetEnvironmentVariableA("FAKE_FUSION_HR", nullptr);
  // The v2.0 framework is present, yet mgacy.exe does not fall back to it and names the missing
  // v4.0.
  Frameworks({"v2.0"});
  run = Run("/u Alpha");
  EXPECT_EQ(run.code, 2u);
  EXPECT_EQ(run.output, "The .NET Framework v4.0 is not present.\r\n");
}
