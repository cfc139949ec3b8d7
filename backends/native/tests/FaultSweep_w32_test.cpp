// An install of every kind of native change, failed at each of its actions in turn (nested ones
// included) with ABORTONERROR, on the real worker: wherever it stopped, the rollback gives the
// files, folders and registry values of both views back exactly as they were before the run.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "backends/native/NativeEngine_w32.h"
#include "backends/native/UndoLog.h"
#include "backends/native/tests/NativeBench_w32.h"
#include "base/Forms_w32.h"
#include "core/FileUtils_w32.h"
#include "core/SetupEntry.h"
#include "core/SetupPayload.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/uDlgAPI.h"
#include "tests/support/HangGuard_w32.h"

namespace {

const char kKey[] = "Software\\BrambleFaultTest";
const char kEnv[] = "BRAMBLEFAULT_PATH";
const char kType[] = "Bramble.FaultDoc";
const char kExt[] = ".bfaultdoc";
const char kType64[] = "Bramble.FaultDoc64";
const char kExt64[] = ".bfaultdoc64";
const char kShared[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

class TSweepContext : public TUndoContext {
 public:
  AnsiString Root;
  AnsiString PackagePlatform() override { return ::PackagePlatform; }
  void SetPackagePlatform(const AnsiString& p) override { ::PackagePlatform = p; }
  AnsiString ProductCode() override { return "{B4A1F0C2-0000-4000-8000-0000000FAULT}"; }
  AnsiString RevisionCode() override { return "{REV-FAULTS}"; }
  AnsiString LogCacheRoot() override { return Root; }
  AnsiString SupportCacheRoot() override { return Root + "support\\"; }
  std::function<void(const AnsiString&)> OnTrace;
  void Trace(const AnsiString& line) override {
    if (OnTrace) OnTrace(line);
  }
};

// The hook: counts the actions and fails the one whose turn it is.
int Calls = 0, FailAt = 0;
std::vector<std::string> Names;
bool InjectFault(const AnsiString& action) {
  Names.push_back(action);
  return ++Calls == FailAt;
}

// The entries of a that b lacks or holds otherwise, and those only b has.
std::string Residues(const TSnapshot& before, const TSnapshot& after) {
  std::ostringstream out;
  for (const auto& [path, value] : after) {
    auto it = before.find(path);
    if (it == before.end()) out << "  left behind: " << path << "\n";
    else if (it->second != value)
      out << "  changed: " << path << ": " << it->second.substr(0, 200) << " -> "
          << value.substr(0, 200) << "\n";
  }
  for (const auto& [path, value] : before)
    if (!after.count(path)) out << "  lost: " << path << "\n";
  return out.str();
}

class FaultSweep : public ::testing::Test {
 protected:
  TempTree tree{"faultsweep"};
  TSweepContext ctx;
  std::string box, data;
  std::vector<AnsiString> fileTable;
  bool queued = false;  // lines go to the queue, replayed by "Apply Changes"

  void SetUp() override {
    box = tree.Path() + "box\\";
    data = tree.Path() + "data\\";
    TSetupPayload payload;
    ReadSetupPayloadFile(BinFolder() + "files_payload.bin", payload);
    fileTable = payload.InstallFileTable;
    WriteMedia("lib\\fixture.dll", "library");
    WriteMedia("readme.txt", "read me");
    WriteMedia("docs\\guide.txt", std::string(100000, 'g'));
    WriteMedia("shared\\common.dll", "shared library");
    SilentMode = true;
    ParentWindow = 0;
    Application.Handle();
    // The log lives inside the compared tree: a rolled-back fresh log must go too.
    ctx.Root = box + "cache\\";
    SetUndoContext(&ctx);
    CoInitialize(nullptr);
  }
  void TearDown() override {
    ActionFaultHook = nullptr;
    ::PackagePlatform = "Win32";
    SilentMode = false;
    ClearPendingUndoEntries();
    SetUndoContext(nullptr);
    ClearVariables();
    NativeInstallFileTable.clear();
    NativeCommandParams.clear();
    DataDir.clear();
    Wipe();
    CoUninitialize();
  }
  void WriteMedia(const std::string& media, const std::string& bytes) {
    ForceDirectoriesAnsi(ExtractFilePath(data + media));
    WriteFileBytes(data + media, bytes);
  }
  void Wipe() {
    DeleteTree(HKEY_LOCAL_MACHINE, "Software", "BrambleFaultTest");
    DeleteTree(HKEY_CURRENT_USER, "Software", "BrambleFaultTest");
    for (const char* k : {kType, kExt, kType64, kExt64}) DeleteTree(HKEY_CLASSES_ROOT, "", k);
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY k;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_ALL_ACCESS | view, &k) ==
          ERROR_SUCCESS) {
        RegDeleteValueA(k, kEnv);
        RegDeleteValueA(k, (std::string(kEnv) + "_NEW").c_str());
        RegCloseKey(k);
      }
      TSnapshot shared;
      SnapKey(HKEY_LOCAL_MACHINE, kShared, view, "", shared);
      for (const auto& entry : shared) {
        const size_t bar = entry.first.find('|');
        if (bar == std::string::npos || entry.first.find(tree.Path()) != bar + 1) continue;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShared, 0, KEY_ALL_ACCESS | view, &k) == ERROR_SUCCESS) {
          RegDeleteValueA(k, entry.first.substr(bar + 1).c_str());
          RegCloseKey(k);
        }
      }
    }
    DeleteFolderContents(box, true);
    RemoveDirectoryA(box.c_str());
  }
  // The machine before the run: a product folder, a shared library already counted once, keys
  // and an environment value of the user's, an INI file, files to copy.
  void Prepare() {
    Wipe();
    ClearVariables();
    ClearPendingUndoEntries();
    ResetNativeQueue();
    SetVariable("NATIVE_ENGINE", "TRUE", "test");
    SetVariable("ABORTONERROR", "TRUE", "test");
    SetVariable("NATIVE_ERROR", "IGNORE", "test");
    SetVariable("NATIVE_PROGRESS", "0", "test");
    SetVariable("ALLUSERS", "TRUE", "test");
    ::PackagePlatform = "Win32";
    DataDir = data;
    NativeInstallFileTable = fileTable;
    NativeRebootNeeded = false;
    // The engine's cache folder is there while setup runs; the log's own folder is not.
    ForceDirectoriesAnsi(box + "cache");
    tree.File("box\\keep\\mine.txt", "user data");
    // The same library the package brings: a shared file is replaced, never restored.
    tree.File("box\\shared\\common.dll", "shared library");
    tree.File("box\\ini\\app.ini", "[Main]\r\nKeep=1\r\nList=a, b\r\n");
    tree.File("box\\src\\a.txt", "alpha");
    tree.File("box\\src\\sub\\b.txt", "beta");
    tree.File("box\\src\\c.log", "gamma");
    tree.File("box\\app\\prog.exe", "program");
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      SetValue(HKEY_LOCAL_MACHINE, kKey, "keep", REG_SZ, std::string("1\0", 2), view);
      SetValue(HKEY_CURRENT_USER, kKey, "keep", REG_SZ, std::string("1\0", 2), view);
      SetValue(HKEY_LOCAL_MACHINE, kShared, box + "shared\\common.dll", REG_DWORD,
               std::string("\1\0\0\0", 4), view);
    }
    SetValue(HKEY_CURRENT_USER, "Environment", kEnv, REG_EXPAND_SZ, std::string("C:\\A\0", 5), 0);
    BeginUndoRun();
  }
  TSnapshot Snapshot() {
    TSnapshot s;
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      const std::string tag = view == KEY_WOW64_64KEY ? "64:" : "32:";
      SnapKey(HKEY_LOCAL_MACHINE, kKey, view, tag + "HKLM\\", s);
      SnapKey(HKEY_CURRENT_USER, kKey, view, tag + "HKCU\\", s);
      // Machine-wide keys: only the values this test names (tests beside it write theirs).
      TSnapshot shared;
      SnapKey(HKEY_LOCAL_MACHINE, kShared, view, tag + "HKLM\\", shared);
      SnapKey(HKEY_CURRENT_USER, "Environment", view, tag + "HKCU\\", shared);
      for (const auto& [path, value] : shared)
        if (path.find(box) != std::string::npos || path.find(kEnv) != std::string::npos)
          s[path] = value;
      for (const char* k : {kType, kExt, kType64, kExt64}) SnapKey(HKEY_CLASSES_ROOT, k, view, tag + "HKCR\\", s);
      // The machine's list of renames at the next start: only this test's own entries (other
      // tests running beside it add and clear theirs).
      TSnapshot session;
      SnapKey(HKEY_LOCAL_MACHINE, kSession, view, "", session);
      const std::string list = session[std::string(kSession) + "|PendingFileRenameOperations"];
      std::string mine;
      for (size_t at = 0; at < list.size();) {
        const size_t end = std::min(list.find('\0', at), list.size());
        const std::string entry = list.substr(at, end - at);
        if (entry.find(box) != std::string::npos) mine += entry + "|";
        at = end + 1;
      }
      s[tag + "PendingFileRenameOperations"] = mine;
    }
    SnapFolder(box, s);
    return s;
  }
  // One line run at once as the interpreter hands it over; false when it failed (and, with
  // ABORTONERROR, was rolled back).
  bool Run(const AnsiString& action, std::vector<AnsiString> params, const char* platform = "Win32") {
    ::PackagePlatform = platform;
    TLine line(std::move(params));
    const bool ok = RunNativeCommand(action, &line, 7, queued);
    ::PackagePlatform = "Win32";
    NativeCommandParams.clear();
    return ok;
  }
  bool Files(const char* header, const std::string& folder, bool shared, const char* platform = "Win32") {
    NativeCommandParams = {header};
    const char* s = shared ? "TRUE" : "FALSE";
    return Run("Install Files", {"", "", folder, "FALSE", "FALSE", "FALSE", "FALSE", "", "FALSE",
                                 s, "FALSE", "FALSE"}, platform);
  }
  // The install, line by line; stops at the first line that fails.
  bool Install() {
    const std::string menu = box + "menu\\Bramble";
    const std::vector<std::function<bool()>> lines = {
        [&] { return Run("Create Folder", {box + "keep\\App\\Data"}); },
        [&] { return Run("Create Folder", {box + "keep"}); },  // there: no record
        [&] { return Files("0000000A", box + "keep\\App", false); },
        [&] { return Files("0000000B", box + "shared", true); },
        [&] { return Files("0000000B", box + "newshared\\lib", true); },
        [&] { return Files("0000000A", box + "app64", false, "x64"); },
        [&] {
          for (const char* platform : {"Win32", "x64"}) {
            const struct {
              const char* root;
              std::string key;
              const char* name;
              const char* data;
              const char* type;
            } kWrites[] = {
                {"2", std::string(kKey) + "\\Deep\\Er", "S", "C:\\App", "STRING"},
                {"2", kKey, "N", "42", "INTEGER"},
                {"1", std::string(kKey) + "\\Sub", "E", "C:\\x", "EXPANDSTRING"},
                {"2", std::string(kKey) + "\\Multi", "M", "b", "APPEND"},
                {"1", kKey, "B", "00ff10", "BINARY"},
                {"1", std::string(kKey) + "\\Sub\\Default", "", "d", "STRING"},
            };
            for (const auto& w : kWrites)
              if (!Run("Write Registry", {"0", w.root, w.key, w.name, w.data, "FALSE", w.type}, platform))
                return false;
          }
          return true;
        },
        [&] {
          for (const char* name : {"Program", "Program help"}) {
            NativeCommandParams = {name, "Starts it", menu, box + "app\\prog.exe", "", box + "app"};
            if (!Run("Create Shortcut", {"", "", "", "", "", "", box + "app\\prog.exe", "0|x", "0|1"}))
              return false;
          }
          return true;
        },
        [&] {
          TStringList verbs, open, print;
          open.SetCommaText("open,\"\"\"%1\"\"\"");
          print.SetCommaText("print,/p,[print(\"%1\")],Bramble,System");
          verbs.Add(open.CommaText());
          verbs.Add(print.CommaText());
          NativeCommandParams = {kType, box + "app\\prog.exe", "Fault document", box + "app\\prog.exe", "1"};
          if (!Run("Create File Type", {"", "", "", "", "", kExt, verbs.CommaText()})) return false;
          NativeCommandParams = {kType64, box + "app\\prog.exe", "Fault document 64", "", ""};
          return Run("Create File Type", {"", "", "", "", "", kExt64, open.CommaText()}, "x64");
        },
        [&] { return Run("Set Environment", {kEnv, ";C:\\B", "0", "1", "TRUE", "FALSE"}); },
        [&] { return Run("Set Environment", {std::string(kEnv) + "_NEW", "C:\\N", "0", "1", "TRUE", "FALSE"}); },
        [&] { return Run("Edit INI File", {box + "ini", "app.ini", "0", "Main", "Path", "C:\\App"}); },
        [&] { return Run("Edit INI File", {box + "ini", "app.ini", "3", "Main", "List", "c"}); },
        [&] { return Run("Edit INI File", {box + "ini", "app.ini", "0", "Added", "Made", "yes"}); },
        [&] { return Run("Edit INI File", {box + "ini", "new.ini", "1", "Only", "One", "1"}); },
        [&] {
          return Run("Copy/Move Local Files",
                     {box + "src", "*.txt", box + "copied", "", "TRUE", "0|TRUE"});
        },
    };
    for (const auto& line : lines)
      if (!line()) return false;
    if (!queued) return true;
    // As "Apply Changes" replays the queue: a replay that failed part way is rolled back.
    const bool ok = RunNativeCommand("DELAYEDINSTALL", nullptr, 0, false);
    if (ok && NativeResult > 0) return true;
    RollbackNativeChanges();
    return false;
  }
};

}  // namespace

TEST_F(FaultSweep, EveryActionFailedInTurnLeavesNothingBehind) {
  HangGuard guard(600000);
  for (bool road : {false, true}) {
    SCOPED_TRACE(road ? "queued" : "at once");
    queued = road;
    // A whole install, then ROLLBACK: the count of actions, and every kind undone.
    Prepare();
    const TSnapshot clean = Snapshot();
    Calls = 0;
    FailAt = 0;
    Names.clear();
    ActionFaultHook = InjectFault;
    ASSERT_TRUE(Install());
    const int points = Calls;
    const std::vector<std::string> actions = Names;
    const TSnapshot installed = Snapshot();
    EXPECT_NE(installed, clean);
    for (const char* made : {"keep\\App\\bin\\fixture.dll", "newshared\\lib\\common.dll",
                             "app64\\docs\\guide.txt", "menu\\Bramble\\Program.lnk",
                             "ini\\new.ini", "copied\\sub\\b.txt"})
      EXPECT_EQ(installed.count(box + made), 1u) << made;
    EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
    EXPECT_EQ(Residues(clean, Snapshot()), "") << "after the whole install";
    ASSERT_GE(points, 45);

    int tried = 0, residues = 0;
    for (int point = 1; point <= points; ++point) {
      Prepare();
      const TSnapshot before = Snapshot();
      ASSERT_EQ(before, clean);
      Calls = 0;
      FailAt = point;
      Names.clear();
      EXPECT_FALSE(Install()) << "point " << point << " (" << actions[point - 1] << ") did not fail";
      ++tried;
      const std::string left = Residues(before, Snapshot());
      if (!left.empty()) ++residues;
      EXPECT_EQ(left, "") << "failed at point " << point << ": " << actions[point - 1];
    }
    std::cout << (road ? "queued" : "at once") << ": fault points tried: " << tried
              << ", with residues: " << residues << "\n";
    RecordProperty(road ? "queued_points" : "points", tried);
    RecordProperty(road ? "queued_residues" : "residues", residues);
  }
  queued = false;
}

// A worker the watchdog gave up may still be writing: ROLLBACK replays only once it has ended.
HANDLE Release = nullptr, Blocked = nullptr;
bool BlockAfterFirstFolder(const AnsiString& action) {
  if (action == "Create Folder" && !Blocked) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &Blocked,
                    SYNCHRONIZE, FALSE, 0);
    // A cancel while the engine reports nothing: the wait arms its watchdog, which gives up.
    SetVariable("QORV_IsCancelled", "TRUE", "test");
    WaitForSingleObject(Release, INFINITE);
  }
  return false;
}

TEST_F(FaultSweep, RollbackWaitsForAWorkerTheWatchdogGaveUp) {
  HangGuard guard(120000);
  Prepare();
  const TSnapshot before = Snapshot();
  SetVariable("ABORTONERROR", "FALSE", "test");
  // The watchdog runs in the pumping wait (a silent wait only waits for the thread); no
  // "Setup cancelled" box.
  SilentMode = false;
  SetVariable("ABORTEDONERROR", "TRUE", "test");
  const UINT_PTR waker = SetTimer(nullptr, 0, 100, nullptr);
  Release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Blocked = nullptr;
  ActionFaultHook = BlockAfterFirstFolder;
  EXPECT_TRUE(Run("Create Folder", {box + "late\\deep"}));
  EXPECT_EQ(NativeResult, 0) << "given up";
  ASSERT_TRUE(Blocked);
  ASSERT_EQ(WaitForSingleObject(Blocked, 0), WAIT_TIMEOUT) << "still running";
  EXPECT_TRUE(DirectoryExistsAnsi(box + "late\\deep"));

  int replayed = 0, whileRunning = 0;
  ctx.OnTrace = [&](const AnsiString&) {
    ++replayed;
    if (WaitForSingleObject(Blocked, 0) != WAIT_OBJECT_0) ++whileRunning;
  };
  std::thread releaser([] {
    Sleep(1500);
    SetEvent(Release);
  });
  SetVariable("QORV_IsCancelled", "FALSE", "test");
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  ctx.OnTrace = nullptr;
  EXPECT_GT(replayed, 0);
  EXPECT_EQ(whileRunning, 0) << "replayed while the given-up worker could still write";
  EXPECT_EQ(Residues(before, Snapshot()), "");
  releaser.join();
  KillTimer(nullptr, waker);
  CloseHandle(Blocked);
  CloseHandle(Release);
}

// What the real actions record, byte for byte in the four files: nested records (the folders an
// action makes for itself) before the action's own, multi-item data wrapped once.
TEST_F(FaultSweep, EachActionWritesItsLinesToTheFourFiles) {
  HangGuard guard(120000);
  const std::string key = std::string(kKey) + "\\Deep\\Er";
  struct Record {
    std::string element, data, weight, platform;
  };
  const struct Case {
    const char* what;
    std::function<bool()> run;
    std::vector<Record> records;
  } kCases[] = {
      {"Create Folder", [&] { return Run("Create Folder", {box + "keep\\App\\Data"}); },
       {{"Delete Folder", box + "keep\\App\\Data," + box + "keep\\App", "2048", "Win32"}}},
      {"Create Folder, there", [&] { return Run("Create Folder", {box + "keep"}); }, {}},
      {"Write Registry",
       [&] { return Run("Write Registry", {"0", "2", key, "S", "v", "FALSE", "STRING"}, "x64"); },
       {{"Delete Registry", "-2147483646," + key + ",S," + key + "," + kKey + "\\Deep", "1536", "x64"}}},
      {"Install Files",
       [&] { return Files("0000000A", box + "keep\\App", false); },
       {{"Delete Folder", box + "keep\\App\\bin," + box + "keep\\App", "2048", "Win32"},
        {"Delete File", box + "keep\\App\\bin\\fixture.dll", "1024", "Win32"},
        {"Delete File", box + "keep\\App\\readme.txt", "1024", "Win32"},
        {"Delete Folder", box + "keep\\App\\docs", "1024", "Win32"},
        {"Delete File", box + "keep\\App\\docs\\guide.txt", "1024", "Win32"}}},
      {"Install Files, shared",
       [&] { return Files("0000000B", box + "newshared", true, "x64"); },
       {{"Delete Folder", box + "newshared", "1024", "x64"},
        {"Unshare File", box + "newshared\\common.dll", "512", "x64"}}},
      {"Create Shortcut",
       [&] {
         NativeCommandParams = {"Program", "", box + "menu", box + "app\\prog.exe", "", ""};
         return Run("Create Shortcut", {"", "", "", "", "", "", "", "0", "0"});
       },
       {{"Delete Folder", box + "menu", "1024", "Win32"},
        {"Delete File", box + "menu\\Program.lnk", "1024", "Win32"}}},
      {"Set Environment",
       [&] { return Run("Set Environment", {kEnv, ";C:\\B", "0", "1", "TRUE", "FALSE"}); },
       {{"Delete Environment",
         std::string("\"-2147483647,Environment,") + kEnv + ",;C:\\B,2,FALSE\"", "1024", "Win32"}}},
      {"Edit INI File",
       [&] { return Run("Edit INI File", {box + "ini", "app.ini", "3", "Main", "List", "c"}); },
       {{"Remove INI Entry", "\"" + box + "ini\\app.ini,Main,List,c\"", "10240", "Win32"}}},
  };
  ASSERT_EQ(box.find_first_of(" ,\""), std::string::npos) << "the lines below hold it unquoted";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Prepare();
    ASSERT_TRUE(c.run());
    const std::string base = GetUndoLogBase();
    FlushUndoEntries(base);
    std::string want[4];
    for (const Record& r : c.records) {
      want[0] += r.element + "\r\n";
      want[1] += r.data + "\r\n";
      want[2] += r.weight + "\r\n";
      want[3] += r.platform + "\r\n";
    }
    const char* const suffixes[] = {".native.elements.log", ".native.data.log",
                                    ".native.weight.log", ".native.bitness.log"};
    for (int f = 0; f < 4; ++f) {
      if (c.records.empty()) EXPECT_FALSE(FileExistsAnsi(base + suffixes[f])) << suffixes[f];
      else EXPECT_EQ(ReadFileBytes(base + suffixes[f]), want[f]) << suffixes[f];
    }
  }
}

// A folder whose creation fails part-way (a level the system refuses): the levels made before
// the failure go with the dropped record, whether the policy aborts (and the run is rolled
// back) or ignores the failure (and the run goes on).
TEST_F(FaultSweep, AFolderFailedPartWayLeavesNoLevels) {
  HangGuard guard(60000);
  for (const char* policy : {"ABORT", "IGNORE"}) {
    SCOPED_TRACE(policy);
    Prepare();
    SetVariable("NATIVE_ERROR", policy, "test");
    const TSnapshot before = Snapshot();
    EXPECT_EQ(Run("Create Folder", {box + "keep\\new\\sub\\bad<|>name\\x"}),
              std::string(policy) == "IGNORE");
    EXPECT_TRUE(PendingUndoRecords().empty());
    EXPECT_EQ(Residues(before, Snapshot()), "");
  }
}
