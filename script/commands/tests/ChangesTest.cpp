// The registry, shortcut, file-type, INI and environment lines: what each hands the native
// engine (its positions, the values prepared for it), the shortcut's pin and application-id
// entries, and "Delete Registry" with its refusals.
#include <gtest/gtest.h>

#include "core/VariableManager.h"
#include "script/commands/Changes.h"
#include "script/commands/InstallType.h"
#include "script/commands/NativeHandover.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

using TLines = std::vector<AnsiString>;

// One line as the engine would receive it; the defaulted comparison lets EXPECT_EQ compare whole
// vectors of them.
struct THanded {
  AnsiString action, params;
  bool operator==(const THanded&) const = default;
};

// Stands in for the engine and reports success for whatever it is given, so a test sees what was
// handed over and nothing is changed on the machine.
class TRecordingHandover : public TNativeHandover {
 public:
  std::vector<THanded> seen;
  bool Run(const AnsiString& action, TNativeLineParams& line, int, bool) override {
    // The parameters go through the real BuildNativeParams, so the recorded text shows the order
    // and quoting that function produces. It is kept as text, so nothing depends on the line
    // object after the call.
    seen.push_back({action, BuildNativeParams(action, &line)});
    return true;
  }
};

// Writes each deletion down as text instead of doing it, with the root number in the form the
// command passes on. win7 lets a test choose the system's age.
class TRecordingSeam : public TChangesSeam {
 public:
  TLines calls;
  bool win7 = true;
  void DeleteRegistryKey(int root, const AnsiString& key) override {
    calls.push_back("key " + IntToStr(root) + " " + key);
  }
  void DeleteRegistryValue(int root, const AnsiString& key, const AnsiString& name) override {
    calls.push_back("value " + IntToStr(root) + " " + key + " " + name);
  }
  bool Windows7OrLater() override { return win7; }
};

// Expected values pass through the string list's own CommaText, so items with blanks or commas are
// quoted by its rules and need no quoting by hand.
AnsiString Comma(const TLines& items) {
  TStringList l;
  for (const AnsiString& s : items) l.Add(s);
  return l.CommaText();
}

class ChangesTest : public ::testing::Test, public ScriptRunFixture {
 protected:
  TRecordingHandover handover;
  TRecordingSeam seam;
  // The lists and parameters are globals that outlive a test, so they are emptied before each one.
  ChangesTest() {
    SetNativeHandover(&handover);
    SetChangesSeam(&seam);
    NativeCommandParams.clear();
    ShortcutPinList.Clear();
    AppUserModelIdList.Clear();
  }
  ~ChangesTest() override {
    // Null takes the recorders out again; they are members of this fixture, and a pointer left
    // behind would dangle once it is destroyed.
    SetNativeHandover(nullptr);
    SetChangesSeam(nullptr);
    NativeCommandParams.clear();
  }
  // Runs the script on the native road. The properties have to be set before RunTest, because the
  // lines look at them while they run.
  void Native(TestScript& s) {
    Property("NATIVE_ENGINE", "TRUE");
    Property("DELAYUNTIL_APPLYCHANGES", "FALSE");
    RunTest(s);
  }
};

TEST_F(ChangesTest, LinesReachTheEngineWithTheirPositions) {
  TestScript s;
  s.Add("Set Variable", {"APPDIR", "C:\\App"})
      .Add("Write Registry", {"0", "2", "Software\\$APPDIR$", "Path", "$APPDIR$", "TRUE", "FALSE"})
      .Add("Write Registry", {"10", "1", "K", "n", "7", "FALSE", "TRUE"})
      .Add("Write Registry", {"0", "3", "K", "n", "a", "FALSE", "APPEND"})
      .Add("Edit INI File", {"$APPDIR$\\\\", "app.ini", "3", "Main", "List", "x"})
      .Add("Set Environment", {"PATH", ";$APPDIR$", "0", "1", "TRUE", "FALSE"});
  Native(s);
  // The first field tells parameter 1 apart: 0 gives FALSE, 10 gives TRUE. The last comes from the
  // two closing flags: TRUE and FALSE give STRING, FALSE and TRUE give INTEGER, and APPEND stays
  // APPEND. For the INI line, folder and file are joined with a single backslash although the
  // folder ends in two, and the action number 3 moves to the end.
  EXPECT_EQ(handover.seen,
            (std::vector<THanded>{
                {"Write Registry", Comma({"FALSE", "2", "Software\\C:\\App", "Path", "C:\\App",
                                          "STRING"})},
                {"Write Registry", Comma({"TRUE", "1", "K", "n", "7", "INTEGER"})},
                {"Write Registry", Comma({"FALSE", "3", "K", "n", "a", "APPEND"})},
                {"Edit INI File", Comma({"C:\\App\\app.ini", "Main", "List", "x", "3"})},
                {"Set Environment", Comma({"PATH", ";C:\\App", "0", "1", "TRUE", "FALSE"})},
            }));
}

TEST_F(ChangesTest, ShortcutPreparesItsValues) {
  TestScript s;
  s.Add("Set Variable", {"APPDIR", "C:\\App"})
      .Add("Create Shortcut", {"$APPDIR$\\\\a.exe", "App $APPDIR$", "C:\\Menu", "Runs it", "/x",
                               "$APPDIR$", "$APPDIR$\\a.ico", "2|Bramble.App", "1|3"})
      .Add("Advertised Shortcut", {"b.exe", "B", "C:\\Menu\\", "", "", "", "", "0", "0|1"});
  Native(s);
  // An ASSERT, because the lines below index the vector and must not run when it is shorter.
  ASSERT_EQ(handover.seen.size(), 2u);
  // The engine wants the name first and the target fourth, unlike the line. The paired parameters
  // are split: of "2|Bramble.App" and "1|3" only 2 and 1 are handed over, while the rest goes to
  // the two lists checked below.
  EXPECT_EQ(handover.seen[0],
            (THanded{"Create Shortcut",
                     Comma({"App C:\\App", "Runs it", "C:\\Menu", "C:\\App\\a.exe", "/x",
                            "C:\\App", "C:\\App\\a.ico", "2", "1"})}));
  EXPECT_EQ(handover.seen[1].action, "Advertised Shortcut") << "handed over; no action makes it";
  // The list alternates link path and application id. The second shortcut has a plain "0" there,
  // so it adds no pair.
  EXPECT_EQ(AppUserModelIdList.ToVector(), (TLines{"C:\\Menu\\App C:\\App.lnk", "Bramble.App"}));
  // An entry is link path, pin number and target, joined by bars. The folder's closing backslash
  // in the second line is not doubled in the link path.
  EXPECT_EQ(ShortcutPinList.ToVector(),
            (TLines{"C:\\Menu\\App C:\\App.lnk|3|C:\\App\\a.exe", "C:\\Menu\\B.lnk|1|b.exe"}));

  // Before Windows 7 the application id is dropped; the pin entry stays.
  seam.win7 = false;
  // The fixture empties the lists once per test, so they are emptied again here to show the second
  // run's entries alone.
  ShortcutPinList.Clear();
  AppUserModelIdList.Clear();
  TestScript t;
  t.Add("Create Shortcut", {"c.exe", "C", "C:\\M", "", "", "", "", "0|Id", "0|2"});
  Native(t);
  EXPECT_TRUE(AppUserModelIdList.Empty());
  EXPECT_EQ(ShortcutPinList.ToVector(), (TLines{"C:\\M\\C.lnk|2|c.exe"}));
}

TEST_F(ChangesTest, FileTypePreparesItsValues) {
  TestScript s;
  s.Add("Set Variable", {"APPDIR", "C:\\App"})
      .Add("Create File Type", {"Bramble.Doc", "$APPDIR$\\\\doc.exe", "Doc of $APPDIR$",
                                "$APPDIR$\\d.ico", "1", ".bd,.bdx", "open"});
  Native(s);
  ASSERT_EQ(handover.seen.size(), 1u);
  // Positions stay as in the line; the doubled backslash is reduced to one, and the extension list
  // with its comma remains a single item.
  EXPECT_EQ(handover.seen[0].params,
            Comma({"Bramble.Doc", "C:\\App\\doc.exe", "Doc of C:\\App", "C:\\App\\d.ico", "1",
                   ".bd,.bdx", "open"}));
}

TEST_F(ChangesTest, PackageShortcutNames) {
  // The form is the installer's short|long file name. In these three cases the short half is the
  // first word with ~1 added, and Readme~1 just fills the eight characters a short name may have.
  EXPECT_EQ(PackageShortcutName("Setup Wizard"), "Setup~1|Setup Wizard");
  EXPECT_EQ(PackageShortcutName("App"), "App~1|App");
  EXPECT_EQ(PackageShortcutName("Readme first"), "Readme~1|Readme first");
}

TEST_F(ChangesTest, DeleteRegistry) {
  TestScript s;
  s.Add("Set Variable", {"KEY", "Software\\Bramble"})
      .Add("Set Variable", {"NOKEY", ""})
      .Add("Delete Registry", {"2", "$KEY$", "", "TRUE"})
      .Add("Delete Registry", {"9", "$KEY$", "Value", "FALSE"})
      .Add("Delete Registry", {"4", "$KEY$\\\\Sub", "", "TRUE"})
      // An empty variable or a bare backslash never names a whole root.
      .Add("Delete Registry", {"2", "$NOKEY$", "", "TRUE"})
      .Add("Delete Registry", {"2", "$NOKEY$\\", "", "TRUE"})
      .Add("Delete Registry", {"2", "", "", "TRUE"})
      .Add("Delete Registry", {"1", "\\\\", "", "TRUE"})
      .Add("Comment", {});
  RunTest(s);
  // Root 9 arrives as root 1, while 2 and 4 pass unchanged. The last parameter decides what goes:
  // TRUE takes the key, FALSE the named value only. The four lines without a real key leave no
  // call.
  EXPECT_EQ(seam.calls, (TLines{"key 2 Software\\Bramble", "value 1 Software\\Bramble Value",
                                "key 4 Software\\Bramble\\Sub"}));
  // Positions count from 0: two variables, seven deletions at 2 to 8, then the comment at 9.
  EXPECT_EQ(ran.back(), 9) << "refusals are silent and the run goes on";
}

TEST_F(ChangesTest, DeleteRegistryRootMustBeANumber) {
  TestScript s;
  s.Add("Delete Registry", {"HKLM", "Software\\X", "", "TRUE"}).Add("Comment", {});
  RunTest(s);
  EXPECT_TRUE(seam.calls.empty());
  // Only position 0 ran; the comment at position 1 was never reached.
  EXPECT_EQ(ran, (std::vector<int>{0})) << "the conversion error ends the run";
}

// The Windows Installer road: nothing reaches the engine; each line records that it ran and
// the values its package needs.
TEST_F(ChangesTest, PackageRecords) {
  TestScript s;
  s.Add("Set Variable", {"APPDIR", "C:\\App"})
      .Add("Write Registry", {"0", "2", "Software\\Bramble", "Path", "$APPDIR$", "TRUE", "FALSE"})
      .Add("Write Registry", {"0", "2", "Software\\$APPDIR$", "Plain", "x", "TRUE", "FALSE"})
      .Add("Create Shortcut", {"$APPDIR$\\a.exe", "Setup Wizard", "C:\\Menu", "Runs it", "/x",
                               "$APPDIR$", "", "0", "0"})
      .Add("Create File Type", {"Bramble.Doc", "$APPDIR$\\d.exe", "Doc", "", "", ".bd", ""})
      .Add("Advertised File Type", {"PROGID_PLACEHOLDER", "", "Doc $APPDIR$"})
      .Add("Edit INI File", {"$APPDIR$", "a.ini", "0", "Main", "Key", "$APPDIR$"})
      .Add("Set Environment", {"BPATH", "$APPDIR$", "0", "1", "TRUE", "FALSE"})
      .Add("Create Folder", {"$APPDIR$\\Sub"})
      .Add("Delete Files", {"$APPDIR$", "*.tmp", "TRUE", "FALSE"})
      .Add("Copy/Move Local Files", {"$APPDIR$\\In\\", "*.txt", "$APPDIR$\\Out", "new.txt", "TRUE",
                                     "0|TRUE"})
      .Add("Comment", {});
  // The list alternates an eight-digit header and the position it belongs to, "00000001" with "1"
  // up to "00000010" with "10". Position 0, the variable, has no header and so leaves no record.
  CommandHeaders->Clear();
  for (int i = 1; i <= 10; ++i) {
    CommandHeaders->Add((i < 10 ? "0000000" : "000000") + IntToStr(i));
    CommandHeaders->Add(IntToStr(i));
  }
  ShortcutRenameList.Clear();
  ProgIdRenameList.Clear();
  TLines props;
  TScriptLineCallback cb = [&](int position) {
    // Copied at every callback, so the last copy is still there to check when the run is over,
    // whatever becomes of the run's own list.
    props.clear();
    if (RunPropertyList != nullptr) props = RunPropertyList->ToVector();
    return position <= s.Count();
  };
  RunScript(&s.commands, &s.keys, &s.flags, &s.media, &s.params, cb, "C:\\Temp\\setup.msi");
  CommandHeaders->Clear();
  EXPECT_TRUE(handover.seen.empty());
  // After the run-start "FALSE" records of every headed line.
  const auto ran = std::find(props.begin(), props.end(), "A00000001");
  // Stops here if the first record is missing, since ran + 1 would then lie beyond the end.
  ASSERT_NE(ran, props.end());
  // A plus the header says that the line ran; P plus the header and a number holds one value. Each
  // registry line records only the text written with $APPDIR$: the value (_3) in the first, the
  // key (_1) in the second. The shortcut and file-type lines record plain texts too, and the file
  // type even its empty ones.
  EXPECT_EQ(TLines(std::find(ran + 1, props.end(), "A00000001"), props.end()),
            (TLines{"A00000001", "TRUE", "P00000001_3", "C:\\App",
                    "A00000002", "TRUE", "P00000002_1", "Software\\C:\\App",
                    "A00000003", "TRUE", "P00000003_1", "C:\\Menu", "P00000003_2", "C:\\App\\a.exe",
                    "P00000003_3", "/x", "P00000003_4", "C:\\App",
                    "A00000004", "TRUE", "P00000004_1", "Bramble.Doc", "P00000004_2", "C:\\App\\d.exe",
                    "P00000004_3", "Doc", "P00000004_4", "", "P00000004_5", "",
                    "A00000005", "TRUE",
                    "A00000006", "TRUE", "P00000006_1", "C:\\App", "P00000006_2", "Main",
                    "P00000006_3", "Key", "P00000006_4", "C:\\App",
                    "A00000007", "TRUE", "P00000007_1", "C:\\App",
                    "A00000008", "TRUE", "P00000008_1", "C:\\App\\Sub",
                    "A00000009", "TRUE", "P00000009_1", "C:\\App",
                    "A00000010", "TRUE", "P00000010_1", "C:\\App\\In\\", "P00000010_2", "C:\\App\\Out"}));
  // Three items for each shortcut: the property that holds its folder, its short|long name and its
  // description.
  EXPECT_EQ(ShortcutRenameList.ToVector(), (TLines{"P00000003_1", "Setup~1|Setup Wizard", "Runs it"}));
  // The line's second parameter is empty, and the placeholder itself appears in its place; the
  // description is expanded.
  EXPECT_EQ(ProgIdRenameList.ToVector(), (TLines{"PROGID_PLACEHOLDER", "PROGID_PLACEHOLDER", "Doc C:\\App"}));
  // The fixture does not empty these two lists, so the test leaves them clean for the next one.
  ShortcutRenameList.Clear();
  ProgIdRenameList.Clear();
}

// With the native engine on, an advertised file type only lists its rename; nothing is handed
// over and no header is needed.
TEST_F(ChangesTest, AdvertisedFileTypeOnTheNativeRoad) {
  ProgIdRenameList.Clear();
  TestScript s;
  s.Add("Advertised File Type", {"PH", "", "D"}).Add("Comment", {});
  Native(s);
  EXPECT_TRUE(handover.seen.empty());
  EXPECT_EQ(ProgIdRenameList.ToVector(), (TLines{"PH", "PH", "D"}));
  // Both lines ran, so the missing header did not stop the script.
  EXPECT_EQ(ran, (std::vector<int>{0, 1}));
  ProgIdRenameList.Clear();
}

}  // namespace
