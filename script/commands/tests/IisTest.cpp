// The IIS commands: which parameter reaches which argument of the IIS layer (seen as the helper
// DLL's export calls), the ASP.NET registration run, the answers and the swallowed failures.
#include <gtest/gtest.h>

#include "backends/iis/tests/IisFakes.h"
#include "script/commands/DotNet.h"
#include "script/commands/tests/CommandLineRunner.h"

namespace {

using Lines = std::vector<std::string>;
// Ends each logged export call: the helper DLL's path, made from the SUPPORTDIR value of the
// fixture.
const std::string kAt = "@C:\\Sup\\ahadmin_wrapper.dll";

class RecordingRuns : public TDotNetSystem {
 public:
  Lines runs;
  AnsiString WindowsFolder() override { return "C:\\Win\\"; }
  int RunTool(const AnsiString& file, const AnsiString& parameters,
              const AnsiString& folder) override {
    runs.push_back(file + "|" + parameters + "|" + folder);
    // A failing exit code for each run. Since the cases below expect a single run, it also shows
    // that no other framework version is tried after a failure.
    return 3;
  }
};

// Keeps the IIS layer and the tool runs in memory and gives the variables used in the parameters
// fixed values.
class IisCommandTest : public ::testing::Test {
 protected:
  CommandLineRunner runner;
  FakeIis iis;
  RecordingRuns net;
  void SetUp() override {
    SetVariable("SUPPORTDIR", "C:\\Sup", "test");
    SetVariable("IISHOST", "localhost", "test");
    // The doubled backslash is deliberate: it shows which parameters are collapsed as paths and
    // which are passed on as they stand.
    SetVariable("WEB", "C:\\\\inetpub", "test");
    SetVariable("N", "7", "test");
    SetIisSystem(&iis);
    SetDotNetSystem(&net);
    // With a version known the commands go through the helper DLL; the directory services test
    // takes it away again.
    iis.Version(7, 0);
  }
  void TearDown() override {
    IisModuleFinalize();
    SetIisSystem(nullptr);
    SetDotNetSystem(nullptr);
  }
  // The export calls the line made (the DLL's writing left out).
  Lines Calls(const std::string& command, const std::vector<std::string>& params) {
    iis.log.lines.clear();
    runner.Run(command, params);
    Lines calls;
    // rfind with position 0 tests for a prefix, so lines starting with "write " are dropped and
    // the export calls keep their order.
    for (const std::string& line : iis.log.lines)
      if (line.rfind("write ", 0) != 0) calls.push_back(line);
    return calls;
  }
};

// The site name keeps its doubled backslash while the folder loses it. TRUE in either case and -1
// arrive as 1, FALSE and 0 as 0, and 120, 25 and 2 pass as numbers.
TEST_F(IisCommandTest, CreateSiteHandsItsParametersOnInOrder) {
  EXPECT_EQ(Calls("Create IIS Site", {"My $WEB$", "$WEB$\\\\7", "10.0.0.1", "host", "80", "",
                                      "120", "true", "FALSE", "-1", "0", "TRUE", "true", "25",
                                      "2"}),
            Lines{"CreateIISSite('My C:\\\\inetpub','C:\\inetpub\\7','10.0.0.1','host','80','',"
                  "120,1,0,1,0,1,1,25,2)" + kAt});
  // A number parameter that is not a number stops the line quietly.
  EXPECT_EQ(Calls("Create IIS Site", {"S", "1", "", "", "80", "", "soon", "", "", "", "", "", "",
                                      "0", "0"}),
            Lines{});
}

// Builds the 18 parameters of a folder line, leaving the name, the tenth parameter and the site to
// the caller. The flags given as "1" arrive as 0 in the expected call, so "1" does not count as
// true.
std::vector<std::string> FolderLine(const std::string& name, const std::string& p10,
                                    const std::string& site = "3") {
  return {name, "$WEB$\\\\app", "1", "TRUE", "0", "0", "true", "0", "2|Pool|x", p10, "1",
          "index.htm", "", "1", "0", "1", ".a=b,.c", site};
}

TEST_F(IisCommandTest, CreateVirtualFolderHandsItsParametersOnAndRegistersAspNet) {
  // The site moves from last place to second. "2|Pool|x" is cut at its first bar only, giving 2
  // and "Pool|x", and of "1|2" just the 1 goes to the DLL.
  EXPECT_EQ(Calls("Create Virtual Folder", FolderLine("app", "1|2")),
            Lines{"CreateIISSiteFolder('app',3,'C:\\inetpub\\app',0,1,0,0,1,0,2,1,0,'index.htm','',"
                  "0,0,0,'.a=b,.c','Pool|x')" + kAt});
  EXPECT_TRUE(net.runs.empty());  // the DLL answered 0: nothing more

  // From here the DLL answers 1 and the registration follows. The part after the bar picks the
  // framework: 1, 2 and 3 give the 1.1, 2.0 and 4.0 folders, and "v9.9" is used as the folder name
  // itself. Missing, empty or 0 means no run, whatever the first part says.
  iis.exports["CreateIISSiteFolder"] = {1, 0, ""};
  const std::string v2 = "C:\\Win\\Microsoft.NET\\Framework\\v2.0.50727\\";
  struct Case {
    std::string name, p10, site;
    Lines runs;
  } cases[] = {
      {"app", "1|2", "3", {v2 + "aspnet_regiis.exe|-s \"w3svc/3/Root/app\"|" + v2}},
      {"", "2|1", "$N$",
       {"C:\\Win\\Microsoft.NET\\Framework\\v1.1.4322\\aspnet_regiis.exe|-s \"w3svc/7/Root\"|"
        "C:\\Win\\Microsoft.NET\\Framework\\v1.1.4322\\"}},
      {"a\\\\b", "0|3", "3",
       {"C:\\Win\\Microsoft.NET\\Framework\\v4.0.30319\\aspnet_regiis.exe|-s \"w3svc/3/Root/a\\b\"|"
        "C:\\Win\\Microsoft.NET\\Framework\\v4.0.30319\\"}},
      {"app", "0|v9.9", "3",
       {"C:\\Win\\Microsoft.NET\\Framework\\v9.9\\aspnet_regiis.exe|-s \"w3svc/3/Root/app\"|"
        "C:\\Win\\Microsoft.NET\\Framework\\v9.9\\"}},
      {"app", "1|", "3", {}},
      {"app", "1|0", "3", {}},
      {"app", "2", "3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p10);
    // Calls clears the export log only, so the tool runs are emptied here for each case.
    net.runs.clear();
    Calls("Create Virtual Folder", FolderLine(c.name, c.p10, c.site));
    EXPECT_EQ(net.runs, c.runs);
  }
  // A site that is not a number: nothing is made, nothing run, no error.
  net.runs.clear();
  EXPECT_EQ(Calls("Create Virtual Folder", FolderLine("app", "1|2", "three")), Lines{});
  EXPECT_TRUE(net.runs.empty());
}

TEST_F(IisCommandTest, QueriesStoreTheirAnswers) {
  // This replaces the whole export table, so GetIISProperty has no entry until one is added
  // further down.
  iis.exports = {{"GetIISSiteIndex", {0, 0, ""}}, {"GetIISSiteList", {0, 0, "A$NEWLINE$B"}}};
  EXPECT_EQ(runner.Answer("Get IIS Site Index", {"$WEB$\\\\x", "R"}), "0");
  EXPECT_EQ(iis.log.lines.back(), "GetIISSiteIndex('C:\\inetpub\\x',&0)" + kAt);
  // The answer is stored as received: $NEWLINE$ inside it is not expanded.
  EXPECT_EQ(runner.Answer("Get IIS Site List", {"$R$"}), "A$NEWLINE$B");

  EXPECT_EQ(runner.Answer("Get IIS Property", {"TRUE", "unused", "3", "$WEB$", "Path", "R"}),
            "!ERROR!");
  EXPECT_EQ(iis.log.lines.back(), "GetIISProperty(3,'C:\\inetpub','Path',buf102400,102400)" + kAt);
  // With 1 as the export's result, the text in its buffer becomes the answer instead of "!ERROR!".
  iis.exports["GetIISProperty"] = {1, 0, "C:\\www"};
  EXPECT_EQ(runner.Answer("Get IIS Property", {"TRUE", "", "3", "", "Path", "R"}), "C:\\www");

  EXPECT_EQ(Calls("Set IIS Property", {"0", "", "3", "app", "AccessRead", "$WEB$"}),
            Lines{"SetIISProperty(3,'app','AccessRead','C:\\inetpub')" + kAt});
  EXPECT_EQ(Calls("Delete IIS Site", {"4"}), Lines{"DeleteIISSite(4)" + kAt});
  EXPECT_EQ(Calls("Delete Virtual Folder", {"4", "a\\\\b"}),
            Lines{"DeleteIISSiteFolder(4,'a\\b')" + kAt});
  EXPECT_EQ(Calls("Control IIS Site", {"4", "2"}), Lines{"ControlIISSite(4,2)" + kAt});
  EXPECT_EQ(Calls("Control IIS Site", {"4", "pause"}), Lines{});
  EXPECT_EQ(Calls("Delete IIS Site", {"x"}), Lines{});
}

TEST_F(IisCommandTest, AnonymousUserIsAPlainResultAndEmptyDoesNothing) {
  // The export gives 0 and the name is still stored, so this command does not treat that number as
  // a failure.
  iis.exports["GetIISAnonUser"] = {0, 0, "IUSR_BOX"};
  EXPECT_EQ(Calls("IIS Anonymous User", {""}), Lines{});
  runner.Run("IIS Anonymous User", {"user"});
  EXPECT_EQ(GetVariable("USER"), "IUSR_BOX");
}

TEST_F(IisCommandTest, DirectoryServicesAddressTheHostOfIisHost) {
  // Without a version the site list comes from the directory services objects, such as the site
  // added on the next line.
  iis.hasVersion = false;
  iis.Site(1, "Default");
  EXPECT_EQ(runner.Answer("Get IIS Site List", {"R"}), "Default");
  // The host is read again by each command: the site belongs to localhost, so the list for "other"
  // is empty.
  SetVariable("IISHOST", "other", "test");
  EXPECT_EQ(runner.Answer("Get IIS Site List", {"R"}), "");
  EXPECT_EQ(IISMachineName, "other");
  EXPECT_EQ(runner.Answer("Get IIS Property", {"TRUE", "", "1", "", "ServerComment", "R"}),
            "!ERROR!");
}

TEST_F(IisCommandTest, AFailedDllWriteReachesTheQueriesOnly) {
  struct FailingWrite : FakeIis {
    void WriteHelperDll(const AnsiString&) override { throw EIisError("disk full"); }
  } failing;
  failing.Version(7, 0);
  SetIisSystem(&failing);
  // These two let the exception out to the caller. Deleting a site swallows it, and the property
  // query turns it into "!ERROR!".
  EXPECT_THROW(runner.Run("Get IIS Site List", {"R"}), EIisError);
  EXPECT_THROW(runner.Run("IIS Anonymous User", {"R"}), EIisError);
  EXPECT_NO_THROW(runner.Run("Delete IIS Site", {"1"}));
  EXPECT_EQ(runner.Answer("Get IIS Property", {"TRUE", "", "1", "", "Path", "R"}), "!ERROR!");
}

}  // namespace
