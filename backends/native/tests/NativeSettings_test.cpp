// The settings actions against an in-memory registry, INI store and shell-link recorder: value
// types and their bytes, list joins, the INI modes, nested writes and the undo records each
// action leaves.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "backends/native/NativeEngine.h"
#include "backends/native/NativeLists.h"
#include "core/VariableManager.h"

namespace {

using TLines = std::vector<AnsiString>;

// A registry value as the type number and its raw bytes, terminating zeros included. The numbers
// are those of the Windows registry: 1 string, 2 expandable string, 3 binary, 4 32-bit number, 7
// list of strings.
struct TValue {
  uint32_t type;
  AnsiString data;
  bool operator==(const TValue&) const = default;
};
using TRegKey = std::tuple<int, AnsiString, AnsiString>;

// Stands in for the system behind the action code: reads and writes go to maps, and questions,
// undo records and trace lines are collected for the tests to compare. No call here touches the
// real registry or disk.
class TSettingsHost : public TNativeHost {
 public:
  // Keyed by root number, key path and value name; an empty name is the key's default value. The
  // roots are the numbers the actions take as parameters, not Windows handles.
  std::map<TRegKey, TValue> Reg;
  std::map<TRegKey, int> WriteFaults;  // value -> failures before a write succeeds (-1: always)
  std::map<std::tuple<AnsiString, AnsiString, AnsiString>, AnsiString> Ini;
  std::vector<TShellLink> Links;
  // The text and the failure are set apart, so a test can make a link fail without any message.
  AnsiString LinkError;
  bool LinkFails = false;
  TLines Trace_, Questions, Dirs;
  // An entry's ticket is its position counted from 1. Dropping a ticket only notes it in Dropped
  // and leaves the entry here, so the records still in force number Undo.size() - Dropped.size().
  std::vector<std::pair<AnsiString, TLines>> Undo;
  std::vector<uint64_t> Dropped;
  int Views = 0, Resets = 0, Broadcasts = 0;

  void Trace(const AnsiString& line) override { Trace_.push_back(line); }
  // The answer is No each time, so a failing action under the empty policy asks once and goes on
  // instead of retrying without end.
  TNativeAnswer AskRetry(const AnsiString& text) override {
    Questions.push_back(text);
    return TNativeAnswer::No;
  }
  bool DirectoryExists(const AnsiString& path) override {
    return std::find(Dirs.begin(), Dirs.end(), path) != Dirs.end();
  }
  bool ForceDirectories(const AnsiString& path, uint32_t&) override {
    Dirs.push_back(path);
    return true;
  }
  AnsiString ErrorText(uint32_t code) override { return "Error " + IntToStr(code); }
  // The single text becomes a list of one item, which lets the tests compare both kinds of record
  // in the same way.
  uint64_t AddUndoEntry(const AnsiString& action, const AnsiString& data) override {
    Undo.push_back({action, {data}});
    return Undo.size();
  }
  uint64_t AddUndoItems(const AnsiString& action, const TLines& items) override {
    Undo.push_back({action, items});
    return Undo.size();
  }
  void DropUndoEntry(uint64_t ticket) override { Dropped.push_back(ticket); }
  void SetPackageView() override { ++Views; }
  void ResetRegistryView() override { ++Resets; }
  // A missing value returns false and leaves type and data as the caller set them.
  bool RegReadValue(int root, const AnsiString& key, const AnsiString& name, uint32_t& type,
                    AnsiString& data) override {
    auto v = Reg.find({root, key, name});
    if (v == Reg.end()) return false;
    type = v->second.type;
    data = v->second.data;
    return true;
  }
  // With a fault count of 2 the first two writes return 5, access denied, and the third stores the
  // value. A count of -1 is never lowered, so that value fails for good.
  uint32_t RegWriteValue(int root, const AnsiString& key, const AnsiString& name, uint32_t type,
                         const AnsiString& data) override {
    auto f = WriteFaults.find({root, key, name});
    if (f != WriteFaults.end() && f->second != 0) {
      if (f->second > 0) --f->second;
      return 5;
    }
    Reg[{root, key, name}] = {type, data};
    return 0;
  }
  // Returns 2, the Windows code for not found, when there was nothing to erase.
  uint32_t RegDeleteValue(int root, const AnsiString& key, const AnsiString& name) override {
    return Reg.erase({root, key, name}) ? 0 : 2;
  }
  // The error text is handed over before the failure is decided, so a failing call can also return
  // an empty one.
  bool CreateShellLink(const TShellLink& link, AnsiString& errorText) override {
    errorText = LinkError;
    if (LinkFails) return false;
    Links.push_back(link);
    return true;
  }
  // A missing key and an empty value both read as empty text; the caller cannot tell them apart
  // from this result.
  AnsiString IniRead(const AnsiString& file, const AnsiString& section,
                     const AnsiString& key) override {
    auto v = Ini.find({file, section, key});
    return v == Ini.end() ? AnsiString() : v->second;
  }
  uint32_t IniWrite(const AnsiString& file, const AnsiString& section, const AnsiString& key,
                    const AnsiString& value) override {
    Ini[{file, section, key}] = value;
    return 0;
  }
  uint32_t IniDeleteKey(const AnsiString& file, const AnsiString& section,
                        const AnsiString& key) override {
    Ini.erase({file, section, key});
    return 0;
  }
  void BroadcastEnvironmentChange() override { ++Broadcasts; }
};

// A literal with its embedded zero characters.
template <size_t N>
AnsiString Z(const char (&text)[N]) {
  // N counts the zero that the compiler adds to a literal, so N - 1 keeps just the bytes written
  // out: Z("a\0\0") has three. Building the string from the pointer alone would stop at the first
  // zero.
  return AnsiString(text, N - 1);
}

// Runs one action at a time against a fresh host and compares what it left there. Variables and
// the queue are global and outlast a test, which is why SetUp clears them before choosing the
// default policy.
class NativeSettings : public ::testing::Test {
 protected:
  TSettingsHost host;
  void SetUp() override {
    ClearVariables();
    ResetNativeQueue();
    SetVariable("NATIVE_ERROR", "IGNORE", "test");
  }
  // Joins the parameters into one comma text. Items with commas or quotes are quoted, so a joined
  // list can itself be an item of another, as the verbs of a file type are.
  static AnsiString Comma(const TLines& params) {
    TStringList list;
    for (const AnsiString& s : params) list.Add(s);
    return list.CommaText();
  }
  // Executes the action to its end and returns its result: 1 when it completed, also after an
  // ignored error, and 0 when it aborted.
  int Run(const AnsiString& action, const TLines& params) {
    TNativeRun run(host, action, Comma(params), 3, 100000, {}, 0);
    run.Execute();
    return run.Result;
  }
  TValue At(int root, const AnsiString& key, const AnsiString& name) {
    auto v = host.Reg.find({root, key, name});
    return v == host.Reg.end() ? TValue{0, "<none>"} : v->second;
  }
};

// Each case writes the same value into an emptied registry and compares type and bytes. Numbers
// are stored lowest byte first: 305419896 is 0x12345678 and becomes 78 56 34 12. Both -1 and
// 4294967295 give four ff bytes, so the signed and the unsigned spelling are accepted.
TEST_F(NativeSettings, WriteRegistryTypesAndBytes) {
  const struct {
    const char* type;
    AnsiString data;
    bool before;  // an existing list "a"
    TValue expected;
  } kCases[] = {
      {"STRING", "C:\\App", false, {1, Z("C:\\App\0")}},
      {"EXPANDSTRING", "%ProgramFiles%\\A", false, {2, Z("%ProgramFiles%\\A\0")}},
      {"INTEGER", "305419896", false, {4, Z("\x78\x56\x34\x12")}},
      {"INTEGER", "-1", false, {4, Z("\xff\xff\xff\xff")}},
      {"INTEGER", "4294967295", false, {4, Z("\xff\xff\xff\xff")}},
      {"BINARY", "00FFa01B", false, {3, Z("\x00\xff\xa0\x1b")}},
      {"BINARY", "", false, {3, ""}},
      {"APPEND", "b", false, {7, Z("b\0\0")}},
      {"APPEND", "b", true, {7, Z("a\0b\0\0")}},
      {"PREPEND", "b", true, {7, Z("b\0a\0\0")}},
      {"PREPEND", "b", false, {7, Z("b\0\0")}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.data);
    host.Reg.clear();
    // The list "a" is one item with its zero plus the zero that ends the list. Appending "b" has
    // to go in between those two, not behind them.
    if (c.before) host.Reg[{2, "Software\\T", "v"}] = {7, Z("a\0\0")};
    EXPECT_EQ(Run("Write Registry", {"FALSE", "2", "Software\\T", "v", c.data, c.type}), 1);
    EXPECT_EQ(At(2, "Software\\T", "v"), c.expected);
    EXPECT_TRUE(host.Questions.empty());
  }
  // The counters run across all cases, so each write must have chosen the package's view once and
  // reset it once.
  EXPECT_EQ(host.Views, static_cast<int>(std::size(kCases)));
  EXPECT_EQ(host.Resets, host.Views) << "every write returns to the 32-bit view";
}

// Only an existing list is extended. The old plain string is dropped and the value becomes a list
// of one item, whereas "x", "y" gains "z" as its last item.
TEST_F(NativeSettings, AppendReplacesAValueOfAnotherType) {
  host.Reg[{1, "K", "v"}] = {1, Z("old\0")};
  Run("Write Registry", {"FALSE", "1", "K", "v", "new", "APPEND"});
  EXPECT_EQ(At(1, "K", "v"), (TValue{7, Z("new\0\0")}));
  host.Reg[{1, "K", "w"}] = {7, Z("x\0y\0\0")};
  Run("Write Registry", {"FALSE", "1", "K", "w", "z", "APPEND"});
  EXPECT_EQ(At(1, "K", "w"), (TValue{7, Z("x\0y\0z\0\0")}));
}

// Follows one host through a success, a permanent write, a bad number and an unknown type. The
// undo counts and tickets carry over from step to step, so the order of the steps matters.
TEST_F(NativeSettings, WriteRegistryFrameUndoAndFailures) {
  EXPECT_EQ(Run("Write Registry", {"FALSE", "0", ".abc", "", "abcfile", "STRING"}), 1);
  EXPECT_EQ(host.Trace_, (TLines{"      <NATIVE INSTALL>", "        <Write Registry>",
                                 "        < HKEY_CLASSES_ROOT\\.abc\\abcfile >",
                                 "        </Write Registry>", "      </NATIVE INSTALL>"}));
  ASSERT_EQ(host.Undo.size(), 1u);
  EXPECT_EQ(host.Undo[0].first, "Write Registry");
  // The record holds the root as a signed 32-bit handle: HKEY_CLASSES_ROOT is 0x80000000, which
  // reads as -2147483648. The last item is the empty name of the default value.
  EXPECT_EQ(host.Undo[0].second, (TLines{"-2147483648", ".abc", ""}));
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "512");

  // Permanent: no undo record.
  Run("Write Registry", {"TRUE", "3", "S", "n", "x", "STRING"});
  EXPECT_EQ(host.Undo.size(), 1u);

  // Not a decimal number: error 1700, nothing written, the record taken back.
  host.Trace_.clear();
  Run("Write Registry", {"FALSE", "1", "K", "n", "1x", "INTEGER"});
  EXPECT_EQ(At(1, "K", "n").data, "<none>");
  ASSERT_EQ(host.Undo.size(), 2u);
  // The permanent write took no ticket, so the failed one has number 2. Its record was added
  // before the number was converted and has to be withdrawn, or a rollback would undo a write that
  // never happened.
  EXPECT_EQ(host.Dropped, (std::vector<uint64_t>{2}));
  EXPECT_NE(std::find(host.Trace_.begin(), host.Trace_.end(), "          < Error 1700\r\r"
                      "HKEY_CURRENT_USER\\K\\n\\1x\\ >"),
            host.Trace_.end());

  // An unknown type: nothing written, its record dropped, no success line, still complete.
  host.Trace_.clear();
  EXPECT_EQ(Run("Write Registry", {"FALSE", "1", "K", "m", "x", "QWORD"}), 1);
  EXPECT_EQ(At(1, "K", "m").data, "<none>");
  // The successful write above leaves five lines; here the one with the key and value is absent.
  EXPECT_EQ(host.Trace_.size(), 4u);
  EXPECT_EQ(host.Undo.size(), 2u) << "no record for a type that writes nothing";
}

// The root is matched as text: "02" is refused although it has the value 2. Falling back to some
// default root would put the value where nobody expects it.
TEST_F(NativeSettings, RootOutsideTheTableIsRefused) {
  for (const char* root : {"4", "9", "-1", "", "02", "x"}) {
    SCOPED_TRACE(root);
    host.Questions.clear();
    host.Undo.clear();
    // The empty policy makes the action ask. The host answers No, and the action still completes
    // with 1; only ABORT, tried after the loop, gives 0.
    SetVariable("NATIVE_ERROR", "", "test");
    EXPECT_EQ(Run("Write Registry", {"FALSE", root, "K", "n", "v", "STRING"}), 1);
    EXPECT_TRUE(host.Reg.empty()) << "nothing written under any root";
    EXPECT_TRUE(host.Undo.empty());
    ASSERT_EQ(host.Questions.size(), 1u);
    EXPECT_EQ(host.Questions[0].find("Unknown registry root \"" + AnsiString(root) + "\"\r\r"), 0u);
  }
  SetVariable("NATIVE_ERROR", "ABORT", "test");
  EXPECT_EQ(Run("Write Registry", {"FALSE", "7", "K", "n", "v", "STRING"}), 0);
}

// Two failures and then a success: the third attempt stores the number, and the undo record stays
// because the write did happen in the end.
TEST_F(NativeSettings, RetriedWriteSucceeds) {
  SetVariable("NATIVE_ERROR", "RETRY", "test");
  host.WriteFaults[{2, "K", "v"}] = 2;
  EXPECT_EQ(Run("Write Registry", {"FALSE", "2", "K", "v", "7", "INTEGER"}), 1);
  EXPECT_EQ(At(2, "K", "v"), (TValue{4, Z("\x07\0\0\0")}));
  EXPECT_TRUE(host.Dropped.empty());
}

// One file type action carries out a whole set of registry writes through nested runs, each with
// its own trace block and undo record.
TEST_F(NativeSettings, FileTypeNestsItsWrites) {
  // Each verb is a comma text of its own: name, command arguments, DDE command, application and
  // topic. Joining them again gives the single parameter that holds all verbs.
  const AnsiString verbs = Comma({Comma({"open", "\"%1\"", "", "", ""}),
                                  Comma({"print", "/p \"%1\"", "[print(\"%1\")]", "App", "System"})});
  EXPECT_EQ(Run("Create File Type", {"Bramble.Doc", "C:\\App\\app.exe", "Bramble document",
                                     "C:\\App\\doc.ico", "2", ".bdoc,.bdc", verbs}),
            1);
  // Nine writes: the description, the icon, two extensions, two commands and three DDE entries.
  // The verb "open" has an empty DDE command and so gets no ddeexec keys.
  const std::map<AnsiString, AnsiString> kExpected = {
      {"Bramble.Doc", "Bramble document"},
      {"Bramble.Doc\\DefaultIcon", "C:\\App\\doc.ico,2"},
      {".bdoc", "Bramble.Doc"},
      {".bdc", "Bramble.Doc"},
      {"Bramble.Doc\\Shell\\open\\Command", "\"C:\\App\\app.exe\" \"%1\""},
      {"Bramble.Doc\\Shell\\print\\Command", "\"C:\\App\\app.exe\" /p \"%1\""},
      {"Bramble.Doc\\Shell\\print\\ddeexec", "[print(\"%1\")]"},
      {"Bramble.Doc\\Shell\\print\\ddeexec\\application", "App"},
      {"Bramble.Doc\\Shell\\print\\ddeexec\\topic", "System"},
  };
  std::map<AnsiString, AnsiString> written;
  // The writes all go to root 0 and to default values of type 1. The zero at the end of the data
  // is cut off so that it can be compared with plain text.
  for (const auto& [k, v] : host.Reg) {
    EXPECT_EQ(std::get<0>(k), 0);
    EXPECT_EQ(std::get<2>(k), "");
    EXPECT_EQ(v.type, 1u);
    written[std::get<1>(k)] = v.data.substr(0, v.data.size() - 1);
  }
  EXPECT_EQ(written, kExpected);
  EXPECT_EQ(host.Undo.size(), kExpected.size()) << "one record per nested write";
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "5120") << "nested writes add no progress";
  EXPECT_EQ(host.Trace_[1], "        <Create File Type>");
  EXPECT_EQ(host.Trace_[2], "        <Write Registry>");
  EXPECT_EQ(host.Trace_[host.Trace_.size() - 3],
            "        < Bramble.Doc: Bramble document/C:\\App\\app.exe >");
  EXPECT_EQ(host.Trace_[host.Trace_.size() - 2], "        </Create File Type>");

  // A nested write that aborts ends the file type there.
  host.Reg.clear();
  SetVariable("NATIVE_ERROR", "ABORT", "test");
  // This write never succeeds. With ABORT the action stops at the first extension, so ".bdc",
  // which comes after it, must not appear.
  host.WriteFaults[{0, ".bdoc", ""}] = -1;
  EXPECT_EQ(Run("Create File Type", {"Bramble.Doc", "a.exe", "d", "", "", ".bdoc,.bdc", ""}), 0);
  EXPECT_EQ(host.Reg.count({0, ".bdc", ""}), 0u);
  EXPECT_EQ(host.Reg.count({0, "Bramble.Doc\\DefaultIcon", ""}), 0u) << "no icon file, no key";
}

// The helpers are called on a run that was not executed, as another action would call them for its
// own settings. Their last argument marks a write as permanent.
TEST_F(NativeSettings, NestedWritesHelpers) {
  TNativeRun run(host, "Install Service", "a,b", 1, 0, {}, 0);
  EXPECT_TRUE(run.WriteRegistryString(2, "SYSTEM\\S", "Description", "d", false));
  EXPECT_TRUE(run.WriteRegistryInteger(2, "SYSTEM\\S", "Count", 3, true));
  EXPECT_EQ(At(2, "SYSTEM\\S", "Description"), (TValue{1, Z("d\0")}));
  EXPECT_EQ(At(2, "SYSTEM\\S", "Count"), (TValue{4, Z("\x03\0\0\0")}));
  EXPECT_EQ(host.Undo.size(), 1u) << "the permanent one records nothing";
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "0") << "nested runs step nothing";
}

// The parameter for the window maps to the Windows show commands: "0" to 1 for normal, "1" to 3
// for maximized and "2" to 7 for minimized without focus. An empty or unknown number falls back to
// normal.
TEST_F(NativeSettings, ShortcutLinkAndFolder) {
  const struct {
    const char* show;
    int command;
  } kShows[] = {{"0", 1}, {"1", 3}, {"2", 7}, {"", 1}, {"5", 1}};
  for (const auto& s : kShows) {
    SCOPED_TRACE(s.show);
    // Only the links are cleared between the rounds. The folders stay, so the check after the loop
    // shows that the later rounds found the folder and did not make it again.
    host.Links.clear();
    EXPECT_EQ(Run("Create Shortcut", {"App", "Starts it", "C:\\Menu\\Bramble", "C:\\App\\a.exe",
                                      "/x", "C:\\App", "C:\\App\\a.ico", "3", s.show}),
              1);
    ASSERT_EQ(host.Links.size(), 1u);
    const auto& l = host.Links[0];
    EXPECT_EQ(l.linkFile, "C:\\Menu\\Bramble\\App.lnk");
    EXPECT_EQ(l.target, "C:\\App\\a.exe");
    // The working folder gains a closing backslash; an empty one stays empty, as the last run of
    // this test shows.
    EXPECT_EQ(l.workingFolder, "C:\\App\\");
    EXPECT_EQ(l.arguments, "/x");
    EXPECT_EQ(l.description, "Starts it");
    EXPECT_EQ(l.iconFile, "C:\\App\\a.ico");
    EXPECT_EQ(l.iconIndex, 3);
    EXPECT_EQ(l.showCommand, s.command);
  }
  EXPECT_EQ(host.Dirs, (TLines{"C:\\Menu\\Bramble"})) << "the folder is made once, nested";
  ASSERT_GE(host.Undo.size(), 2u);
  // The folder's record comes before that of the link inside it, in the order they were made.
  EXPECT_EQ(host.Undo[0], (std::pair<AnsiString, TLines>{"Create Folder", {"C:\\Menu\\Bramble"}}));
  EXPECT_EQ(host.Undo[1], (std::pair<AnsiString, TLines>{"Create File", {"C:\\Menu\\Bramble\\App.lnk"}}));

  host.Links.clear();
  Run("Create Shortcut", {"B", "", "C:\\Menu\\Bramble", "b.exe", "", "", "", "x", "0"});
  EXPECT_EQ(host.Links[0].workingFolder, "");
  EXPECT_EQ(host.Links[0].iconIndex, 0);
}

// The folder is there from the start, so no folder record is made and tickets 1 and 2 belong to
// the two links. A failure without a text from the host gets the action's own message, otherwise
// the host's text is used.
TEST_F(NativeSettings, ShortcutFailureTexts) {
  host.Dirs = {"C:\\M"};
  SetVariable("NATIVE_ERROR", "", "test");
  host.LinkFails = true;
  EXPECT_EQ(Run("Create Shortcut", {"A", "", "C:\\M", "a.exe", "", "", "", "", "0"}), 1);
  host.LinkError = "Class not registered";
  Run("Create Shortcut", {"A", "", "C:\\M", "a.exe", "", "", "", "", "0"});
  ASSERT_EQ(host.Questions.size(), 2u);
  EXPECT_EQ(host.Questions[0].find("Unable to create shortcut\r\rC:\\M\\A.lnk\r\r"), 0u);
  EXPECT_EQ(host.Questions[1].find("Class not registered\r\rC:\\M\\A.lnk\r\r"), 0u);
  EXPECT_EQ(host.Dropped, (std::vector<uint64_t>{1, 2}));
}

// Modes are "0" for write, "1" for write only when absent and "2" for delete. Joins are "0" for
// value before old, "1" for old before value and "2" for replace. The value brings its own
// semicolon, as the action adds none: "C:\A" and ";C:\B" with join "1" give "C:\A;C:\B".
TEST_F(NativeSettings, EnvironmentJoinsAndModes) {
  const char kUser[] = "Environment";
  const struct {
    const char* mode;
    const char* join;
    bool exists;
    uint32_t oldType;
    TValue expected;
    bool undo;
  } kCases[] = {
      {"0", "1", true, 1, {1, Z("C:\\A;C:\\B\0")}, true},    // old + value, no separator
      {"0", "0", true, 1, {1, Z(";C:\\BC:\\A\0")}, true},    // value + old
      {"0", "2", true, 2, {1, Z(";C:\\B\0")}, true},          // replaced, plain text
      {"0", "1", true, 2, {2, Z("C:\\A;C:\\B\0")}, true},    // the expandable type is kept
      {"0", "1", false, 0, {1, Z(";C:\\B\0")}, true},
      {"1", "1", true, 1, {1, Z("C:\\A\0")}, false},          // only when absent
      {"1", "1", false, 0, {1, Z(";C:\\B\0")}, true},
      {"2", "0", true, 1, {0, "<none>"}, false},                // deleted
      {"2", "0", false, 0, {0, "<none>"}, false},               // nothing to delete
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("mode ") + c.mode + " join " + c.join);
    host.Reg.clear();
    host.Undo.clear();
    host.Questions.clear();
    SetVariable("NATIVE_ERROR", "", "test");
    if (c.exists) host.Reg[{1, kUser, "BPATH"}] = {c.oldType, Z("C:\\A\0")};
    EXPECT_EQ(Run("Set Environment", {"BPATH", ";C:\\B", c.mode, c.join, "TRUE", "FALSE"}), 1);
    EXPECT_EQ(At(1, kUser, "BPATH"), c.expected);
    EXPECT_TRUE(host.Questions.empty());
    if (c.undo) {
      ASSERT_EQ(host.Undo.size(), 1u);
      // The record keeps the text that was added, not the joined result, together with the type
      // written. Its last item is TRUE only for a replacement. The root is HKEY_CURRENT_USER,
      // 0x80000001 as a signed number.
      EXPECT_EQ(host.Undo[0].second,
                (TLines{"-2147483647", kUser, "BPATH", ";C:\\B", IntToStr(c.expected.type),
                        AnsiString(c.join) == "2" ? "TRUE" : "FALSE"}));
    } else {
      EXPECT_TRUE(host.Undo.empty());
    }
  }
  host.Reg.clear();
  host.Undo.clear();
  // The cases above have already broadcast, so only the difference made by the system-wide write
  // is checked.
  const int broadcasts = host.Broadcasts;
  Run("Set Environment", {"BSYS", "1", "0", "2", "FALSE", "TRUE"});
  EXPECT_EQ(At(2, "System\\CurrentControlSet\\Control\\Session Manager\\Environment", "BSYS"),
            (TValue{1, Z("1\0")}));
  EXPECT_TRUE(host.Undo.empty()) << "undo flag off";
  EXPECT_EQ(host.Broadcasts, broadcasts + 1);
}

// Modes are "0" for set, "1" for set only when absent, "2" for delete the key, "3" for put the
// value in front of a list and "4" for take it out of one. Items are compared whole and without
// regard to case: "A" removes "a", but "b" leaves "ab" alone.
TEST_F(NativeSettings, IniModes) {
  const char kFile[] = "C:\\App\\app.ini";
  const struct {
    const char* mode;
    const char* before;  // nullptr: no key
    const char* value;
    const char* after;   // nullptr: no key
    bool record;
  } kCases[] = {
      {"0", "old", "new", "new", true},
      {"0", nullptr, "new", "new", true},
      {"1", "old", "new", "old", false},
      {"1", nullptr, "new", "new", true},
      {"2", "old", "", nullptr, false},
      {"3", "a, b", "c", "c, a, b", true},
      {"3", nullptr, "c", "c", true},
      {"4", "a, b, c", "b", "a, c", false},
      {"4", "a, b, c", "c", "a, b", false},
      {"4", "a, b, c", "A", "b, c", false},
      {"4", "a, b, c", "x", "a, b, c", false},
      {"4", "ab, b", "b", "ab", false},     // whole items only
      {"4", "ab, abc", "b", "ab, abc", false},
      {"4", " b ", "b", nullptr, false},    // the last item: the key goes
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("mode ") + c.mode + " " + (c.before ? c.before : "-") + " " + c.value);
    host.Ini.clear();
    host.Undo.clear();
    if (c.before) host.Ini[{kFile, "Main", "List"}] = c.before;
    EXPECT_EQ(Run("Edit INI File", {kFile, "Main", "List", c.value, c.mode}), 1);
    auto v = host.Ini.find({kFile, "Main", "List"});
    EXPECT_EQ(v == host.Ini.end() ? AnsiString("<none>") : v->second,
              c.after ? AnsiString(c.after) : AnsiString("<none>"));
    // An action may add a record and withdraw it again, and the host keeps both facts, so the
    // difference tells what is still in force.
    EXPECT_EQ(host.Undo.size() - host.Dropped.size(), c.record ? 1u : 0u);
    if (c.record) {
      EXPECT_EQ(host.Undo[0].second,
                (TLines{kFile, "Main", "List", AnsiString(c.mode) == "3" ? c.value : ""}));
    }
    // Undo is emptied at the top of the loop, so the dropped tickets must not carry over: the
    // unsigned subtraction would count them against the next case.
    host.Dropped.clear();
  }
}

// "[~]" parts the items, a leading "+" marks a group, and "$NULL$" turns into "~" in the result.
// Splitting removes the plus sign from the groups.
TEST(NativeLists, TildeLists) {
  TLines plain, groups;
  SplitTildeList("Tcpip[~]+NetBIOSGroup[~]Afd[~]$NULL$x", plain, groups);
  EXPECT_EQ(plain, (TLines{"Tcpip", "Afd", "~x"}));
  EXPECT_EQ(groups, (TLines{"NetBIOSGroup"}));
  // Joining puts the plain names first and the groups after them with their plus sign, so "Afd"
  // moves ahead of "+Grp". Each item ends in a zero, and one more zero ends the list.
  EXPECT_EQ(JoinTildeList("Tcpip[~]+Grp[~]Afd"), Z("Tcpip\0Afd\0+Grp\0\0"));
  EXPECT_EQ(JoinTildeList("+Grp[~]+Two"), Z("+Grp\0+Two\0\0"));
  EXPECT_EQ(JoinTildeList("Tcpip"), Z("Tcpip\0\0"));
}

TEST(NativeLists, NameValueLines) {
  TLines names, values;
  // Blank lines are skipped and only the first "=" separates name and value, so "Port=5=5" gives
  // "5=5". A line without "=" is a name with an empty value, which keeps both lists the same
  // length.
  SplitNameValueLines("Server=db1$NEWLINE$$NEWLINE$Port=5=5$NEWLINE$Flag", names, values);
  EXPECT_EQ(names, (TLines{"Server", "Port", "Flag"}));
  EXPECT_EQ(values, (TLines{"db1", "5=5", ""}));
  // The lists still hold the three entries from above; empty input must clear them and not leave
  // the old ones.
  SplitNameValueLines("", names, values);
  EXPECT_TRUE(names.empty() && values.empty());
}

}  // namespace
