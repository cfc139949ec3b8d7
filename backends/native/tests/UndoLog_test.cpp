// Pending records, flushing, replay and the installed-product questions against an in-memory
// machine (FakeUndoSystem.h).
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "backends/native/UndoLog.h"
#include "backends/native/tests/FakeUndoSystem.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"

using undolog::TUndoRecord;

namespace {

const char kBase[] = "C:\\Cache\\{REV}\\{PROD}";
// The predefined registry roots as signed 32-bit handles. INT32_MIN + 1 is -2147483647 and
// INT32_MIN + 2 is -2147483646, the same numbers that the records below carry as text.
const int32_t kHkcu = INT32_MIN + 1, kHklm = INT32_MIN + 2;

// Answers the undo log's questions from plain fields that a test sets beforehand, and keeps what
// the log reports, so that progress, errors and restart requests can be checked after a replay.
class TTestContext : public TUndoContext {
 public:
  AnsiString Platform = "Win32";
  AnsiString Product = "{PROD}";
  std::vector<AnsiString> Traces;
  struct TShown {
    int64_t Position, Maximum;
  };
  std::vector<TShown> Shown;
  // What HandleError answers: true ends the replay at the failed step, false lets it go on.
  bool AbortOnError = false;
  int TerminateAfter = -1;  // progress reports before the worker is terminated
  // 77 is unlike the maximum of 2048 in the rollback test, which can therefore tell that the
  // earlier total came back.
  int64_t Total = 77;
  int Reboots = 0;
  std::vector<AnsiString> Chooser;  // folders the user picks, in turn
  int ChooserShown = 0;
  bool SilentRun = false;
  AnsiString Marker = "data.mrk";
  AnsiString NewDataDir;

  AnsiString PackagePlatform() override { return Platform; }
  void SetPackagePlatform(const AnsiString& p) override { Platform = p; }
  AnsiString ProductCode() override { return Product; }
  AnsiString RevisionCode() override { return "{REV}"; }
  AnsiString LogCacheRoot() override { return "C:\\Cache\\"; }
  void Trace(const AnsiString& line) override { Traces.push_back(line); }
  bool HandleError(const AnsiString& text, uint32_t code, bool& retry) override {
    // With retry off, a failed step is not tried again. The text lands in Traces whichever answer
    // is given.
    retry = false;
    Traces.push_back("error " + text);
    return AbortOnError;
  }
  bool ReportProgress(const AnsiString& text, int64_t position, int64_t maximum) override {
    Shown.push_back({position, maximum});
    // A negative limit lets the worker run on. With a limit of 1 the first report returns true and
    // the second false.
    return TerminateAfter < 0 || static_cast<int>(Shown.size()) <= TerminateAfter;
  }
  int64_t ProgressTotal() override { return Total; }
  void SetProgressTotal(int64_t t) override { Total = t; }
  void SetRebootNeeded() override { ++Reboots; }
  AnsiString DataMarkerName() override { return Marker; }
  bool Silent() override { return SilentRun; }
  bool ChooseFolder(const AnsiString& title, AnsiString& folder) override {
    // When the prepared folders run out, the answer is false, as if the user had closed the
    // dialog. ChooserShown counts the folders handed out and leaves that last refusal uncounted.
    if (ChooserShown >= static_cast<int>(Chooser.size())) return false;
    folder = Chooser[ChooserShown++];
    return true;
  }
  void SetDataDir(const AnsiString& d) override { NewDataDir = d; }
};

// The undo log reaches the machine and the context through global setters, and its pending records
// and the variables are global too. The fixture therefore sets all of them up anew for a test,
// with C:\Cache as the one folder that exists at the start.
class UndoLog : public ::testing::Test {
 protected:
  TFakeUndoSystem sys;
  TTestContext ctx;
  void SetUp() override {
    SetUndoSystem(&sys);
    SetUndoContext(&ctx);
    ClearVariables();
    // A record left over from another test would be flushed or replayed together with this test's
    // own, so the pending list is emptied on entry as well as on exit.
    ClearPendingUndoEntries();
    sys.AddFolder("C:\\Cache");
  }
  void TearDown() override {
    ClearPendingUndoEntries();
    // Both objects are members of the fixture and die with it, so the global pointers must not
    // outlast this call.
    SetUndoSystem(nullptr);
    SetUndoContext(nullptr);
  }
  // Indexing the map adds an empty file when the name is missing. To ask whether a log exists use
  // LogOnDisk, which counts without adding.
  AnsiString LogFile(int f) { return sys.Files[AnsiString(kBase) + undolog::kUndoFileSuffixes[f]]; }
  std::vector<TUndoRecord> Log() {
    undolog::TUndoLogFiles files;
    for (int f = 0; f < undolog::ufCount; ++f) files.Text[f] = LogFile(f);
    return undolog::ParseUndoLog(files);
  }
  // Puts the four files down directly, past AddUndoEntry and the flush, so the records look like
  // those of an earlier run. An empty list still gives four files, and that counts as an existing
  // log.
  void WriteLog(const std::vector<TUndoRecord>& records) {
    sys.AddFolder(ExtractFileDir(kBase));
    undolog::TUndoLogFiles files = undolog::FormatUndoLog(records);
    for (int f = 0; f < undolog::ufCount; ++f)
      sys.Files[AnsiString(kBase) + undolog::kUndoFileSuffixes[f]] = files.Text[f];
  }
  bool LogOnDisk() { return sys.Files.count(AnsiString(kBase) + ".native.elements.log") > 0; }
};

}  // namespace

// The lines each action's record gives in the four files, against hand-made lines.
TEST_F(UndoLog, FlushWritesTheLinesOfEachAction) {
  // What exists before an action decides which levels its record lists. Software\A is there, so a
  // write to Software\A\B\C lists Software\A\B\C and then Software\A\B, deepest first, and stops
  // short of Software\A.
  sys.AddKey(kHklm, "Software\\A");
  sys.AddKey(kHkcu, "Environment");
  sys.AddFolder("C:\\Existing");
  struct Case {
    const char* action;
    std::vector<AnsiString> data;
    const char* platform;
    const char* element;  // null: no record
    // Some elements store their items as one: the items are joined with commas, then the whole is
    // quoted again with the inner quotes doubled. An empty last item still leaves its comma, as in
    // the ODBC driver line.
    const char* line;
    // The weights add up by parts. A registry record has 512 for the value and 512 for each key
    // level, so two new levels give 3 * 512 = 1536. Folders have 1024 a level, and the shared
    // self-registering file has 512 + 102400 = 102912.
    const char* weight;
  } cases[] = {
      {"Write Registry", {"-2147483646", "Software\\A\\B\\C", "Val"}, "Win32", "Delete Registry",
       "-2147483646,Software\\A\\B\\C,Val,Software\\A\\B\\C,Software\\A\\B", "1536"},
      {"Write Registry", {"-2147483647", "Environment\\", ""}, "x64", "Delete Registry",
       "-2147483647,Environment\\,", "512"},
      {"Write Registry", {"-2147483646", "New Key", "a b"}, "Win32", "Delete Registry",
       "-2147483646,\"New Key\",\"a b\",\"New Key\"", "1024"},
      {"Create File", {"C:\\Program Files\\App\\a.dll"}, "Win32", "Delete File",
       "\"C:\\Program Files\\App\\a.dll\"", "1024"},
      {"Register File", {"C:\\App\\r.dll"}, "Win32", "Unregister File", "C:\\App\\r.dll", "102400"},
      {"Share File", {"C:\\App\\s.dll"}, "x64", "Unshare File", "C:\\App\\s.dll", "512"},
      {"Share Self Registering File", {"C:\\App\\s.ocx"}, "Win32",
       "Unshare Self Registering File", "C:\\App\\s.ocx", "102912"},
      {"Install Assembly", {"My.Assembly"}, "Win32", "Remove Assembly", "My.Assembly", "102400"},
      {"Create Service", {"BrSvc"}, "Win32", "Delete Service", "BrSvc", "5120"},
      {"Install ODBC Driver", {"Bramble Driver", "C:\\App\\d.dll", ""}, "Win32",
       "Delete ODBC Driver", "\"\"\"Bramble Driver\"\",C:\\App\\d.dll,\"", "10240"},
      {"Set Environment", {"-2147483647", "Environment", "PATH", ";C:\\B", "1", "FALSE"}, "Win32",
       "Delete Environment", "\"-2147483647,Environment,PATH,;C:\\B,1,FALSE\"", "1024"},
      {"Edit INI File", {"C:\\My App\\a.ini", "Sec", "Key", ""}, "Win32", "Remove INI Entry",
       "\"\"\"C:\\My App\\a.ini\"\",Sec,Key,\"", "10240"},
      {"Create ODBC DSN", {"My DSN", "SQL Server", "TRUE"}, "Win32", "Remove ODBC DSN",
       "\"\"\"My DSN\"\",\"\"SQL Server\"\",TRUE\"", "5120"},
      {"Create Folder", {"C:\\X\\Y\\"}, "Win32", "Delete Folder", "C:\\X\\Y,C:\\X", "2048"},
      {"Create Folder", {"C:\\Existing\\New"}, "Win32", "Delete Folder", "C:\\Existing\\New",
       "1024"},
      {"Create Folder", {"C:\\Existing"}, "Win32", nullptr, "", ""},
      {"Delete Files", {"C:\\X"}, "Win32", nullptr, "", ""},
      {"Create File", {"C:\\line\r\nbreak"}, "Win32", nullptr, "", ""},
  };
  AnsiString elements, data, weights, bitness;
  for (const Case& c : cases) {
    // The platform belongs to the record from the moment it is made. It is set before
    // AddUndoEntry, and the single flush after the loop must still write the mixed Win32 and x64
    // lines.
    ctx.Platform = c.platform;
    TUndoTicket t = AddUndoEntry(c.action, c.data);
    // Ticket 0 means that no record was made. Here that happens for a folder that exists already,
    // for an action without an undo element, and for data with a line break in it.
    EXPECT_EQ(t != 0, c.element != nullptr) << c.action;
    if (!c.element) continue;
    elements += AnsiString(c.element) + "\r\n";
    data += AnsiString(c.line) + "\r\n";
    weights += AnsiString(c.weight) + "\r\n";
    bitness += AnsiString(c.platform) + "\r\n";
  }
  AnsiString created;
  FlushUndoEntries(kBase, created);
  // C:\Cache was there and {REV} was not, so the flush reports {REV} as the folder it had to make.
  // The next flush finds it in place and reports an empty name.
  EXPECT_EQ(created, "C:\\Cache\\{REV}\\");
  EXPECT_EQ(LogFile(undolog::ufElements), elements);
  EXPECT_EQ(LogFile(undolog::ufData), data);
  EXPECT_EQ(LogFile(undolog::ufWeight), weights);
  EXPECT_EQ(LogFile(undolog::ufBitness), bitness);
  // Written records leave the pending list, or the next flush would write them a second time.
  EXPECT_TRUE(PendingUndoRecords().empty());

  // A second flush appends; one with nothing pending to a folder that is not there makes none.
  AddUndoEntry("Create Service", "Two");
  FlushUndoEntries(kBase, created);
  EXPECT_EQ(created, "");
  EXPECT_EQ(LogFile(undolog::ufData), data + "Two\r\n");
  FlushUndoEntries("C:\\Nowhere\\base", created);
  EXPECT_FALSE(sys.DirectoryExists("C:\\Nowhere"));
}

TEST_F(UndoLog, LoggingOffAndDroppingTakeOnlyTheirOwnRecord) {
  TUndoTicket a = AddUndoEntry("Create File", "C:\\a");
  TUndoTicket none = AddUndoEntry("Create Folder", "C:\\Cache");  // exists: no record
  TUndoTicket b = AddUndoEntry("Create File", "C:\\b");
  EXPECT_EQ(none, 0u);
  DropLastUndoEntry(none);  // the failed folder action must not take b's record
  ASSERT_EQ(PendingUndoRecords().size(), 2u);
  // A ticket stands for its record and not for the end of the list: a goes although b was added
  // after it.
  DropLastUndoEntry(a);
  ASSERT_EQ(PendingUndoRecords().size(), 1u);
  EXPECT_EQ(PendingUndoRecords()[0].Data, "C:\\b");

  SetVariable("NATIVE_LOGGING", "false", "test");
  EXPECT_EQ(AddUndoEntry("Create File", "C:\\c"), 0u);
  // While logging is off a drop has no effect either. The ticket of b is valid, yet its record
  // stays pending and the count remains 1.
  DropLastUndoEntry(b);
  EXPECT_EQ(PendingUndoRecords().size(), 1u);
}

TEST_F(UndoLog, BaseFollowsACompleteLogNamedByTheSetting) {
  EXPECT_EQ(GetUndoLogBase(), kBase);
  sys.AddFolder("D:\\Other");
  // Indexing is enough to create an empty file in the map. A log is recognised by its four files
  // being there, so their contents can stay empty.
  for (int f = 0; f < 3; ++f) sys.Files[AnsiString("D:\\Other\\log") + undolog::kUndoFileSuffixes[f]];
  SetVariable("NATIVE_LOGGING", "D:\\Other\\log", "test");
  EXPECT_EQ(GetUndoLogBase(), kBase);  // three files are no log
  sys.Files[AnsiString("D:\\Other\\log") + undolog::kUndoFileSuffixes[3]];
  EXPECT_TRUE(UndoLogExists("D:\\Other\\log"));
  EXPECT_EQ(GetUndoLogBase(), "D:\\Other\\log");
  // The same variable holds either the switch or a path. FALSE is taken as the switch, so the
  // usual base is the answer even though the other log still exists.
  SetVariable("NATIVE_LOGGING", "FALSE", "test");
  EXPECT_EQ(GetUndoLogBase(), kBase);
}

TEST_F(UndoLog, SaveWritesBackWhatLoadRead) {
  WriteLog({{"Delete File", "C:\\a", 1024, "Win32"}, {"Delete Service", "S", 5120, "x64"}});
  const auto before = sys.Files;
  LoadUndoLog();
  // Takes away what lies under C:\Cache\, whose nine characters are compared, and the folders
  // after it. SaveUndoLog then has to work from what LoadUndoLog kept in memory and make the
  // folder again.
  for (auto it = sys.Files.begin(); it != sys.Files.end();)
    it = CompareText(it->first.substr(0, 9), "C:\\Cache\\") == 0 ? sys.Files.erase(it) : std::next(it);
  sys.Folders.clear();
  SaveUndoLog();
  // Comparing the whole map also shows a stray extra file or a changed line ending.
  EXPECT_EQ(sys.Files, before);
  EXPECT_TRUE(sys.DirectoryExists("C:\\Cache\\{REV}"));
}

TEST_F(UndoLog, RollbackReplaysOnlyThisRunAndUninstallEverything) {
  sys.AddFile("C:\\Old\\old.txt");
  sys.AddFile("C:\\New\\new.txt");
  sys.AddFile("C:\\New\\pending.txt");
  const std::vector<TUndoRecord> earlier = {{"Delete File", "C:\\Old\\old.txt", 1024, "Win32"}};
  WriteLog(earlier);
  // The records in the log at this call count as those of earlier runs, and a rollback stops when
  // it reaches them. It has to come after WriteLog and before the first new entry.
  BeginUndoRun();
  AddUndoEntry("Create File", "C:\\New\\new.txt");
  FlushUndoEntries(kBase);
  // By now new.txt is recorded on disk and pending.txt just in memory. The rollback has to cover
  // both places.
  AddUndoEntry("Create File", "C:\\New\\pending.txt");
  EXPECT_TRUE(ReplayUndoLog(false));
  EXPECT_TRUE(sys.FileExists("C:\\Old\\old.txt"));
  EXPECT_FALSE(sys.FileExists("C:\\New\\new.txt"));
  EXPECT_FALSE(sys.FileExists("C:\\New\\pending.txt"));
  // The record that was flushed during this run is cut from the files again, and the earlier one
  // stays as it was.
  EXPECT_EQ(Log(), earlier);
  // The progress of a rollback runs backwards over this run's weights; the total comes back.
  ASSERT_EQ(ctx.Shown.size(), 2u);
  // Two records of 1024 make the maximum 2048. Undoing one leaves 1024, undoing the other leaves
  // 0.
  EXPECT_EQ(ctx.Shown[0].Position, 1024);
  EXPECT_EQ(ctx.Shown[1].Position, 0);
  EXPECT_EQ(ctx.Shown[0].Maximum, 2048);
  EXPECT_EQ(ctx.Total, 77);

  ctx.Shown.clear();
  EXPECT_TRUE(ReplayUndoLog(true));
  EXPECT_FALSE(sys.FileExists("C:\\Old\\old.txt"));
  EXPECT_FALSE(LogOnDisk());
  ASSERT_EQ(ctx.Shown.size(), 1u);
  // A removal counts upwards instead: its one record of 1024 takes the position to 1024.
  EXPECT_EQ(ctx.Shown[0].Position, 1024);
}

TEST_F(UndoLog, APartialReplayKeepsTheRecordsNotReplayed) {
  for (const char* f : {"C:\\App\\1", "C:\\App\\2", "C:\\App\\3"}) sys.AddFile(f);
  const std::vector<TUndoRecord> log = {{"Delete File", "C:\\App\\1", 1024, "Win32"},
                                        {"Delete File", "C:\\App\\2", 1024, "Win32"},
                                        {"Delete File", "C:\\App\\3", 1024, "x64"}};
  WriteLog(log);
  // An entry in Failing names an operation and its path, so deleting this one file fails and the
  // other two can go.
  sys.Failing.insert("delete C:\\App\\2");
  ctx.AbortOnError = true;
  ctx.Platform = "Win32";
  // Records are replayed from the last to the first: 3 is deleted, 2 fails and ends the replay,
  // and 1 is not reached.
  EXPECT_FALSE(ReplayUndoLog(true));
  EXPECT_FALSE(sys.FileExists("C:\\App\\3"));
  EXPECT_TRUE(sys.FileExists("C:\\App\\2"));
  EXPECT_TRUE(sys.FileExists("C:\\App\\1"));
  // The failed record stays in the log with the one before it, so a later replay can try again.
  // Record 3 is done and must not come up twice.
  EXPECT_EQ(Log(), std::vector<TUndoRecord>(log.begin(), log.begin() + 2));
  EXPECT_EQ(ctx.Platform, "Win32");  // the x64 record's platform did not stay

  // Ignored failures let the replay go on: it succeeds and the log is gone.
  ctx.AbortOnError = false;
  EXPECT_TRUE(ReplayUndoLog(true));
  // An ignored failure counts as dealt with: the file is still there, but its record has gone with
  // the log.
  EXPECT_TRUE(sys.FileExists("C:\\App\\2"));
  EXPECT_FALSE(LogOnDisk());

  // A worker terminated during a removal stops after the record in hand.
  WriteLog(log);
  sys.Failing.clear();
  ctx.Shown.clear();
  ctx.TerminateAfter = 1;
  EXPECT_FALSE(ReplayUndoLog(true));
  // The first report, for record 3, lets the replay go on and the second, for record 2, does not.
  // Record 2 is finished all the same, which leaves record 1 in the log.
  EXPECT_EQ(Log(), std::vector<TUndoRecord>(log.begin(), log.begin() + 1));
}

TEST_F(UndoLog, ARollbackOfAFreshLogRemovesItsFolder) {
  // Even C:\Cache is missing here, and the record has not been flushed. The rollback must still
  // work and leave neither log files nor the revision folder behind.
  sys.Folders.clear();
  sys.AddFile("D:\\t.txt");
  AddUndoEntry("Create File", "D:\\t.txt");
  EXPECT_TRUE(ReplayUndoLog(false));
  EXPECT_FALSE(sys.FileExists("D:\\t.txt"));
  EXPECT_FALSE(LogOnDisk());
  EXPECT_FALSE(sys.DirectoryExists("C:\\Cache\\{REV}"));
}

TEST_F(UndoLog, RegistryAndFolderLevelsGoOnlyWhenEmpty) {
  sys.AddKey(kHklm, "Software\\A");
  sys.AddFolder("C:\\Keep");
  AddUndoEntry("Write Registry", {"-2147483646", "Software\\A\\B\\C", "v"});
  // Both records are made before the keys exist, so both list Software\A\B as a level of theirs.
  // The replay runs backwards: after D goes, B still holds C and stays; after C goes, B is empty
  // and is removed.
  AddUndoEntry("Write Registry", {"-2147483646", "Software\\A\\B\\D", "w"});
  AddUndoEntry("Create Folder", "C:\\Keep\\X\\Y");
  sys.RegWriteText(kHklm, "Software\\A\\B\\C", "v", "1", false);
  sys.RegWriteText(kHklm, "Software\\A\\B\\D", "w", "1", false);
  sys.AddFolder("C:\\Keep\\X\\Y");
  sys.AddFile("C:\\Keep\\X\\other.txt");  // put there by someone else
  EXPECT_TRUE(ReplayUndoLog(false));
  EXPECT_FALSE(sys.RegKeyExists(kHklm, "Software\\A\\B"));
  EXPECT_TRUE(sys.RegKeyExists(kHklm, "Software\\A"));
  EXPECT_FALSE(sys.DirectoryExists("C:\\Keep\\X\\Y"));
  // X is a level of this run's own record, but a folder that still holds something is left
  // standing.
  EXPECT_TRUE(sys.DirectoryExists("C:\\Keep\\X"));
  EXPECT_TRUE(sys.FileExists("C:\\Keep\\X\\other.txt"));
}

TEST_F(UndoLog, DamagedLevelListsEndTheWalk) {
  sys.AddKey(kHklm, "Software\\Unrelated");
  sys.AddKey(kHklm, "Software\\App");
  sys.AddFolder("C:\\Unrelated");
  sys.AddFolder("C:\\App\\Sub");
  // A further level must be a parent of the one before it. Software\Unrelated is no parent of
  // Software\App, so the walk ends there and the key stays, although it is empty and the record
  // names it.
  WriteLog({{"Delete Registry", "-2147483646,Software\\App,v,Software\\Unrelated", 1024, "Win32"},
            {"Delete Folder", "C:\\App\\Sub,C:\\Unrelated", 2048, "Win32"},
            {"Delete Registry", "12345,Software\\App,v,Software\\App", 1024, "Win32"},
            // A key whose last part reads as a drive has no parent: the walk ends, no hang.
            {"Delete Registry", "-2147483646,Software\\A\\C:,v,Software\\Unrelated", 1024,
             "Win32"},
            // A key name ending in ":" is its own parent: the walk ends instead of spinning.
            {"Delete Registry", "-2147483646,Soft\\x:,v,Software\\Unrelated", 1024, "Win32"}});
  EXPECT_TRUE(ReplayUndoLog(true));
  EXPECT_TRUE(sys.RegKeyExists(kHklm, "Software\\Unrelated"));
  EXPECT_TRUE(sys.RegKeyExists(kHklm, "Software\\App"));  // unknown root: untouched
  EXPECT_FALSE(sys.DirectoryExists("C:\\App\\Sub"));
  // This folder is empty and could be removed. What keeps it is that it does not lie above
  // C:\App\Sub.
  EXPECT_TRUE(sys.DirectoryExists("C:\\Unrelated"));
}

TEST_F(UndoLog, SharedCountsEnvironmentAndIniValues) {
  const char shared[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
  sys.AddFile("C:\\S\\two.dll");
  sys.AddFile("C:\\S\\one.ocx");
  sys.RegWriteDword(kHklm, shared, "C:\\S\\two.dll", 2);
  sys.RegWriteDword(kHklm, shared, "C:\\S\\one.ocx", 1);
  sys.RegWriteText(kHkcu, "Environment", "PATH", "C:\\A;C:\\Bin;C:\\B", true);
  sys.RegWriteText(kHkcu, "Environment", "ONLY", "mine", false);
  sys.RegWriteText(kHkcu, "Environment", "JOINED", ";C:\\M", false);  // a join made it
  sys.IniWrite("C:\\a.ini", "S", "List", "x, y, z");
  sys.IniWrite("C:\\a.ini", "S", "Plain", "v");
  AddUndoEntry("Share File", "C:\\S\\two.dll");
  AddUndoEntry("Share Self Registering File", "C:\\S\\one.ocx");
  AddUndoEntry("Set Environment", {"-2147483647", "Environment", "PATH", ";C:\\B", "2", "FALSE"});
  AddUndoEntry("Set Environment", {"-2147483647", "Environment", "ONLY", "mine", "1", "TRUE"});
  AddUndoEntry("Set Environment", {"-2147483647", "Environment", "JOINED", ";C:\\M", "1", "FALSE"});
  AddUndoEntry("Edit INI File", {"C:\\a.ini", "S", "List", "y"});
  // An empty last item means that the whole key is taken out, while the y in the record above
  // takes one item from a list.
  AddUndoEntry("Edit INI File", {"C:\\a.ini", "S", "Plain", ""});
  EXPECT_TRUE(ReplayUndoLog(true));
  uint32_t count = 0;
  // The count of two.dll goes from 2 to 1, so the file stays for its other user. The count of
  // one.ocx goes from 1 to nothing, and with it go the registration and the file.
  EXPECT_TRUE(sys.RegReadDword(kHklm, shared, "C:\\S\\two.dll", count));
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(sys.FileExists("C:\\S\\two.dll"));
  EXPECT_FALSE(sys.RegValueExists(kHklm, shared, "C:\\S\\one.ocx"));
  EXPECT_FALSE(sys.FileExists("C:\\S\\one.ocx"));
  EXPECT_EQ(sys.Unregistered, std::vector<AnsiString>{"C:\\S\\one.ocx"});
  AnsiString path;
  EXPECT_TRUE(sys.RegReadText(kHkcu, "Environment", "PATH", true, path));
  // C:\Bin begins with C:\B and still stays, since items are compared whole. The separator in
  // front of C:\B went with it.
  EXPECT_EQ(path, "C:\\A;C:\\Bin");
  EXPECT_FALSE(sys.RegValueExists(kHkcu, "Environment", "ONLY"));
  EXPECT_FALSE(sys.RegValueExists(kHkcu, "Environment", "JOINED")) << "nothing left: it goes";
  EXPECT_EQ(sys.IniRead("C:\\a.ini", "S", "List"), "x, z");
  EXPECT_EQ(sys.IniRead("C:\\a.ini", "S", "Plain"), "");
  // Only a deleted key can leave its section empty; a list written back cannot.
  EXPECT_EQ(sys.DroppedSections, std::vector<AnsiString>{"C:\\a.ini|S"});
}

TEST_F(UndoLog, ALockedFileIsDeletedAtTheNextStart) {
  sys.AddFile("C:\\App\\busy.dll");
  sys.LockedFiles.insert("C:\\App\\busy.dll");
  AddUndoEntry("Create File", "C:\\App\\busy.dll");
  // A locked file is no failure: its deletion is queued, a restart is asked for once, and the
  // replay still succeeds.
  EXPECT_TRUE(ReplayUndoLog(true));
  EXPECT_EQ(ctx.Reboots, 1);
  EXPECT_EQ(sys.Journal.back(), "reboot-delete C:\\App\\busy.dll");
}

TEST_F(UndoLog, InstallStateAnswersFromTheNativeLogOnlyForOurProduct) {
  const AnsiString ident = "SOFTWARE\\Harrowgate\\Brambleworks\\Ident.Cache\\{PROD}";
  EXPECT_FALSE(IsNativeLogInstalled());
  WriteLog({});
  EXPECT_FALSE(IsNativeLogInstalled());  // no identity key
  // The default value of the identity key names the folder of the revision that is installed. The
  // log counts as ours when that is this revision's folder.
  sys.RegWriteText(kHkcu, ident, "", "C:\\Cache\\{REV}\\", false);
  EXPECT_TRUE(IsNativeLogInstalled());
  // The product code is compared without regard to case, so {prod} finds {PROD}. A code that is
  // not ours gets -1.
  EXPECT_EQ(GetProductInstallState("{prod}"), 5);
  EXPECT_EQ(GetProductInstallState("{OTHER}"), -1);
  // The machine-wide key wins when it is there.
  sys.RegWriteText(kHklm, ident, "", "C:\\Cache\\{OLDREV}\\", false);
  // {OLDREV} is not this revision, and the matching key of the current user is not tried after it.
  EXPECT_FALSE(IsNativeLogInstalled());
  EXPECT_EQ(GetProductInstallState("{PROD}"), -1);
}

TEST_F(UndoLog, OriginalSourcesAreAskedForInMaintenanceOnly) {
  // DataDir is a global outside the fixture, so it is saved here and put back after the last case.
  const AnsiString savedDataDir = DataDir;
  DataDir = "C:\\Gone\\data\\";
  // The marker may lie in a data folder below the chosen folder, as on E:, or in the chosen folder
  // itself, as on F:.
  sys.AddFile("E:\\Media\\data\\data.mrk");
  sys.AddFile("F:\\Flat\\data.mrk");
  // Outside maintenance nobody is asked and the call succeeds. In maintenance a wrong folder
  // brings the question again, hence 2 for the second case; a closed dialog ends in failure, and a
  // silent run fails without asking.
  struct Case {
    const char* maintenance;
    std::vector<AnsiString> chosen;
    bool silent;
    bool ok;
    const char* dataDir;
    int shown;
  } cases[] = {
      {"FALSE", {}, false, true, "", 0},
      {"TRUE", {"C:\\Wrong", "E:\\Media"}, false, true, "E:\\Media\\data\\", 2},
      {"TRUE", {"F:\\Flat\\"}, false, true, "F:\\Flat\\", 1},
      {"TRUE", {"C:\\Wrong"}, false, false, "", 1},
      {"TRUE", {"E:\\Media"}, true, false, "", 0},
  };
  for (const Case& c : cases) {
    SetVariable("MAINTENANCE", c.maintenance, "test");
    SetVariable("LASTERROR", "", "test");
    ctx.Chooser = c.chosen;
    ctx.ChooserShown = 0;
    ctx.SilentRun = c.silent;
    ctx.NewDataDir.clear();
    // Every case starts from the same absent data folder and an empty LASTERROR, so its outcome
    // cannot come from the case before.
    DataDir = "C:\\Gone\\data\\";
    EXPECT_EQ(EnsureOriginalSources(), c.ok) << c.maintenance << c.chosen.size();
    EXPECT_EQ(ctx.NewDataDir, c.dataDir);
    EXPECT_EQ(ctx.ChooserShown, c.shown);
    // A failure leaves a text in LASTERROR and a success leaves it empty, so emptiness has to
    // equal ok.
    EXPECT_EQ(GetVariable("LASTERROR").empty(), c.ok);
  }
  DataDir = savedDataDir;
}

TEST_F(UndoLog, AFailedFlushLeavesTheFilesParallelAndTheRecordsPending) {
  WriteLog({{"Delete File", "C:\\old", 1024, "Win32"}});
  const auto before = sys.Files;
  AddUndoEntry("Create File", "C:\\new");
  // Some of the four files may have their new line by the time the weight file fails. Those lines
  // must be taken back, or the line numbers would no longer match between the files.
  sys.Failing.insert(AnsiString("append ") + kBase + ".native.weight.log");
  EXPECT_THROW(FlushUndoEntries(kBase), EInOutError);
  EXPECT_EQ(sys.Files, before);
  EXPECT_EQ(PendingUndoRecords().size(), 1u);
  sys.Failing.clear();
  // The record stayed pending after the failure, so calling the flush again is enough. The record
  // is then in the log once.
  FlushUndoEntries(kBase);
  const std::vector<TUndoRecord> expected = {{"Delete File", "C:\\old", 1024, "Win32"},
                                             {"Delete File", "C:\\new", 1024, "Win32"}};
  EXPECT_EQ(Log(), expected);
}

TEST_F(UndoLog, RecordsMadeOnSeveralThreadsWhileFlushingAreAllKept) {
  // 4 * 300 gives 1200 records to keep, all with different names, and as many that are dropped
  // again at once.
  constexpr int kThreads = 4, kEach = 300;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        TUndoTicket a = AddUndoEntry("Create Service", Format("S%d_%d", t, i));
        TUndoTicket b = AddUndoEntry("Create Service", "drop");
        DropLastUndoEntry(b);
        (void)a;
      }
    });
  // These flushes run while the workers add records. A record that arrives during a flush must end
  // up either in the files or still pending, not lost and not written twice.
  for (int i = 0; i < 50; ++i) FlushUndoEntries(kBase);
  for (auto& w : workers) w.join();
  // Takes what came in after the last of the 50 flushes. It has to follow the joins, or a worker
  // could still add something behind it.
  FlushUndoEntries(kBase);
  // Every kept record once; a dropped one only when a flush took it before its drop (the engine
  // flushes while no worker runs, so that cannot happen there).
  std::set<AnsiString> names;
  size_t kept = 0;
  for (const TUndoRecord& r : Log())
    if (r.Data != "drop") {
      names.insert(r.Data);
      ++kept;
    }
  // The count shows lost records. The set shows doubled ones, since a repeated name would raise
  // kept but not the size of names.
  EXPECT_EQ(kept, static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_TRUE(PendingUndoRecords().empty());
}

TEST_F(UndoLog, ADriverFileThatStaysDoesNotKeepTheDriverRegistered) {
  const char drivers[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers";
  const char key[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Bramble Driver";
  sys.AddFile("C:\\App\\drv.dll");
  sys.AddFile("C:\\App\\setup.dll");
  // A usage count of 1 is the driver's last use, so undoing it ends the registration as well.
  sys.RegWriteDword(kHklm, key, "UsageCount", 1);
  sys.RegWriteText(kHklm, drivers, "Bramble Driver", "Installed", false);
  sys.Failing.insert("delete C:\\App\\drv.dll");
  AddUndoEntry("Install ODBC Driver", {"Bramble Driver", "C:\\App\\drv.dll", "C:\\App\\setup.dll"});
  // The policy ignores the failed deletion: the other steps of the record still run.
  EXPECT_TRUE(ReplayUndoLog(true));
  EXPECT_TRUE(sys.FileExists("C:\\App\\drv.dll"));
  EXPECT_FALSE(sys.FileExists("C:\\App\\setup.dll"));
  // The registration is in two places, the driver's own key and its value in the list of drivers,
  // and both have to go.
  EXPECT_FALSE(sys.RegKeyExists(kHklm, key));
  EXPECT_FALSE(sys.RegValueExists(kHklm, drivers, "Bramble Driver"));
}
