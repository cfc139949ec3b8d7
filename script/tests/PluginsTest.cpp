#include <gtest/gtest.h>

#include "core/SetupEntry.h"
#include "script/EngineCache.h"
#include "script/MediaAcquire.h"
#include "script/Plugins.h"
#include "ScriptTestSupport.h"

namespace {

// Records the calls and gives the scripted answer.
class FakePlugins : public TPluginSystem {
 public:
  bool exists = true;
  std::vector<std::string> boxes, calls, tested;
  std::string answer;          // what the plug-in answers; "<echo>" sends the variables back
  bool cancelled = false;
  TTail tail = TTail::GoOn;
  int tails = 0;
  std::string sentVariables;

  bool FileExists(const AnsiString& path) override {
    tested.push_back(path);
    return exists;
  }
  void ShowError(const AnsiString& text) override { boxes.push_back(text); }
  TCall Call(const AnsiString& dll, const AnsiString& variables,
             const AnsiString& parameter) override {
    calls.push_back(dll + "|" + parameter);
    sentVariables = variables;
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
  std::string savedSupport = SupportDir;

  void SetUp() override {
    SetPluginSystem(&fake);
    SupportDir = "C:\\Temp\\zim1\\";
  }
  void TearDown() override {
    SetPluginSystem(nullptr);
    SupportDir = savedSupport;
    delete PluginCommandList;
    PluginCommandList = nullptr;
  }
  // A run of: KEEP and OTHER set, the plug-in line, then a line that marks it went on.
  int Run(const std::string& media = "") {
    delete PluginCommandList;  // a run that ended early leaves it to the process's end
    PluginCommandList = new TStringList;
    PluginCommandList->Add("Greet Someone");
    TestScript s;
    s.Add("Set Variable", {"KEEP", "kept"})
        .Add("Set Variable", {"OTHER", "other"})
        .Add("Greet Someone", {"hello", "C:\\Build\\plugins\\greet.dll"})
        .Add("Set Variable", {"AFTER", "yes"});
    s.media.Put(2, media);
    return RunTest(s);
  }
};

TEST_F(Plugins, TheAnswerReplacesTheWholeStore) {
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
      EXPECT_EQ(ran.back(), 2) << c.what;
    } else {
      EXPECT_EQ(GetVariable("AFTER"), "yes") << c.what;
    }
  }
}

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
  EXPECT_EQ(media.grabs, 2);
  SetMediaSystem(nullptr);
  CommandLineProperties.Clear();
  CacheMode = 0;
  SilentMode = false;
}

TEST(PluginProtocol, AnswerLengthsThatCanBeUsed) {
  const struct {
    int32_t length;
    bool usable;
  } cases[] = {{0, true}, {5, true}, {kMaxPluginAnswer, true}, {kMaxPluginAnswer + 1, false},
               {-1, false}, {-2, false}, {INT32_MIN, false}};
  for (const auto& c : cases) EXPECT_EQ(UsablePluginLength(c.length), c.usable) << c.length;
}

}  // namespace
