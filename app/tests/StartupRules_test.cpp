/*
 * Checks the start-up rules through their public functions with small tables of inputs and
 * expected results; no window is opened. The command-line tests go through ParseCommandLine, so
 * they cover the splitter and the scans together. The rest check how a path yields the setup's
 * base name, the arithmetic that places a window below the splash, and the choice of dialog lines,
 * where the count and the per-line answer must agree.
 */
#include "app/StartupRules.h"

// GCC 12 reports a false -Wrestrict inside std::string for some inlined concatenations.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// The two blanks in the fifth case survive because Args is cut from the raw text, not joined again
// from the split arguments.
TEST(CommandLineTest, ArgumentsWithoutTheProgramName) {
  struct Case {
    const char* line;
    const char* args;
  } cases[] = {
      {"\"C:\\Program Files\\setup.exe\"", ""},
      {"\"C:\\Program Files\\setup.exe\" /s", "/s"},
      {"C:\\setup.exe /s", "/s"},
      {"C:\\setup.exe", ""},
      {"setup.exe /S  /l=x", "/S  /l=x"},
      {"\"C:\\unterminated setup.exe /s", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.line).Args, c.args) << c.line;
}

TEST(CommandLineTest, SwitchesAndValues) {
  // One line mixes the case rules: the log path comes back in lower case, the property name in
  // upper case, and the property value keeps its case and its second "=".
  auto cl = ParseCommandLine("\"C:\\a b\\setup.exe\" /S /l=C:\\Logs\\Run.LOG TargetDir=D:\\App=1");
  EXPECT_TRUE(cl.Silent);
  EXPECT_FALSE(cl.Update);
  EXPECT_EQ(cl.LogPath, "c:\\logs\\run.log");
  EXPECT_EQ(cl.Properties, (Strings{"TARGETDIR", "D:\\App=1"}));
  EXPECT_EQ(cl.Params[0], "C:\\a b\\setup.exe");
}

TEST(CommandLineTest, SilentSwitchMatchesWholeArgumentsOnly) {
  struct Case {
    const char* line;
    bool silent;
    bool update;
  } cases[] = {
      {"setup.exe /s", true, false},        {"setup.exe -S", true, false},
      {"setup.exe /QN", true, false},       {"setup.exe /silent", false, false},
      {"setup.exe s", false, false},        {"setup.exe /", false, false},
      {"setup.exe -update", false, true},   {"setup.exe /UpdateSetup", false, true},
      {"setup.exe /updates", false, false}, {"/s", false, false},  // the program is no argument
  };
  for (const auto& c : cases) {
    auto cl = ParseCommandLine(c.line);
    EXPECT_EQ(cl.Silent, c.silent) << c.line;
    EXPECT_EQ(cl.Update, c.update) << c.line;
  }
}

TEST(CommandLineTest, ValueArguments) {
  auto cl = ParseCommandLine("setup.exe -l=First.log /L=second.log /G=Gpo /m=SFX -p=Media /p=other");
  EXPECT_EQ(cl.LogPath, "first.log");  // the first one wins
  EXPECT_EQ(cl.GpoPath, "gpo");
  EXPECT_EQ(cl.SfxPath, "sfx");
  EXPECT_EQ(cl.MediaPath, "media");
  // The marker may stand anywhere; the first three characters of the argument are cut.
  EXPECT_EQ(ParseCommandLine("setup.exe ab/l=x.log").LogPath, "l=x.log");
  EXPECT_EQ(ParseCommandLine("setup.exe \"/l=C:\\My Logs\\a.log\"").LogPath, "c:\\my logs\\a.log");
  EXPECT_EQ(ParseCommandLine("setup.exe").LogPath, "");
}

TEST(CommandLineTest, Properties) {
  // Arguments that start with "/" or "-" are no properties even with an "=", and those without "="
  // are dropped. An empty name or an empty value still makes a pair.
  auto cl = ParseCommandLine("setup.exe /A=1 -B=2 \"\" c=x=y NoValue Name= =v \"Q=a b\"");
  EXPECT_EQ(cl.Properties, (Strings{"C", "x=y", "NAME", "", "", "v", "Q", "a b"}));
  EXPECT_EQ(SplitCommandLine("a \"\" b"), (Strings{"a", "", "b"}));
}

}  // namespace

namespace {

// The setup's base name names its resource archive and package copies beside it.
TEST(StartupPathsTest, BaseNameDropsOnlyTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\a\\setup.exe", "setup"},
      {"C:\\a\\my.exetool.exe", "my.exetool"},
      {"C:\\a.b\\noext", "noext"},
      {"D:setup.v2.EXE", "setup.v2"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(FileNameWithoutExtension(path), want) << path;
}

TEST(StartupWindowsTest, PlaceBelowTheSplash) {
  struct Case {
    int sl, st, sw, sh, w, h, left, top;
  } cases[] = {
      {100, 50, 400, 300, 375, 118, 350, 375},  // screen 1024 x 768
      {100, 50, 400, 600, 375, 118, 350, 605},  // 675 crosses 768 - 45 - 118
      {500, 50, 400, 300, 375, 118, 624, 375},  // 750 crosses 1024 - 25 - 375
      {-101, 0, 3, 10, 10, 10, -50, 35},        // division truncates toward zero
  };
  // First row: left is 100 + 400 / 2 + 50 = 350 and top is 50 + 300 + 25 = 375. Last row: 3 / 2
  // gives 1, so left is -101 + 1 + 50 = -50, as nothing holds the window at the left edge.
  for (const auto& c : cases) {
    auto p = PlaceBelowSplash(c.sl, c.st, c.sw, c.sh, 1024, 768, c.w, c.h);
    EXPECT_EQ(p.Left, c.left);
    EXPECT_EQ(p.Top, c.top);
  }
}

TEST(StartupWindowsTest, EnabledDisplayDialogLinesArePreloaded) {
  std::vector<std::string> commands(10, "Comment"), flags(10, "");
  for (int i : {0, 5, 7, 9}) commands[i] = "Display Dialog";
  commands[3] = "display dialog";  // compared with case
  flags[7] = "C";
  EXPECT_EQ(CountPreloadDialogs(commands, flags), 3);
  std::vector<size_t> loaded;
  for (size_t i = 0; i < commands.size(); ++i)
    if (IsPreloadDialogLine(commands, flags, i)) loaded.push_back(i);
  EXPECT_EQ(loaded, (std::vector<size_t>{0, 5, 9}));
  EXPECT_EQ(CountPreloadDialogs(commands, {}), 4);  // no flag list: nothing disabled
}

}  // namespace
