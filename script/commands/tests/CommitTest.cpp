// "Apply Changes" and "Apply Patch": the roads' calls, the answers, the engine cache, the
// Uninstall entry, the identity-cache key and "instance.dat", against recording fakes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "backends/native/NativeEngine.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "script/MediaAcquire.h"
#include "script/StateFile.h"
#include "script/commands/Commit.h"
#include "script/commands/NativeHandover.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

const char* const kRoot = "C:\\Cache Root\\";
const char* const kCache = "C:\\Cache Root\\{AAAAAAAA-1111-2222-3333-444444444444}\\";
const char* const kProduct = "{12345678-1111-2222-3333-444444444444}";

// Files of the state file and its companions, in memory.
class MemoryCache : public MemoryStateFiles {
 public:
  // Every root (per user and all users) is the same folder.
  AnsiString SpecialFolder(TFolder) override { return ExcludeTrailingPathDelimiter(kRoot); }
};

class FakeCommitSystem : public TCommitSystem {
 public:
  std::vector<std::string> ops;   // file and folder work, in order
  std::vector<std::string> regs;  // registry writes and deletes, in order
  std::set<std::string> files, folders;
  std::set<std::string> locked;   // folders that survive DeleteFolderTree
  std::vector<std::string> browseAnswers;  // consumed in order; cancel when they run out
  int browsed = 0;
  int packageResult = 1;
  std::vector<TPackageRun> packageRuns;
  std::vector<std::string> packageProperties;

  bool FileExists(const AnsiString& path) override { return files.count(path) > 0; }
  bool DirectoryExists(const AnsiString& path) override {
    return folders.count(ExcludeTrailingPathDelimiter(path)) > 0;
  }
  bool ForceDirectories(const AnsiString& path) override {
    ops.push_back("mkdir " + path);
    folders.insert(ExcludeTrailingPathDelimiter(path));
    return true;
  }
  void CreateEmptyFile(const AnsiString& path) override { ops.push_back("touch " + path); }
  void CopyFileOver(const AnsiString& from, const AnsiString& to) override {
    ops.push_back("copy " + from + " > " + to);
  }
  void DeleteFile(const AnsiString& path) override { ops.push_back("del " + path); }
  void DeleteFolderTree(const AnsiString& path) override {
    ops.push_back("deltree " + path);
    if (!locked.count(path)) folders.erase(ExcludeTrailingPathDelimiter(path));
  }
  void RemoveEmptyFolder(const AnsiString& path) override { ops.push_back("rmdir " + path); }
  bool moveFails = false;
  bool MoveFolder(const AnsiString& from, const AnsiString& to) override {
    ops.push_back("move " + from + " > " + to);
    return !moveFails;
  }
  void DeleteAtReboot(const AnsiString& path) override { ops.push_back("reboot-del " + path); }
  bool BrowseForFolder(const AnsiString&, AnsiString& folder) override {
    ++browsed;
    if (browseAnswers.empty()) return false;
    folder = browseAnswers.front();
    browseAnswers.erase(browseAnswers.begin());
    return true;
  }
  void WriteText(bool lm, const AnsiString& key, const AnsiString& name,
                 const AnsiString& value) override {
    regs.push_back(std::string(lm ? "HKLM\\" : "HKCU\\") + key + "|" + name + "=" + value);
  }
  void WriteDword(bool lm, const AnsiString& key, const AnsiString& name,
                  uint32_t value) override {
    regs.push_back(std::string(lm ? "HKLM\\" : "HKCU\\") + key + "|" + name + "=#" +
                   std::to_string(value));
  }
  void DeleteKey(bool lm, const AnsiString& key) override {
    regs.push_back(std::string("delete ") + (lm ? "HKLM\\" : "HKCU\\") + key);
  }
  int ApplyPackage(const TPackageRun& run, AnsiString& errorText) override {
    packageRuns.push_back(run);
    if (packageResult == -1) errorText = "package failed";
    return packageResult;
  }
  void AddPackageProperty(const AnsiString& name, const AnsiString& value) override {
    packageProperties.push_back(name + "=" + value);
  }

  bool Did(const std::string& op) const {
    return std::find(ops.begin(), ops.end(), op) != ops.end();
  }
};

class FakeEngine : public TNativeHandover {
 public:
  std::vector<std::string> seen;
  bool answer = true;
  int result = 1;
  bool reboot = false;
  AnsiString error;
  bool RunCommand(const AnsiString& action) override {
    seen.push_back(action);
    if (action == "UNINSTALL" || action == "DELAYEDINSTALL") {
      NativeResult = result;
      NativeRebootNeeded = reboot;
      NativeErrorText = error;
      return answer;
    }
    return true;
  }
};

// Records which media the step acquires; each copy succeeds.
class RecordingMedia : public TMediaSystem {
 public:
  std::vector<std::string> copied;
  bool CopyMedia(const TCopyMediaJob& job) override {
    copied.push_back(job.target);
    return true;
  }
};

class CommitTest : public ::testing::Test, public ScriptRunFixture {
 protected:
  RecordingMedia media;
  MemoryCache memory;
  FakeCommitSystem sys;
  FakeEngine engine;

  CommitTest() {
    SetCacheSystem(&memory);
    SetMediaSystem(&media);
    SetCommitSystem(&sys);
    SetNativeHandover(&engine);
    NativeResult = 1;
    NativeRebootNeeded = false;
    NativeErrorText.clear();
    DataDir = "C:\\Setup\\data\\";
    MediaPathArg.clear();
    ArpPublisher = "Pub";
    ArpContact = "Con";
    ArpHelpLink = "Help";
    ArpUrlUpdateInfo = "Url";
    ArpComments = "Com";
    ProductTitle = "My App";
  }
  ~CommitTest() override {
    SetCacheSystem(nullptr);
    SetMediaSystem(nullptr);
    SetCommitSystem(nullptr);
    SetNativeHandover(nullptr);
    SilentMode = false;
    for (std::string* text : {&ArpPublisher, &ArpContact, &ArpHelpLink, &ArpUrlUpdateInfo,
                              &ArpComments, &DataDir})
      text->clear();
  }

  // One "Apply Changes" line (install flag, remove flag) followed by a line that reads back.
  void RunApply(const char* install, const char* remove, const char* result = "$RES$",
                int times = 1) {
    TestScript s;
    for (int i = 0; i < times; ++i) s.Add("Apply Changes", {"", result, install, remove});
    s.Add("Comment");
    Property("TITLE", "My App");
    Property("TARGETDIR", "C:\\\\Apps\\My App");
    RunTest(s);
  }
  void Native(const char* delay) {
    Property("NATIVE_ENGINE", "TRUE");
    Property("DELAYUNTIL_APPLYCHANGES", delay);
  }
};

TEST(UninstallVersion, NumbersOfTheVersionText) {
  const struct {
    const char* text;
    uint32_t major, minor;
  } kCases[] = {{"1.2.3", 1, 2}, {"7", 7, 0},         {"", 0, 0},        {"v1.2", 0, 2},
                {"2012.R2", 2012, 0}, {"3.x.5", 3, 0}, {"10.20", 10, 20}, {"a.b", 0, 0}};
  for (const auto& c : kCases) {
    uint32_t major = 99, minor = 99;
    UninstallVersionNumbers(c.text, major, minor);
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
  }
}

// An install whose lines were applied at once: nothing is replayed, and the cache, the
// Uninstall entry (every value, in order), the identity key and "instance.dat" are written.
TEST_F(CommitTest, ImmediateNativeInstallRecordsTheProduct) {
  Native("FALSE");
  ProductVersion = "v1.2";
  RunApply("TRUE", "FALSE");
  EXPECT_EQ(GetVariable("RES"), "COMPLETE");
  EXPECT_EQ(engine.seen, std::vector<std::string>({"UNPIN", "PIN"}));
  const std::string e = kCache;
  for (const std::string& op :
       {"mkdir " + e, "copy C:\\Setup\\setup.exe > " + e + "setup.exe",
        "copy C:\\Setup\\setup.msi > " + e + "setup.msi",
        "copy C:\\Setup\\setup.res > " + e + "setup.res",
        "copy C:\\Setup\\zim.lib > " + e + "zim.lib",
        "copy C:\\Setup\\setup.bmp > " + e + "setup.bmp", "del " + e + "setup.lan"})
    EXPECT_TRUE(sys.Did(op)) << op;
  const std::string u = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::string t = u + "My App|";
  const std::string i = std::string("HKCU\\SOFTWARE\\Harrowgate\\Brambleworks\\Ident.Cache\\") +
                        kProduct + "|";
  const std::vector<std::string> expected = {
      u + kProduct + "|UninstallString=\"" + e + "setup.exe\"",
      t + "DisplayIcon=" + e + "setup.exe",
      t + "DisplayName=My App",
      t + "UninstallString=\"" + e + "setup.exe\" REMOVE=TRUE MODIFY=FALSE",
      t + "ModifyPath=" + e + "setup.exe",
      t + "Publisher=Pub", t + "Contact=Con", t + "HelpLink=Help", t + "URLUpdateInfo=Url",
      t + "Comments=Com",
      t + "DisplayVersion=v1.2",
      t + "VersionMajor=#0", t + "VersionMinor=#2",
      t + "InstallLocation=C:\\Apps\\My App",
      i + "VersionMajor=#0", i + "VersionMinor=#2", i + "=" + e};
  EXPECT_EQ(sys.regs, expected);
  ASSERT_TRUE(memory.files.count(e + "instance.dat"));
  EXPECT_EQ(memory.files[e + "instance.dat"],
            std::string(kProduct) + "\r\n{AAAAAAAA-1111-2222-3333-444444444444}\r\nMy App\r\n");
  EXPECT_TRUE(memory.files.count(e + "setup.dat"));
  EXPECT_TRUE(memory.files.count(e + "setup.par"));
  EXPECT_TRUE(memory.files.count(e + "setup.lnk"));
}

// Cache mode 2: the cache becomes a source folder (the product-code marker file), and the
// removal takes the marker with it.
TEST_F(CommitTest, CacheModeTwoMarksTheCacheAsSources) {
  CacheMode = 2;
  Native("FALSE");
  RunApply("TRUE", "FALSE");
  EXPECT_TRUE(sys.Did(std::string("touch ") + kCache + kProduct));
  // Applied line by line, the native road needs no media here.
  EXPECT_TRUE(media.copied.empty());
  sys.ops.clear();
  CommandLineProperties.Clear();
  Native("FALSE");
  Property("MODIFY", "FALSE");
  RunApply("FALSE", "TRUE");
  EXPECT_TRUE(sys.Did(std::string("del ") + kCache + kProduct));
  EXPECT_TRUE(sys.Did(std::string("deltree ") + kCache));
  CacheMode = 0;
}

// The installer reads the local media from the engine cache: it is acquired there first.
TEST_F(CommitTest, CacheModeTwoAcquiresTheLocalMediaForTheInstaller) {
  CacheMode = 2;
  RunApply("TRUE", "FALSE");
  EXPECT_EQ(media.copied, std::vector<std::string>{kCache});
  CacheMode = 0;
}

TEST_F(CommitTest, AllUsersWritesUnderTheLocalMachine) {
  Native("FALSE");
  Property("ALLUSERS", "TRUE");
  RunApply("TRUE", "FALSE");
  ASSERT_FALSE(sys.regs.empty());
  for (const std::string& r : sys.regs) EXPECT_EQ(r.compare(0, 5, "HKLM\\"), 0) << r;
}

// The answers of a replayed queue; a failure is reported and nothing is recorded.
TEST_F(CommitTest, DeferredInstallAnswers) {
  const struct {
    bool answer;
    int result;
    bool reboot;
    const char* error;
    const char* text;
    const char* lastError;
    bool rolledBack, recorded;
  } kCases[] = {
      {true, 1, false, "", "COMPLETE", "", false, true},
      {true, 1, true, "", "REBOOT", "", false, true},
      {false, 1, false, "", "CANCEL", "General setup failure", true, false},
      {true, 0, false, "Disk full", "CANCEL", "Disk full", true, false},
      {true, -1, false, "General setup failure", "ERROR", "General setup failure", true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text + std::string(" ") + c.error);
    CommandLineProperties.Clear();
    sys.regs.clear();
    sys.ops.clear();
    engine.seen.clear();
    engine.answer = c.answer;
    engine.result = c.result;
    engine.reboot = c.reboot;
    engine.error = c.error;
    sys.files = {std::string("C:\\Setup\\data\\") + kProduct};
    Native("TRUE");
    RunApply("TRUE", "FALSE");
    EXPECT_EQ(GetVariable("RES"), c.text);
    EXPECT_EQ(GetVariable("LASTERROR"), c.lastError);
    EXPECT_EQ(GetVariable("REBOOTCOMPUTER"), c.reboot ? "TRUE" : "FALSE");
    std::vector<std::string> seen = {"UNPIN", "DELAYEDINSTALL"};
    if (c.rolledBack) seen.push_back("ROLLBACK");
    if (c.recorded) seen.push_back("PIN");
    EXPECT_EQ(engine.seen, seen);
    EXPECT_EQ(!sys.regs.empty(), c.recorded);
  }
}

// The queue is not emptied by a replay: a second "Apply Changes" replays it again.
TEST_F(CommitTest, SecondApplyChangesReplaysTheQueue) {
  Native("TRUE");
  sys.files = {std::string("C:\\Setup\\data\\") + kProduct};
  RunApply("TRUE", "FALSE", "$RES$", 2);
  EXPECT_EQ(engine.seen, std::vector<std::string>({"UNPIN", "DELAYEDINSTALL", "PIN", "UNPIN",
                                                   "DELAYEDINSTALL", "PIN"}));
}

TEST_F(CommitTest, EmptyResultParameterStillRecords) {
  Native("TRUE");
  engine.reboot = true;
  engine.error = "note";
  sys.files = {std::string("C:\\Setup\\data\\") + kProduct};
  RunApply("TRUE", "FALSE", "");
  EXPECT_EQ(GetVariable("LASTERROR"), "note");
  EXPECT_EQ(GetVariable("REBOOTCOMPUTER"), "FALSE");
  EXPECT_FALSE(sys.regs.empty());
}

// Removal: the undo log is replayed, the keys go under both roots, and the cache is withdrawn
// unless SAVEDATA is exactly "TRUE" or (native) MODIFY reads true.
TEST_F(CommitTest, RemovalWithdrawsCacheAndKeys) {
  const struct {
    const char* saveData;
    const char* modify;
    bool withdrawn;
  } kCases[] = {{"", "", true}, {"true", "", true}, {"TRUE", "", false}, {"", "true", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.saveData) + "/" + c.modify);
    CommandLineProperties.Clear();
    sys.ops.clear();
    sys.regs.clear();
    engine.seen.clear();
    Native("FALSE");
    Property("SAVEDATA", c.saveData);
    Property("MODIFY", c.modify);
    RunApply("FALSE", "TRUE");
    EXPECT_EQ(GetVariable("RES"), "COMPLETE");
    EXPECT_EQ(engine.seen, std::vector<std::string>({"UNPIN", "UNINSTALL"}));
    EXPECT_EQ(sys.Did(std::string("deltree ") + kCache), c.withdrawn);
    const std::string ident = std::string("SOFTWARE\\Harrowgate\\Brambleworks\\Ident.Cache\\") +
                              kProduct;
    const std::string title = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My App";
    // On the native road the product code's key goes too: nothing else removes it.
    const std::string code = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                             kProduct;
    EXPECT_EQ(sys.regs, std::vector<std::string>({"delete HKLM\\" + title, "delete HKLM\\" + ident,
                                                  "delete HKLM\\" + code, "delete HKCU\\" + title,
                                                  "delete HKCU\\" + ident, "delete HKCU\\" + code}));
  }
}

// A cache folder that stays (its setup still runs) moves to the next free "~n" and goes at reboot.
TEST_F(CommitTest, LockedCacheMovesAside) {
  Native("FALSE");
  sys.folders = {ExcludeTrailingPathDelimiter(kCache), "C:\\Cache Root\\~0"};
  sys.locked = {kCache};
  Property("MODIFY", "FALSE");
  RunApply("FALSE", "TRUE");
  const std::string moved = "C:\\Cache Root\\~1";
  EXPECT_TRUE(sys.Did("move " + ExcludeTrailingPathDelimiter(kCache) + " > " + moved));
  EXPECT_TRUE(sys.Did("reboot-del " + moved + "\\setup.exe"));
  EXPECT_TRUE(sys.Did("reboot-del " + moved + "\\zim.lib"));
  EXPECT_TRUE(sys.Did("reboot-del " + moved));

  // A folder that cannot move is removed at the reboot where it is.
  sys.ops.clear();
  sys.moveFails = true;
  RunApply("FALSE", "TRUE");
  const std::string e = kCache;
  for (const std::string& op : {"reboot-del " + e + "setup.exe", "reboot-del " + e + "zim.lib",
                                "reboot-del " + ExcludeTrailingPathDelimiter(kCache)})
    EXPECT_TRUE(sys.Did(op)) << op;
}

// Without a revision code the cache folder would be the cache root itself: nothing is written or
// deleted there, and no Uninstall entry names it; a removal still deletes the keys.
TEST_F(CommitTest, UnsafeCacheFolderIsNeverTouched) {
  for (const char* remove : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(remove);
    CommandLineProperties.Clear();
    sys.ops.clear();
    sys.regs.clear();
    host.traces.clear();
    RevisionCode.clear();
    Native("FALSE");
    RunApply(std::string(remove) == "TRUE" ? "FALSE" : "TRUE", remove);
    EXPECT_TRUE(sys.ops.empty()) << sys.ops.front();
    bool traced = false;
    for (const std::string& t : host.traces) traced |= t.find("EngineCacheSkipped") != std::string::npos;
    EXPECT_TRUE(traced);
    EXPECT_EQ(sys.regs.size(), std::string(remove) == "TRUE" ? 6u : 0u);
    EXPECT_FALSE(memory.files.count(std::string(kRoot) + "instance.dat"));
  }
}

// A removal driven by another product's undo log takes only the log's four files and its folder
// when empty, and records nothing.
TEST_F(CommitTest, ForeignLogRemovalTakesOnlyTheLog) {
  Native("FALSE");
  Property("NATIVE_LOGGING", "C:\\Other\\logs\\{P}");
  RunApply("FALSE", "TRUE");
  EXPECT_EQ(engine.seen, std::vector<std::string>({"UNINSTALL"}));
  EXPECT_EQ(sys.ops, std::vector<std::string>({"del C:\\Other\\logs\\{P}.native.elements.log",
                                               "del C:\\Other\\logs\\{P}.native.data.log",
                                               "del C:\\Other\\logs\\{P}.native.weight.log",
                                               "del C:\\Other\\logs\\{P}.native.bitness.log",
                                               "rmdir C:\\Other\\logs\\"}));
  EXPECT_TRUE(sys.regs.empty());
  EXPECT_EQ(GetVariable("NATIVE_ERROR"), "PROMPT");
  EXPECT_EQ(GetVariable("NATIVE_OVERWRITE"), "PROMPT");
  EXPECT_EQ(GetVariable("NATIVE_OVERWRITE_OLDER"), "FALSE");
}

// A maintenance run without its sources asks for them (never in silent mode); a folder whose
// "data\" holds the marker is taken; a cancel reports "CANCEL" and applies nothing.
TEST_F(CommitTest, MissingSourcesAreAskedFor) {
  const struct {
    bool silent;
    std::vector<std::string> answers;
    int browsed;
    const char* text;
    const char* dataDir;
  } kCases[] = {
      {true, {"D:\\Media"}, 0, "CANCEL", "C:\\Setup\\data\\"},
      {false, {}, 1, "CANCEL", "C:\\Setup\\data\\"},
      {false, {"D:\\Wrong", "D:\\Media"}, 2, "COMPLETE", "D:\\Media\\data\\"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.browsed);
    CommandLineProperties.Clear();
    engine.seen.clear();
    SilentMode = c.silent;
    sys.browsed = 0;
    sys.browseAnswers = c.answers;
    sys.files = {std::string("D:\\Media\\data\\") + kProduct};
    DataDir = "C:\\Setup\\data\\";
    Native("TRUE");
    Property("MAINTENANCE", "TRUE");
    RunApply("TRUE", "FALSE");
    EXPECT_EQ(sys.browsed, c.browsed);
    EXPECT_EQ(GetVariable("RES"), c.text);
    EXPECT_EQ(DataDir, c.dataDir);
    const bool replayed =
        std::find(engine.seen.begin(), engine.seen.end(), "DELAYEDINSTALL") != engine.seen.end();
    EXPECT_EQ(replayed, std::string(c.text) == "COMPLETE");
    if (std::string(c.text) == "CANCEL") {
      EXPECT_EQ(GetVariable("LASTERROR"),
                "Original setup sources required to complete operation, sources not found");
    }
  }
}

TEST_F(CommitTest, PatchOnTheNativeRoadIsAnError) {
  TestScript s;
  s.Add("Apply Patch", {"$PRES$"}).Add("Comment");
  Native("TRUE");
  RunTest(s);
  EXPECT_EQ(GetVariable("PRES"), "ERROR");
  EXPECT_TRUE(engine.seen.empty());
  EXPECT_TRUE(sys.ops.empty());
  EXPECT_TRUE(sys.regs.empty());
}

// The Windows Installer road hands the package its mode; advertising keeps "__ad" in the cache,
// an install removes it; a failure records nothing.
TEST_F(CommitTest, InstallerRoadRunsThePackage) {
  const struct {
    const char* install;
    const char* remove;
    int result;
    bool advertise;
    const char* text;
  } kCases[] = {{"TRUE", "FALSE", 1, false, "COMPLETE"},
                {"FALSE", "FALSE", 1, true, "COMPLETE"},
                {"TRUE", "FALSE", -1, false, "ERROR"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.install) + c.remove + std::to_string(c.result));
    CommandLineProperties.Clear();
    sys.ops.clear();
    sys.regs.clear();
    sys.packageRuns.clear();
    sys.packageProperties.clear();
    sys.packageResult = c.result;
    sys.files = {std::string("C:\\Setup\\data\\") + kProduct};
    RunApply(c.install, c.remove);
    ASSERT_EQ(sys.packageRuns.size(), 1u);
    const TCommitSystem::TPackageRun& run = sys.packageRuns[0];
    EXPECT_FALSE(run.patch);
    EXPECT_EQ(run.install, std::string(c.install) == "TRUE");
    EXPECT_EQ(run.advertise, c.advertise);
    EXPECT_EQ(run.packagePath, "C:\\Temp\\zim1\\setup.msi");
    EXPECT_EQ(run.targetDir, "C:\\Apps\\My App");
    EXPECT_EQ(sys.packageProperties, std::vector<std::string>({"MSINTEMP=" + SetupTempDir}));
    EXPECT_EQ(GetVariable("RES"), c.text);
    const std::string ad = std::string(kCache) + "__ad";
    EXPECT_EQ(sys.Did("mkdir " + ad), c.result == 1 && c.advertise);
    EXPECT_EQ(sys.Did("rmdir " + ad), c.result == 1 && !c.advertise);
    EXPECT_EQ(sys.regs.empty(), c.result != 1);
    if (c.result == -1) {
      EXPECT_EQ(GetVariable("LASTERROR"), "package failed");
    }
  }
}

}  // namespace
