// The file actions on the bench: files of a payload written by the payload writer installed
// through the native worker as the Install Files handler hands them over, the overwrite policy
// on versioned and unversioned pairs, SharedDlls counts up and down, self-registration markers,
// locked targets, read-only files, copies and moves, and the folders the actions refuse.
#include <windows.h>

#include <gtest/gtest.h>

#include "backends/native/NativeEngine_w32.h"
#include "backends/native/UndoLog.h"
#include "backends/native/tests/NativeBench_w32.h"
#include "backends/native/tests/PendingRenames_w32.h"
#include "base/Classes.h"
#include "base/Forms_w32.h"
#include "core/FileUtils_w32.h"
#include "core/SetupEntry.h"
#include "core/SetupPayload.h"
#include "core/TraceLog.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/uDlgAPI.h"
#include "tests/support/HangGuard_w32.h"

namespace {

using pending_renames::DropPendingRenames;
using pending_renames::Mentions;
using pending_renames::PendingRenames;

// Value names under this key are full file paths and the data is a DWORD use count, so the tests
// pass the target's path as the value name.
const char kSharedKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";

// Gives the undo log a fixed identity and keeps its folders inside the test's temporary tree. The
// revision string is part of the placeholder path support\{REV-FILES}\move.0 that the
// locked-target test checks, so the two must change together.
class TFilesUndoContext : public TUndoContext {
 public:
  // Needs a trailing backslash, because SupportCacheRoot appends its folder name directly. Set it
  // before the object goes to SetUndoContext.
  AnsiString Root;
  AnsiString ProductCode() override { return "{B4A1F0C2-0000-4000-8000-00000000FILE}"; }
  AnsiString RevisionCode() override { return "{REV-FILES}"; }
  AnsiString LogCacheRoot() override { return Root; }
  AnsiString SupportCacheRoot() override { return Root + "support\\"; }
};

// Install Files flags by their line positions.
struct TFlags {
  // All flags start as false, so a test names just the ones it turns on. Designated initializers
  // must follow this declaration order.
  bool readOnly = false, hidden = false, system = false, fail = false, selfRegister = false,
       shared = false, permanent = false, skipExisting = false;
};

// A missing path gives INVALID_FILE_ATTRIBUTES, which the rollback check uses as its sign that a
// file is gone.
DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// Returns false and leaves value as it was when the count cannot be read, so a caller may look at
// value only after a true result.
bool ReadDword(const std::string& name, DWORD& value) {
  uint32_t v = 0;
  DWORD error = 0;
  SetRegistryView32();
  if (!RegistryReadDword(HKEY_LOCAL_MACHINE, kSharedKey, name, v, error)) return false;
  value = v;
  return true;
}

// Reads a counter under HKEY_CURRENT_USER\Software\EngineTests. A missing key returns 0 and a
// missing value leaves n at its initial 0, so a test can take its starting count on a machine
// where the program has not run yet.
DWORD Marker(const char* program, const char* counter) {
  HKEY key;
  DWORD n = 0, size = sizeof n;
  const std::string path = std::string("Software\\EngineTests\\") + program;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryValueExA(key, counter, nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size);
  RegCloseKey(key);
  return n;
}

// Waits up to 10 s for a marker that a program started without waiting sets.
DWORD AwaitMarker(const char* program, const char* counter, DWORD atLeast) {
  for (int i = 0; i < 100 && Marker(program, counter) < atLeast; ++i) Sleep(100);
  // Read once more after the loop, so that a timeout hands the caller the count as it stands. The
  // comparison in the test then fails with the real number.
  return Marker(program, counter);
}

// holdfile.exe holding a file open with a share mode until the test ends.
class THolder {
 public:
  // Starts the holder and returns when the event is signalled or 20 s have passed. The event is
  // made before the process, which gets it by name, and the process id in that name keeps two test
  // programs running at once apart.
  THolder(const std::string& file, const char* share) {
    const std::string event = "files_hold_" + std::to_string(GetCurrentProcessId());
    // Starts unsignalled; otherwise the wait below would end at once and held_ would report a lock
    // that is not there yet.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    const std::string exe = BinFolder() + "holdfile.exe";
    // CreateProcessA takes a non-const command line, hence the plain string. The quotes keep paths
    // with spaces together as one argument.
    std::string cmd = "\"" + exe + "\" \"" + file + "\" " + share + " " + event + " 120000";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &si, &pi_)) {
      // Stays false on a timeout or when the process does not start. Tests assert on it, since
      // without the lock they would exercise an ordinary overwrite.
      held_ = WaitForSingleObject(ready, 20000) == WAIT_OBJECT_0;
      CloseHandle(pi_.hThread);
    }
    CloseHandle(ready);
  }
  ~THolder() {
    // pi_ is zero-initialized, so a process that was not created leaves nothing to end or close.
    if (!pi_.hProcess) return;
    TerminateProcess(pi_.hProcess, 0);
    // TerminateProcess does not wait for the end. The caller goes on to delete or replace the held
    // file, which needs the process and its handles gone first.
    WaitForSingleObject(pi_.hProcess, 10000);
    CloseHandle(pi_.hProcess);
  }
  bool held_ = false;

 private:
  PROCESS_INFORMATION pi_{};
};

// Gives each test a temporary tree with media under data and targets under app, and sets the
// engine's process-wide variables, queue, undo entries and switches to a known start. Because that
// state is global, tests of this fixture cannot run side by side in one process.
class NativeFilesBench : public ::testing::Test {
 protected:
  TempTree tree{"native_files"};
  // SetUndoContext receives this member's address, so TearDown must detach it before the fixture
  // is destroyed.
  TFilesUndoContext ctx;
  std::string data, app, trace;
  void SetUp() override {
    ClearVariables();
    ClearPendingUndoEntries();
    ResetNativeQueue();
    SetVariable("NATIVE_ENGINE", "TRUE", "test");
    SetVariable("QORV_IsCancelled", "FALSE", "test");
    SetVariable("ABORTONERROR", "FALSE", "test");
    SetVariable("ABORTEDONERROR", "TRUE", "test");
    // The tests compare this variable with a sum of bytes, so it has to start from zero.
    SetVariable("NATIVE_PROGRESS", "0", "test");
    SetVariable("ALLUSERS", "TRUE", "test");
    SilentMode = true;  // nothing here may wait for an answer
    ParentWindow = 0;
    Application.Handle();
    // tree.Path() ends with a backslash, which is why folder names are appended to it directly
    // here and below.
    ctx.Root = tree.Path() + "cache\\";
    SetUndoContext(&ctx);
    trace = tree.Path() + "trace.log";
    LogFilePath = trace;
    SetupLogFresh = true;
    NativeRebootNeeded = false;
    BeginUndoRun();
    data = tree.Path() + "data\\";
    app = tree.Path() + "app\\";
    DataDir = data;
    TSetupPayload payload;
    ReadSetupPayloadFile(BinFolder() + "files_payload.bin", payload);
    // The header strings that the tests pass, such as 0000000A, select a group of files from this
    // table. The payload itself is local to SetUp, so the table is handed to the global that
    // TearDown clears.
    NativeInstallFileTable = payload.InstallFileTable;
  }
  // Resets the globals that point into this fixture or its tree, then clears file attributes
  // throughout the tree. Pending undo entries are dropped while the context is still set.
  void TearDown() override {
    LogFilePath.clear();
    SilentMode = false;
    ClearPendingUndoEntries();
    SetUndoContext(nullptr);
    ClearVariables();
    NativeInstallFileTable.clear();
    NativeCommandParams.clear();
    DataDir.clear();
    // Attributes would keep the temporary tree from going.
    std::vector<std::string> stack = {tree.Path()};
    // Walks the tree with a stack of folders still to visit. Each entry ends with a backslash, so
    // appending "*" lists that folder and appending a name gives a full path.
    while (!stack.empty()) {
      // Copied rather than referenced, because pop_back destroys the element.
      const std::string folder = stack.back();
      stack.pop_back();
      WIN32_FIND_DATAA fd;
      HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
      if (h == INVALID_HANDLE_VALUE) continue;
      do {
        const std::string name = fd.cFileName;
        // Following these two entries would revisit the same folder without end or climb out of
        // the tree.
        if (name == "." || name == "..") continue;
        SetFileAttributesA((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        // fd holds the attributes as they were when the entry was found, so resetting them one
        // line earlier does not disturb this test.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) stack.push_back(folder + name + "\\");
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
  }
  // A media file of the payload in DataDir: a copy of a fixture of bin, or text.
  std::string MediaFrom(const std::string& media, const std::string& fixture) {
    const std::string path = data + media;
    // CopyFileA does not create folders, and media names may carry a subfolder such as
    // lib\fixture.dll.
    ForceDirectoriesAnsi(ExtractFilePath(path));
    // FALSE lets the copy replace an earlier one, which the overwrite table needs because its rows
    // reuse one media name.
    EXPECT_TRUE(CopyFileA((BinFolder() + fixture).c_str(), path.c_str(), FALSE)) << fixture;
    return path;
  }
  std::string MediaText(const std::string& media, const std::string& text) {
    const std::string path = data + media;
    ForceDirectoriesAnsi(ExtractFilePath(path));
    WriteFileBytes(path, text);
    return path;
  }
  // Runs an Install Files line of the payload's group at once, as the handler hands it over.
  int Install(const char* header, const std::string& folder, const TFlags& f = {}) {
    auto b = [](bool v) { return AnsiString(v ? "TRUE" : "FALSE"); };
    // The group header travels outside the line. In the line itself the folder is position 2, the
    // attribute flags 3 to 5, fail 6, self-registration 8, shared 9, permanent 10 and skipExisting
    // 11.
    NativeCommandParams = {header};
    TLine line({"", "", folder, b(f.readOnly), b(f.hidden), b(f.system), b(f.fail), "",
                b(f.selfRegister), b(f.shared), b(f.permanent), b(f.skipExisting)});
    // The last argument false runs the command at once; the copy and move test passes true to
    // queue one instead.
    RunNativeCommand("Install Files", &line, 5, false);
    return NativeResult;
  }
  // Runs a line of an arbitrary action at once and returns NativeResult: the tests expect 1 for a
  // completed action and 0 for a refused one.
  int Run(const AnsiString& action, std::vector<AnsiString> params) {
    TLine line(std::move(params));
    RunNativeCommand(action, &line, 5, false);
    return NativeResult;
  }
  void Uninstall() {
    // The entries of the run are flushed to the log before UNINSTALL is started. The rollback
    // tests issue ROLLBACK without this flush.
    FlushUndoEntries(GetUndoLogBase());
    RunNativeCommand("UNINSTALL", nullptr, 0, false);
  }
  // Sets the last write time alone; the two null pointers leave the creation and access times as
  // they are. Ticks are FILETIME units of 100 ns since 1601, split into a low and a high 32-bit
  // half.
  static void SetTime(const std::string& path, int64_t ticks) {
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
  }
};

TEST_F(NativeFilesBench, PayloadFilesLandByteIdenticalWithTheirAttributes) {
  HangGuard guard(60000);
  const std::string dll = MediaFrom("lib\\fixture.dll", "verdll_1_2_3_4.dll");
  // The length is given because the text holds a zero byte after nine characters, where a plain
  // conversion would stop. The 18 bytes are the 17 written ones plus the literal's own terminating
  // zero.
  const std::string readme = MediaText("readme.txt", std::string("read me\r\n\0binary\xff", 18));
  const std::string guide = MediaText("docs\\guide.txt", std::string(200000, 'g'));
  // The folder is passed without a trailing backslash, while the expected paths are built from
  // app, which has one.
  EXPECT_EQ(Install("0000000A", tree.Path() + "app", {.readOnly = true, .hidden = true}), 1);
  const struct {
    std::string source, target;
  } kFiles[] = {{dll, app + "bin\\fixture.dll"},
                {readme, app + "readme.txt"},
                {guide, app + "docs\\guide.txt"}};
  int64_t bytes = 0;
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.target);
    EXPECT_EQ(ReadFileBytes(f.target), ReadFileBytes(f.source));
    const DWORD a = Attributes(f.target);
    // The mask leaves out bits such as archive, which Windows may set by itself, but keeps system
    // in, so a system bit that was not asked for would fail the test.
    EXPECT_EQ(a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // The sum is the size of the DLL fixture plus 18 plus 200000.
    bytes += static_cast<int64_t>(ReadFileBytes(f.source).size());
  }
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), IntToStr(bytes)) << "the bar steps by the bytes";
  // The rollback takes the files (read-only as they are) and the folders this run made.
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  for (const auto& f : kFiles) EXPECT_EQ(Attributes(f.target), INVALID_FILE_ATTRIBUTES);
  // SetUp only composes the path of app, so the install created the folder. For it to vanish, its
  // subfolders bin and docs must have gone first.
  EXPECT_FALSE(DirectoryExistsAnsi(app));
}

// The overwrite policy on an existing target, silent (never asked).
TEST_F(NativeFilesBench, OverwritePolicyTable) {
  HangGuard guard(120000);
  // The two times lie 10^15 ticks apart, which is 10^8 seconds or a little over three years,
  // roughly 2012 and 2016.
  const int64_t kOld = 130000000000000000LL, kNew = 131000000000000000LL;
  const struct {
    const char* name;
    const char* source;  // fixture, or "" for an unversioned text
    const char* target;
    int64_t sourceTime, targetTime;
    const char* policy;
    const char* older;
    bool replaced;
  } kCases[] = {
      {"versioned newer, ALWAYS", "verdll_2_0_0_0.dll", "verdll_1_0_0_0.dll", kOld, kNew, "ALWAYS", "", true},
      {"versioned older, ALWAYS", "verdll_1_0_0_0.dll", "verdll_2_0_0_0.dll", kNew, kOld, "ALWAYS", "", false},
      {"versioned equal, ALWAYS", "verdll_1_2_3_4.dll", "verdll_1_2_3_4.dll", kNew, kOld, "ALWAYS", "", false},
      {"versioned older, ALWAYS and older", "verdll_1_0_0_0.dll", "verdll_2_0_0_0.dll", kOld, kNew, "ALWAYS", "TRUE", true},
      {"versioned newer, NEVER", "verdll_2_0_0_0.dll", "verdll_1_0_0_0.dll", kNew, kOld, "NEVER", "TRUE", false},
      {"versioned newer, silent prompt", "verdll_2_0_0_0.dll", "verdll_1_2_3_4.dll", kNew, kOld, "", "", false},
      {"unversioned later, ALWAYS", "", "", kNew, kOld, "ALWAYS", "", true},
      {"unversioned earlier, ALWAYS", "", "", kOld, kNew, "ALWAYS", "", false},
      {"versioned over unversioned, by date", "verdll_1_0_0_0.dll", "", kNew, kOld, "ALWAYS", "", true},
      {"unversioned over versioned", "", "verdll_1_0_0_0.dll", kNew, kOld, "ALWAYS", "", false},
  };
  const std::string target = app + "target.dll";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearPendingUndoEntries();
    // The previous row left the target read-only, and DeleteFileA refuses such a file.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(target.c_str());
    // Every row lays its source at the same media path, so the one payload group 0000000D serves
    // the whole table.
    const std::string source = *c.source ? MediaFrom("over\\target.dll", c.source)
                                          : MediaText("over\\target.dll", "new bytes");
    ForceDirectoriesAnsi(app);
    if (*c.target)
      CopyFileA((BinFolder() + c.target).c_str(), target.c_str(), FALSE);
    else
      WriteFileBytes(target, "old bytes");
    // Set after both files have been written, because writing the text stamps the current time on
    // it.
    SetTime(source, c.sourceTime);
    SetTime(target, c.targetTime);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);  // read-only is no obstacle
    const AnsiString before = ReadFileBytes(target);
    SetVariable("NATIVE_OVERWRITE", c.policy, "test");
    SetVariable("NATIVE_OVERWRITE_OLDER", c.older, "test");
    // Keeping the existing file is also a completed action, so the result is 1 in replaced and
    // kept rows alike.
    EXPECT_EQ(Install("0000000D", tree.Path() + "app"), 1);
    EXPECT_EQ(ReadFileBytes(target), c.replaced ? ReadFileBytes(source) : before);
  }
}

TEST_F(NativeFilesBench, SharedCountsUpAndDownDeletingOnlyAtOne) {
  HangGuard guard(60000);
  const std::string file = app + "common.dll";
  MediaFrom("shared\\common.dll", "verdll_1_2_3_4.dll");
  // A file that is there without a count stands for one earlier use: the install stores 2, the
  // removal brings it back to 1 and the file stays. A count of 3 goes to 4 and back to 3. A file
  // new to the machine goes to 1, and its removal takes both value and file.
  const struct {
    const char* name;
    bool existed;
    int stored;  // -1: no value
    DWORD installed;
    bool valueAfter, fileAfter;
  } kCases[] = {
      {"new to the machine", false, -1, 1, false, false},
      {"there without a count", true, -1, 2, true, true},
      {"there with count 3", true, 3, 4, true, true},
  };
  // With both settings the text "older copy" gives way to the DLL whatever the dates say.
  SetVariable("NATIVE_OVERWRITE", "ALWAYS", "test");
  SetVariable("NATIVE_OVERWRITE_OLDER", "TRUE", "test");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DWORD error = 0;
    // The count lives in the real machine registry, so each round removes its value before it
    // starts and again at its end.
    RegistryDeleteValue(HKEY_LOCAL_MACHINE, kSharedKey, file, error);
    ForceDirectoriesAnsi(app);
    if (c.existed) WriteFileBytes(file, "older copy");
    if (c.stored >= 0) RegistryWriteDword(HKEY_LOCAL_MACHINE, kSharedKey, file, c.stored, error);
    ClearPendingUndoEntries();
    // Opens a fresh run after the entries of the previous round are dropped, so Uninstall counts
    // down what this round installed.
    BeginUndoRun();
    EXPECT_EQ(Install("0000000B", tree.Path() + "app", {.shared = true}), 1);
    DWORD count = 0;
    EXPECT_TRUE(ReadDword(file, count));
    EXPECT_EQ(count, c.installed);
    Uninstall();
    EXPECT_EQ(ReadDword(file, count), c.valueAfter);
    if (c.valueAfter) {
      EXPECT_EQ(count, c.installed - 1);
    }
    EXPECT_EQ(FileExistsAnsi(file), c.fileAfter);
    RegistryDeleteValue(HKEY_LOCAL_MACHINE, kSharedKey, file, error);
    DeleteFileA(file.c_str());
  }
}

TEST_F(NativeFilesBench, SelfRegistrationSetsAndRemovalClearsTheMarkers) {
  HangGuard guard(90000);
  MediaFrom("reg\\regtestdll.dll", "regtestdll.dll");
  MediaFrom("reg\\regtestexe.exe", "regtestexe.exe");
  // The counters stay in the registry between test runs, so the test looks at the increase over
  // these starting values and not at absolute numbers.
  const DWORD dllBefore = Marker("RegTestDll", "Register"),
              dllUnBefore = Marker("RegTestDll", "Unregister"),
              exeBefore = Marker("RegTestExe", "Register"),
              exeUnBefore = Marker("RegTestExe", "Unregister");
  EXPECT_EQ(Install("0000000C", tree.Path() + "app", {.selfRegister = true}), 1);
  EXPECT_EQ(Marker("RegTestDll", "Register"), dllBefore + 1) << "regsvr32 is waited for";
  // The program is started without waiting, so its marker is polled, while the DLL's marker above
  // must be there as soon as Install returns.
  EXPECT_EQ(AwaitMarker("RegTestExe", "Register", exeBefore + 1), exeBefore + 1);
  std::string folder;
  DWORD error = 0;
  RegistryReadString(HKEY_CURRENT_USER, "Software\\EngineTests\\RegTestDll", "CurrentFolder",
                     folder, error);
  EXPECT_EQ(IncludeTrailingPathDelimiter(folder), app) << "registered in its own folder";
  Uninstall();
  EXPECT_EQ(AwaitMarker("RegTestDll", "Unregister", dllUnBefore + 1), dllUnBefore + 1);
  EXPECT_EQ(AwaitMarker("RegTestExe", "Unregister", exeUnBefore + 1), exeUnBefore + 1);
  // Give the unregistering program time to let go of its file before the tree goes.
  Sleep(500);
}

// A target held open: with delete sharing it is renamed aside; without, the new bytes wait in
// a placeholder that replaces it at the next start, and a self-registering file registers then.
TEST_F(NativeFilesBench, LockedTargetsGoThroughTheRebootPath) {
  HangGuard guard(90000);
  const std::string dll = app + "locked.dll", exe = app + "locked.exe";
  MediaFrom("lock\\locked.dll", "verdll_2_0_0_0.dll");
  MediaFrom("lock\\locked.exe", "regtestexe.exe");
  SetVariable("NATIVE_OVERWRITE", "ALWAYS", "test");
  SetVariable("NATIVE_OVERWRITE_OLDER", "TRUE", "test");
  ForceDirectoriesAnsi(app);
  const std::string runOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  std::string before;
  // Remembers the names already present, so that values which belong to the machine are left alone
  // further down.
  RegistryListValueNames(HKEY_LOCAL_MACHINE, runOnce, before);

  // With delete sharing: moved aside, the new file in place at once.
  CopyFileA((BinFolder() + "verdll_1_0_0_0.dll").c_str(), dll.c_str(), FALSE);
  WriteFileBytes(exe, "old program");
  {
    // "rwd" shares reading, writing and deletion; Windows lets a file opened that way be renamed.
    // The inner block ends the holder before the cleanup below.
    THolder hold(dll, "rwd");
    ASSERT_TRUE(hold.held_);
    EXPECT_EQ(Install("0000000E", tree.Path() + "app"), 1);
    EXPECT_EQ(ReadFileBytes(dll), ReadFileBytes(data + "lock\\locked.dll"));
    // The old file was moved to locked.dll.0 and, being still open, waits in the pending renames
    // for its removal.
    EXPECT_TRUE(FileExistsAnsi(dll + ".0"));
    EXPECT_TRUE(Mentions(PendingRenames(), dll + ".0"));
  }
  // Pending renames are state of the machine that would outlast the test, so they are dropped once
  // they have been checked.
  DropPendingRenames(tree.Path());
  DeleteFileA((dll + ".0").c_str());

  // Without delete sharing: through a placeholder, the target untouched until the restart.
  NativeRebootNeeded = false;
  CopyFileA((BinFolder() + "verdll_1_0_0_0.dll").c_str(), dll.c_str(), FALSE);
  {
    // Sharing for reading alone blocks renaming and writing, yet still lets the test read the
    // target's bytes below.
    THolder hold(dll, "r");
    ASSERT_TRUE(hold.held_);
    EXPECT_EQ(Install("0000000E", tree.Path() + "app", {.selfRegister = true}), 1);
    EXPECT_TRUE(NativeRebootNeeded);
    EXPECT_EQ(ReadFileBytes(dll), ReadFileBytes(BinFolder() + "verdll_1_0_0_0.dll"));
    const std::vector<std::string> renames = PendingRenames();
    // Built from the context's support folder and its revision string; the placeholder must
    // already hold the complete new bytes.
    const std::string placeholder = ctx.Root + "support\\{REV-FILES}\\move.0";
    EXPECT_EQ(ReadFileBytes(placeholder), ReadFileBytes(data + "lock\\locked.dll"));
    EXPECT_TRUE(Mentions(renames, placeholder));
    EXPECT_TRUE(Mentions(renames, dll));
  }
  // The locked DLL registers at the next log-on; the exe was free and registered at once.
  std::string after;
  RegistryListValueNames(HKEY_LOCAL_MACHINE, runOnce, after);
  TStringList names;
  names.SetText(after);
  int added = 0;
  for (int i = 0; i < names.Count(); ++i) {
    if (before.find(names[i]) != std::string::npos) continue;
    std::string command;
    DWORD error = 0;
    RegistryReadString(HKEY_LOCAL_MACHINE, runOnce, names[i], command, error);
    // Another program may have added a value in the meantime; one that does not mention the test's
    // DLL is neither counted nor deleted.
    if (command.find(dll) == std::string::npos) continue;
    ++added;
    EXPECT_NE(command.find("regsvr32.exe \"" + dll + "\" /s"), std::string::npos) << command;
    // Left in place, the command would run at the next log-on for a DLL whose temporary folder is
    // gone.
    RegistryDeleteValue(HKEY_LOCAL_MACHINE, runOnce, names[i], error);
  }
  EXPECT_EQ(added, 1);
  DropPendingRenames(tree.Path());
  Sleep(500);  // the registered program lets go of its file
}

TEST_F(NativeFilesBench, CopiesAndMovesAndTheirRollback) {
  HangGuard guard(60000);
  const std::string from = tree.Path() + "from\\", to = tree.Path() + "to\\";
  const std::string a = tree.File("from\\a.txt", "alpha"), b = tree.File("from\\sub\\b.txt", "beta");
  tree.File("from\\c.log", "gamma");
  // Makes the copy and its rollback deal with a read-only source file.
  SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_READONLY);
  // Copy, recursive: the tree is copied, the rollback takes the copies only.
  EXPECT_EQ(Run("Copy/Move Local Files",
                {tree.Path() + "from", "*.txt", tree.Path() + "to", "", "TRUE", "0|TRUE"}), 1);
  EXPECT_EQ(ReadFileBytes(to + "a.txt"), "alpha");
  EXPECT_EQ(ReadFileBytes(to + "sub\\b.txt"), "beta");
  // The file exists in the source folder but does not match the mask *.txt.
  EXPECT_FALSE(FileExistsAnsi(to + "c.log"));
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  EXPECT_FALSE(FileExistsAnsi(to + "a.txt"));
  EXPECT_FALSE(FileExistsAnsi(to + "sub\\b.txt"));
  EXPECT_TRUE(FileExistsAnsi(a));

  // Move with a new name: the file leaves its folder, and a rollback does not lose it.
  ClearPendingUndoEntries();
  BeginUndoRun();
  EXPECT_EQ(Run("Copy/Move Local Files",
                {tree.Path() + "from\\sub", "b.txt", tree.Path() + "to", "moved.txt", "FALSE", "0|"}),
            1);
  EXPECT_FALSE(FileExistsAnsi(b));
  EXPECT_EQ(ReadFileBytes(to + "moved.txt"), "beta");
  EXPECT_TRUE(RunNativeCommand("ROLLBACK", nullptr, 0, false));
  EXPECT_EQ(ReadFileBytes(to + "moved.txt"), "beta") << "the only copy of the user's file";

  // Queued, the line weighs the sizes of the files it will move (alpha + gamma).
  TLine queued({tree.Path() + "from", "*.*", tree.Path() + "to2", "", "FALSE", "0|"});
  EXPECT_TRUE(RunNativeCommand("Copy/Move Local Files", &queued, 6, true));
  // After the earlier move, from holds a.txt and c.log with five bytes each, which gives 5 + 5 =
  // 10. The weight is known before a file has been moved.
  EXPECT_EQ(NativeQueueTotal(), 10);
  SetVariable("NATIVE_PROGRESS", "0", "test");
  // Runs what was queued. The progress is set back to 0 just before, so the 10 checked below comes
  // from this run alone.
  EXPECT_TRUE(RunNativeCommand("DELAYEDINSTALL", nullptr, 0, false));
  EXPECT_EQ(NativeResult, 1);
  EXPECT_EQ(ReadFileBytes(tree.Path() + "to2\\c.log"), "gamma");
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "10") << "the bytes moved";
}

TEST_F(NativeFilesBench, RootAndEmptyFoldersAreRefused) {
  HangGuard guard(60000);
  // Gives group 0000000A a real file, so an install that was not refused would have something to
  // put into the drive root.
  MediaText("readme.txt", "x");
  const struct {
    const char* name;
    AnsiString action;
    std::vector<AnsiString> params;
  } kCases[] = {
      {"install into a drive root", "Install Files", {"", "", "C:\\"}},
      {"install into no folder", "Install Files", {"", "", ""}},
      {"move out of a drive root", "Copy/Move Local Files", {"C:\\", "*.*", tree.Path() + "to", "", "FALSE", "0|TRUE"}},
      {"copy into a drive root", "Copy/Move Local Files", {tree.Path() + "data", "*.txt", "C:\\", "", "TRUE", "0|"}},
  };
  // Run does not set the header as Install does, so the Install Files rows take it from here.
  NativeCommandParams = {"0000000A"};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.action, c.params), 0);
    EXPECT_NE(NativeErrorText.find("is empty or the root of a drive"), AnsiString::npos);
  }
  EXPECT_FALSE(FileExistsAnsi("C:\\readme.txt"));
  // The refusal comes before the action creates its target folder.
  EXPECT_FALSE(DirectoryExistsAnsi(tree.Path() + "to"));
}

}  // namespace
