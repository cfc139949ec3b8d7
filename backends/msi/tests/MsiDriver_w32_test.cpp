// The Windows Installer driver under Wine: the package fix-ups on a package built here with
// wixl (read back with msiinfo), the driver's roads through a replaced installer table (busy
// installer, patch, removal, failures, cancels), the UI handler, and real installs, maintenance
// and removal of a per-user package through the system's installer.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/msi/MsiApi_w32.h"
#include "backends/msi/MsiDriver.h"
#include "backends/msi/MsiDriver_w32.h"
#include "backends/msi/MsiPackage_w32.h"
#include "backends/msi/MsiRules.h"
#include "backends/native/UndoLog.h"
#include "base/Forms_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions.h"
#include "core/SetupEntry.h"
#include "core/TraceLog.h"
#include "core/VariableManager.h"
#include "dialogs/Progress.h"
#include "dialogs/uDlgAPI_w32.h"
#include "dialogs/uPool_w32.h"
#include "ui/Controls_w32.h"
#include "ui/FormStream.h"
#include "script/EngineCache.h"
#include "tests/support/HangGuard_w32.h"

namespace {

// The fake-installer tests and the package fix-up tests share this product code. The real installs
// use kRealCode instead, so a product they leave behind cannot be mistaken for this one.
const char kCode[] = "{5A1E0D11-2222-3333-4444-555555555555}";

// Binary mode keeps CR LF as stored, which the property file and table checks compare exactly. A
// file that cannot be opened reads as an empty string, so callers cannot tell a missing file from
// an empty one.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A work folder on the host's /tmp, reachable from both sides: Z:\tmp\... here, /tmp/... for
// the host tools.
class HostFolder {
 public:
  // The process id keeps two test runs at the same time out of each other's folder. A leftover
  // folder of the same name is emptied first, so files from an earlier run cannot satisfy a later
  // existence check.
  explicit HostFolder(const std::string& name) {
    unix_ = "/tmp/msi-w32-" + name + "-" + std::to_string(GetCurrentProcessId()) + "/";
    // "/tmp/msi-w32-real-12/" becomes "Z:\tmp\msi-w32-real-12\". Both forms end in their
    // separator, which is why Win() and Unix() simply append the relative name.
    win_ = "Z:" + StringReplace(unix_, "/", "\\", rfReplaceAll);
    DeleteFolderContents(win_, true);
    ForceDirectoriesAnsi(win_);
  }
  // The contents go first because RemoveDirectoryA removes only an empty folder.
  ~HostFolder() {
    DeleteFolderContents(win_, true);
    RemoveDirectoryA(win_.c_str());
  }
  std::string Win(const std::string& rel = "") const { return win_ + rel; }
  std::string Unix(const std::string& rel = "") const { return unix_ + rel; }

 private:
  std::string win_, unix_;
};

// Runs a host shell command. Wine starts Unix programs but reports no exit status for them,
// so the command drops a marker file when it has ended.
bool RunHost(const HostFolder& dir, const std::string& command) {
  const std::string marker = "host.done";
  // A marker left by the previous command would end the wait below at once, before this command
  // had done its work.
  DeleteFileA(dir.Win(marker).c_str());
  // The ";" lets touch run whether or not the command succeeded, so the marker means "ended", not
  // "worked". The command sits inside double quotes, so callers must quote their paths with single
  // quotes.
  std::string line = "Z:\\bin\\sh -c \"" + command + " ; touch '" + dir.Unix(marker) + "'\"";
  STARTUPINFOA si{sizeof si};
  PROCESS_INFORMATION pi{};
  // The command line parameter is a writable buffer, hence &line[0] instead of c_str().
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  // 600 rounds of 50 ms give the command about 30 seconds; after that the result is false although
  // the command may still be running.
  for (int i = 0; i < 600; ++i) {
    if (FileExistsAnsi(dir.Win(marker))) return true;
    Sleep(50);
  }
  return false;
}

std::string DataScript() {
  // ENGINE_SOURCE_DIR is Z:/... under Wine; the host sees the same path without the drive.
  return std::string(ENGINE_SOURCE_DIR).substr(2) + "/backends/msi/tests/data/make-fixture.sh";
}

// Builds the fixture package into dir: fixture.msi ("assembly": with the assembly tables).
bool MakeFixture(const HostFolder& dir, const std::string& code, const std::string& version,
                 const std::string& kind = "") {
  // RunHost only tells that the script ended, so the existence of fixture.done decides whether the
  // package was built. HostFolder starts out empty, so the first build in a folder cannot find an
  // old one.
  return RunHost(dir, "sh '" + DataScript() + "' '" + dir.Unix() + "' '" + code + "' " +
                          version + " " + kind) &&
         FileExistsAnsi(dir.Win("fixture.done"));
}

// msiinfo's export of one table (tab-separated, rows as stored: CR LF stays raw).
std::string ExportTable(const HostFolder& dir, const std::string& package,
                        const std::string& table) {
  const std::string out = table + ".idt";
  // Without the delete, a failed export would hand back the result of the previous call for the
  // same table.
  DeleteFileA(dir.Win(out).c_str());
  // Error output goes into the same file, so a failing check that prints the table shows msiinfo's
  // complaint as well.
  RunHost(dir, "msiinfo export '" + dir.Unix(package) + "' " + table + " > '" + dir.Unix(out) +
                   "' 2>&1");
  return ReadAll(dir.Win(out));
}

std::string SummaryInfo(const HostFolder& dir, const std::string& package) {
  DeleteFileA(dir.Win("suminfo.txt").c_str());
  RunHost(dir, "msiinfo suminfo '" + dir.Unix(package) + "' > '" + dir.Unix("suminfo.txt") +
                   "' 2>&1");
  return ReadAll(dir.Win("suminfo.txt"));
}

class MsiFixups : public testing::Test {
 protected:
  // The variables, the instance state and the property queue live for the process, so a previous
  // test's leftovers have to go before the package is built. TearDown clears the last two again
  // for the tests that follow.
  void SetUp() override {
    ClearVariables();
    ClearInstanceState();
    // Taking the queue and dropping the result is how it is emptied.
    TakePackagePropertyQueue();
    ASSERT_TRUE(MakeFixture(dir, kCode, "1.0.0")) << ReadAll(dir.Win("fixture.log"));
    package = dir.Win("fixture.msi");
  }
  void TearDown() override {
    ClearInstanceState();
    TakePackagePropertyQueue();
  }
  HostFolder dir{"fixups"};
  std::string package;
};

TEST_F(MsiFixups, PropertiesReachThePropertyTable) {
  AddPackageProperty("FIXTUREVALUE", "it's\r\nnew");  // the package has it: updated
  QueueMsiProperty("ADDEDPROP", "plain");                // inserted
  WritePackageProperties(package, kCode, "{REV}");
  const std::string table = ExportTable(dir, "fixture.msi", "Property");
  // The quote in "it's" is stored as $QUOTE$, while the line break comes back as a real CR LF
  // within the value. The row therefore spans two lines of the export.
  EXPECT_NE(table.find("FIXTUREVALUE\tit$QUOTE$s\r\nnew\r\n"), std::string::npos) << table;
  EXPECT_NE(table.find("ADDEDPROP\tplain\r\n"), std::string::npos) << table;
  EXPECT_EQ(table.find("packaged"), std::string::npos);
  // The queue is spent: a second write changes nothing.
  EXPECT_EQ(TakePackagePropertyQueue(), nullptr);
  // No new instance pending: the codes stay.
  EXPECT_NE(table.find(std::string("ProductCode\t") + kCode), std::string::npos);
  EXPECT_TRUE(InstancePackagePath.empty());
}

// With NewInstancePending set, one write has to renew three things: the component codes, the
// ProductCode property and the revision in the summary information. It also records the package
// path and sets ComponentIdsRenewed.
TEST_F(MsiFixups, NewInstanceGetsFreshCodesOnce) {
  NewInstancePending = true;
  const std::string newCode = "{ABCDEF00-1111-2222-3333-444444444444}";
  const std::string revision = "{FEDCBA00-1111-2222-3333-444444444444}";
  AddPackageProperty("A", "1");
  AddPackageProperty("B", "2");
  WritePackageProperties(package, newCode, revision);
  EXPECT_TRUE(ComponentIdsRenewed);
  EXPECT_EQ(InstancePackagePath, package);
  const std::string component = ExportTable(dir, "fixture.msi", "Component");
  EXPECT_EQ(component.find("{11111111-2222-3333-4444-777777777777}"), std::string::npos)
      << component;
  const size_t at = component.find("MainFile\t{");
  ASSERT_NE(at, std::string::npos) << component;
  // "MainFile" and the tab take 9 characters, so at + 9 is the opening brace. A braced GUID has 38
  // characters: 32 digits, 4 hyphens and 2 braces.
  const std::string fresh = component.substr(at + 9, 38);
  // Windows Installer accepts GUIDs in upper case only, so a generated code must equal its own
  // upper-cased form.
  EXPECT_EQ(fresh, UpperCase(fresh));
  EXPECT_NE(ExportTable(dir, "fixture.msi", "Property").find("ProductCode\t" + newCode),
            std::string::npos);
  EXPECT_NE(SummaryInfo(dir, "fixture.msi").find(revision), std::string::npos);
  // Within the run the component codes change once only.
  AddPackageProperty("C", "3");
  // The first write took A and B off the queue, so this one carries C alone. Finding the same
  // fresh code afterwards proves that the component table was not renewed a second time.
  WritePackageProperties(package, newCode, revision);
  EXPECT_NE(ExportTable(dir, "fixture.msi", "Component").find(fresh), std::string::npos);
}

TEST_F(MsiFixups, ShortcutAndProgIdRenames) {
  TStringList shortcuts;
  // The list is read in threes: folder, new name, new description. The double quotes keep "New
  // Name" together as one entry; the single quote in the description is stored as it is, unlike in
  // a property value.
  shortcuts.SetCommaText("INSTALLDIR,\"New Name\",\"it's new\"");
  RenamePackageShortcuts(package, shortcuts);
  const std::string table = ExportTable(dir, "fixture.msi", "Shortcut");
  EXPECT_NE(table.find("S1\tINSTALLDIR\tNew Name\tMainFile\tMain\t\tit's new"),
            std::string::npos)
      << table;
  // S2 lies in OTHERDIR, which the list does not mention, so both its name and its description
  // must be untouched.
  EXPECT_NE(table.find("S2\tOTHERDIR\tKEEPNAME\tMainFile\tMain\t\tkept"), std::string::npos);
  TStringList progIds;
  // Again a group of three: the ProgId to replace, its new name and its description.
  progIds.SetCommaText("PLACEHOLDER.1,App.Document.1,\"App Document\"");
  RenamePackageProgIds(package, progIds);
  const std::string prog = ExportTable(dir, "fixture.msi", "ProgId");
  EXPECT_NE(prog.find("\tApp Document\t"), std::string::npos) << prog;
  EXPECT_NE(prog.find("App.Document.1\t"), std::string::npos) << prog;
  EXPECT_EQ(prog.find("PLACEHOLDER"), std::string::npos) << prog;
}

TEST_F(MsiFixups, PlatformSwitchAndWordCount) {
  SetPackagePlatform(package, "x64");
  SetPackageWordCount(package);
  const std::string info = SummaryInfo(dir, "fixture.msi");
  EXPECT_NE(info.find("Template: x64;1033"), std::string::npos) << info;
  // msiinfo shows the word count under "Source". The blank after the 8 keeps a number such as 80
  // from matching.
  EXPECT_NE(info.find("Source: 8 "), std::string::npos) << info;
  const std::string component = ExportTable(dir, "fixture.msi", "Component");
  // 256 is the installer's attribute bit for a 64-bit component; the platform switch sets it on
  // this row, which has a component code.
  EXPECT_NE(component.find("INSTALLDIR\t256\t"), std::string::npos) << component;
  // The two tabs in a row mean an empty component code. Such a row keeps its attributes at 0 even
  // when the package becomes x64.
  EXPECT_NE(component.find("Stays32\t\tINSTALLDIR\t0\t"), std::string::npos) << component;
  // Back to 32 bits: the template only, then the 64-bit bit goes again.
  SetPackagePlatform(package, "Win32");
  // The platform name and the template text differ here: "Win32" is written as "Intel", while
  // "x64" stands as it is.
  EXPECT_NE(SummaryInfo(dir, "fixture.msi").find("Template: Intel;1033"), std::string::npos);
  EXPECT_NE(ExportTable(dir, "fixture.msi", "Component").find("INSTALLDIR\t0\t"),
            std::string::npos);
  // A package that cannot be opened is left alone, quietly.
  SetPackagePlatform(dir.Win("missing.msi"), "x64");
  SetPackageWordCount(dir.Win("missing.msi"));
}

// The property write and the platform switch each change the package, and neither is meant for the
// assembly tables. Their rows must read the same after both passes.
TEST(MsiFixture, AssemblyTablesSurviveTheFixups) {
  HostFolder dir("assembly");
  ASSERT_TRUE(MakeFixture(dir, kCode, "1.0.0", "assembly")) << ReadAll(dir.Win("fixture.log"));
  TakePackagePropertyQueue();
  AddPackageProperty("A", "1");
  WritePackageProperties(dir.Win("fixture.msi"), kCode, "{REV}");
  SetPackagePlatform(dir.Win("fixture.msi"), "x64");
  EXPECT_NE(ExportTable(dir, "fixture.msi", "MsiAssembly").find("MainFile\tMain\t\t\t0"),
            std::string::npos);
  const std::string names = ExportTable(dir, "fixture.msi", "MsiAssemblyName");
  EXPECT_NE(names.find("MainFile\tName\tFixture.Assembly"), std::string::npos) << names;
  EXPECT_NE(names.find("MainFile\tVersion\t1.0.0.0"), std::string::npos) << names;
}

TEST(MsiHelpers, TempPackagesAndSourceListAndErrorText) {
  const char* tempKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages";
  HKEY key;
  // The key lies under HKEY_LOCAL_MACHINE, so the test needs the right to write there.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, tempKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const std::string mine = std::string("C:\\x\\") + kCode + ".msi";
  const std::string other = "C:\\x\\{99999999-2222-3333-4444-555555555555}.msi";
  // The size of a REG_SZ value counts its terminating zero: one character plus the zero is 2.
  RegSetValueExA(key, mine.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  RegSetValueExA(key, other.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  CleanTempPackages(LowerCase(kCode));  // the code is upper-cased for the search
  EXPECT_NE(RegQueryValueExA(key, mine.c_str(), nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key, other.c_str(), nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The foreign entry was written to the system's real registry, and the cleanup rightly keeps it,
  // so the test has to remove it itself.
  RegDeleteValueA(key, other.c_str());
  RegCloseKey(key);

  // The installer names its product keys by the packed form of the code, without braces or
  // hyphens, hence PackGuid.
  const std::string base =
      "SOFTWARE\\Microsoft\\Installer\\Products\\" + PackGuid(kCode) + "\\SourceList\\";
  HKEY list, media, net;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, base.c_str(), &list), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, (base + "Media").c_str(), &media), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, (base + "Net").c_str(), &net), ERROR_SUCCESS);
  // "n;1;C:\old\" has 11 characters, and 12 with its terminating zero. It is written as plain
  // REG_SZ so that the change of type can be seen below.
  RegSetValueExA(list, "LastUsedSource", 0, REG_SZ,
                 reinterpret_cast<const BYTE*>("n;1;C:\\old\\"), 12);
  RegSetValueExA(media, "MediaPackage", 0, REG_SZ, reinterpret_cast<const BYTE*>("\\old\\"), 6);
  RegSetValueExA(net, "1", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2);
  RegSetValueExA(net, "2", 0, REG_SZ, reinterpret_cast<const BYTE*>("b"), 2);
  RepairSourceList(kCode, "C:\\PKG\\", "C:\\PKG\\DATA\\", "\\PKG\\");
  auto read = [](HKEY k, const char* name, DWORD* type = nullptr) {
    char data[512] = {};
    // One byte is held back from the query, so the zero-filled buffer still ends in a zero
    // whatever the stored value contains.
    DWORD size = sizeof data - 1;
    if (RegQueryValueExA(k, name, nullptr, type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
      return std::string("<none>");
    return std::string(data);
  };
  DWORD type = 0;
  // The text up to the last ";" is "n;1;" and stays; only the path behind it is replaced by the
  // package folder.
  EXPECT_EQ(read(list, "LastUsedSource", &type), "n;1;C:\\PKG\\");
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(read(media, "MediaPackage"), "\\PKG\\");
  // The names 1 and 2 are taken, so the largest plus 1 gives 3 for the package folder, and the
  // data folder follows as 4.
  EXPECT_EQ(read(net, "3"), "C:\\PKG\\");
  EXPECT_EQ(read(net, "4"), "C:\\PKG\\DATA\\");
  RegCloseKey(list);
  RegCloseKey(media);
  RegCloseKey(net);
  // The key has the subkeys Media and Net, and SHDeleteKeyA removes the whole tree, which
  // RegDeleteKeyA would refuse to do.
  SHDeleteKeyA(HKEY_CURRENT_USER, base.c_str());

  // The system's own text, trimmed of its end.
  char raw[1024] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 0, 0, raw,
                 sizeof raw, nullptr);
  std::string expected = raw;
  // System messages usually end in a period followed by CR LF. The loop takes off line ends,
  // blanks and periods in whatever order they stand at the end.
  while (!expected.empty() && (expected.back() <= ' ' || expected.back() == '.'))
    expected.pop_back();
  EXPECT_EQ(SystemErrorText(0), expected);
  EXPECT_FALSE(SystemErrorText(0).empty());
  EXPECT_NE(SystemErrorText(0).back(), '.');
  EXPECT_NE(CurrentUserAccountName().find('\\'), std::string::npos);
}

// ---- The driver through a replaced installer table ----

struct TCall {
  // For an "addsource" call, package holds the product code and commandLine the source folder. The
  // user is "<null>" for a null pointer, which keeps it apart from an empty name.
  std::string what, package, commandLine, propertyFile, progressText, user;
};

// Scripted answers and a record of what the driver asked. Tests fill in results, productState or a
// hook before they apply, and read calls and logs afterwards.
struct TFake {
  TMsiApi api{};
  std::vector<TCall> calls;
  std::vector<UINT> results;  // one per installer call; the last repeats
  int productState = 2;
  std::function<void()> duringCall;  // inside the installer call (property file present)
  // When set, this answers the product state query in place of productState, and it can act at
  // that moment, before the installer is called.
  std::function<int()> onQuery;
  std::vector<std::string> logs;
};
// The installer's functions have fixed signatures without room for a context, so the fakes reach
// the running test through this pointer. It is valid only between SetUp and TearDown of
// MsiDriverRoads.
TFake* g_fake = nullptr;

// Relies on Record having pushed the current call already, so n is at least 1. With results {1618,
// 0}, call 1 takes index 0, call 2 index 1, and call 3 falls back to the last entry. Recorded
// "addsource" calls count as well, which matters for patches with more than one result.
UINT NextResult() {
  const size_t n = g_fake->calls.size();
  if (g_fake->results.empty()) return 0;
  return g_fake->results[n - 1 < g_fake->results.size() ? n - 1 : g_fake->results.size() - 1];
}

// The property file and the progress text are read here because the driver deletes the file once
// the call is over. The record is pushed before the hook runs, so a hook that looks at
// calls.size() already counts the current call.
void Record(const char* what, LPCSTR package, LPCSTR commandLine, LPCSTR user = nullptr) {
  TCall c;
  c.what = what;
  c.package = package ? package : "";
  c.commandLine = commandLine ? commandLine : "";
  c.user = user ? user : "<null>";
  c.propertyFile = ReadAll(MsiPropertyFilePath(kCode));
  c.progressText = GetVariable("QORV_thProgressText");
  g_fake->calls.push_back(c);
  if (g_fake->duringCall) g_fake->duringCall();
}

UINT WINAPI FakeInstall(LPCSTR package, LPCSTR commandLine) {
  Record("install", package, commandLine);
  return NextResult();
}
UINT WINAPI FakePatch(LPCSTR patch, LPCSTR installPackage, int type, LPCSTR commandLine) {
  // The name "patch?" marks a call with an install package or a non-zero type, so a test that
  // expects "patch" fails on such arguments.
  Record(installPackage || type ? "patch?" : "patch", patch, commandLine);
  return NextResult();
}
UINT WINAPI FakeAddSource(LPCSTR product, LPCSTR user, DWORD, LPCSTR source) {
  // Adding a source is recorded among the calls but succeeds regardless of results.
  Record("addsource", product, source, user);
  return 0;
}
int WINAPI FakeQuery(LPCSTR) { return g_fake->onQuery ? g_fake->onQuery() : g_fake->productState; }
UINT WINAPI FakeEnableLog(DWORD mode, LPCSTR file, DWORD attributes) {
  g_fake->logs.push_back(std::to_string(mode) + "|" + file + "|" + std::to_string(attributes));
  return 0;
}
// Stands for a fault inside the installer call; it throws before anything is recorded.
UINT WINAPI FakeThrowingInstall(LPCSTR, LPCSTR) { throw std::runtime_error("driver fault"); }

class MsiDriverRoads : public testing::Test {
 protected:
  void SetUp() override {
    ClearVariables();
    TakePackagePropertyQueue();
    SilentMode = true;
    Application.Handle();
    // Starting from the system's table leaves the entries that are not replaced below working.
    fake.api = SystemMsiApi();
    fake.api.InstallProductA = FakeInstall;
    fake.api.ApplyPatchA = FakePatch;
    fake.api.SourceListAddSourceA = FakeAddSource;
    fake.api.QueryProductStateA = FakeQuery;
    fake.api.EnableLogA = FakeEnableLog;
    fake.api.SetExternalUIA = nullptr;  // nothing to tell a fake installer
    g_fake = &fake;
    // The driver works on this very table, not on a copy: tests that change fake.api after SetUp
    // see the change take effect.
    SetMsiApi(&fake.api);
    // Shortens the wait between two tries while the installer is busy; TearDown puts 3141 back.
    MsiBusyRetryDelay = 20;
    DataDir = dir.Win("setup\\data\\");
    package = dir.Win("setup\\app.msi");
    ForceDirectoriesAnsi(dir.Win("setup"));
    // Not a database: the fix-ups find nothing to open and leave it alone.
    const std::string text =
        std::string(ENGINE_SOURCE_DIR) + "/backends/msi/tests/data/fixture.wxs";
    CopyFileA(text.c_str(), package.c_str(), FALSE);
    state.SetupSourceDir = dir.Win("media\\");
    state.PackagePlatform = "Win32";
  }
  void TearDown() override {
    // The table is a member of this fixture, so the driver must let go of it before the fixture is
    // destroyed.
    SetMsiApi(nullptr);
    g_fake = nullptr;
    MsiBusyRetryDelay = 3141;
    SilentMode = false;
    LogFilePath.clear();
    DataDir.clear();
    ClearVariables();
  }
  int Apply(bool patch, bool install, bool advertise = false) {
    error.clear();
    // The property list and the variable list are comma texts of name and value pairs. No test
    // creates app.msp: the patch call is a fake that only records the path.
    return ApplyMsiPackage(patch, patch ? dir.Win("setup\\app.msp") : package, "",
                           "C:\\Target", install, advertise, kCode, "PA,\"a value\"",
                           "ALLUSERS,FALSE,MYVAR,mine", error, state);
  }
  HostFolder dir{"roads"};
  TFake fake;
  TMsiRunState state;
  std::string package, error;
  HangGuard guard{60000};
};

TEST_F(MsiDriverRoads, InstallCallCarriesCommandLineAndPropertyFile) {
  EXPECT_EQ(Apply(false, true), 1) << error;
  ASSERT_EQ(fake.calls.size(), 1u);
  const TCall& c = fake.calls[0];
  EXPECT_EQ(c.package, package);
  // The data folder exists (it is created) and gives its short form: flag B quotes folders.
  char shortData[MAX_PATH];
  // A short form exists only for a folder that exists, so this also proves that the driver created
  // the data folder.
  ASSERT_GT(GetShortPathNameA(DataDir.c_str(), shortData, MAX_PATH), 0u);
  const std::string data = IncludeTrailingPathDelimiter(shortData);
  char shortPkg[MAX_PATH];
  GetShortPathNameA(dir.Win("setup\\").c_str(), shortPkg, MAX_PATH);
  const std::string pkgFolder = IncludeTrailingPathDelimiter(shortPkg);
  const std::string media = MediaDirOf(data);
  // ALLUSERS is "FALSE" in the variables, and anything but "TRUE" gives the empty value here.
  // SOURCELIST joins the data folder and the package folder with a semicolon, and the line ends in
  // a blank.
  EXPECT_EQ(c.commandLine,
            "ADDLOCAL=ALL ALLUSERS=\"\" ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 "
            "ARPNOREPAIR=1 ARPINSTALLLOCATION=\"C:\\Target\" SRCDIR=\"" + data +
                "\" SOURCELIST=\"" + data + ";" + pkgFolder + "\" MEDIAPACKAGEPATH=\"" + media +
                "\" REBOOT=R ");
  // The two folder records come first, then the properties, then the variables. ALLUSERS has no
  // record, because the installer owns that name, whereas MYVAR is passed on.
  EXPECT_EQ(c.propertyFile, "SourceDir\r\n" + data + "\r\n$ex\r\nMEDIAPACKAGEPATH\r\n" + media +
                                "\r\n$ex\r\nPA\r\na value\r\n$ex\r\nMYVAR\r\nmine\r\n$ex\r\n");
  EXPECT_FALSE(FileExistsAnsi(MsiPropertyFilePath(kCode)));
  EXPECT_EQ(GetVariable("QORV_thFinished"), "TRUE");
}

TEST_F(MsiDriverRoads, MaintenanceAndRemovalAndOutcomes) {
  // State 5 means installed, so the same install request becomes a reinstall.
  fake.productState = 5;
  EXPECT_EQ(Apply(false, true), 1);
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(fake.calls.back().commandLine.rfind("REINSTALL=ALL REINSTALLMODE=vomus ALLUSERS=", 0),
            0u);
  // The advertise marker in the product's cache folder switches the head.
  state.EngineCacheFolder = dir.Win("cache\\");
  // The product state is still 5 at this point, so the marker folder takes precedence over the
  // reinstall head.
  ForceDirectoriesAnsi(dir.Win("cache\\__ad"));
  EXPECT_EQ(Apply(false, true), 1);
  EXPECT_EQ(fake.calls.back().commandLine.rfind("ADDLOCAL=ALL ADVERTISE=\"\" ALLUSERS=", 0), 0u);
  struct Outcome {
    UINT r;
    int expected;
  } outcomes[] = {{0, 1}, {3010, 2}, {1641, 2}, {1603, -1}};
  // These rounds remove the product with the marker folder still in place, so they also show that
  // a removal ignores it. 3010 and 1641 count as success with a reboot pending and leave the error
  // text empty.
  for (const Outcome& o : outcomes) {
    fake.calls.clear();
    fake.results = {o.r};
    EXPECT_EQ(Apply(false, false), o.expected) << o.r;
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].commandLine.rfind("REMOVE=ALL ALLUSERS=\"\" SRCDIR=\"", 0), 0u);
    if (o.expected == -1) EXPECT_EQ(error, DropSinglePeriod(SystemErrorText(o.r)));
    else EXPECT_EQ(error, "");
  }
  EXPECT_FALSE(FileExistsAnsi(MsiPropertyFilePath(kCode)));
}

TEST_F(MsiDriverRoads, BusyInstallerIsRetriedWithDotsUntilFree) {
  // 1618 is the installer's answer that another installation is running. Four of them and a final
  // 0 make five calls.
  fake.results = {1618, 1618, 1618, 1618, 0};
  EXPECT_EQ(Apply(false, true), 1) << error;
  ASSERT_EQ(fake.calls.size(), 5u);
  // The first try has no dots. The retries add one, two and three, and the fourth retry starts
  // over with a single dot.
  const char* texts[] = {"Windows Installer", "Windows Installer.", "Windows Installer..",
                         "Windows Installer...", "Windows Installer."};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fake.calls[i].progressText, texts[i]) << i;
}

TEST_F(MsiDriverRoads, CancelDuringBusyRetryEndsIt) {
  // A single result repeats for as long as the driver asks, so only the cancel can end this loop.
  fake.results = {1618};
  fake.duringCall = [this] {
    // The hook runs on the driver's installer thread, so the variable is set through the locked
    // call. The third call itself still returns 1618, and the driver stops before a fourth.
    if (fake.calls.size() == 3) ScriptVariables.SetValueLocked("QORV_thCancelled", "TRUE");
  };
  EXPECT_EQ(Apply(false, true), 0);
  EXPECT_EQ(fake.calls.size(), 3u);
  // The result is that of a cancel, yet the error text still comes from the last installer answer.
  EXPECT_EQ(error, DropSinglePeriod(SystemErrorText(1618)));
  EXPECT_FALSE(FileExistsAnsi(MsiPropertyFilePath(kCode)));
}

TEST_F(MsiDriverRoads, PatchRoadIsCalledOnceWithItsSources) {
  fake.results = {1618};
  // The media folder must exist, or there would be no short form to compare the sources with.
  ForceDirectoriesAnsi(state.SetupSourceDir);
  // The installer reports busy, which an install would retry; a patch takes it as a failure at
  // once.
  EXPECT_EQ(Apply(true, false), -1);
  ASSERT_EQ(fake.calls.size(), 3u);  // two sources added, one patch call, never retried
  char shortMedia[MAX_PATH];
  GetShortPathNameA(state.SetupSourceDir.c_str(), shortMedia, MAX_PATH);
  const std::string media = IncludeTrailingPathDelimiter(shortMedia);
  EXPECT_EQ(fake.calls[0].what, "addsource");
  EXPECT_EQ(fake.calls[0].user, "<null>");
  EXPECT_EQ(fake.calls[0].commandLine, media);
  EXPECT_EQ(fake.calls[1].user, CurrentUserAccountName());
  EXPECT_EQ(fake.calls[2].what, "patch");
  EXPECT_EQ(fake.calls[2].package, dir.Win("setup\\app.msp"));
  // A patch has its own head although install is false here: no REMOVE, no ARP entries and no
  // REBOOT. The media folder serves both as SRCDIR and as SRCDIREX.
  EXPECT_EQ(fake.calls[2].commandLine,
            "ADDLOCAL=ALL ALLUSERS=\"\" SRCDIR=\"" + media + "\" SRCDIREX=\"" + media + "\" ");
  EXPECT_EQ(fake.calls[2].propertyFile.rfind("SourceDir\r\n" + media + "\r\n$ex\r\nSRCDIREX\r\n" +
                                                 media + "\r\n$ex\r\n",
                                             0),
            0u);
}

TEST_F(MsiDriverRoads, CancelBeforeTheCallIsACancel) {
  // The product state is asked before the installer is called, so a cancel set here arrives in
  // time to prevent both the call and the log.
  fake.onQuery = [] {
    ScriptVariables.SetValueLocked("QORV_thCancelled", "TRUE");
    return 2;
  };
  EXPECT_EQ(Apply(false, true), 0);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(fake.logs.empty());
  EXPECT_EQ(error, "");
  EXPECT_FALSE(FileExistsAnsi(MsiPropertyFilePath(kCode)));
}

TEST_F(MsiDriverRoads, FaultOnTheThreadFailsTheApplyAndCleansUp) {
  // The exception is thrown on the driver's own thread, where an uncaught one would end the
  // process. The driver has to turn it into a result, still report that it finished, and still
  // delete the property file.
  fake.api.InstallProductA = FakeThrowingInstall;
  EXPECT_EQ(Apply(false, true), -1);
  EXPECT_EQ(error, "General setup failure");
  EXPECT_EQ(GetVariable("QORV_thFinished"), "TRUE");
  EXPECT_FALSE(FileExistsAnsi(MsiPropertyFilePath(kCode)));
}

TEST_F(MsiDriverRoads, LogHeaderThenInstallerLogIntoTheSameFile) {
  LogFilePath = dir.Win("logs\\setup.log");
  SetupLogFresh = true;
  EXPECT_EQ(Apply(false, true), 1);
  ASSERT_EQ(fake.logs.size(), 1u);
  // Attribute 3 is append (1) plus flush each line (2). Without append, the installer's log would
  // overwrite the header written just before.
  EXPECT_EQ(fake.logs[0], "16351|" + LogFilePath + "|3");
  EXPECT_FALSE(SetupLogFresh);
  const std::string bytes = ReadAll(LogFilePath);
  std::string narrow;  // the header is UTF-16LE on NT
  // Taking the low byte of each pair is enough for this ASCII text. The header begins at offset 0
  // without a byte order mark, or the search for "=== " would not give 0.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) narrow += bytes[i];
  EXPECT_EQ(narrow.find("=== "), 0u) << narrow;
  EXPECT_NE(narrow.find(": Applying Changes @"), std::string::npos);
  // The log lists names only: the values "FALSE", "mine" and "a value" do not appear in these
  // sections.
  EXPECT_NE(narrow.find("*** Variables ***\r\nALLUSERS,MYVAR\r\n\r\n*** Properties ***\r\nPA\r\n"),
            std::string::npos)
      << narrow;
  EXPECT_NE(narrow.find("*** GUID ***\r\n" + std::string(kCode) + "\r\n"), std::string::npos);
  // A second apply in the same run appends.
  EXPECT_EQ(Apply(false, true), 1);
  // A file written anew would have about its former size, so growth by more than half shows that
  // the second header was appended.
  EXPECT_GT(ReadAll(LogFilePath).size(), bytes.size() + bytes.size() / 2);
}

TEST_F(MsiDriverRoads, PropertyFileIsTheUsersOnly) {
  bool checked = false;
  // The property file exists only while the installer is being called, so its access list has to
  // be read from within the hook.
  fake.duringCall = [&] {
    const std::string path = MsiPropertyFilePath(kCode);
    DWORD size = 0;
    // The first query passes no buffer and only learns the size that is needed; the second one
    // fetches the descriptor.
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> sd(size ? size : 1);
    if (!size || !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd.data(), size,
                                   &size))
      return;  // no ACLs kept here
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(sd.data(), &present, &acl, &defaulted);
    ASSERT_TRUE(present && acl);
    EXPECT_EQ(acl->AceCount, 2);
    checked = true;
  };
  EXPECT_EQ(Apply(false, true), 1);
  if (!checked) GTEST_SKIP() << "the file system keeps no ACLs here";
}

// Records each pin step: mode, lists, thread; and whether the installer had been called.
class TRecordingPins : public TMsiPinSteps {
 public:
  void RunPinStep(bool pin, const TStringList& oldList, const TStringList& newList) override {
    // The number of calls tells on which side of the installer the step ran: 0 is before, 1 is
    // after.
    steps.push_back(std::string(pin ? "pin" : "unpin") + " old=" + oldList.CommaText() +
                    " new=" + newList.CommaText() + " calls=" +
                    std::to_string(g_fake->calls.size()));
    threads.push_back(GetCurrentThreadId());
  }
  std::vector<std::string> steps;
  std::vector<DWORD> threads;
};

TEST_F(MsiDriverRoads, PinStepsAroundTheCall) {
  TStringList saved, current;
  saved.Add("C:\\old.lnk|X7|");
  current.Add("C:\\new.lnk|7|");
  TRecordingPins pins;
  // The state keeps plain pointers to these locals, so it may be used only while the test body
  // runs.
  state.PinSteps = &pins;
  state.SavedShortcutPinList = &saved;
  state.ShortcutPinList = &current;
  struct Case {
    bool install;
    UINT r;
    const char* after;  // the step after the call, or "" for none
  } cases[] = {
      {true, 0, "pin old= new=C:\\new.lnk|7| calls=1"},
      {true, 3010, "pin old= new=C:\\new.lnk|7| calls=1"},
      {true, 1603, ""},
      {false, 0, ""},
      {false, 1603, "pin old= new=C:\\old.lnk|X7| calls=1"},
  };
  // A successful install pins the current list, with or without a reboot. A failed install and a
  // successful removal pin nothing, and a failed removal pins the saved list again. The unpin step
  // before the call is the same in all five cases.
  for (const Case& c : cases) {
    pins.steps.clear();
    pins.threads.clear();
    fake.calls.clear();
    fake.results = {c.r};
    Apply(false, c.install);
    ASSERT_GE(pins.steps.size(), 1u);
    EXPECT_EQ(pins.steps[0], "unpin old=C:\\old.lnk|X7| new=C:\\new.lnk|7| calls=0");
    EXPECT_EQ(pins.steps.size() > 1 ? pins.steps[1] : "", c.after) << c.install << " " << c.r;
    EXPECT_LE(pins.steps.size(), 2u);
    // The installer call runs on a thread of its own, but the pin steps must stay on the thread
    // that called the driver.
    for (DWORD t : pins.threads) EXPECT_EQ(t, GetCurrentThreadId());
  }
}

UINT WINAPI FakeProductInfo(LPCSTR product, LPCSTR property, LPSTR value, DWORD* size) {
  // 1605 is the installer's code for an unknown product, so other products and other properties
  // count as not installed.
  if (std::string(property) != "PackageCode" || std::string(product) != kCode) return 1605;
  // The code is given in lower case on purpose of the comparison below, which must ignore case.
  lstrcpynA(value, "{abcdef00-0000-0000-0000-000000000001}", *size);
  *size = 38;
  return 0;
}

TEST_F(MsiDriverRoads, BootstrapQuestionsGoThroughTheTable) {
  fake.productState = 5;
  fake.api.GetProductInfoA = FakeProductInfo;
  TInstallerQuestions* questions = CreatePlatformInstallerQuestions();
  EXPECT_EQ(questions->ProductState(kCode), 5);
  // The product state of the native road's questions (no native log here) too.
  std::unique_ptr<TUndoSystem> undo(CreatePlatformUndoSystem());
  EXPECT_EQ(undo->QueryProductState(kCode), 5);
  EXPECT_EQ(questions->InstalledPackageCode(kCode), "{abcdef00-0000-0000-0000-000000000001}");
  EXPECT_TRUE(IsInstalledPackageCode(kCode, "{ABCDEF00-0000-0000-0000-000000000001}"));
  EXPECT_FALSE(IsInstalledPackageCode(kCode, "{ABCDEF00-0000-0000-0000-000000000002}"));
  EXPECT_FALSE(IsInstalledPackageCode("{00000000-0000-0000-0000-000000000000}",
                                      "{ABCDEF00-0000-0000-0000-000000000001}"));
}

// Records the thread of every taskbar call.
class TThreadTaskbar : public TTaskbarButton {
 public:
  bool Available() override { return true; }
  void SetState(uintptr_t, TTaskbarState state) override {
    threads.push_back(GetCurrentThreadId());
    states.push_back(state);
  }
  // Progress values are not recorded, so the count of two calls in the test covers state changes
  // only.
  void SetValue(uintptr_t, uint64_t, uint64_t) override {}
  std::vector<DWORD> threads;
  std::vector<TTaskbarState> states;
};

TMsiUIHandler g_installedHandler = nullptr;
LPVOID g_installedContext = nullptr;
// Keeps the handler and its context, so that a fake installer call can send messages to the driver
// as the real installer would.
TMsiUIHandler WINAPI RecordingSetExternalUI(TMsiUIHandler handler, DWORD, LPVOID context) {
  g_installedHandler = handler;
  g_installedContext = context;
  return nullptr;
}

// Answers the first message box with the caption by closing it.
DWORD WINAPI CloseBox(LPVOID caption) {
  // 400 rounds of 25 ms give the box about 10 seconds to appear. "#32770" is the window class of
  // system dialogs and message boxes.
  for (int i = 0; i < 400; ++i) {
    if (HWND box = FindWindowA("#32770", static_cast<const char*>(caption))) {
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      return 1;
    }
    Sleep(25);
  }
  return 0;
}

TEST_F(MsiDriverRoads, BoxesOfTheHandlerKeepTheTaskbarOnTheMainThread) {
  TThreadTaskbar taskbar;
  SetTaskbarButton(&taskbar);
  fake.api.SetExternalUIA = RecordingSetExternalUI;
  int answer = -1;
  DWORD handlerThread = 0;
  fake.duringCall = [&] {
    handlerThread = GetCurrentThreadId();
    // The handler does not return until its box is closed, so another thread has to close it.
    HANDLE closer = CreateThread(nullptr, 0, CloseBox, const_cast<char*>("Fixture Box"), 0,
                                 nullptr);
    // The top byte of the type is the kind of message, here a warning, and the low bits are
    // message box flags.
    answer = g_installedHandler(g_installedContext, (0x02u << 24) | MB_OK, "careful");
    WaitForSingleObject(closer, INFINITE);
    CloseHandle(closer);
  };
  error.clear();
  // SILENT is FALSE among the variables, so the handler shows a real box, and TITLE gives the
  // caption that CloseBox looks for.
  const int r = ApplyMsiPackage(false, package, "", "C:\\Target", true, false, kCode, "",
                                "SILENT,FALSE,TITLE,\"Fixture Box\"", error, state);
  // The taskbar object is a local of this test, so it is unhooked before it goes out of scope.
  SetTaskbarButton(nullptr);
  EXPECT_EQ(r, 1) << error;
  EXPECT_EQ(answer, IDOK);
  ASSERT_EQ(taskbar.threads.size(), 2u);  // paused around the box, then restored
  EXPECT_EQ(taskbar.states[0], tbsPaused);
  for (DWORD t : taskbar.threads) EXPECT_EQ(t, GetCurrentThreadId());
  EXPECT_NE(handlerThread, GetCurrentThreadId());
  // The handler's state outlives the test, and the SILENT variable above switched it to showing
  // boxes.
  MsiUIState().silent = true;
}

TEST_F(MsiDriverRoads, FailureWithoutSystemTextTakesTheLastUIError) {
  fake.api.SetExternalUIA = RecordingSetExternalUI;
  MsiUIState().silent = true;
  const UINT unknown = 0x2000FFFF;  // a code the system has no text for
  // The rest of the test depends on this code having no system text, so that is checked first.
  ASSERT_EQ(SystemErrorText(unknown), "");
  fake.results = {unknown};
  EXPECT_EQ(Apply(false, true), -1);
  EXPECT_EQ(error, "General setup failure");
  fake.duringCall = [] {
    // This text has one period, at its end, and loses it when it becomes the error.
    g_installedHandler(g_installedContext, 0x00u << 24, "The package could not be read.");
  };
  EXPECT_EQ(Apply(false, true), -1);
  EXPECT_EQ(error, "The package could not be read");
  fake.duringCall = [] {
    g_installedHandler(g_installedContext, 0x01u << 24, "Error 1.2 in file.cab.");
  };
  EXPECT_EQ(Apply(false, true), -1);
  EXPECT_EQ(error, "Error 1.2 in file.cab.");  // its first "." is not its last character
}

// ---- The UI handler ----

class MsiHandler : public testing::Test {
 protected:
  void SetUp() override {
    ClearVariables();
    SetVariable("QORV_thCancelled", "FALSE", "test");
    MsiUIState().silent = true;
    MsiUIState().lastError.clear();
    // The progress state lives for the process, so position, range and step start from zero for
    // each test.
    MsiProgress() = TMsiProgressState{};
  }
  void TearDown() override {
    MsiUIState().silent = false;
    ClearVariables();
  }
  int Send(UINT type, const char* text) {
    // The context the handler expects is the address of the progress callback, and the message
    // kind belongs in the top byte of the type.
    return MsiExternalUIHandler(reinterpret_cast<LPVOID>(&MsiProgressCallback), type << 24, text);
  }
};

TEST_F(MsiHandler, SilentAnswersAndProgressVariables) {
  struct Case {
    UINT type;
    int expected;
  } cases[] = {{0x00, 0}, {0x01, 1}, {0x02, 1}, {0x03, 1}, {0x04, 1}, {0x05, 1}, {0x06, 0},
               {0x07, 1}, {0x08, 1}, {0x0B, 1}, {0x0C, 1}, {0x0D, 1}, {0x0E, 1}, {0x19, 1},
               {0x30, 0}};
  for (const Case& c : cases) EXPECT_EQ(Send(c.type, "m"), c.expected) << c.type;
  EXPECT_EQ(Send(0x01, nullptr), 1);  // no text is an empty text
  EXPECT_EQ(MsiUIState().lastError, "");
  Send(0x00, "fatal one");
  EXPECT_EQ(MsiUIState().lastError, "fatal one");

  // The second field is the total. 8589934592 is 2 to the power of 33, so a 32-bit maximum would
  // fail here.
  Send(0x0A, "1: 0 2: 8589934592 3: 0 4: 0 ");
  // Sets a step of 1024 for each action data message; the two "File:" messages below thus bring
  // the position to 2048.
  Send(0x0A, "1: 1 2: 1024 3: 1 ");
  Send(0x08, "Action 1: InstallFiles. Copying new files");
  Send(0x09, "File: a.txt");
  Send(0x09, "File: b.txt");
  EXPECT_EQ(GetVariable("QORV_thMax"), "8589934592");
  EXPECT_EQ(GetVariable("QORV_thMin"), "0");
  EXPECT_EQ(GetVariable("QORV_thProgress"), "2048");
  EXPECT_EQ(GetVariable("QORV_thProgressText"), "File: b.txt");
  // The text behind the first period and its following blank is shown, so "Action 1: InstallFiles"
  // is dropped.
  Send(0x08, "Action 1: InstallFiles. Copying new files");
  EXPECT_EQ(GetVariable("QORV_thProgressText"), "Copying new files");

  // A cancel request turns every answer into IDCANCEL.
  SetVariable("QORV_thCancelled", "TRUE", "test");
  EXPECT_EQ(Send(0x04, "info"), IDCANCEL);
  // Without a context nothing is published.
  SetVariable("QORV_thProgress", "x", "test");
  EXPECT_EQ(MsiExternalUIHandler(nullptr, 0x04u << 24, "info"), 1);
  EXPECT_EQ(GetVariable("QORV_thProgress"), "x");
}

// ---- Real installs through the system's installer ----

std::string LocalAppDataFolderOf(const std::string& rel) {
  char folder[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder);
  return IncludeTrailingPathDelimiter(folder) + rel;
}

std::string ReadUserValue() {
  HKEY key;
  // A non-zero return means the key is missing. A missing value also reads as "", since the buffer
  // starts out zeroed.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\FixtureApp", 0, KEY_READ, &key)) return "";
  char data[256] = {};
  DWORD size = sizeof data - 1;
  RegQueryValueExA(key, "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return data;
}

TMsiUIHandler g_realHandler = nullptr;
int g_messages = 0;
std::function<void(UINT type)> g_afterMessage;  // on the installer's thread
int WINAPI CountingHandler(LPVOID context, UINT type, LPCSTR text) {
  ++g_messages;
  // The driver's handler answers first, and its answer is what the installer gets; the hook can
  // look at the result but not change it.
  const int r = g_realHandler(context, type, text);
  if (g_afterMessage) g_afterMessage(type);
  return r;
}
TMsiUIHandler WINAPI ChainingSetExternalUI(TMsiUIHandler handler, DWORD filter, LPVOID context) {
  g_realHandler = handler;
  // The system's table is called directly, because the driver's table leads back to this function.
  // The driver's own context is passed along, so its handler receives what it expects.
  return SystemMsiApi().SetExternalUIA(CountingHandler, filter, context);
}

class MsiRealInstall : public testing::Test {
 protected:
  void SetUp() override {
    ClearVariables();
    ClearInstanceState();
    TakePackagePropertyQueue();
    SilentMode = true;
    Application.Handle();
    ASSERT_TRUE(MakeFixture(dir, kRealCode, "1.0.0")) << ReadAll(dir.Win("fixture.log"));
    package = dir.Win("fixture.msi");
    DataDir = dir.Win("data\\");
    state.PackagePlatform = "Win32";
    api = SystemMsiApi();
    // Only this entry is replaced; the rest of the table is the system's installer.
    api.SetExternalUIA = ChainingSetExternalUI;
    SetMsiApi(&api);
  }
  void TearDown() override {
    g_afterMessage = nullptr;
    SetMsiApi(nullptr);
    SilentMode = false;
    DataDir.clear();
    ClearVariables();
  }
  int Apply(bool install) {
    error.clear();
    return ApplyMsiPackage(false, package, "", dir.Win("target"), install, false, kRealCode, "",
                           "SILENT,TRUE,TITLE,Fixture", error, state);
  }
  static constexpr const char* kRealCode = "{5A1E0D11-2222-3333-4444-AAAAAAAAAAAA}";
  HostFolder dir{"real"};
  TMsiRunState state;
  TMsiApi api{};
  std::string package, error;
  HangGuard guard{120000};
};

TEST_F(MsiRealInstall, InstallMaintainRemove) {
  const std::string file = LocalAppDataFolderOf("FixtureApp\\readme.txt");
  AddPackageProperty("FIXTUREVALUE", "from the setup");
  g_messages = 0;
  ASSERT_EQ(Apply(true), 1) << error;
  // The messages prove that the handler was attached and called during the install, not merely
  // that the install succeeded.
  EXPECT_GT(g_messages, 10);
  EXPECT_EQ(SystemMsiApi().QueryProductStateA(kRealCode), 5);
  EXPECT_TRUE(FileExistsAnsi(file)) << file;
  EXPECT_EQ(ReadUserValue(), "from the setup");
  const std::string info = SummaryInfo(dir, "fixture.msi");
  const size_t at = info.find("Revision number (UUID): ");
  ASSERT_NE(at, std::string::npos) << info;
  // The label is 24 characters long with its blank, and the braced code behind it has 38. The
  // revision number of a package is its package code, which must be the one the installer
  // registered.
  EXPECT_TRUE(IsInstalledPackageCode(kRealCode, info.substr(at + 24, 38))) << info;
  EXPECT_NE(GetVariable("QORV_thMax"), "0");
  EXPECT_FALSE(GetVariable("QORV_thMax").empty());
  EXPECT_FALSE(FileExistsAnsi(MsiPropertyFilePath(kRealCode)));

  // Maintenance: the file comes back.
  DeleteFileA(file.c_str());
  // The product is installed now, so the same call runs as a reinstall and restores the deleted
  // file.
  ASSERT_EQ(Apply(true), 1) << error;
  EXPECT_TRUE(FileExistsAnsi(file));
  EXPECT_EQ(SystemMsiApi().QueryProductStateA(kRealCode), 5);

  ASSERT_EQ(Apply(false), 1) << error;
  EXPECT_NE(SystemMsiApi().QueryProductStateA(kRealCode), 5);
  EXPECT_FALSE(FileExistsAnsi(file));
  EXPECT_EQ(ReadUserValue(), "");
}

const char kProgressPage[] = R"(object Progress: TPageForm
  Left = 0
  Top = 0
  Caption = 'Installing'
  ClientWidth = 420
  ClientHeight = 120
  object Status: TStaticText
    Left = 10
    Top = 10
    Width = 380
    Height = 17
    Caption = 'Preparing'
    Tag = 1
  end
  object Bar: TProgressBar
    Left = 10
    Top = 60
    Width = 380
    Height = 17
    Tag = 1
  end
end
)";

TEST_F(MsiRealInstall, ProgressPageMovesDuringTheInstall) {
  SilentMode = false;
  InitDialogs(dir.Win());
  const std::string dialog = dir.Win("Progress.dfm");
  const std::vector<uint8_t> bytes = ui::FormTextToDialogFile(kProgressPage);
  std::ofstream(dialog, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  // Creates an empty file beside the dialog; the temporary stream closes it at once.
  std::ofstream(dialog + ".zimf");
  LoadDialogWindow("progress", dialog);
  AnsiString pressed;
  ShowDialog("progress", pressed, false);
  TPoolTemplate* form = FindDialog("progress");
  ASSERT_NE(form, nullptr);
  auto* bar = dynamic_cast<ui::win::TControl*>(form->FindComponent("Bar"));
  ASSERT_NE(bar, nullptr);
  // The window handle is fetched here, before the install starts, because the hook that uses it
  // runs on another thread.
  const HWND barWindow = bar->WindowHandle();
  SetVariable("QORV_IsCancelled", "FALSE", "test");
  // The page's timer ticks once a second: the first actions are slowed so that it ticks
  // several times during this small install. The bar is read from the installer's thread.
  int slowed = 0, highest = 0, ranged = 0;
  g_afterMessage = [&](UINT type) {
    // Only the first 12 action starts are slowed, which adds at most 3 seconds.
    if ((type >> 24) == 0x08 && slowed < 12) {
      ++slowed;
      Sleep(250);
    }
    // SendMessageA to a window of another thread waits until that thread handles it, so this
    // returns only because the main thread keeps processing messages during the install.
    const int pos = static_cast<int>(SendMessageA(barWindow, PBM_GETPOS, 0, 0));
    if (pos > highest) highest = pos;
    // With FALSE the message returns the upper limit of the range, so a value above 0 shows that
    // the maximum reached the bar.
    ranged = std::max(ranged, static_cast<int>(SendMessageA(barWindow, PBM_GETRANGE, FALSE, 0)));
  };
  error.clear();
  const int r = ApplyMsiPackage(false, package, dialog, dir.Win("target"), true, false,
                                kRealCode, "", "SILENT,FALSE,TITLE,Fixture", error, state);
  // The hook refers to locals of this test and must not outlive them.
  g_afterMessage = nullptr;
  EXPECT_EQ(r, 1) << error;
  EXPECT_GT(ranged, 0);
  EXPECT_GT(highest, 0);
  EXPECT_FALSE(WorkerBusy);
  FreeDialogs();
  ASSERT_EQ(SystemMsiApi().QueryProductStateA(kRealCode), 5);
  error.clear();
  SilentMode = true;
  // Removes what the test installed, so that the product is not still present for a later test or
  // run.
  EXPECT_EQ(Apply(false), 1) << error;
  EXPECT_NE(SystemMsiApi().QueryProductStateA(kRealCode), 5);
}

}  // namespace
