// Cache root, state file load and save, Bootstrap and the patch start over an in-memory system.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "core/ComponentModel.h"
#include "script/EngineCache.h"
#include "script/ScriptState.h"
#include "script/StateFile.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

using F = TCacheSystem::TFolder;

// The three codes differ in their first block, so a failed comparison shows at once whether a path
// was built from the product, the current revision or the older one.
const char* const kProduct = "{12345678-1111-2222-3333-444444444444}";
const char* const kRev = "{AAAAAAAA-1111-2222-3333-444444444444}";
const char* const kOldRev = "{BBBBBBBB-1111-2222-3333-444444444444}";
// Both roots lack the trailing backslash, as system folder queries return them, so the code under
// test has to add it.
const char* const kLocal = "C:\\Users\\u\\AppData\\Local";
const char* const kCommon = "C:\\ProgramData";

class FakeCache : public TCacheSystem {
 public:
  std::map<std::string, std::string> files;
  std::map<F, AnsiString> special;
  bool win9x = false, admin = false;
  bool hasIdent = false;
  AnsiString ident;
  bool failWrite = false, failReplace = false;
  int writes = 0;

  bool FileExists(const AnsiString& path) override { return files.count(path) > 0; }
  // The delimiter is added before the prefix test so that "C:\A" is not taken to exist because of
  // a file under "C:\AB\".
  bool DirectoryExists(const AnsiString& path) override {
    AnsiString dir = IncludeTrailingPathDelimiter(path);
    for (const auto& [name, bytes] : files)
      if (name.compare(0, dir.size(), dir) == 0) return true;
    return false;
  }
  bool ReadFile(const AnsiString& path, std::string& bytes) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  }
  // Attempts are counted even when they fail, which lets a test demand that no write was tried. A
  // failure leaves half of the bytes behind, as a full disk might, so a caller that wrote straight
  // onto the old file would visibly destroy it.
  bool WriteFile(const AnsiString& path, const std::string& bytes) override {
    ++writes;
    if (failWrite) {
      files[path] = bytes.substr(0, bytes.size() / 2);  // a half-written file
      return false;
    }
    files[path] = bytes;
    return true;
  }
  // Acts as a move: the source is gone afterwards. On failure neither file changes, so the caller
  // is left with its source to remove.
  bool ReplaceFile(const AnsiString& from, const AnsiString& to) override {
    if (failReplace || !files.count(from)) return false;
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  void DeleteFile(const AnsiString& path) override { files.erase(path); }
  // Gives bare names of direct children only: a further backslash after the folder prefix marks a
  // file in a subfolder. The map keeps the names sorted, so "a.dat" is listed before "b.dat".
  std::vector<AnsiString> ListFiles(const AnsiString& folder) override {
    std::vector<AnsiString> names;
    AnsiString dir = IncludeTrailingPathDelimiter(folder);
    for (const auto& [name, bytes] : files)
      if (name.compare(0, dir.size(), dir) == 0 && name.find('\\', dir.size()) == AnsiString::npos)
        names.push_back(name.substr(dir.size()));
    return names;
  }
  // The visible prefix lets a test see in the saved bytes which path was passed through the
  // short-name conversion.
  AnsiString ShortPath(const AnsiString& path) override { return "SHORT:" + path; }
  bool IsWin9x() override { return win9x; }
  bool IsAdminElevated() override { return admin; }
  // A folder erased from the map reads as an empty path, which is how the tests express a folder
  // the system does not know.
  AnsiString SpecialFolder(F folder) override {
    auto it = special.find(folder);
    return it == special.end() ? AnsiString() : it->second;
  }
  // The folder is filled in even when there is no key; only the return value says whether it
  // counts.
  bool ReadIdentCacheFolder(const AnsiString&, AnsiString& folder) override {
    folder = ident;
    return hasIdent;
  }
};

// With fails set, both questions throw, which lets a test check that an installer error is treated
// as "not installed" and does not end the start-up.
class FakeInstaller : public TInstallerQuestions {
 public:
  int state = -1;
  AnsiString packageCode;
  bool fails = false;
  int ProductState(const AnsiString&) override {
    if (fails) throw Exception("msi");
    return state;
  }
  AnsiString InstalledPackageCode(const AnsiString&) override {
    if (fails) throw Exception("msi");
    return packageCode;
  }
};

class EngineCacheTest : public ::testing::Test {
 protected:
  FakeHost host;
  FakeCache cache;
  FakeInstaller msi;

  // Some tests call this again for each row of a table, so it must bring the globals back to a
  // first-install state. It does not touch cache.files, the cache's flags and identity key, or the
  // installer's answers; a loop that depends on those has to set them itself.
  void SetUp() override {
    SetScriptHost(&host);
    SetCacheSystem(&cache);
    SetInstallerQuestions(&msi);
    cache.special = {{F::LocalAppData, kLocal},         {F::CommonAppData, kCommon},
                     {F::RoamingAppData, "C:\\Roam"},    {F::ProgramFiles, "C:\\Program Files"},
                     {F::Documents, "C:\\Users\\u\\Documents"}, {F::Desktop, "C:\\Users\\u\\Desktop"},
                     {F::CommonFiles, "C:\\Program Files\\Common Files"}};
    ProductCode = kProduct;
    RevisionCode = kRev;
    ProductTitle = "Demo";
    CacheMode = 0;
    DataDir = "C:\\Setup\\data\\";
    SetupDataDir = DataDir;
    ScriptMsiPath = "C:\\Temp\\zim1\\setup.msi";
    InstalledRevisionFolder.clear();
    ClearVariables();
    ClearComponents();
    ComponentSizes->Clear();
    PersistedVariableNames.Clear();
    SavedShortcutPinList.Clear();
    CompilerConstants->Clear();
    PackagePlatform = "Win32";
    // The list is a global that is replaced for each test. It is not freed in TearDown, so the
    // next SetUp deletes it here.
    delete RunPropertyList;
    RunPropertyList = new TStringList;
    SilentMode = false;
  }
  // The host, cache and installer are members of this fixture, so the global seams must let go of
  // them before they are destroyed.
  void TearDown() override {
    SetScriptHost(nullptr);
    SetCacheSystem(nullptr);
    SetInstallerQuestions(nullptr);
    ClearSecretProperties();
    PersistedVariableNames.Clear();
    CompilerConstants->Clear();
    ComponentSizes->Clear();
    ClearComponents();
    ClearVariables();
    CacheMode = 0;
  }

  // The per-user cache folder of a revision, with its trailing backslash, so file names can be
  // appended directly.
  static std::string LocalCache(const char* rev = kRev) {
    return std::string(kLocal) + "\\" + rev + "\\";
  }
  // What a native install leaves: the undo log in the cache folder and the identity key.
  void InstallNatively(const char* rev = kRev) {
    // The log names start with the product code. The files are empty because the tests only need
    // them to be present.
    for (const char* s : {".native.elements.log", ".native.data.log", ".native.weight.log",
                          ".native.bitness.log"})
      cache.files[LocalCache(rev) + kProduct + s] = "";
    // The key names the folder that holds the logs, so for the current revision the cache root
    // worked out from it is the per-user root again.
    cache.hasIdent = true;
    cache.ident = LocalCache(rev);
  }
  // The bytes come from WriteStateFile, so these tests follow the file format when it changes.
  // Some contents are fixed and used in later expectations: Docs is hidden, App is fixed, and the
  // sizes are App 100 and Docs 20. By default App is not selected and Docs is.
  static std::string StateBytes(const TTextPairs& persisted,
                                std::vector<AnsiString> names = {"QORV-PREDEF-COMPONENT", "App", "Docs"},
                                std::vector<AnsiString> states = {"TRUE", "FALSE", "TRUE"}) {
    TStateFileData d;
    d.names = names;
    d.states = states;
    d.hidden = {"Docs"};
    d.fixed = {"App"};
    d.sizes = {"App", "100", "Docs", "20"};
    d.targetDir = "D:\\Saved\\";
    d.allUsers = "TRUE";
    d.startMenu = "Saved Menu";
    d.persisted = persisted;
    d.platform = "x64";
    d.trailer = {{"OVERRIDECACHE", ""}, {"NATIVE_ENGINE", "TRUE"}};
    return WriteStateFile(d);
  }
  static std::vector<std::string> VariableNames() {
    TStringList list;
    ScriptVariables.ToList(list);
    std::vector<std::string> names;
    // ToList gives name, value, name, value, so the step of two picks out the names.
    for (int i = 0; i < list.Count(); i += 2) names.push_back(list[i]);
    return names;
  }
};

// ---- Folders

TEST_F(EngineCacheTest, CacheRootFollowsOverrideIdentityKeyAndRights) {
  // The rows show the order of precedence. An override wins and is returned exactly as written,
  // without an added backslash. Next comes the parent of the identity key's folder, but only if
  // its last part equals the current revision with case; this holds for all users too. After that
  // the rights decide between the common and the per-user folder, with roaming data and then the
  // desktop's parent as fallbacks.
  struct Case {
    const char* what;
    const char* overrideCache;
    const char* ident;  // nullptr: no key
    bool win9x;
    bool allUsers;
    bool noLocal, noRoaming, noDesktop;
    const char* root;
  } cases[] = {
      {"override, per user", "E:\\Mine", nullptr, false, false, false, false, false, "E:\\Mine"},
      {"override, all users", "E:\\Mine", nullptr, false, true, false, false, false, "E:\\Mine"},
      {"key of this revision", "", "F:\\Cache\\{AAAAAAAA-1111-2222-3333-444444444444}\\", false,
       false, false, false, false, "F:\\Cache\\"},
      {"key without trailing backslash", "", "F:\\C\\{AAAAAAAA-1111-2222-3333-444444444444}",
       false, true, false, false, false, "F:\\C\\"},
      {"key of another revision", "", "F:\\Cache\\{BBBBBBBB-1111-2222-3333-444444444444}\\",
       false, false, false, false, false, "C:\\Users\\u\\AppData\\Local\\"},
      {"key differs in case only", "", "F:\\Cache\\{aaaaaaaa-1111-2222-3333-444444444444}\\",
       false, false, false, false, false, "C:\\Users\\u\\AppData\\Local\\"},
      {"all users", "", nullptr, false, true, false, false, false, "C:\\ProgramData\\"},
      {"roaming when local is unknown", "", nullptr, false, false, true, false, false, "C:\\Roam\\"},
      {"desktop's parent when nothing is known", "", nullptr, false, false, true, true, false,
       "C:\\Users\\u\\Application Data\\"},
      {"Windows 9x", "", nullptr, true, true, false, false, false, "C:\\Program Files\\Common Files\\"},
  };
  for (const Case& c : cases) {
    // Restores the special folders that the previous row may have erased and clears its variables.
    SetUp();
    SetVariable("OVERRIDECACHE", c.overrideCache, "test");
    cache.hasIdent = c.ident != nullptr;
    cache.ident = c.ident ? c.ident : "";
    cache.win9x = c.win9x;
    if (c.noLocal) cache.special.erase(F::LocalAppData);
    if (c.noRoaming) cache.special.erase(F::RoamingAppData);
    if (c.noDesktop) cache.special.erase(F::Desktop);
    EXPECT_EQ(GetCacheRoot(c.allUsers), c.root) << c.what;
  }
}

// The two answers do not move together: Windows 9x gets Program Files without administrator
// rights, yet all-users stays off.
TEST_F(EngineCacheTest, DefaultFolderAndAllUsersFollowRights) {
  struct Case {
    bool win9x, admin;
    const char* folder;
    bool allUsers;
  } cases[] = {
      {false, true, "C:\\Program Files\\", true},
      {false, false, "C:\\Users\\u\\", false},
      {true, false, "C:\\Program Files\\", false},
  };
  for (const Case& c : cases) {
    cache.win9x = c.win9x;
    cache.admin = c.admin;
    EXPECT_EQ(GetDefaultProgramFolder(), c.folder);
    EXPECT_EQ(GetDefaultAllUsers(), c.allUsers);
  }
}

TEST_F(EngineCacheTest, StateFileMissingLooksUnderThePerUserRoot) {
  EXPECT_TRUE(IsStateFileMissing(ScriptMsiPath));
  cache.files[std::string(kCommon) + "\\" + kRev + "\\setup.dat"] = "";
  EXPECT_TRUE(IsStateFileMissing(ScriptMsiPath));  // all-users copy does not count
  cache.files[LocalCache() + "setup.dat"] = "";
  EXPECT_FALSE(IsStateFileMissing(ScriptMsiPath));
  // In this mode the lookup uses InstalledRevisionFolder in place of RevisionCode, so the file
  // just found under the current revision no longer counts until one exists under the older
  // revision.
  CacheMode = 3;
  InstalledRevisionFolder = kOldRev;
  EXPECT_TRUE(IsStateFileMissing(ScriptMsiPath));
  cache.files[LocalCache(kOldRev) + "setup.dat"] = "";
  EXPECT_FALSE(IsStateFileMissing(ScriptMsiPath));
}

// A folder is accepted only when it lies strictly below an absolute root; a root with or without
// its trailing backslash gives the same result. An empty revision would name the root itself, and
// "a\..\.." would climb above it. Since callers hide, write to or empty the folder they get, a
// refusal has to come back as an empty path.
TEST(SafeCacheFolder, RefusesFoldersThatAreNotBelowAnAbsoluteRoot) {
  struct Case {
    const char* root;
    const char* revision;
    const char* folder;  // "" refused
  } cases[] = {
      {"C:\\Cache\\", "{R}", "C:\\Cache\\{R}\\"},
      {"C:\\Cache", "{R}", "C:\\Cache\\{R}\\"},
      {"\\\\server\\share\\", "{R}", "\\\\server\\share\\{R}\\"},
      {"C:\\Cache\\", "", ""},          // the root itself
      {"", "{R}", ""},                  // relative to the working folder
      {"Application Data\\", "{R}", ""},
      {"C:", "{R}", ""},                // drive-relative
      {"", "C:", ""},                   // a drive root
      {"\\\\server", "{R}", ""},
      {"C:\\Cache\\", "..", ""},
      {"C:\\Cache\\", "a\\..\\..", ""},
      {"C:\\Cache\\", "D:\\", ""},
  };
  for (const Case& c : cases) {
    AnsiString why;
    EXPECT_EQ(SafeCacheFolder(c.root, c.revision, why), c.folder) << c.root << " " << c.revision;
    // The reason and the folder exclude each other: a reason is given exactly when no folder is
    // returned.
    EXPECT_EQ(why.empty(), *c.folder != 0) << why;
  }
}

// ---- Load and save

TEST_F(EngineCacheTest, LoadAppendsAndSetsPersistedVariables) {
  const std::string file = LocalCache() + "setup.dat";
  cache.files[file] = StateBytes({{"SERIAL", "12"}, {"NOTE", "a$NEWLINE$b"}});
  ComponentSizes->Add("App");
  ComponentSizes->Add("5");
  LoadStateFile(file, false, false);
  EXPECT_EQ(ComponentNames.ToVector(), (std::vector<AnsiString>{"QORV-PREDEF-COMPONENT", "App", "Docs"}));
  EXPECT_EQ(ComponentStates.ToVector(), (std::vector<AnsiString>{"TRUE", "FALSE", "TRUE"}));
  EXPECT_EQ(HiddenComponents.ToVector(), std::vector<AnsiString>{"Docs"});
  EXPECT_EQ(FixedComponents.ToVector(), std::vector<AnsiString>{"App"});
  EXPECT_EQ(ComponentSizes->ToVector(), (std::vector<AnsiString>{"App", "5", "Docs", "20"}));
  EXPECT_EQ(GetVariable("TARGETDIR"), "D:\\Saved\\");
  EXPECT_EQ(GetVariable("ALLUSERS"), "TRUE");
  EXPECT_EQ(GetVariable("STARTMENU"), "Saved Menu");
  // The stored text keeps the $NEWLINE$ mark. It becomes a real line break only on expansion, once
  // the NEWLINE variable has been set.
  EXPECT_EQ(GetVariable("NOTE"), "a$NEWLINE$b");
  SetVariable("NEWLINE", "\r\n", "t");
  EXPECT_EQ(ExpandVariables("$NOTE$"), "a\r\nb");
  EXPECT_EQ(GetVariable("NATIVE_ENGINE"), "TRUE");
  EXPECT_EQ(PackagePlatform, "x64");
  // Only pairs from the persisted section are remembered for later saves. NATIVE_ENGINE comes from
  // the trailer, so it is set as a variable but not listed here.
  EXPECT_EQ(PersistedVariableNames.ToVector(), (std::vector<AnsiString>{"SERIAL", "NOTE"}));

  // Loaded again (a repeated Bootstrap): nothing is listed twice.
  LoadStateFile(file, false, false);
  EXPECT_EQ(ComponentNames.Count(), 3);
  EXPECT_EQ(ComponentStates.Count(), 3);
  EXPECT_EQ(HiddenComponents.Count(), 1);
  EXPECT_EQ(ComponentSizes->Count(), 4);
  EXPECT_EQ(PersistedVariableNames.Count(), 2);
}

// In merge mode the current components stay and only take over saved states: "APP" turns from TRUE
// to FALSE through the saved "App", "docs" turns to TRUE, and "Other", unknown to the file, keeps
// its own. The hidden and fixed sets are replaced outright, which drops "Other" from both. Saved
// sizes are not taken, so the zeros from the definitions remain.
TEST_F(EngineCacheTest, MergeTakesStatesWithoutCaseAndReplacesTheSets) {
  const std::string file = LocalCache() + "setup.dat";
  cache.files[file] = StateBytes({});
  DefineComponent("APP", "", true);
  DefineComponent("docs", "", false);
  DefineComponent("Other", "", true);
  HiddenComponents.Add("Other");
  FixedComponents.Add("Other");
  LoadStateFile(file, true, false);
  EXPECT_EQ(ComponentNames.ToVector(), (std::vector<AnsiString>{"APP", "docs", "Other"}));
  EXPECT_EQ(ComponentStates.ToVector(), (std::vector<AnsiString>{"FALSE", "TRUE", "TRUE"}));
  EXPECT_EQ(HiddenComponents.ToVector(), std::vector<AnsiString>{"Docs"});
  EXPECT_EQ(FixedComponents.ToVector(), std::vector<AnsiString>{"App"});
  EXPECT_EQ(ComponentSizes->ToVector(), (std::vector<AnsiString>{"APP", "0", "docs", "0", "Other", "0"}));
}

// A loader that reads past a missing section or value could create variables from nothing. Each
// set variable must therefore be a line of the input or one of the three that the loader sets by
// itself.
TEST_F(EngineCacheTest, TruncatedOrJunkFilesSetOnlyVariablesTheyName) {
  const std::string full = StateBytes({{"SERIAL", "12"}, {"LONGNAMEDVARIABLE", "v"}});
  std::vector<std::string> inputs;
  // Cuts the file at every byte, including the empty and the complete file, so that each section,
  // name and line break is at some point the last thing read.
  for (size_t cut = 0; cut <= full.size(); ++cut) inputs.push_back(full.substr(0, cut));
  inputs.push_back("$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nT\r\nA\r\nS\r\nL\r\nONLYNAME");
  // The length is given because the text starts with a zero byte; without it the string would end
  // there and be empty.
  inputs.push_back(std::string("\0\xff$\r\n\r\n", 7) + "QORV64WOW\r\n");
  inputs.push_back("$\r$\n$\r\n$\r\n$\r\n$\r\n$\r\nX\r\n");
  const std::string file = LocalCache() + "setup.dat";
  for (const std::string& bytes : inputs) {
    SetUp();
    cache.files[file] = bytes;
    LoadStateFile(file, false, false);
    std::vector<AnsiString> lines = SplitFileLines(bytes);
    std::set<std::string> allowed(lines.begin(), lines.end());
    allowed.insert({"TARGETDIR", "ALLUSERS", "STARTMENU"});
    for (const std::string& name : VariableNames())
      EXPECT_TRUE(allowed.count(name)) << name << " from " << bytes.size() << " bytes";
    EXPECT_EQ(ComponentNames.Count() > 3, false);
  }
}

// The full save writes the current lists, with "$" closing each of the six sections, then the
// fixed settings, the persisted pairs up to QORV64WOW, the platform and the trailer pairs.
TEST_F(EngineCacheTest, FullSaveWritesListsAndVariables) {
  const std::string file = LocalCache() + "setup.dat";
  DefineComponent("QORV-PREDEF-COMPONENT", "", true);
  DefineComponent("App", "", false);
  ComponentStates.Delete(1);  // a name without a state entry is written with an empty one
  SetVariable("TARGETDIR", "C:\\T\\", "t");
  SetVariable("ALLUSERS", "FALSE", "t");
  SetVariable("STARTMENU", "M", "t");
  // Values take one line each in the file, so the break inside this one has to be written as
  // $NEWLINE$ or it would shift all lines after it.
  SetVariable("SERIAL", "line1\r\nline2", "t");
  SetVariable("NATIVE_ENGINE", "FALSE", "t");
  PersistedVariableNames.Add("SERIAL");
  ASSERT_TRUE(SaveStateFile(file, false, true));
  EXPECT_EQ(cache.files[file],
            "QORV-PREDEF-COMPONENT\r\nApp\r\n$\r\nTRUE\r\n\r\n$\r\n$\r\n$\r\n$\r\n"
            "QORV-PREDEF-COMPONENT\r\n0\r\nApp\r\n0\r\n$\r\n"
            "C:\\T\\\r\nFALSE\r\nM\r\nSHORT:C:\\Setup\\data\\\r\n"
            "SERIAL\r\nline1$NEWLINE$line2\r\nQORV64WOW\r\nWin32\r\n"
            "OVERRIDECACHE\r\n\r\nNATIVE_ENGINE\r\nFALSE\r\n");
  // A successful save must not leave its working file next to the state file.
  EXPECT_EQ(cache.files.count(file + ".dat"), 0u);
  // With the second argument true, the line for the data folder is written empty but still
  // present, which keeps the persisted pairs at their place.
  ASSERT_TRUE(SaveStateFile(file, true, true));
  EXPECT_NE(cache.files[file].find("\r\nM\r\n\r\nSERIAL"), std::string::npos);
}

TEST_F(EngineCacheTest, UpdateSaveKeepsTheSavedSectionsAndNeedsAnOldFile) {
  const std::string file = LocalCache() + "setup.dat";
  // An update copies sections from the old file, so without one it reports failure and does not
  // attempt a write.
  EXPECT_FALSE(SaveStateFile(file, false, false));
  EXPECT_EQ(cache.writes, 0);
  const std::string old = StateBytes({{"SERIAL", "12"}, {"GONE", "x"}});
  cache.files[file] = old;
  DefineComponent("Changed", "", true);  // current lists are not written in update mode
  SetVariable("SERIAL", "13", "t");
  SetVariable("OVERRIDECACHE", "E:\\C\\", "t");
  PersistedVariableNames.Add("SERIAL");
  ASSERT_TRUE(SaveStateFile(file, false, false));
  // Everything ahead of the persisted pairs is expected unchanged from the old file. After that
  // point current values count: SERIAL becomes 13, GONE disappears because it is not in
  // PersistedVariableNames, the platform changes to Win32, and NATIVE_ENGINE is empty because no
  // such variable is set now.
  const std::string head = old.substr(0, old.find("SERIAL\r\n"));
  EXPECT_EQ(cache.files[file], head + "SERIAL\r\n13\r\nQORV64WOW\r\nWin32\r\n"
                                      "OVERRIDECACHE\r\nE:\\C\\\r\nNATIVE_ENGINE\r\n\r\n");
}

TEST_F(EngineCacheTest, FailedSaveLeavesTheOldFileWhole) {
  const std::string file = LocalCache() + "setup.dat";
  const std::string old = StateBytes({{"SERIAL", "12"}});
  PersistedVariableNames.Add("SERIAL");
  SetVariable("SERIAL", "13", "t");
  for (bool full : {false, true}) {
    // Round 0 breaks the write and leaves half a file, round 1 breaks the final replace. Comparing
    // the whole map checks both that the old file is intact and that no partial file stays beside
    // it.
    for (int failure = 0; failure < 2; ++failure) {
      cache.files = {{file, old}};
      cache.failWrite = failure == 0;
      cache.failReplace = failure == 1;
      EXPECT_FALSE(SaveStateFile(file, false, full));
      EXPECT_EQ(cache.files, (std::map<std::string, std::string>{{file, old}}));
    }
  }
}

// A property marked secret is saved with its name and an empty value, so the pairs keep their
// positions and the password never reaches the disk.
TEST_F(EngineCacheTest, CompanionsAndSecrets) {
  const std::string base = LocalCache() + "setup";
  RunPropertyList->Add("SVCPASS");
  RunPropertyList->Add("hunter2");
  RunPropertyList->Add("USER");
  RunPropertyList->Add("bob");
  MarkSecretProperty("SVCPASS");
  ASSERT_TRUE(SaveRunPropertyFile(base + ".par"));
  EXPECT_EQ(cache.files[base + ".par"], "SVCPASS\r\n\r\nUSER\r\nbob\r\n");
  EXPECT_EQ(RunPropertyList->Get(1), "hunter2");  // this run still applies it

  // Loading keeps what is queued and adds only names not queued yet.
  RunPropertyList->Clear();
  RunPropertyList->Add("USER");
  RunPropertyList->Add("alice");
  // USER is already queued as "alice", so the saved "bob" is ignored. SVCPASS is not queued, so it
  // is added with the empty value the file holds.
  LoadRunPropertyFile(base + ".par");
  EXPECT_EQ(RunPropertyList->ToVector(), (std::vector<AnsiString>{"USER", "alice", "SVCPASS", ""}));

  TStringList pins;
  pins.Add("pin1");
  ASSERT_TRUE(SaveShortcutPinFile(base + ".lnk", pins));
  SavedShortcutPinList.Add("stale");
  // Loading pins replaces the list instead of adding to it, so "stale" must be gone.
  LoadShortcutPinFile(base + ".lnk", SavedShortcutPinList);
  EXPECT_EQ(SavedShortcutPinList.ToVector(), std::vector<AnsiString>{"pin1"});

  ASSERT_TRUE(SaveLanguageCompanion(base + ".lan", "French"));
  EXPECT_EQ(LoadLanguageCompanion(base + ".lan"), "French");
  SetVariable("TITLE", "Demo Title", "t");
  // The third line comes from the TITLE variable, not from ProductTitle, which is still "Demo"
  // here.
  ASSERT_TRUE(SaveInstanceFile(LocalCache()));
  EXPECT_EQ(cache.files[LocalCache() + "instance.dat"],
            std::string(kProduct) + "\r\n" + kRev + "\r\nDemo Title\r\n");
}

// ---- Bootstrap

TEST_F(EngineCacheTest, FirstInstallSetsDefaultsAndTheCache) {
  Bootstrap();
  EXPECT_EQ(GetVariable("PRODUCTCODE"), kProduct);
  EXPECT_EQ(GetVariable("REVISIONCODE"), kRev);
  EXPECT_EQ(DefaultTargetDir, "C:\\Users\\u\\Demo\\");
  EXPECT_EQ(GetVariable("TARGETDIR"), "C:\\Users\\u\\Demo\\");
  EXPECT_EQ(GetVariable("STARTMENU"), "Demo");
  EXPECT_EQ(GetVariable("ALLUSERS"), "FALSE");
  EXPECT_EQ(GetVariable("ENGINECACHE"), LocalCache());
  EXPECT_EQ(GetVariable("UNINSTALLLINK"), LocalCache() + "setup.exe");
  EXPECT_EQ(GetVariable("DATADIR"), "C:\\Setup\\data\\");
  for (const char* name : {"MAINTENANCE", "NEEDSUPGRADE", "RECOMMENDEDUPGRADE", "NEWINSTANCE"})
    EXPECT_EQ(GetVariable(name), "FALSE") << name;
  EXPECT_EQ(ComponentNames.ToVector(), std::vector<AnsiString>{"QORV-PREDEF-COMPONENT"});
  cache.admin = true;
  // A second start with administrator rights must replace the values of the first: the cache moves
  // to the common folder and the default target to Program Files.
  Bootstrap();
  EXPECT_EQ(GetVariable("ENGINECACHE"), std::string(kCommon) + "\\" + kRev + "\\");
  EXPECT_EQ(GetVariable("ALLUSERS"), "TRUE");
  EXPECT_EQ(DefaultTargetDir, "C:\\Program Files\\Demo\\");
}

// The undo logs and the key mark this revision as installed, so the saved target folder, all-users
// setting and component states take the place of the first-install defaults, and the pin and
// property companions are read as well.
TEST_F(EngineCacheTest, MaintenanceRestoresTheSavedState) {
  InstallNatively();
  cache.files[LocalCache() + "setup.dat"] = StateBytes({{"SERIAL", "12"}});
  cache.files[LocalCache() + "setup.lnk"] = "pin\r\n";
  cache.files[LocalCache() + "setup.par"] = "PROP\r\nv\r\n";
  ComponentSizes->Add("App");
  ComponentSizes->Add("1000");
  Bootstrap();
  EXPECT_EQ(GetVariable("MAINTENANCE"), "TRUE");
  EXPECT_EQ(GetVariable("NEEDSUPGRADE"), "FALSE");
  EXPECT_EQ(GetVariable("NEWINSTANCE"), "TRUE");
  EXPECT_EQ(GetVariable("SERIAL"), "12");
  EXPECT_EQ(GetVariable("TARGETDIR"), "D:\\Saved\\");
  EXPECT_EQ(GetVariable("ALLUSERS"), "TRUE");
  EXPECT_EQ(ComponentStates.ToVector(), (std::vector<AnsiString>{"TRUE", "FALSE", "TRUE"}));
  EXPECT_EQ(InstalledSize, 0);  // App is not selected, Docs is hidden
  EXPECT_EQ(SavedShortcutPinList.ToVector(), std::vector<AnsiString>{"pin"});
  EXPECT_EQ(RunPropertyList->ToVector(), (std::vector<AnsiString>{"PROP", "v"}));
  EXPECT_EQ(GetVariable("NATIVE_OLDLOG"), "");  // the log is this revision's

  // A repeated Bootstrap (a new OVERRIDECACHE) lists nothing twice.
  Bootstrap();
  EXPECT_EQ(ComponentNames.Count(), 3);
  EXPECT_EQ(PersistedVariableNames.ToVector(), std::vector<AnsiString>{"SERIAL"});
  EXPECT_EQ(RunPropertyList->Count(), 2);
}

TEST_F(EngineCacheTest, InstalledSizeCountsSelectedVisibleComponents) {
  InstallNatively();
  // The sizes written are App 100 and Docs 20. Docs is selected but hidden, so only the 100
  // counts.
  cache.files[LocalCache() + "setup.dat"] =
      StateBytes({}, {"App", "Docs", "Core"}, {"TRUE", "TRUE", "FALSE"});
  Bootstrap();
  EXPECT_EQ(InstalledSize, 100);  // App; Docs is hidden, Core not selected
}

// The outcome depends on who installed the product. A different package code reported by the
// installer means an upgrade is needed, and the same code means maintenance. An older native
// revision only recommends an upgrade and sets NATIVE_OLDLOG. The saved data of the old revision
// is loaded only when an upgrade is needed and LOADOLDDATA is TRUE.
TEST_F(EngineCacheTest, UpgradeAndOldInstallations) {
  struct Case {
    const char* what;
    int msiState;
    const char* packageCode;
    bool msiFails;
    bool nativeOld;
    const char* loadOld;
    const char* needsUpgrade;
    const char* maintenance;
    const char* recommended;
    bool oldDataLoaded;
  } cases[] = {
      {"installer: other package", 5, "{OTHER}", false, false, "", "TRUE", "FALSE", "FALSE", false},
      {"installer: other package, old data", 5, "{OTHER}", false, false, "TRUE", "TRUE", "FALSE",
       "FALSE", true},
      {"installer: same package", 5, kRev, false, false, "TRUE", "FALSE", "TRUE", "FALSE", false},
      {"installer: not installed", 2, "{OTHER}", false, false, "TRUE", "FALSE", "FALSE", "FALSE", false},
      {"installer fails", 5, "{OTHER}", true, false, "TRUE", "FALSE", "FALSE", "FALSE", false},
      {"old native revision", -1, "", false, true, "TRUE", "FALSE", "FALSE", "TRUE", false},
  };
  for (const Case& c : cases) {
    // Does not empty cache.files, so the undo logs of the "old native revision" row would stay for
    // rows after it; that row therefore belongs at the end.
    SetUp();
    msi.state = c.msiState;
    msi.packageCode = c.packageCode;
    msi.fails = c.msiFails;
    CompilerConstants->Add("LOADOLDDATA");
    CompilerConstants->Add(c.loadOld);
    // The identity key names the installed (older) revision's cache folder.
    cache.hasIdent = true;
    cache.ident = LocalCache(kOldRev);
    cache.files[LocalCache(kOldRev) + "setup.dat"] = StateBytes({{"OLDVALUE", "1"}});
    cache.files[LocalCache(kOldRev) + "instance.dat"] = "x\r\n";
    if (c.nativeOld) InstallNatively(kOldRev);
    Bootstrap();
    EXPECT_EQ(GetVariable("NEEDSUPGRADE"), c.needsUpgrade) << c.what;
    EXPECT_EQ(GetVariable("MAINTENANCE"), c.maintenance) << c.what;
    EXPECT_EQ(GetVariable("RECOMMENDEDUPGRADE"), c.recommended) << c.what;
    // The value is a path prefix, the old cache folder plus the product code; adding
    // ".native.elements.log" gives the name of one of the logs.
    EXPECT_EQ(GetVariable("NATIVE_OLDLOG"),
              c.nativeOld ? LocalCache(kOldRev) + kProduct : std::string()) << c.what;
    EXPECT_EQ(GetVariable("OLDVALUE"), c.oldDataLoaded ? "1" : "") << c.what;
    // Old data never brings its sizes.
    EXPECT_EQ(ComponentSizes->IndexOf("Docs"), -1) << c.what;
  }
}

// Both state files could be loaded, and "a.dat" is listed first. "b.dat" is chosen because files
// with the same base name and the other extensions stand beside it, and the pins then come from
// that base name too.
TEST_F(EngineCacheTest, OldStateFileIsTheOneWithItsCompanions) {
  msi.state = 5;
  msi.packageCode = "{OTHER}";
  CompilerConstants->Add("LOADOLDDATA");
  CompilerConstants->Add("TRUE");
  cache.hasIdent = true;
  const std::string old = LocalCache(kOldRev);
  cache.ident = old;
  cache.files[old + "a.dat"] = StateBytes({{"FROM", "a"}});
  cache.files[old + "b.dat"] = StateBytes({{"FROM", "b"}});
  for (const char* ext : {".exe", ".res", ".msi", ".par", ".lnk"}) cache.files[old + "b" + ext] = "";
  // Gives the pin file its content; the loop above has created it empty.
  cache.files[old + "b.lnk"] = "oldpin\r\n";
  Bootstrap();
  EXPECT_EQ(GetVariable("FROM"), "b");
  EXPECT_EQ(SavedShortcutPinList.ToVector(), std::vector<AnsiString>{"oldpin"});
}

// The file lies in the parent of the data folder. Its lines are product, revision and title, and
// an empty line and a missing line are treated alike: the payload's value stays. The revision is
// taken over before the variables are set, so REVISIONCODE shows it as well.
TEST_F(EngineCacheTest, InstanceFileBesideTheExecutableGivesTheIdentity) {
  struct Case {
    const char* bytes;
    const char* product;
    const char* revision;
    const char* title;
  } cases[] = {
      {"{P}\r\n{R}\r\nCached\r\n", "{P}", "{R}", "Cached"},
      {"{P}\r\n\r\n\r\n", "{P}", kRev, "Demo"},  // empty lines keep the payload's values
      {"{P}\r\n", "{P}", kRev, "Demo"},
  };
  for (const Case& c : cases) {
    SetUp();
    InstallNatively();
    cache.files["C:\\Setup\\instance.dat"] = c.bytes;
    Bootstrap();
    EXPECT_EQ(ProductCode, c.product);
    EXPECT_EQ(RevisionCode, c.revision);
    EXPECT_EQ(ProductTitle, c.title);
    EXPECT_EQ(GetVariable("REVISIONCODE"), c.revision);
    // A cached setup is never a new instance.
    EXPECT_EQ(GetVariable("NEWINSTANCE"), "FALSE");
  }
}

// In this mode DataDir is redirected to the cache while SetupDataDir keeps the original media
// folder. The second Bootstrap starts with DataDir already redirected, so it must not take that
// for the original, and it has to follow the new override.
TEST_F(EngineCacheTest, CacheModeTwoKeepsMediaInTheCache) {
  CacheMode = 2;
  Bootstrap();
  EXPECT_EQ(DataDir, LocalCache());
  EXPECT_EQ(SourceDataDir, LocalCache());
  EXPECT_EQ(SetupDataDir, "C:\\Setup\\data\\");
  EXPECT_EQ(GetVariable("DATADIR"), LocalCache());
  SetVariable("OVERRIDECACHE", "E:\\Moved\\", "t");
  Bootstrap();
  EXPECT_EQ(DataDir, std::string("E:\\Moved\\") + kRev + "\\");
  EXPECT_EQ(SetupDataDir, "C:\\Setup\\data\\");  // still the setup's own media
  EXPECT_EQ(GetVariable("ENGINECACHE"), std::string("E:\\Moved\\") + kRev + "\\");
}

TEST_F(EngineCacheTest, PatchStartLoadsTheInstalledRevisionsState) {
  struct FakeUninstall : FakeHost {
    AnsiString user, machine;
    // An empty text stands for a missing registry entry and throws, which makes the caller try the
    // other hive or give up.
    AnsiString ReadUninstallString(const AnsiString&, bool localMachine) override {
      const AnsiString& v = localMachine ? machine : user;
      if (v.empty()) throw Exception("none");
      return v;
    }
  } uninstall;
  SetScriptHost(&uninstall);
  // The patch file has the package's name with another extension and lies beside ScriptMsiPath.
  cache.files["C:\\Temp\\zim1\\setup.msp"] = "";
  cache.files[LocalCache(kOldRev) + "setup.dat"] =
      StateBytes({{"PATCHED", "yes"}}, {"App", "Docs"}, {"TRUE", "TRUE"});
  // Not in the Uninstall key: nothing is loaded, not even a state file at the cache root.
  cache.files[std::string(kLocal) + "\\\\setup.dat"] = StateBytes({{"ROOTFILE", "1"}});
  StartMaintenanceOrPatch();
  EXPECT_EQ(GetVariable("ROOTFILE"), "");
  EXPECT_EQ(RevisionCode, kRev);

  // The per-user entry is still missing, so the machine entry is used. The installed revision is
  // the name of the folder that holds the quoted executable; the arguments after it play no part.
  // RevisionCode must remain that of the patch.
  uninstall.machine = "\"" + LocalCache(kOldRev) + "setup.exe\" REMOVE=TRUE MODIFY=FALSE";
  // Shows that the size is added to what is there: 5 plus App's 100 gives 105, and Docs adds
  // nothing because it is hidden.
  InstalledSize = 5;
  StartMaintenanceOrPatch();
  EXPECT_EQ(GetVariable("PATCHED"), "yes");
  EXPECT_EQ(InstalledRevisionFolder, kOldRev);
  EXPECT_EQ(RevisionCode, kRev);
  EXPECT_EQ(InstalledSize, 105);
}

// ---- Through a run: the final save and the cache tidy refuse unsafe folders.

class EngineCacheRunTest : public EngineCacheTest {
 protected:
  // Creating folders is reported as successful without doing anything, while deleting and hiding
  // are recorded, so a test can check exactly which paths a run would have changed.
  struct Host : FakeHost {
    std::vector<std::string> deleted, hidden;
    bool ForceDirectories(const AnsiString&) override { return true; }
    bool ForceDirectoriesListed(const AnsiString&, TStringList&) override { return true; }
    std::vector<AnsiString> ListSubfolders(const AnsiString&) override { return {"OFFLINE", "web1"}; }
    void DeleteFolderTree(const AnsiString& path) override { deleted.push_back(path); }
    void SetFolderHiddenAndCompressed(const AnsiString& path, bool) override {
      hidden.push_back(path);
    }
  } runHost;

  int Run(TestScript& s) {
    // Set on each call because SetUp, which tests repeat between runs, installs the plain host
    // again.
    SetScriptHost(&runHost);
    try {
      RunScript(&s.commands, &s.keys, &s.flags, &s.media, &s.params, nullptr, ScriptMsiPath);
    } catch (const ExitCalled& e) {
      return e.code;
    }
    return ExitCode;
  }
};

// The command line's 34 takes precedence over the 12 in the state file, and since SERIAL is a
// persisted name the final save writes the 34 back.
TEST_F(EngineCacheRunTest, FinalSaveWritesARestoredStateBackAndRefusesUnsafeFolders) {
  InstallNatively();
  const std::string file = LocalCache() + "setup.dat";
  cache.files[file] = StateBytes({{"SERIAL", "12"}});
  CommandLineProperties.Clear();
  CommandLineProperties.Add("SERIAL");
  CommandLineProperties.Add("34");
  TestScript s;
  s.Add("Comment");
  Run(s);
  CommandLineProperties.Clear();
  EXPECT_NE(cache.files[file].find("SERIAL\r\n34\r\n"), std::string::npos);
  EXPECT_EQ(runHost.hidden.back(), LocalCache());

  // An empty revision would make the cache folder the root itself, and a relative override would
  // depend on the working folder. In both cases the run must neither write a file nor hide a
  // folder.
  struct Case {
    const char* revision;
    const char* overrideCache;
  } unsafe[] = {{"", ""}, {kRev, "relative\\"}};
  for (const Case& c : unsafe) {
    SetUp();
    runHost.hidden.clear();
    runHost.traces.clear();
    // SetUp leaves the files and the write counter alone, so what the first run stored and counted
    // has to be cleared by hand.
    cache.files.clear();
    cache.writes = 0;
    RevisionCode = c.revision;
    CommandLineProperties.Clear();
    CommandLineProperties.Add("OVERRIDECACHE");
    CommandLineProperties.Add(c.overrideCache);
    PersistedVariableNames.Add("SERIAL");  // as "Set Variable" would
    TestScript t;
    t.Add("Comment");
    // Persisted names come from a state file in the run; give one where the run looks.
    Run(t);
    CommandLineProperties.Clear();
    EXPECT_EQ(cache.writes, 0) << c.revision;
    EXPECT_TRUE(runHost.hidden.empty()) << c.revision;
  }
}

// With CACHESOURCES set to FALSE the run removes media subfolders from the cache. The host reports
// "OFFLINE" and "web1", and only "web1" may be deleted.
TEST_F(EngineCacheRunTest, CacheTidyNeverEmptiesTheRoot) {
  CacheMode = 2;
  CompilerConstants->Add("CACHESOURCES");
  CompilerConstants->Add("FALSE");
  TestScript s;
  s.Add("Comment");
  Run(s);
  // No state file under the per-user root: the all-users cache is tidied.
  EXPECT_EQ(runHost.deleted,
            std::vector<std::string>{std::string(kCommon) + "\\" + kRev + "\\web1"});
  runHost.deleted.clear();
  runHost.traces.clear();
  // Without a revision the folder to tidy would be the common root, and the host would still
  // report "web1" below it. The tidy must delete nothing and leave a trace that it was skipped.
  RevisionCode = "";
  Run(s);
  EXPECT_TRUE(runHost.deleted.empty());
  bool traced = false;
  for (const std::string& t : runHost.traces) traced |= t.find("CacheSourcesSkipped") != std::string::npos;
  EXPECT_TRUE(traced);
}

}  // namespace
