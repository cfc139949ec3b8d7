#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "core/SetupEntry.h"
#include "script/EngineCache.h"
#include "script/MediaAcquire.h"
#include "script/Plugins.h"
#include "script/commands/Commit.h"
#include "ScriptTestSupport.h"

namespace {

// Records the calls and gives the scripted answer.
class FakePlugins : public TPluginSystem {
 public:
  bool exists = true;
  std::vector<std::string> present;  // files that exist while `exists` is false
  std::deque<std::string> chosen;    // the folder chooser's answers; none left: cancelled
  std::vector<std::string> boxes, calls, tested, browseTitles;
  std::string answer;          // what the plug-in answers; "<echo>" sends the variables back
  bool cancelled = false;
  TTail tail = TTail::GoOn;
  int tails = 0;
  std::string sentVariables;

  bool FileExists(const AnsiString& path) override {
    // Written down before the answer is known, so misses are listed as well, in the order they
    // were tried.
    tested.push_back(path);
    return exists || std::find(present.begin(), present.end(), path) != present.end();
  }
  void ShowError(const AnsiString& text) override { boxes.push_back(text); }
  bool BrowseForFolder(const AnsiString& title, AnsiString& folder) override {
    browseTitles.push_back(title);
    // A cancel leaves the folder argument as it was. Otherwise each prompt uses up one answer, so
    // repeated prompts walk through the list.
    if (chosen.empty()) return false;
    folder = chosen.front();
    chosen.pop_front();
    return true;
  }
  TCall Call(const AnsiString& dll, const AnsiString& variables,
             const AnsiString& parameter) override {
    calls.push_back(dll + "|" + parameter);
    sentVariables = variables;
    // With "<echo>" the store is replaced by its own copy, for tests where the content of the
    // answer does not matter. The cancel flag travels beside the answer, not inside it.
    return {answer == "<echo>" ? variables : answer, cancelled};
  }
  TTail CancelTail() override {
    ++tails;
    return tail;
  }
};

class Plugins : public ::testing::Test, public ScriptRunFixture {
 protected:
  FakePlugins fake;
  // Read while the fixture is built, before SetUp overwrites the global.
  std::string savedSupport = SupportDir;

  void SetUp() override {
    SetPluginSystem(&fake);
    SupportDir = "C:\\Temp\\zim1\\";
  }
  void TearDown() override {
    SetPluginSystem(nullptr);
    SupportDir = savedSupport;
    delete PluginCommandList;
    // Run deletes the list before it makes a new one, so the pointer must not keep its old value
    // here.
    PluginCommandList = nullptr;
  }
  // A run of: KEEP and OTHER set, the plug-in line, then a line that marks it went on.
  int Run(const std::string& media = "",
          const std::string& dllParam = "C:\\Build\\plugins\\greet.dll") {
    delete PluginCommandList;  // a run that ended early leaves it to the process's end
    PluginCommandList = new TStringList;
    // The script line below carries this same name, which ties it to the plug-in.
    PluginCommandList->Add("Greet Someone");
    TestScript s;
    s.Add("Set Variable", {"KEEP", "kept"})
        .Add("Set Variable", {"OTHER", "other"})
        .Add("Greet Someone", {"hello", dllParam})
        .Add("Set Variable", {"AFTER", "yes"});
    // Lines count from 0, so 2 is the plug-in line. Its media is kept apart from its parameters.
    s.media.Put(2, media);
    return RunTest(s);
  }
};

TEST_F(Plugins, TheAnswerReplacesTheWholeStore) {
  // Names and values alternate between commas: ONLY is 1 and AFTER is no. The last script line
  // then turns AFTER into yes, which shows that the store was replaced before the run went on.
  fake.answer = "ONLY,1,AFTER,no";
  Run();
  ASSERT_EQ(fake.calls, std::vector<std::string>{"C:\\Temp\\zim1\\greet.dll|hello"});
  EXPECT_NE(fake.sentVariables.find("KEEP,kept"), std::string::npos) << fake.sentVariables;
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FALSE(VariableExists("KEEP")) << "a variable the answer omits is gone";
  EXPECT_EQ(GetVariable("ONLY"), "1");
  EXPECT_EQ(GetVariable("AFTER"), "yes");
}

TEST_F(Plugins, AnswersThatCannotReplaceTheStore) {
  // An empty answer leaves the store alone and ends the run only with ABORTONERROR. "A,1,B" has
  // three parts, so B lacks a value and the whole answer is dropped, the complete pair A and 1
  // included.
  struct Case {
    const char* what;
    std::string answer, abortOnError;
    bool failed;  // the run ends with the failure box
  } cases[] = {
      {"empty, going on", "", "FALSE", false},
      {"empty with ABORTONERROR", "", "TRUE", true},
      {"a name without a value", "A,1,B", "FALSE", false},
  };
  for (const Case& c : cases) {
    fake.answer = c.answer;
    host.errors.clear();
    Property("ABORTONERROR", c.abortOnError);
    Run();
    CommandLineProperties.Clear();
    EXPECT_EQ(GetVariable("KEEP"), "kept") << c.what;
    EXPECT_EQ(VariableExists("A"), false) << c.what;
    ASSERT_EQ(host.errors.size(), c.failed ? 1u : 0u) << c.what;
    if (c.failed) {
      EXPECT_NE(host.errors[0].find("General setup failure"), std::string::npos) << c.what;
      // The plug-in line is the last one that ran, so the line that sets AFTER was not reached.
      EXPECT_EQ(ran.back(), 2) << c.what;
    } else {
      EXPECT_EQ(GetVariable("AFTER"), "yes") << c.what;
    }
  }
}

// The run goes on without the library in both rounds; SILENT decides only about the box.
TEST_F(Plugins, MissingLibraryIsSkippedWithABoxUnlessSilent) {
  fake.exists = false;
  for (bool silent : {false, true}) {
    fake.boxes.clear();
    Property("SILENT", silent ? "TRUE" : "FALSE");
    Run();
    CommandLineProperties.Clear();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(fake.boxes.size(), silent ? 0u : 1u);
    if (!silent) {
      // The first 31 characters are the fixed sentence; whatever follows it is left open.
      EXPECT_EQ(fake.boxes[0].substr(0, 31), "Unable to load plug-in library.");
    }
    EXPECT_EQ(GetVariable("KEEP"), "kept");
    EXPECT_EQ(GetVariable("AFTER"), "yes");
  }
}

// The plug-in's copy of the store predates the cancel: applying it must not clear the cancel,
// and the tail comes after it.
TEST_F(Plugins, CancelOutlivesTheAnswer) {
  fake.answer = "<echo>";
  fake.cancelled = true;
  for (TPluginSystem::TTail tail : {TPluginSystem::TTail::GoOn, TPluginSystem::TTail::Leave}) {
    fake.tail = tail;
    fake.tails = 0;
    Run();
    EXPECT_EQ(fake.tails, 1);
    EXPECT_EQ(GetVariable("QORV_IsCancelled"), "TRUE");
    // Leave ends the run ahead of the last line, so AFTER stays empty, while GoOn lets that line
    // run.
    EXPECT_EQ(GetVariable("AFTER"), tail == TPluginSystem::TTail::Leave ? "" : "yes");
  }
}

TEST_F(Plugins, LibraryPathByMedia) {
  // The run's start takes the media folder from DataDir.
  const std::string savedData = DataDir;
  DataDir = "D:\\Media\\data\\";
  fake.answer = "<echo>";
  Run("Disk2\\");
  Run();
  // With media, the data folder, the media folder and the whole parameter are joined as they
  // stand, drive letter included. Without media, only the file name is kept and looked for in
  // SupportDir.
  EXPECT_EQ(fake.tested, (std::vector<std::string>{"D:\\Media\\data\\Disk2\\C:\\Build\\plugins\\greet.dll",
                                                   "C:\\Temp\\zim1\\greet.dll"}));
  DataDir = savedData;
}

// A web media whose download always fails.
class UnreachableMedia : public TMediaSystem {
 public:
  int grabs = 0, rollbacks = 0;
  bool GrabMedia(const TGrabMediaJob&) override {
    ++grabs;
    return false;
  }
  void RollbackNativeChanges() override { ++rollbacks; }
};

// The failed download is dealt with before the plug-in is called. With ABORTONERROR the changes
// are rolled back once and the run ends; without it nothing is rolled back, ABORTEDONERROR is set
// and the plug-in still gets its call.
TEST_F(Plugins, MediaComesFirstAndItsErrorDecidesWhetherTheLineRuns) {
  UnreachableMedia media;
  SetMediaSystem(&media);
  fake.answer = "<echo>";
  for (bool abort : {true, false}) {
    CacheMode = 2;
    SilentMode = true;  // no retry question
    fake.calls.clear();
    media.rollbacks = 0;
    CommandLineProperties.Clear();
    Property("OVERRIDECACHE", "C:\\Cache\\");
    Property("ABORTONERROR", abort ? "TRUE" : "FALSE");
    Run("web1\\");
    EXPECT_EQ(media.rollbacks, abort ? 1 : 0) << abort;
    // Leaving ends the run before the plug-in; otherwise the line goes on without its media.
    EXPECT_EQ(fake.calls.size(), abort ? 0u : 1u) << abort;
    if (!abort) {
      EXPECT_EQ(GetVariable("ABORTEDONERROR"), "TRUE");
    }
  }
  // Counted over both rounds: one try in each, as silent mode asks for no retry.
  EXPECT_EQ(media.grabs, 2);
  // The fake is local to this test, so the global pointer must not outlive it.
  SetMediaSystem(nullptr);
  CommandLineProperties.Clear();
  CacheMode = 0;
  SilentMode = false;
}

// The installed product's Uninstall entry; none when `uninstall` is empty.
class InstalledProduct : public TCacheSystem {
 public:
  std::string uninstall;
  bool win9x = false;
  std::vector<std::string> asked;  // title and hive of each read
  bool IsWin9x() override { return win9x; }
  AnsiString ReadUninstallString(const AnsiString& title, bool localMachine) override {
    // Noted before the throw, so a read shows up even when there is no entry.
    asked.push_back(title + (localMachine ? "|HKLM" : "|HKCU"));
    // A missing entry comes as an exception, not as empty text, and the search must get past it to
    // reach the chooser.
    if (uninstall.empty()) throw Exception("no such key");
    return uninstall;
  }
};

// Cache mode 3: a DLL missing from the media folder is looked for at the setup's sources, then
// asked for. The marker is the product code.
TEST_F(Plugins, CacheMode3LooksForTheSourcesAgain) {
  const std::string marker = "{12345678-1111-2222-3333-444444444444}";
  const std::string oldData = "D:\\Old\\data\\";
  // The search tries the data folder if it holds the marker, then the /p= folder, then the folder
  // of the setup.exe named in the Uninstall entry. In the first row, "E:\Inst\setup.exe" /remove
  // loses its quotes, file name and argument, which leaves E:\Inst\, and the DLL is found below it
  // in Disk1. The first source found is the only one used: in the third row the data folder wins
  // without having the DLL, and the chooser comes next, not F:\Net.
  struct Case {
    const char* what;
    std::string uninstall, mediaPath;
    std::vector<std::string> present;
    std::deque<std::string> chosen;
    bool silent;
    std::string abortOnError;
    // Expected: the DLL called (empty: none), the data folder after the line, the sources the
    // search named, the chooser's passes, the missing-library box, and whether the run ends at
    // the line.
    std::string called, dataDir, sourceDir;
    size_t browses;
    bool box, fails;
  } cases[] = {
      {"the installed product's setup folder", "\"E:\\Inst\\setup.exe\" /remove", "", 
       {"E:\\Inst\\Disk1\\greet.dll"}, {}, false, "FALSE",
       "E:\\Inst\\Disk1\\greet.dll", "E:\\Inst\\", "E:\\Inst\\", 0, false, false},
      {"the /p= folder comes before it", "\"E:\\Inst\\setup.exe\"", "F:\\Net", 
       {"F:\\Net\\Disk1\\greet.dll", "E:\\Inst\\Disk1\\greet.dll"}, {}, false, "FALSE",
       "F:\\Net\\Disk1\\greet.dll", "F:\\Net\\", "F:\\Net\\", 0, false, false},
      {"a data folder with the marker comes before both, then the chooser (its data folder)",
       "\"E:\\Inst\\setup.exe\"", "F:\\Net", 
       {oldData + marker, "F:\\Net\\Disk1\\greet.dll", "G:\\Src\\data\\" + marker,
        "G:\\Src\\data\\Disk1\\greet.dll"},
       {"G:\\Src"}, false, "FALSE", "G:\\Src\\data\\Disk1\\greet.dll", "G:\\Src\\data\\", oldData,
       1,
       false, false},
      {"asked again until the folder holds the marker", "", "", 
       {"H:\\Copy\\" + marker, "H:\\Copy\\Disk1\\greet.dll"}, {"H:\\Empty\\", "H:\\Copy\\"},
       false, "FALSE", "H:\\Copy\\Disk1\\greet.dll", "H:\\Copy\\", "", 2, false, false},
      {"a chosen folder without the DLL: the line is skipped", "", "", 
       {"H:\\Copy\\" + marker}, {"H:\\Copy"}, false, "TRUE", "", "H:\\Copy\\", "", 1, true,
       false},
      {"cancelled, going on", "", "",  {}, {}, false, "FALSE", "", oldData, "", 1,
       true, false},
      {"cancelled with ABORTONERROR", "", "",  {}, {}, false, "TRUE", "", oldData, "", 1,
       false, true},
      {"silent, going on", "", "",  {}, {"H:\\Copy\\"}, true, "FALSE", "", oldData, "", 0,
       false, false},
      {"silent with ABORTONERROR", "", "",  {}, {"H:\\Copy\\"}, true, "TRUE", "",
       oldData, "", 0, false, true},
  };
  InstalledProduct product;
  SetCacheSystem(&product);
  const std::string savedData = DataDir, savedMediaPath = MediaPathArg;
  fake.answer = "<echo>";
  // From here on, only the files a case lists as present exist.
  fake.exists = false;
  for (const Case& c : cases) {
    // A run can move the data folder and name a source folder, so both are set afresh for each
    // case.
    DataDir = oldData;
    SetupSourceDir.clear();
    MediaPathArg = c.mediaPath;
    product.uninstall = c.uninstall;
    product.asked.clear();
    fake.present = c.present;
    fake.chosen = c.chosen;
    fake.calls.clear();
    fake.boxes.clear();
    fake.browseTitles.clear();
    host.errors.clear();
    CommandLineProperties.Clear();
    Property("SILENT", c.silent ? "TRUE" : "FALSE");
    Property("ABORTONERROR", c.abortOnError);
    CacheMode = 3;
    Run("Disk1\\", "greet.dll");
    EXPECT_EQ(fake.calls, c.called.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.called + "|hello"})
        << c.what;
    // The data folder moves to the accepted source even if the DLL is then missing there, as in
    // the row that skips the line with H:\Copy\.
    EXPECT_EQ(DataDir, c.dataDir) << c.what;
    EXPECT_EQ(SourceDataDir, c.dataDir) << c.what;
    // The chooser does not change this one: in the third row it stays at the old data folder while
    // DataDir becomes G:\Src\data\.
    EXPECT_EQ(SetupSourceDir, c.sourceDir) << c.what;
    // One read in every case, also where the data folder or the /p= folder wins and where the
    // chooser comes up twice.
    EXPECT_EQ(product.asked, std::vector<std::string>{"Demo|HKCU"}) << c.what;
    ASSERT_EQ(fake.browseTitles.size(), c.browses) << c.what;
    for (const std::string& title : fake.browseTitles)
      EXPECT_EQ(title, "Please locate your original setup sources to continue operation");
    EXPECT_EQ(fake.boxes.size(), c.box ? 1u : 0u) << c.what;
    EXPECT_EQ(GetVariable("AFTER"), c.fails ? "" : "yes") << c.what;
    if (c.fails) {
      EXPECT_EQ(ran.back(), 2) << c.what;
      // In silent mode the run ends without an error text, so only the last line run and the empty
      // AFTER show the failure.
      ASSERT_EQ(host.errors.size(), c.silent ? 0u : 1u) << c.what;
      if (!c.silent) {
        EXPECT_NE(host.errors[0].find(
                      "Original setup sources required to complete operation, sources not found"),
                  std::string::npos)
            << c.what;
      }
    }
  }
  // The product is a local object, so noCache takes its place before the test returns.
  SetCacheSystem(&noCache);
  DataDir = savedData;
  MediaPathArg = savedMediaPath;
  CommandLineProperties.Clear();
  CacheMode = 0;
  SilentMode = false;
}

// Only a cache-mode-3 line with media searches; the hive follows ALLUSERS and the Windows 9x
// family.
TEST_F(Plugins, WhenTheSourcesAreSearched) {
  const struct {
    int cacheMode;
    const char* media;
    bool allUsers, win9x;
    std::vector<std::string> asked;
  } cases[] = {
      {3, "Disk1\\", false, false, {"Demo|HKCU"}},
      {3, "Disk1\\", true, false, {"Demo|HKLM"}},
      {3, "Disk1\\", false, true, {"Demo|HKLM"}},
      {3, "", false, false, {}},
      {0, "Disk1\\", false, false, {}},
      {1, "Disk1\\", false, false, {}},
  };
  InstalledProduct product;
  SetCacheSystem(&product);
  // No file exists and the chooser has no answers, so each search ends in one cancelled prompt.
  // That is why the number of prompts below must equal the number of registry reads.
  fake.exists = false;
  for (const auto& c : cases) {
    product.asked.clear();
    product.win9x = c.win9x;
    fake.browseTitles.clear();
    CommandLineProperties.Clear();
    Property("ALLUSERS", c.allUsers ? "TRUE" : "FALSE");
    // With FALSE, a cancelled search skips the plug-in line and AFTER is still set.
    Property("ABORTONERROR", "FALSE");
    CacheMode = c.cacheMode;
    Run(c.media, "greet.dll");
    EXPECT_EQ(product.asked, c.asked) << c.cacheMode << c.media << c.allUsers << c.win9x;
    EXPECT_EQ(fake.browseTitles.size(), c.asked.size()) << c.cacheMode << c.media;
    EXPECT_EQ(GetVariable("AFTER"), "yes");
  }
  SetCacheSystem(&noCache);
  CommandLineProperties.Clear();
  CacheMode = 0;
}

// Zero is usable, since a plug-in may answer with nothing. The limit itself still passes, one more
// does not, and negative lengths are refused down to INT32_MIN.
TEST(PluginProtocol, AnswerLengthsThatCanBeUsed) {
  const struct {
    int32_t length;
    bool usable;
  } cases[] = {{0, true}, {5, true}, {kMaxPluginAnswer, true}, {kMaxPluginAnswer + 1, false},
               {-1, false}, {-2, false}, {INT32_MIN, false}};
  for (const auto& c : cases) EXPECT_EQ(UsablePluginLength(c.length), c.usable) << c.length;
}

}  // namespace
