// "Install Service" and "Control Service" on both roads: what each hands to the native engine,
// and what each records for the Windows Installer package.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "backends/native/NativeEngine.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/MediaAcquire.h"
#include "script/mscriptexec.h"
#include "script/commands/InstallType.h"
#include "script/commands/NativeHandover.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

class TRecordingHandover : public TNativeHandover {
 public:
  // "action|positional parameters as comma text|deferred".
  std::vector<std::string> seen;
  bool Run(const AnsiString& action, TNativeLineParams& line, int, bool deferred) override {
    seen.push_back(action + "|" + BuildNativeParams(action, &line) + "|" +
                   (deferred ? "queued" : "now"));
    return true;
  }
  bool RunCommand(const AnsiString& action) override {
    seen.push_back(action);
    return true;
  }
};

// Keeps what is written, by path.
class TWrittenFiles : public TCacheSystem {
 public:
  std::map<std::string, std::string> files;
  bool WriteFile(const AnsiString& path, const std::string& bytes) override {
    files[path] = bytes;
    return true;
  }
  bool ReplaceFile(const AnsiString& from, const AnsiString& to) override {
    files[to] = files[from];
    files.erase(from);
    return true;
  }
};

class ServicesTest : public ::testing::Test, public ScriptRunFixture {
 protected:
  TRecordingHandover handover;
  ServicesTest() {
    SetNativeHandover(&handover);
    CommandHeaders->Clear();
    for (const char* e : {"5E5E5E5E", "1"}) CommandHeaders->Add(e);
  }
  ~ServicesTest() override {
    SetNativeHandover(nullptr);
    CommandHeaders->Clear();
  }
  // A service line with every parameter: 2 folder, 4 name, 5 display name, 6 description, 7 own
  // process, 8 interactive, 9 and 10 dependencies, 11 start type, 12 error control, 13
  // account, 14 password, 15 arguments.
  static void Fill(TestScript& s) {
    s.Add("Set Variable", {"APPDIR", "C:\\App"})
        .Add("Install Service", {"", "$APPDIR$\\\\Svc", "", "Svc$APPDIR$", "My ~Service",
                                 "Runs", "0", "FALSE", "Grp", "Tcpip~x", "1", "2", ".\\svc",
                                 "pw", "-a $APPDIR$"})
        .Add("Control Service", {"Svc", "-start", "2", "TRUE"})
        .Add("Comment");
  }
};

TEST_F(ServicesTest, NativeRoadHandsTheLinesOver) {
  for (const char* delay : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(delay);
    handover.seen.clear();
    TestScript s;
    Fill(s);
    CommandLineProperties.Clear();
    Property("NATIVE_ENGINE", "TRUE");
    Property("DELAYUNTIL_APPLYCHANGES", delay);
    Property("MAINTENANCE", "FALSE");
    RunTest(s);
    EXPECT_TRUE(host.errors.empty());
    const std::string road = std::string(delay) == "TRUE" ? "queued" : "now";
    // The positions of the two actions; "~" in the dependencies travels as "$NULL$".
    EXPECT_EQ(handover.seen,
              (std::vector<std::string>{
                  "Install Service|5E5E5E5E,SvcC:\\App,\"My ~Service\",Runs,Grp,Tcpip$NULL$x,"
                  "C:\\App\\Svc,0,FALSE,1,2,.\\svc,pw,\"-a C:\\App\"|" + road,
                  "Control Service|Svc,-start,2,TRUE|" + road}));
  }
}

// Shows which media errors reach the user.
class ErrorsShown : public TMediaSystem {
 public:
  std::vector<std::string> errors;
  void ShowError(const AnsiString& message) override { errors.push_back(message); }
};

// In cache mode 2 the service line's media is acquired before the line runs: without a cache
// root the acquisition fails with the media error, which is shown; ABORTONERROR then ends the
// run before the line, otherwise the line goes on without its media.
TEST_F(ServicesTest, LineMediaComesFirstInCacheModeTwo) {
  for (const bool abortOnError : {true, false}) {
    SCOPED_TRACE(abortOnError);
    ErrorsShown media;
    TCacheSystem noCache;  // no machine folders: no cache root
    SetMediaSystem(&media);
    SetCacheSystem(&noCache);
    CacheMode = 2;
    SetVariable("OVERRIDECACHE", "", "test");
    CommandLineProperties.Clear();
    Property("ABORTONERROR", abortOnError ? "TRUE" : "FALSE");
    TestScript s;
    Fill(s);
    s.media.Put(1, "OFFLINE\\");  // the "Install Service" line
    const std::vector<std::string> properties = RunForProperties(s);
    CacheMode = 0;
    SetMediaSystem(nullptr);
    SetCacheSystem(nullptr);
    EXPECT_EQ(media.errors.size(), 1u);
    const bool recorded =
        std::find(properties.begin(), properties.end(), "P5E5E5E5E_1") != properties.end();
    EXPECT_EQ(recorded, !abortOnError);
  }
}

TEST_F(ServicesTest, InstallerRoadRecordsTheValues) {
  for (const char* e : {"7A7A7A7A", "2"}) CommandHeaders->Add(e);
  TestScript s;
  Fill(s);
  const std::vector<std::string> properties = RunForProperties(s);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(handover.seen.empty());
  const std::vector<std::string> expected = {
      "A5E5E5E5E", "FALSE", "A7A7A7A7A", "FALSE",
      "A5E5E5E5E", "TRUE", "P5E5E5E5E_1", "C:\\App\\Svc", "P5E5E5E5E_2", "SvcC:\\App",
      "P5E5E5E5E_3", "My ~Service", "P5E5E5E5E_4", "Grp", "P5E5E5E5E_5", "Tcpip$NULL$x",
      "P5E5E5E5E_6", ".\\svc", "P5E5E5E5E_7", "pw", "P5E5E5E5E_8", "-a C:\\App",
      "P5E5E5E5E_9", "Runs",
      "A7A7A7A7A", "TRUE", "P7A7A7A7A_1", "Svc", "P7A7A7A7A_2", "-start"};
  EXPECT_EQ(properties, expected);

  // The saved companion of the run keeps the password's name, not its value.
  TWrittenFiles written;
  SetCacheSystem(&written);
  RunPropertyList = new TStringList;
  for (const std::string& p : properties) RunPropertyList->Add(p);
  ASSERT_TRUE(SaveRunPropertyFile("C:\\Cache\\setup.par"));
  const std::string saved = written.files["C:\\Cache\\setup.par"];
  EXPECT_NE(saved.find("P5E5E5E5E_7\r\n\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("pw"), std::string::npos) << saved;
  EXPECT_NE(saved.find("P5E5E5E5E_6\r\n.\\svc\r\n"), std::string::npos) << saved;
  delete RunPropertyList;
  RunPropertyList = nullptr;
  SetCacheSystem(&noCache);
}

}  // namespace
