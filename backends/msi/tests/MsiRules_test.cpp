// The installer command line per mode, the property file, the progress arithmetic and the
// package fix-up rules.
#include <gtest/gtest.h>

#include <limits>

#include "backends/msi/MsiDriver.h"
#include "backends/msi/MsiRules.h"
#include "core/VariableManager.h"

namespace {

// The target folder holds a blank and has no trailing backslash, the others end in one, and the
// media folder has no drive. The expected strings below repeat these forms exactly.
TMsiCommandInputs Folders() {
  TMsiCommandInputs c;
  c.targetDir = "C:\\Program Files\\App";
  c.dataDir = "C:\\S\\DATA\\";
  c.packageFolder = "C:\\S\\";
  c.mediaDir = "\\S\\";
  c.patchSourceDir = "C:\\MEDIA\\";
  return c;
}

// Only the install rows share the tail. Removal and patch are written out in full because they
// carry none of the ARP properties, and the patch row takes both its folders from patchSourceDir
// instead of dataDir.
TEST(MsiCommandLine, EachModeAndHead) {
  // The install location is quoted although no quoting flag is set, while the folders after it
  // stay bare. The text ends in a blank, which the exact comparison needs.
  const char* tail =
      "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 "
      "ARPINSTALLLOCATION=\"C:\\Program Files\\App\" SRCDIR=C:\\S\\DATA\\ "
      "SOURCELIST=C:\\S\\DATA\\;C:\\S\\ MEDIAPACKAGEPATH=\\S\\ REBOOT=R ";
  // The flags choose the head: installed alone gives REINSTALL=ALL, installed with marker goes
  // back to ADDLOCAL=ALL and empties ADVERTISE, and advertise alone gives ADVERTISE=ALL.
  struct Case {
    const char* name;
    TMsiMode mode;
    bool installed, marker, advertise;
    AnsiString expected;
  } cases[] = {
      {"first install", TMsiMode::Install, false, false, false,
       AnsiString("ADDLOCAL=ALL ALLUSERS=\"\" ") + tail},
      {"advertise", TMsiMode::Install, false, false, true,
       AnsiString("ADVERTISE=ALL ALLUSERS=\"\" ") + tail},
      {"maintenance", TMsiMode::Install, true, false, false,
       AnsiString("REINSTALL=ALL REINSTALLMODE=vomus ALLUSERS=\"\" ") + tail},
      {"installed over an advertised one", TMsiMode::Install, true, true, false,
       AnsiString("ADDLOCAL=ALL ADVERTISE=\"\" ALLUSERS=\"\" ") + tail},
      {"removal", TMsiMode::Remove, true, false, false,
       "REMOVE=ALL ALLUSERS=\"\" SRCDIR=C:\\S\\DATA\\ SOURCELIST=C:\\S\\DATA\\;C:\\S\\ "
       "MEDIAPACKAGEPATH=\\S\\ REBOOT=R "},
      {"patch", TMsiMode::Patch, true, false, false,
       "ADDLOCAL=ALL ALLUSERS=\"\" SRCDIR=C:\\MEDIA\\ SRCDIREX=C:\\MEDIA\\ "},
  };
  for (const Case& k : cases) {
    TMsiCommandInputs c = Folders();
    c.mode = k.mode;
    c.installed = k.installed;
    c.advertiseMarker = k.marker;
    c.advertise = k.advertise;
    EXPECT_EQ(BuildMsiCommandLine(c), k.expected) << k.name;
  }
}

TEST(MsiCommandLine, CommonSwitchesAndQuoting) {
  TMsiCommandInputs c = Folders();
  c.mode = TMsiMode::Remove;
  c.allUsers = c.disableRollback = c.disableRestartManager = true;
  c.quoteFolders = true;
  EXPECT_EQ(BuildMsiCommandLine(c),
            "REMOVE=ALL ALLUSERS=1 DISABLEROLLBACK=1 MSIRESTARTMANAGERCONTROL=Disable "
            "SRCDIR=\"C:\\S\\DATA\\\" SOURCELIST=\"C:\\S\\DATA\\;C:\\S\\\" "
            "MEDIAPACKAGEPATH=\"\\S\\\" REBOOT=R ");
  // A blank in the package folder quotes only the source list.
  c = Folders();
  c.mode = TMsiMode::Remove;
  c.packageFolder = "C:\\My Setup\\";
  // The quotes enclose the two joined source folders as one value, while SRCDIR and
  // MEDIAPACKAGEPATH stay bare because quoteFolders is still false.
  c.quoteSourceList = true;
  EXPECT_EQ(BuildMsiCommandLine(c),
            "REMOVE=ALL ALLUSERS=\"\" SRCDIR=C:\\S\\DATA\\ "
            "SOURCELIST=\"C:\\S\\DATA\\;C:\\My Setup\\\" MEDIAPACKAGEPATH=\\S\\ REBOOT=R ");
  // c is carried on from the removal above, so quoteSourceList is still set; it leaves no trace
  // here because a patch line has no SOURCELIST.
  c.mode = TMsiMode::Patch;
  c.quoteFolders = true;
  EXPECT_EQ(BuildMsiCommandLine(c),
            "ADDLOCAL=ALL ALLUSERS=\"\" SRCDIR=\"C:\\MEDIA\\\" SRCDIREX=\"C:\\MEDIA\\\" ");
}

bool NothingExists(const AnsiString&) { return false; }
bool OnlyKeep(const AnsiString& p) { return p == "C:\\keep"; }

// Variables are global to the process, so they are cleared on both sides of a test. APPDIR is
// stored with doubled backslashes, and the tests expect single ones in the file.
class MsiPropertyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearVariables();
    SetVariable("APPDIR", "C:\\\\App", "test");
  }
  void TearDown() override { ClearVariables(); }
};

TEST_F(MsiPropertyFile, RecordsPerMode) {
  TMsiPropertyFileInputs in;
  in.dataDir = "C:\\S\\DATA\\";
  in.mediaDir = "\\S\\";
  in.patchSourceDir = "C:\\MEDIA\\";
  // The comma text alternates names and values. $APPDIR$ is expanded in the value of P1_1, but the
  // $NEWLINE$ mark in PNOTE must reach the file unchanged, since a real line break would split the
  // record.
  in.properties.SetCommaText("P1_1,$APPDIR$\\x,PNOTE,a$NEWLINE$b");
  in.variables.SetCommaText("ALLUSERS,TRUE,SILENT,true,Title,\"My App\",MYVAR,\\\\srv\\\\share");
  const TMsiPropertyFileResult install = BuildMsiPropertyFile(in, NothingExists);
  EXPECT_EQ(install.text,
            "SourceDir\r\nC:\\S\\DATA\\\r\n$ex\r\n"
            "MEDIAPACKAGEPATH\r\n\\S\\\r\n$ex\r\n"
            "P1_1\r\nC:\\App\\x\r\n$ex\r\n"
            "PNOTE\r\na$NEWLINE$b\r\n$ex\r\n"
            "SILENT\r\ntrue\r\n$ex\r\n"
            "Title\r\nMy App\r\n$ex\r\n"
            "MYVAR\r\n\\\\srv\\share\r\n$ex\r\n");
  // ALLUSERS is the installer's own: read by nobody here, not written.
  EXPECT_TRUE(install.silent);
  EXPECT_EQ(install.title, "My App");

  in.patch = true;
  const TMsiPropertyFileResult patch = BuildMsiPropertyFile(in, NothingExists);
  // 48 is the length of the expected text: 11 and 11 for the first name and value, 5 for the $ex
  // line, then 10 and 11, line ends included.
  EXPECT_EQ(patch.text.substr(0, 48),
            "SourceDir\r\nC:\\MEDIA\\\r\n$ex\r\nSRCDIREX\r\nC:\\MEDIA\\\r\n");
}

TEST_F(MsiPropertyFile, RemovalReplacesVanishedDrivePaths) {
  TMsiPropertyFileInputs in;
  in.install = false;
  in.dataDir = "C:\\S\\DATA\\";
  // One value for each case: a drive path the check denies, which becomes dataDir, a drive path it
  // confirms, and plain text that is no path and must stay whatever the check says.
  in.properties.SetCommaText("GONE,Q:\\nowhere,KEEP,C:\\keep,PLAIN,text");
  const AnsiString text = BuildMsiPropertyFile(in, OnlyKeep).text;
  EXPECT_NE(text.find("GONE\r\nC:\\S\\DATA\\\r\n"), AnsiString::npos);
  EXPECT_NE(text.find("KEEP\r\nC:\\keep\r\n"), AnsiString::npos);
  EXPECT_NE(text.find("PLAIN\r\ntext\r\n"), AnsiString::npos);
  in.install = true;  // an install keeps the value as it is
  EXPECT_NE(BuildMsiPropertyFile(in, OnlyKeep).text.find("GONE\r\nQ:\\nowhere\r\n"),
            AnsiString::npos);
}

// Case is ignored but the whole name must match, so ALLUSERS2 is free although it begins with a
// reserved name. An empty name counts as reserved.
TEST(MsiReserved, NamesCaseAndEmpty) {
  for (const char* name : {"ALLUSERS", "allusers", "MsiLogging", "REDIRECTEDDLLSUPORT", "",
                           "SourceDir", "SOURCEDIRPRODUCT", "MediaSourceDir"})
    EXPECT_TRUE(IsReservedMsiProperty(name)) << name;
  for (const char* name : {"MYVAR", "REDIRECTEDDLLSUPPORT", "ALLUSERS2", "TITLE", "SILENT"})
    EXPECT_FALSE(IsReservedMsiProperty(name)) << name;
}

// Doubled backslashes become single ones except for the pair that opens a network path, which
// would otherwise turn into a path on the current drive.
TEST(MsiNormalize, BackslashesAndUnc) {
  ClearVariables();
  EXPECT_EQ(NormalizePropertyValue("C:\\\\a\\\\b"), "C:\\a\\b");
  EXPECT_EQ(NormalizePropertyValue("\\\\srv\\\\share"), "\\\\srv\\share");
  EXPECT_EQ(NormalizePropertyValue("plain"), "plain");
}

// Here $NEWLINE$ does become a line break, unlike in the property file, and an apostrophe is
// turned into the mark $QUOTE$.
TEST(MsiPackageText, NewLinesAndQuotes) {
  EXPECT_EQ(PackagePropertyText("it's$NEWLINE$two"), "it$QUOTE$s\r\ntwo");
}

TEST(MsiMediaDir, ParentWithoutDrive) {
  EXPECT_EQ(MediaDirOf("D:\\setup\\data\\"), "\\setup\\");
  EXPECT_EQ(MediaDirOf("D:\\setup\\data"), "\\setup\\");
}

// Fields are stored by position and in 64 bits: 3000000000 would not fit a signed 32-bit integer.
TEST(MsiProgress, FieldsAndSaturation) {
  int64_t f[4];
  ParseProgressFields("1: 2 2: 3000000000 3: 1 4: 7 ", f);
  EXPECT_EQ(f[0], 2);
  EXPECT_EQ(f[1], 3000000000LL);
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ(f[3], 7);
  ParseProgressFields("3: 9 1: 8", f);  // the order they stand in, not the digit
  EXPECT_EQ(f[0], 9);
  EXPECT_EQ(f[1], 8);
  // Too many digits saturate at the largest value instead of wrapping, and parsing goes on, so the
  // 5 behind them still arrives. That maximum is still in f[0] when the junk text is parsed, so
  // the 0 expected there shows that the slot is rewritten.
  ParseProgressFields("1: 99999999999999999999999 2: 5", f);
  EXPECT_EQ(f[0], std::numeric_limits<int64_t>::max());
  EXPECT_EQ(f[1], 5);
  ParseProgressFields("junk 1: 4", f);
  EXPECT_EQ(f[0], 0);
  ParseProgressFields(nullptr, f);
  EXPECT_EQ(f[0], 0);
}

// The first field selects the message: 0 resets, 1 sets the step, 2 advances and 3 raises the
// total. The steps share one state, so their order matters; 6000000000 + 4294967296 gives the
// 10294967296 that a later reset must keep.
TEST(MsiProgress, ResetAdvanceBackwardAndTotalsAbove4G) {
  TMsiProgressState s;
  ApplyProgressMessage(s, "1: 0 2: 6000000000 3: 0 4: 0 ");
  EXPECT_EQ(s.maximum, 6000000000LL);
  ApplyProgressMessage(s, "1: 3 2: 4294967296 ");
  EXPECT_EQ(s.maximum, 10294967296LL);
  ApplyProgressMessage(s, "1: 2 2: 5000000000 ");
  EXPECT_EQ(s.position, 5000000000LL);
  ApplyProgressMessage(s, "1: 1 2: 250 3: 1 ");
  EXPECT_EQ(s.step, 250);
  ApplyProgressMessage(s, "1: 1 2: 99 3: 7 ");  // other f3: step kept
  EXPECT_EQ(s.step, 250);
  // A backward reset counts down from there; a zero total keeps the old one.
  ApplyProgressMessage(s, "1: 0 2: 0 3: 1 ");
  EXPECT_EQ(s.maximum, 10294967296LL);
  EXPECT_EQ(s.position, 0);
  EXPECT_EQ(s.step, 0);
  ApplyProgressMessage(s, "1: 2 2: 10 ");
  EXPECT_EQ(s.position, -10);
  // A third field of 5 names no direction, so the backward one stays: the position restarts at 0
  // and an advance of 3 leads to -3.
  ApplyProgressMessage(s, "1: 0 2: 500 3: 5 ");  // direction unchanged
  EXPECT_EQ(s.maximum, 500);
  ApplyProgressMessage(s, "1: 2 2: 3 ");
  EXPECT_EQ(s.position, -3);
  ApplyProgressMessage(s, "");
  EXPECT_EQ(s.position, -3);
}

TEST(MsiTexts, ActionStartDotsPeriodResult) {
  EXPECT_EQ(ActionStartText("Action 12:00:00: InstallFiles. Copying new files"),
            "Copying new files");
  EXPECT_EQ(ActionStartText("No dot here"), "No dot here");
  EXPECT_EQ(ActionStartText("Ends."), "");
  AnsiString dots;
  const char* seen[] = {".", "..", "...", "."};
  // The assignment inside the check feeds each result back in, so the loop walks the cycle: after
  // three dots it starts again with one.
  for (const char* s : seen) EXPECT_EQ(dots = NextBusyDots(dots), s);
  EXPECT_EQ(DropSinglePeriod("Failed."), "Failed");
  EXPECT_EQ(DropSinglePeriod("v1.2 failed."), "v1.2 failed.");
  EXPECT_EQ(DropSinglePeriod("None"), "None");
  struct R { bool c, f, r; int expected; } results[] = {
      {false, false, false, 1}, {false, false, true, 2}, {false, true, false, -1},
      {true, true, false, 0},   {true, false, false, 1}, {true, false, true, 2}};
  for (const R& k : results) EXPECT_EQ(MsiApplyResult(k.c, k.f, k.r), k.expected);
}

// Only the part before the semicolon changes and the language stays. A template without a
// semicolon is kept whole behind the new platform. The arm row reports a replacement although the
// text is equal, so the flag does not tell whether the text changed.
TEST(MsiPlatform, TemplateAndComponentBits) {
  struct Case {
    const char* templ;
    const char* platform;
    const char* expected;
    bool replaced;
  } cases[] = {
      {"Intel;1033", "x64", "x64;1033", true},
      {"Intel;1033", "Win32", "Intel;1033", false},
      {"x64;1033", "ia64", "Intel64;1033", true},
      {"Intel", "x64", "x64;Intel", true},
      {"Intel;1033", "arm", "Intel;1033", true},
  };
  for (const Case& k : cases) {
    bool replaced = false;
    EXPECT_EQ(SwitchTemplatePlatform(k.templ, k.platform, replaced), k.expected) << k.templ;
    EXPECT_EQ(replaced, k.replaced) << k.templ << " " << k.platform;
  }
  EXPECT_EQ(ComponentAttributesFor(0x4, "x64"), 0x104);
  // On x64 the bit 0x100 is added to 0x4, but a value that also carries 0x200 loses both bits:
  // 0x304 becomes 0x4.
  EXPECT_EQ(ComponentAttributesFor(0x304, "x64"), 0x4);
  EXPECT_EQ(ComponentAttributesFor(0x104, "Win32"), 0x4);
}

// Only the path behind the second semicolon is replaced; a value without semicolons is replaced
// whole. The next index is one above the highest number, ignoring names such as x, and never falls
// below 1 even after -5.
TEST(MsiSourceListRepair, LastUsedAndNetIndex) {
  EXPECT_EQ(RepairedLastUsedSource("n;1;C:\\old\\", "C:\\new\\"), "n;1;C:\\new\\");
  EXPECT_EQ(RepairedLastUsedSource("C:\\old\\", "C:\\new\\"), "C:\\new\\");
  TStringList names;
  EXPECT_EQ(NextNetSourceIndex(names), 1);
  names.SetCommaText("1,2,x");
  EXPECT_EQ(NextNetSourceIndex(names), 3);
  names.SetCommaText("-5");
  EXPECT_EQ(NextNetSourceIndex(names), 1);
}

TEST(MsiLogHeader, Lines) {
  TMsiLogHeader h;
  h.title = "App Wizard";
  h.when = "1/2/2026 10:11:12";
  // Names and values alternate here, but the header prints only the names: A,1,B,2 appears as A,B.
  h.variables.SetCommaText("A,1,B,2");
  h.properties.SetCommaText("P1,x");
  h.packagePath = "C:\\S\\app.msi";
  h.productCode = "{P}";
  h.dataDir = "C:\\S\\DATA\\";
  h.mediaDir = "\\S\\";
  h.packageFolder = "C:\\S\\";
  EXPECT_EQ(BuildMsiLogHeader(h).Text(),
            "=== App Wizard: Applying Changes @1/2/2026 10:11:12 ===\r\n\r\n"
            "*** Variables ***\r\nA,B\r\n\r\n*** Properties ***\r\nP1\r\n\r\n"
            "*** MSI Database ***\r\nC:\\S\\app.msi\r\n\r\n*** GUID ***\r\n{P}\r\n\r\n"
            "*** Data Directory ***\r\nC:\\S\\DATA\\\r\n\r\n"
            "*** Media Directory ***\r\n\\S\\\r\n\r\n*** MSI Directory ***\r\nC:\\S\\\r\n\r\n"
            "\r\n");
}

TEST(MsiQueue, EncodesAndHandsOver) {
  // The first take throws away whatever earlier tests queued. Taking hands the queue over, so a
  // second take yields null until something is added again.
  TakePackagePropertyQueue();
  EXPECT_EQ(TakePackagePropertyQueue(), nullptr);
  QueueMsiProperty("A", "one\r\ntwo");
  AddPackageProperty("B", "x");
  auto q = TakePackagePropertyQueue();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Names.CommaText(), "A,B");
  EXPECT_EQ(q->Values[0], "one$NEWLINE$two");
  EXPECT_EQ(TakePackagePropertyQueue(), nullptr);
}

}  // namespace
