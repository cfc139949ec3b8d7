// The .NET tool commands, the platform switch, the new instance, the feature-selection files and
// the installed-product test over a recording system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/msi/MsiDriver.h"
#include "backends/native/UndoLog.h"
#include "core/ComponentModel.h"
#include "script/EngineCache.h"
#include "script/ScriptState.h"
#include "script/commands/DotNet.h"
#include "script/commands/tests/CommandLineRunner.h"
#include "script/mscriptexec.h"

namespace {

// Expected command lines are built from this root, so it must stay in step with the folder that
// RecordingDotNet::WindowsFolder gives. The version folder and the tool name follow it directly,
// hence the backslash at the end.
const char kNet[] = "C:\\Win\\Microsoft.NET\\Framework\\";

// Answers the commands' system calls from memory: tool runs are logged instead of started, a file
// exists only if a test lists it, and GUIDs are numbered. Tests can so state the exact command
// lines and values they expect.
class RecordingDotNet : public TDotNetSystem {
 public:
  std::vector<std::string> runs;  // "file|parameters|folder"
  std::vector<int> exits;         // given in turn; -1 (not started) once used up
  std::vector<std::string> files;
  std::vector<std::string> removed;
  // Raised before use, so the first GUID is {GUID-1} and the numbers show the order in which a
  // command asked.
  int guids = 0;

  AnsiString WindowsFolder() override { return "C:\\Win\\"; }
  bool FileExists(const AnsiString& path) override {
    for (const std::string& f : files)
      if (f == path) return true;
    return false;
  }
  int RunTool(const AnsiString& file, const AnsiString& parameters,
              const AnsiString& folder) override {
    // Logged before the exit code is looked up, so a tool that "did not start" still appears in
    // runs. With exits {7, 0} the first run returns 7, the second 0 and a third -1.
    runs.push_back(file + "|" + parameters + "|" + folder);
    if (exits.empty()) return -1;
    const int code = exits.front();
    exits.erase(exits.begin());
    return code;
  }
  void RemoveAssemblies(const AnsiString& package) override { removed.push_back(package); }
  AnsiString NewGuidUpper() override { return "{GUID-" + std::to_string(++guids) + "}"; }
};

// The commands reach the system object and the platform through globals, so both are set before
// each test and put back after it.
class DotNetTest : public ::testing::Test {
 protected:
  CommandLineRunner runner;
  RecordingDotNet net;
  void SetUp() override {
    SetDotNetSystem(&net);
    PackagePlatform = "Win32";
  }
  void TearDown() override {
    // net is a member and dies with the fixture, so the global pointer must be cleared here.
    SetDotNetSystem(nullptr);
    PackagePlatform = "Win32";
  }
};

// Each case lists the exit codes in turn and the runs they must lead to. The order is 4.0, 2.0,
// 1.1 and an exit of 0 ends it, so {7, 0} gives two runs.
TEST_F(DotNetTest, NativeImagesTryEachFrameworkUntilOneSucceeds) {
  struct Case {
    std::string param;
    std::vector<int> exits;
    std::vector<std::string> runs;
  } cases[] = {
      // No "|": the image is installed; the 4.0 tool succeeding ends it.
      {"$DIR$\\App.exe", {0}, {std::string(kNet) + "v4.0.30319\\ngen.exe|install \"C:\\My App\\App.exe\"|C:\\My App\\"}},
      {"$DIR$\\App.exe|", {7, 0},
       {std::string(kNet) + "v4.0.30319\\ngen.exe|install \"C:\\My App\\App.exe\"|C:\\My App\\",
        std::string(kNet) + "v2.0.50727\\ngen.exe|install \"C:\\My App\\App.exe\"|C:\\My App\\"}},
      // The 1.1 tool has its own words: none to install, "/delete" to remove.
      {"$DIR$\\App.exe|TRUE", {1, -1},
       {std::string(kNet) + "v4.0.30319\\ngen.exe|install \"C:\\My App\\App.exe\"|C:\\My App\\",
        std::string(kNet) + "v2.0.50727\\ngen.exe|install \"C:\\My App\\App.exe\"|C:\\My App\\",
        std::string(kNet) + "v1.1.4322\\ngen.exe| \"C:\\My App\\App.exe\"|C:\\My App\\"}},
      {"$DIR$\\App.exe|false", {1, 1, 0},
       {std::string(kNet) + "v4.0.30319\\ngen.exe|uninstall \"C:\\My App\\App.exe\"|C:\\My App\\",
        std::string(kNet) + "v2.0.50727\\ngen.exe|uninstall \"C:\\My App\\App.exe\"|C:\\My App\\",
        std::string(kNet) + "v1.1.4322\\ngen.exe|/delete \"C:\\My App\\App.exe\"|C:\\My App\\"}},
  };
  for (const Case& c : cases) {
    // The space in the folder shows that the file is quoted in the parameters while the working
    // folder is passed bare, with a trailing backslash.
    SetVariable("DIR", "C:\\My App", "t");
    net.runs.clear();
    // Replaces what an earlier case left over. {1, -1} covers two runs, and the third gets -1 from
    // the empty list.
    net.exits = c.exits;
    runner.Run("Generate Native Images", {c.param});
    EXPECT_EQ(net.runs, c.runs) << c.param;
  }
}

TEST_F(DotNetTest, InstallerClassAndRegistrationChainAndSwitches) {
  SetVariable("DIR", "C:\\App", "t");
  net.exits = {-1, 3, 9};  // not started, failed: the 1.1 tool is the last try
  runner.Run("Run .NET Installer Class", {"$DIR$\\Svc.dll", "TRUE"});
  EXPECT_EQ(net.runs, (std::vector<std::string>{
                          std::string(kNet) + "v4.0.30319\\installutil.exe| \"C:\\App\\Svc.dll\"|C:\\App\\",
                          std::string(kNet) + "v2.0.50727\\installutil.exe| \"C:\\App\\Svc.dll\"|C:\\App\\",
                          std::string(kNet) + "v1.1.4322\\installutil.exe| \"C:\\App\\Svc.dll\"|C:\\App\\"}));
  net.runs.clear();
  net.exits = {0};
  // "no" does not count as true, so the tool is called with /u. The exit of 0 ends the chain after
  // one run.
  runner.Run("Run .NET Installer Class", {"$DIR$\\Svc.dll", "no"});
  EXPECT_EQ(net.runs, std::vector<std::string>{std::string(kNet) +
                                               "v4.0.30319\\installutil.exe|/u \"C:\\App\\Svc.dll\"|C:\\App\\"});

  // The parameter is split at "|" into file, register and codebase. A missing or empty second part
  // means register, a missing third part leaves /codebase out, and -1 counts as true there.
  const std::pair<std::string, std::string> registrations[] = {
      {"$DIR$\\Lib.dll", "/tlb \"C:\\App\\Lib.dll\" /silent"},
      {"$DIR$\\Lib.dll|", "/tlb \"C:\\App\\Lib.dll\" /silent"},
      {"$DIR$\\Lib.dll|FALSE", "/tlb /unregister \"C:\\App\\Lib.dll\" /silent"},
      {"$DIR$\\Lib.dll|TRUE|TRUE", "/tlb /codebase \"C:\\App\\Lib.dll\" /silent"},
      {"$DIR$\\Lib.dll|FALSE|-1", "/tlb /unregister /codebase \"C:\\App\\Lib.dll\" /silent"},
  };
  for (const auto& [param, want] : registrations) {
    net.runs.clear();
    net.exits = {0};
    runner.Run("Register Assembly", {param});
    EXPECT_EQ(net.runs, std::vector<std::string>{std::string(kNet) + "v4.0.30319\\regasm.exe|" +
                                                 want + "|C:\\App\\"})
        << param;
  }
}

TEST_F(DotNetTest, StrongNamesResolveToTheFirstCacheFileThatExists) {
  const std::string name =
      "Lib, Version=1.2.3.4, Culture=neutral, PublicKeyToken=89ab, processorArchitecture=MSIL";
  // The version and token end at the next comma, so the architecture never joins the token.
  const std::string gac = "C:\\Win\\assembly\\GAC\\Lib\\1.2.3.4__89ab\\Lib.dll";
  const std::string msil = "C:\\Win\\assembly\\GAC_MSIL\\Lib\\1.2.3.4__89ab\\Lib.dll";
  net.files = {gac};
  EXPECT_EQ(ResolveStrongName(name, "C:\\Win\\", net), gac);
  // GAC is listed first here and GAC_MSIL still wins, so the order in which the folders are tried
  // decides, not the order of the list.
  net.files = {gac, msil};
  EXPECT_EQ(ResolveStrongName(name, "C:\\Win\\", net), msil);
  net.files = {};
  // With no file found the name comes back unchanged.
  EXPECT_EQ(ResolveStrongName(name, "C:\\Win\\", net), name);
  // GAC_32 is searched too, and the name parses without a culture and without spaces after the
  // commas.
  net.files = {"C:\\Win\\assembly\\GAC_32\\Only\\2.0.0.0__ff\\Only.dll"};
  EXPECT_EQ(ResolveStrongName("Only,Version=2.0.0.0,PublicKeyToken=ff", "C:\\Win\\", net),
            net.files[0]);

  // Through the command: the file found is registered, from its own folder.
  net.files = {gac};
  net.exits = {0};
  runner.Run("Register Assembly", {name});
  EXPECT_EQ(net.runs, std::vector<std::string>{std::string(kNet) + "v4.0.30319\\regasm.exe|/tlb \"" +
                                               gac + "\" /silent|C:\\Win\\assembly\\GAC\\Lib\\1.2.3.4__89ab\\"});
}

TEST_F(DotNetTest, RemoveAssembliesWorksOnTheSetupsPackage) {
  // The command takes no parameters: the package comes from this global, which is cleared at the
  // end so that later tests don't inherit it.
  ScriptMsiPath = "C:\\Temp\\zim1\\setup.msi";
  runner.Run("Remove Assemblies", {});
  EXPECT_EQ(net.removed, std::vector<std::string>{"C:\\Temp\\zim1\\setup.msi"});
  ScriptMsiPath.clear();
}

// The three parameters stand for Win32, ia64 and x64 in that order. A later TRUE overrides an
// earlier one, so TRUE, empty, TRUE ends at x64.
TEST_F(DotNetTest, SixtyFourBitModeTakesTheLastExactTrue) {
  struct Case {
    std::vector<std::string> params;
    std::string platform;
  } cases[] = {
      {{"TRUE", "", ""}, "Win32"},     {{"", "TRUE", ""}, "ia64"},
      {{"", "", "TRUE"}, "x64"},       {{"TRUE", "", "TRUE"}, "x64"},
      {{"true", "True", "-1"}, "ia64"},  // unchanged from the start below
      {{"", "", ""}, "ia64"},          {{"$T$", "", ""}, "ia64"},  // not expanded
  };
  // If the command expanded $T$, that case would end at Win32 instead of keeping ia64.
  SetVariable("T", "TRUE", "t");
  for (const Case& c : cases) {
    PackagePlatform = "ia64";
    runner.Run("Set 64 Bit Mode", c.params);
    EXPECT_EQ(PackagePlatform, c.platform) << c.params[0] << c.params[1] << c.params[2];
  }
}

TEST_F(DotNetTest, TransformInstanceOnlyForANewInstanceWithoutPatch) {
  MemoryStateFiles files;
  SetCacheSystem(&files);
  ScriptMsiPath = "C:\\Media\\setup.msi";
  // ComponentIdsRenewed starts as true so that finding it false later proves the command cleared
  // it.
  const auto reset = [] {
    ProductCode = "{OLD-PRODUCT}";
    RevisionCode = "{OLD-REVISION}";
    NewInstancePending = false;
    ComponentIdsRenewed = true;
  };
  reset();
  SetVariable("NEWINSTANCE", "FALSE", "t");
  runner.Run("Transform Instance", {});
  EXPECT_EQ(ProductCode, "{OLD-PRODUCT}");
  EXPECT_FALSE(NewInstancePending);

  SetVariable("NEWINSTANCE", "TRUE", "t");
  // A patch beside the package with the same base name, setup.msp for setup.msi, keeps both codes
  // as they were even though NEWINSTANCE is TRUE.
  net.files = {"C:\\Media\\setup.msp"};
  runner.Run("Transform Instance", {});
  EXPECT_EQ(ProductCode, "{OLD-PRODUCT}");
  EXPECT_EQ(RevisionCode, "{OLD-REVISION}");

  net.files.clear();
  runner.Run("Transform Instance", {});
  // The product code is drawn first and the revision code second. Number 1 also shows that the two
  // earlier runs asked for no GUID.
  EXPECT_EQ(ProductCode, "{GUID-1}");
  EXPECT_EQ(RevisionCode, "{GUID-2}");
  EXPECT_TRUE(NewInstancePending);
  EXPECT_FALSE(ComponentIdsRenewed);
  // Bootstrap ran again for the new instance: it decides NEWINSTANCE afresh.
  EXPECT_EQ(GetVariable("NEWINSTANCE"), "FALSE");
  reset();
  NewInstancePending = false;
  ScriptMsiPath.clear();
  SetCacheSystem(nullptr);
}

TEST_F(DotNetTest, FeatureSelectionsSavedAndLoadedBack) {
  MemoryStateFiles files;
  SetCacheSystem(&files);
  // The component list is global, so leftovers are dropped before App (selected) and Docs (not
  // selected) are defined.
  ClearComponents();
  DefineComponent("App", "", true);
  DefineComponent("Docs", "", false);
  SetVariable("DIR", "C:\\Sel", "t");
  runner.Run("Save Feature Selections", {"$DIR$\\choice.dat"});
  ASSERT_EQ(files.files.count("C:\\Sel\\choice.dat"), 1u);

  // The states are turned round to FALSE, TRUE, so TRUE, FALSE after the load can only come from
  // the file.
  ComponentStates.Clear();
  ComponentStates.Add("FALSE");
  ComponentStates.Add("TRUE");
  // The content sits in the cache system's files, but whether the file exists is asked of net, so
  // the path must be listed here as well.
  net.files = {"C:\\Sel\\choice.dat"};
  runner.Run("Load Feature Selections", {"$DIR$\\choice.dat"});
  EXPECT_EQ(ComponentStates.ToVector(), (std::vector<AnsiString>{"TRUE", "FALSE"}));

  // A missing file changes nothing.
  ComponentStates.Clear();
  ComponentStates.Add("FALSE");
  ComponentStates.Add("FALSE");
  // The saved content is still in files; only net now says the path is missing. A load that
  // skipped that question would set the first state to TRUE.
  net.files.clear();
  runner.Run("Load Feature Selections", {"$DIR$\\choice.dat"});
  EXPECT_EQ(ComponentStates.ToVector(), (std::vector<AnsiString>{"FALSE", "FALSE"}));
  ClearComponents();
  SetCacheSystem(nullptr);
}

// Knows one product code and answers 5 for it and -1 for others, which the command turns into TRUE
// and FALSE.
class InstalledProducts : public TUndoSystem {
 public:
  int QueryProductState(const AnsiString& code) override { return code == "{INSTALLED}" ? 5 : -1; }
};

TEST_F(DotNetTest, MsiSetupInstalledAsksTheInstallerForOtherProducts) {
  InstalledProducts products;
  SetUndoSystem(&products);
  EXPECT_EQ(runner.Answer("Is MSI Setup Installed", {"{INSTALLED}", "R"}), "TRUE");
  EXPECT_EQ(runner.Answer("Is MSI Setup Installed", {"{OTHER}", "R"}), "FALSE");
  // products is local to the test, so the global pointer must not outlive it.
  SetUndoSystem(nullptr);
}

}  // namespace
