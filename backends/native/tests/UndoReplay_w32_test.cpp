// Rollback on the real bench: each kind of change is recorded as the native actions record it,
// made by hand, rolled back, and the machine compared with a snapshot taken before (files and
// folders, registry keys and values in both views).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "backends/native/UndoLog.h"
#include "backends/native/tests/NativeBench_w32.h"
#include "core/FileUtils_w32.h"
#include "core/VariableManager.h"
#include "core/tests/w32_temp_dir.h"

namespace {

// Wipe finds leftovers on the real machine by these names and by the temporary path. A test that
// uses another key, value or service needs a matching line there.
const char kTestKey[] = "Software\\BrambleUndoTest";
const char kShared[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
const char kOdbc[] = "SOFTWARE\\ODBC\\ODBCINST.INI";
const char kService[] = "BrambleUndoSvc";
const char kEnvName[] = "BRAMBLEUNDO_PATH";
// The roots in the signed decimal form that records use. The direct registry calls in the tests
// take the HKEY constants for the same roots.
const char kHklm[] = "-2147483646";
const char kHkcu[] = "-2147483647";

// Root is a temporary folder, so the log lies in {REV-UNDO} below it and not in a real cache.
// Errors are collected and answered with false, which lets a replay go on; tests therefore look at
// Errors too, as a true result does not show an ignored failure.
class TBenchContext : public TUndoContext {
 public:
  AnsiString Root, Platform = "Win32";
  std::vector<AnsiString> Errors;
  int Reboots = 0;
  void SetRebootNeeded() override { ++Reboots; }
  AnsiString PackagePlatform() override { return Platform; }
  void SetPackagePlatform(const AnsiString& p) override { Platform = p; }
  AnsiString ProductCode() override { return "{B4A1F0C2-0000-4000-8000-00000000UNDO}"; }
  AnsiString RevisionCode() override { return "{REV-UNDO}"; }
  AnsiString LogCacheRoot() override { return Root; }
  bool HandleError(const AnsiString& text, uint32_t, bool& retry) override {
    Errors.push_back(text);
    retry = false;
    return false;
  }
};

void SetText(HKEY root, const std::string& key, const std::string& name, const std::string& text,
             REGSAM view, DWORD type = REG_SZ) {
  // The size + 1 bytes take in the closing NUL, which the registry counts as part of a string
  // value.
  SetValue(root, key, name, type, std::string(text.c_str(), text.size() + 1), view);
}
void SetDword(HKEY root, const std::string& key, const std::string& name, DWORD v, REGSAM view) {
  SetValue(root, key, name, REG_DWORD, std::string(reinterpret_cast<char*>(&v), 4), view);
}
void DeleteValue(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
  HKEY k;
  // A key that cannot be opened is passed over, because the clean-up also asks for values that
  // were not made.
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS | view, &k) == ERROR_SUCCESS) {
    RegDeleteValueA(k, name.c_str());
    RegCloseKey(k);
  }
}

std::string ReadText(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
  char buf[4096];
  DWORD size = sizeof buf, type;
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return "<none>";
  LONG rc = RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::string(buf, size ? size - 1 : 0) : "<none>";
}

class UndoReplay : public ::testing::Test {
 protected:
  TempTree tree{"undoreplay"};
  TBenchContext ctx;
  std::string sandbox;

  void SetUp() override {
    // A run that was broken off can leave keys or a service behind. They would get into the first
    // snapshot and be taken for the machine's own state.
    Wipe();
    ClearVariables();
    ClearPendingUndoEntries();
    ctx.Root = tree.Path() + "cache\\";
    sandbox = tree.Path() + "box\\";
    CreateDirectoryA(sandbox.c_str(), nullptr);
    SetUndoContext(&ctx);
  }
  void TearDown() override {
    ClearPendingUndoEntries();
    SetUndoContext(nullptr);
    Wipe();
  }
  void Wipe() {
    DeleteTree(HKEY_LOCAL_MACHINE, "Software", "BrambleUndoTest");
    DeleteTree(HKEY_CURRENT_USER, "Software", "BrambleUndoTest");
    DeleteTree(HKEY_LOCAL_MACHINE, kOdbc, "Bramble Undo Driver");
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
      DeleteValue(HKEY_LOCAL_MACHINE, std::string(kOdbc) + "\\ODBC Drivers", "Bramble Other", view);
    // Records of Win32 and x64 act on different registry views, so values can be left in either
    // and both are gone through.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      DeleteValue(HKEY_LOCAL_MACHINE, std::string(kOdbc) + "\\ODBC Drivers", "Bramble Undo Driver", view);
      DeleteValue(HKEY_CURRENT_USER, "Environment", kEnvName, view);
      TSnapshot shared;
      SnapKey(HKEY_LOCAL_MACHINE, kShared, view, "", shared);
      for (const auto& entry : shared) {
        size_t bar = entry.first.find('|');
        // The list of shared counts belongs to the whole machine. A snapshot entry has the value
        // name behind a bar, and a value is deleted just when that name begins with this test's
        // temporary folder.
        if (bar != std::string::npos && entry.first.find(tree.Path()) == bar + 1)
          DeleteValue(HKEY_LOCAL_MACHINE, kShared, entry.first.substr(bar + 1), view);
      }
    }
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // The handle is also null when the service manager could not be opened, so one test covers
    // both that and a service that does not exist.
    if (SC_HANDLE s = scm ? OpenServiceA(scm, kService, SERVICE_ALL_ACCESS) : nullptr) {
      ::DeleteService(s);
      CloseServiceHandle(s);
    }
    if (scm) CloseServiceHandle(scm);
  }
  TSnapshot Snapshot() {
    TSnapshot s;
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      // The tag keeps both registry views apart in one map; without it a key of the same name
      // would overwrite the other view's entry.
      const std::string tag = view == KEY_WOW64_64KEY ? "64:" : "32:";
      SnapKey(HKEY_LOCAL_MACHINE, kTestKey, view, tag + "HKLM\\", s);
      SnapKey(HKEY_CURRENT_USER, kTestKey, view, tag + "HKCU\\", s);
      SnapKey(HKEY_LOCAL_MACHINE, kShared, view, tag + "HKLM\\", s);
      SnapKey(HKEY_LOCAL_MACHINE, kOdbc, view, tag + "HKLM\\", s);
      SnapKey(HKEY_LOCAL_MACHINE, std::string("SYSTEM\\CurrentControlSet\\Services\\") + kService,
              view, tag + "HKLM\\", s);
      // The Environment key holds the user's own variables too, so just the test's variable is
      // read from it.
      s[tag + "env"] = ReadText(HKEY_CURRENT_USER, "Environment", kEnvName, view);
    }
    // The log's cache folder lies outside the sandbox, so writing or removing the log does not
    // show up in a comparison.
    SnapFolder(sandbox, s);
    return s;
  }
  // Records as an action of the given platform does: with that platform's registry view.
  void Record(const char* action, const std::vector<AnsiString>& data, const char* platform = "Win32") {
    ctx.Platform = platform;
    // AddUndoEntry looks up which keys exist to find the levels an action will create. It has to
    // see the platform's own view, or it would list levels that the other view happens to lack.
    UndoSystem().BeginPlatform(platform);
    AddUndoEntry(action, data);
    UndoSystem().EndPlatform();
    // The record has its platform by now, so going back to Win32 does not change it.
    ctx.Platform = "Win32";
  }
  // A failed ASSERT leaves just this helper; the test that called it runs on.
  void MakeFolders(const std::string& path) { ASSERT_TRUE(ForceDirectoriesAnsi(path)); }
  void MakeFile(const std::string& path, const std::string& bytes = "payload") {
    WriteFileBytes(path, bytes);
  }
  // Must stay the path that the undo log itself builds from the context: cache root, revision
  // folder, product code.
  std::string Base() { return ctx.Root + "{REV-UNDO}\\" + ctx.ProductCode(); }
};

}  // namespace

TEST_F(UndoReplay, RegistryValuesAndCreatedKeysInEachView) {
  struct Case {
    const char* platform;
    REGSAM view;
  } cases[] = {{"Win32", KEY_WOW64_32KEY}, {"x64", KEY_WOW64_64KEY}};
  for (const Case& c : cases) {
    // The kept values of the first case would otherwise still be there and get into the second
    // case's snapshot.
    Wipe();
    // A level that held something before stays; in the other view a value of the same name too.
    SetText(HKEY_LOCAL_MACHINE, std::string(kTestKey) + "\\Kept", "old", "1", c.view);
    REGSAM other = c.view == KEY_WOW64_32KEY ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    SetText(HKEY_LOCAL_MACHINE, std::string(kTestKey) + "\\Kept\\New\\Deeper", "V", "other", other);
    SetText(HKEY_CURRENT_USER, kTestKey, "keep", "1", c.view);
    // Taken after the preparations and before the first record, so this is the state that the
    // rollback has to restore.
    const TSnapshot before = Snapshot();
    ClearPendingUndoEntries();
    BeginUndoRun();
    const std::string key = std::string(kTestKey) + "\\Kept\\New\\Deeper";
    // The record comes before the write. At this point New\Deeper and New do not exist and are
    // listed as created levels; once SetText has made them, they would pass for old keys.
    Record("Write Registry", {kHklm, key, "V"}, c.platform);
    SetText(HKEY_LOCAL_MACHINE, key, "V", "mine", c.view);
    Record("Write Registry", {kHkcu, kTestKey, "Added"}, c.platform);
    SetText(HKEY_CURRENT_USER, kTestKey, "Added", "x", c.view);
    // The empty name is the key's default value. The key Default is new as well, so it has to
    // disappear together with it.
    Record("Write Registry", {kHklm, std::string(kTestKey) + "\\Kept\\Default", ""}, c.platform);
    SetText(HKEY_LOCAL_MACHINE, std::string(kTestKey) + "\\Kept\\Default", "", "d", c.view);
    ASSERT_NE(Snapshot(), before);
    EXPECT_TRUE(ReplayUndoLog(false)) << c.platform;
    EXPECT_EQ(Snapshot(), before) << c.platform;
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, key, "V", other), "other") << c.platform;
    EXPECT_FALSE(UndoLogExists(Base())) << "a fresh log goes with its rollback";
    EXPECT_FALSE(DirectoryExistsAnsi(ctx.Root + "{REV-UNDO}"));
  }
}

TEST_F(UndoReplay, FoldersFilesSharedCountsAndShortcuts) {
  const std::string keep = sandbox + "keep\\";
  MakeFolders(keep);
  MakeFile(keep + "mine.txt", "user data");
  MakeFile(sandbox + "common.dll", "shared before");
  // The file already has one user, so the rollback must come back to a count of 1 and leave the
  // file alone.
  SetDword(HKEY_LOCAL_MACHINE, kShared, sandbox + "common.dll", 1, KEY_WOW64_32KEY);
  const TSnapshot before = Snapshot();

  BeginUndoRun();
  // Install Files into keep\App\Bin: the folder levels, then each file.
  const std::string bin = keep + "App\\Bin\\";
  // The folder keep exists, so the new levels are App\Bin and App.
  Record("Create Folder", {bin});
  MakeFolders(bin);
  Record("Create File", {bin + "a file.exe"});
  MakeFile(bin + "a file.exe");
  // A shared file new to the machine, and one that was there with a count.
  Record("Share File", {bin + "new.dll"});
  MakeFile(bin + "new.dll");
  SetDword(HKEY_LOCAL_MACHINE, kShared, bin + "new.dll", 1, KEY_WOW64_32KEY);
  Record("Share File", {sandbox + "common.dll"});
  // The rollback takes common.dll from 2 back to 1. The count of new.dll goes from 1 to no value
  // at all, and that file is deleted.
  SetDword(HKEY_LOCAL_MACHINE, kShared, sandbox + "common.dll", 2, KEY_WOW64_32KEY);
  // Create Shortcut: its folder through a nested Create Folder, the link recorded before it exists.
  const std::string menu = sandbox + "Menu\\Group\\";
  Record("Create Folder", {menu});
  MakeFolders(menu);
  Record("Create File", {menu + "App.lnk"});
  IShellLinkA* link = nullptr;
  // The thread must have COM initialised by now, or the call fails and the test ends here.
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  link->SetPath((bin + "a file.exe").c_str());
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  ASSERT_EQ(file->Save(AnsiToWide(menu + "App.lnk").c_str(), TRUE), S_OK);
  file->Release();
  link->Release();
  ASSERT_TRUE(FileExistsAnsi(menu + "App.lnk"));
  // Something of the user's appears in a folder the run made: that folder stays.
  MakeFile(keep + "App\\later.txt", "user");

  EXPECT_TRUE(ReplayUndoLog(false));
  TSnapshot after = Snapshot();
  // The user's later.txt and the folder App that holds it are the two differences allowed. Each
  // erase must find its entry; after that the snapshots have to be equal, so App\Bin is gone.
  EXPECT_EQ(after.erase(keep + "App\\later.txt"), 1u);
  EXPECT_EQ(after.erase(keep + "App\\"), 1u);
  EXPECT_EQ(after, before);
  // The streamed text is evaluated just when the check fails, so Errors[0] is not read from an
  // empty list.
  EXPECT_TRUE(ctx.Errors.empty()) << ctx.Errors[0];
}

TEST_F(UndoReplay, EnvironmentIniServiceAndOdbcDriver) {
  // C:\Bin begins with the C:\B that is added later, so a removal that compared plain text could
  // damage it. View 0 leaves the choice of registry view to the system.
  SetText(HKEY_CURRENT_USER, "Environment", kEnvName, "C:\\A;C:\\Bin", 0, REG_EXPAND_SZ);
  const std::string ini = sandbox + "app.ini";
  MakeFile(ini, "[Paths]\r\nList=a, b\r\nOther=1\r\n");
  // Every machine has the driver list; the driver's own install writes into it permanently.
  SetText(HKEY_LOCAL_MACHINE, std::string(kOdbc) + "\\ODBC Drivers", "Bramble Other", "Installed",
          KEY_WOW64_32KEY);
  const TSnapshot before = Snapshot();
  BeginUndoRun();

  // Set Environment, join 1 (append), no separator added.
  Record("Set Environment", {kHkcu, "Environment", kEnvName, ";C:\\B", "2", "FALSE"});
  SetText(HKEY_CURRENT_USER, "Environment", kEnvName, "C:\\A;C:\\Bin;C:\\B", 0, REG_EXPAND_SZ);
  // Edit INI File: prepend to a list, and a new key.
  Record("Edit INI File", {ini, "Paths", "List", "n"});
  WritePrivateProfileStringA("Paths", "List", "n, a, b", ini.c_str());
  // The empty item stands for a key that is new as a whole, so the rollback deletes Added instead
  // of editing a list.
  Record("Edit INI File", {ini, "Paths", "Added", ""});
  WritePrivateProfileStringA("Paths", "Added", "v", ini.c_str());
  // Install Service.
  Record("Create File", {sandbox + "svc.exe"});
  MakeFile(sandbox + "svc.exe");
  Record("Create Service", {kService});
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_TRUE(scm);
  SC_HANDLE svc = CreateServiceA(scm, kService, "Bramble undo test", SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                 SERVICE_ERROR_NORMAL, ("\"" + sandbox + "svc.exe\"").c_str(),
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(svc) << GetLastError();
  // Windows removes a service that is marked for deletion once its last handle is closed. With
  // this handle open, the check after the rollback would still find it.
  CloseServiceHandle(svc);
  // Install ODBC Driver: the driver file and its registration.
  const std::string drvKey = std::string(kOdbc) + "\\Bramble Undo Driver";
  MakeFile(sandbox + "drv.dll");
  // A count of 1 makes this the driver's last use, so the rollback has to take its key, its entry
  // in the driver list and the file drv.dll.
  SetDword(HKEY_LOCAL_MACHINE, drvKey, "UsageCount", 1, KEY_WOW64_32KEY);
  SetText(HKEY_LOCAL_MACHINE, drvKey, "Driver", sandbox + "drv.dll", KEY_WOW64_32KEY);
  SetText(HKEY_LOCAL_MACHINE, std::string(kOdbc) + "\\ODBC Drivers", "Bramble Undo Driver",
          "Installed", KEY_WOW64_32KEY);
  Record("Install ODBC Driver", {"Bramble Undo Driver", sandbox + "drv.dll", ""});
  ASSERT_NE(Snapshot(), before);

  EXPECT_TRUE(ReplayUndoLog(false));
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "Environment", kEnvName, 0), "C:\\A;C:\\Bin");
  char buf[256];
  GetPrivateProfileStringA("Paths", "List", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "a, b");
  GetPrivateProfileStringA("Paths", "Added", "<none>", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "<none>");
  // The manager handle from above is still open, so a null handle here speaks for the missing
  // service and not for a failed connection.
  SC_HANDLE gone = OpenServiceA(scm, kService, SERVICE_QUERY_STATUS);
  EXPECT_FALSE(gone);
  if (gone) CloseServiceHandle(gone);
  CloseServiceHandle(scm);
  TSnapshot after = Snapshot(), expected = before;
  // INI files are rewritten by the system in its own layout: compare what they say.
  after.erase(ini);
  expected.erase(ini);
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(ctx.Errors.empty()) << ctx.Errors[0];
}

// A maintenance run that fails rolls back its own records only: the product installed by an
// earlier run stays, and so does its log.
TEST_F(UndoReplay, RollbackKeepsEarlierRunsAndRemovalTakesEverything) {
  const std::string app = sandbox + "App\\";
  Record("Create Folder", {app});
  MakeFolders(app);
  Record("Create File", {app + "v1.exe"});
  MakeFile(app + "v1.exe");
  Record("Write Registry", {kHklm, std::string(kTestKey) + "\\Product", "Version"});
  SetText(HKEY_LOCAL_MACHINE, std::string(kTestKey) + "\\Product", "Version", "1", KEY_WOW64_32KEY);
  // This flush stands for the end of a successful install: its records are on disk before the next
  // run begins. The four texts that follow are compared with lines written by hand.
  FlushUndoEntries(Base());
  const std::string elements = ReadFileBytes(Base() + ".native.elements.log");
  ASSERT_EQ(app.find_first_of(" ,\""), std::string::npos) << "the lines below hold it unquoted";
  EXPECT_EQ(elements, "Delete Folder\r\nDelete File\r\nDelete Registry\r\n");
  EXPECT_EQ(ReadFileBytes(Base() + ".native.data.log"),
            ExcludeTrailingPathDelimiter(app) + "\r\n" + app + "v1.exe\r\n" + kHklm + "," +
                kTestKey + "\\Product,Version," + kTestKey + "\\Product," + kTestKey + "\r\n");
  // App is one new folder level and v1.exe one file, at 1024 each. The registry record counts 512
  // for the value, 512 for Product and 512 for the test key, together 1536.
  EXPECT_EQ(ReadFileBytes(Base() + ".native.weight.log"), "1024\r\n1024\r\n1536\r\n");
  EXPECT_EQ(ReadFileBytes(Base() + ".native.bitness.log"), "Win32\r\nWin32\r\nWin32\r\n");
  const TSnapshot installed = Snapshot();

  ClearPendingUndoEntries();  // a new run
  BeginUndoRun();
  Record("Create File", {app + "patch.dll"});
  MakeFile(app + "patch.dll");
  FlushUndoEntries(Base());
  // The record of patch.dll is now on disk and this one is still pending. The rollback has to undo
  // both and stop at the records that were flushed before BeginUndoRun.
  Record("Write Registry", {kHklm, std::string(kTestKey) + "\\Product", "Patch"});
  SetText(HKEY_LOCAL_MACHINE, std::string(kTestKey) + "\\Product", "Patch", "1", KEY_WOW64_32KEY);
  EXPECT_TRUE(ReplayUndoLog(false));
  EXPECT_EQ(Snapshot(), installed);
  EXPECT_EQ(ReadFileBytes(Base() + ".native.elements.log"), elements);

  // With true the replay goes through the first run's records as well, and the log goes with them.
  EXPECT_TRUE(ReplayUndoLog(true));
  TSnapshot removed = Snapshot();
  EXPECT_EQ(removed.count(app), 0u);
  // The test key was itself a level that the first run created, so it must go too once Product is
  // gone.
  EXPECT_EQ(removed.count("32:HKLM\\" + std::string(kTestKey)), 0u);
  EXPECT_FALSE(UndoLogExists(Base()));
}

// Random logs over a small vocabulary of paths: whatever they hold, a replay changes only the
// files and folders that their records name.
TEST_F(UndoReplay, RandomLogsTouchOnlyWhatTheyName) {
  std::vector<std::string> files, folders;
  // Some of the folder and file names have a blank in them, so that quoted items occur in the logs
  // too.
  for (const char* d : {"a\\", "a\\b\\", "c\\", "c d\\"}) {
    folders.push_back(sandbox + d);
    for (const char* f : {"1.txt", "2 x.dll"}) files.push_back(sandbox + d + f);
  }
  folders.push_back(sandbox + "empty\\");
  folders.push_back(sandbox + "empty\\deeper\\");
  const char* const elements[] = {"Delete File", "Delete Folder", "Unshare File",
                                  "Remove INI Entry", "Delete Registry", "Bogus"};
  // The seed is fixed, so the 25 rounds hold the same draws in every run and a reported round can
  // be repeated.
  std::mt19937 rng(20261219);
  for (int round = 0; round < 25; ++round) {
    // The round before may have removed or changed some of these, so the whole set is made again.
    for (const auto& d : folders) MakeFolders(d);
    for (const auto& f : files) MakeFile(f, "keep");
    std::vector<undolog::TUndoRecord> records;
    std::set<std::string> named;
    for (int i = 0; i < 4; ++i) {
      const char* e = elements[rng() % 6];
      std::vector<AnsiString> items;
      for (int n = 1 + rng() % 3; n > 0; --n) {
        const std::string& p = rng() % 2 ? files[rng() % files.size()] : folders[rng() % folders.size()];
        // About one path in four is stripped of its closing backslash, which changes the folders.
        // The set named holds them without it, so both spellings count as the same name.
        items.push_back(rng() % 4 ? p : ExcludeTrailingPathDelimiter(p));
        named.insert(ExcludeTrailingPathDelimiter(p));
      }
      AnsiString line = undolog::JoinUndoItems(items);
      // Half of the lines are quoted once more as a whole, the form in which several elements
      // store their items.
      if (rng() % 2) line = undolog::WrapUndoData(line);
      records.push_back({e, line, static_cast<int64_t>(rng() % 5000), rng() % 2 ? "Win32" : "x64"});
    }
    ForceDirectoriesAnsi(ExtractFilePath(Base()));
    const undolog::TUndoLogFiles text = undolog::FormatUndoLog(records);
    for (int f = 0; f < undolog::ufCount; ++f)
      WriteFileBytes(Base() + undolog::kUndoFileSuffixes[f], text.Text[f]);
    TSnapshot before;
    SnapFolder(sandbox, before);
    // The result and ctx.Errors are left unchecked: items are drawn without regard to their
    // element, so steps may well fail. What counts is the state of the files.
    ReplayUndoLog(true);
    TSnapshot after;
    SnapFolder(sandbox, after);
    for (const auto& [path, bytes] : before) {
      auto it = after.find(path);
      // An entry that is still there with the same bytes needs no further look. A missing or
      // altered one must be among the names in the records.
      if (it != after.end() && it->second == bytes) continue;
      EXPECT_TRUE(named.count(ExcludeTrailingPathDelimiter(path))) << path << " in round " << round;
    }
  }
}

// A file held open without sharing cannot go now: it is queued for deletion at the next start.
TEST_F(UndoReplay, AFileInUseIsDeletedAtTheNextStart) {
  const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  // This list belongs to the machine and may hold entries of other programs, so it is read first
  // and put back at the end.
  const std::string pendingBefore = ReadText(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", 0);
  const std::string busy = sandbox + "busy.dll";
  MakeFile(busy);
  Record("Create File", {busy});
  // Share mode 0 refuses other opens of the file, including one for deletion, for as long as this
  // handle is open.
  HANDLE h = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(ReplayUndoLog(false));
  // The handle is closed after the replay; if it were closed before, the file could simply be
  // deleted and nothing would be queued.
  CloseHandle(h);
  EXPECT_EQ(ctx.Reboots, 1);
  EXPECT_TRUE(ctx.Errors.empty());
  // The list has NULs between its entries. ReadText builds the string from the size and not up to
  // the first NUL, so the search reaches the later entries as well.
  const std::string pending = ReadText(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", 0);
  // Queued under its own name, or renamed aside and that name queued.
  const bool queued = pending.find(busy) != std::string::npos;
  const bool aside = !FileExistsAnsi(busy) && FileExistsAnsi(busy + ".0") &&
                     pending.find(busy + ".0") != std::string::npos;
  EXPECT_TRUE(queued || aside) << pending;
  // ReadText cut one NUL from the end of the list. Writing it back adds that NUL again, since a
  // REG_MULTI_SZ ends with an empty string after its last entry.
  if (pendingBefore == "<none>") DeleteValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", 0);
  else SetValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", REG_MULTI_SZ, pendingBefore + std::string(1, '\0'), 0);
}
