// The pin-list rule and the pin unit over a made-up shell: which places are pinned and unpinned,
// which verbs match, and what the fallback to the shortcut's target renames.
#include "backends/pin/Pinning.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Keeps the order given, which matters for the identity list, where a file and its identity stand
// next to each other.
TStringList List(std::initializer_list<const char*> lines) {
  TStringList l;
  for (const char* s : lines) l.Add(s);
  return l;
}

// One call of the ApplyPinList callback, with its arguments in the same order. `taskbar` and
// `start` say which places it concerns, `pin` whether they are put on or taken off.
struct Call {
  std::string file, second;
  bool taskbar, start, pin;
  bool operator==(const Call&) const = default;
};
// Used by gtest when a comparison fails. A call for both places prints as "pin a.lnk 7 X (a.exe)",
// with the same 7 and X as in the list entries.
std::ostream& operator<<(std::ostream& o, const Call& c) {
  return o << (c.pin ? "pin " : "unpin ") << c.file << (c.taskbar ? " 7" : "")
           << (c.start ? " X" : "") << " (" << c.second << ")";
}

// Records what ApplyPinList asks for instead of doing it, so the tests compare whole sequences,
// order included.
std::vector<Call> Calls(bool pin, const TStringList& olds, const TStringList& news) {
  std::vector<Call> calls;
  ApplyPinList(pin, olds, news,
               [&](const AnsiString& f, const AnsiString& s, bool tb, bool sm, bool p) {
                 calls.push_back({f, s, tb, sm, p});
               });
  return calls;
}

// The first two bars split an entry and later ones stay in the last field, so "a|X|b|c" has "b|c"
// as its second. Missing fields come back empty.
TEST(PinList, EntryFields) {
  const struct {
    const char *line, *file, *flags, *second;
  } cases[] = {{"C:\\M\\A.lnk|X7|C:\\A.exe", "C:\\M\\A.lnk", "X7", "C:\\A.exe"},
               {"C:\\M\\A.lnk||C:\\A.exe", "C:\\M\\A.lnk", "", "C:\\A.exe"},
               {"C:\\M\\A.lnk|7", "C:\\M\\A.lnk", "7", ""},
               {"C:\\M\\A.lnk", "C:\\M\\A.lnk", "", ""},
               {"a|X|b|c", "a", "X", "b|c"}};
  for (const auto& c : cases) {
    const TPinEntry e = ParsePinEntry(c.line);
    EXPECT_EQ(e.file, c.file) << c.line;
    EXPECT_EQ(e.flags, c.flags) << c.line;
    EXPECT_EQ(e.second, c.second) << c.line;
  }
}

// Pin mode asks for the difference between the lists. Going from X to 7, the new place 7 is pinned
// first and then X, no longer wanted, is unpinned. Shortcuts missing from the new list lose their
// old places after the new entries are handled. File names match without regard to case, and the
// order of the flags does not matter.
TEST(PinList, PinModeComparesOldAndNewPlaces) {
  const struct {
    const char* what;
    std::vector<const char*> olds, news;
    std::vector<Call> calls;
  } cases[] = {
      {"new entry, nothing before", {}, {"a.lnk|X7|a.exe"}, {{"a.lnk", "a.exe", true, true, true}}},
      {"Start menu kept, taskbar added", {"a.lnk|X|a.exe"}, {"a.lnk|X7|a.exe"},
       {{"a.lnk", "a.exe", true, false, true}}},
      {"Start menu swapped for taskbar", {"a.lnk|X|a.exe"}, {"a.lnk|7|a.exe"},
       {{"a.lnk", "a.exe", true, false, true}, {"a.lnk", "a.exe", false, true, false}}},
      {"same places: nothing to do", {"a.lnk|7X|a.exe"}, {"A.LNK|X7|a.exe"}, {}},
      {"shortcut gone from the new run", {"old.lnk|7|o.exe"}, {"a.lnk|X|a.exe"},
       {{"a.lnk", "a.exe", false, true, true}, {"old.lnk", "o.exe", true, false, false}}},
      {"empty flags skipped on both sides", {"b.lnk||b.exe"}, {"a.lnk||a.exe"}, {}},
      {"old entry with empty flags takes nothing away", {"a.lnk||a.exe"}, {"a.lnk|X|a.exe"},
       {{"a.lnk", "a.exe", false, true, true}}},
  };
  for (const auto& c : cases) {
    // Filled by hand because List takes a braced list, not the vectors of the table.
    TStringList olds, news;
    for (const char* s : c.olds) olds.Add(s);
    for (const char* s : c.news) news.Add(s);
    EXPECT_EQ(Calls(true, olds, news), c.calls) << c.what;
  }
}

// a.lnk comes off both places although the new list still has it, and b.lnk gives no call because
// its flags are empty.
TEST(PinList, UnpinModeTakesOffEveryOldPlaceAndIgnoresTheNewList) {
  EXPECT_EQ(Calls(false, List({"a.lnk|X7|a.exe", "b.lnk||b.exe", "c.lnk|7|c.exe"}),
                  List({"a.lnk|X7|a.exe"})),
            (std::vector<Call>{{"a.lnk", "a.exe", true, true, false},
                               {"c.lnk", "c.exe", true, false, false}}));
}

// A shell whose items offer the verbs given per file, with language files per module.
class FakeShell : public TPinSystem {
 public:
  // Version 6.1 allows both places; tests about older systems replace it.
  TWindowsVersion version{true, 6, 1, 1};
  std::set<std::string> files;
  // The key must equal the folder, a backslash and the name, as OpenVerbs joins them.
  std::map<std::string, std::vector<std::string>> verbs;  // by file path
  std::map<std::string, std::map<int, std::string>> modules;
  // Logs in call order, one text per call, such as "C:\M\App.lnk: Pin to Taskbar" in `invoked`.
  std::vector<std::string> invoked, moves, progress, appIds;
  std::string quickLaunch = "C:\\QL\\";
  std::string failure;  // what OpenVerbs reports missing
  bool doItFails = false;
  // The depth must be back at 0 after a call, while the other counter keeps growing and shows how
  // often COM was started at all.
  int comDepth = 0, comInits = 0;

  // Reads the verbs from the shell at each call instead of copying them, so the shell must outlive
  // the list.
  class Verbs : public TShellVerbs {
   public:
    Verbs(FakeShell& s, std::string file) : s_(s), file_(std::move(file)) {}
    // operator[] adds an empty list for a path no test has set, so such a file simply offers no
    // verbs.
    int Count() override { return static_cast<int>(s_.verbs[file_].size()); }
    AnsiString Name(int i) override { return s_.verbs[file_].at(i); }
    void DoIt(int i) override {
      // Throws before the log entry is made, so a failed verb does not show up in `invoked`.
      if (s_.doItFails) throw Exception("not implemented");
      s_.invoked.push_back(file_ + ": " + s_.verbs[file_].at(i));
    }

   private:
    FakeShell& s_;
    std::string file_;
  };

  TWindowsVersion Version() override { return version; }
  bool FileExists(const AnsiString& p) override { return files.count(p) != 0; }
  bool InitCom() override {
    ++comDepth;
    ++comInits;
    return true;
  }
  void DoneCom() override { --comDepth; }
  std::unique_ptr<TShellVerbs> OpenVerbs(const AnsiString& folder, const AnsiString& name,
                                         AnsiString& why) override {
    // Hands back whatever status word the test has set, before looking at the item at all.
    if (!failure.empty()) {
      why = failure;
      return nullptr;
    }
    return std::make_unique<Verbs>(*this, folder + "\\" + name);
  }
  // Logs the request and leaves `files` alone, so a rename has no effect on later FileExists
  // calls.
  void MoveFile(const AnsiString& from, const AnsiString& to) override {
    moves.push_back(from + " -> " + to);
  }
  AnsiString QuickLaunchFolder() override { return quickLaunch; }
  AnsiString SystemFolder() override { return "C:\\Sys\\"; }
  // Takes each module path that starts with `root` and ends with `name`. The size test keeps the
  // subtraction from wrapping when the path is shorter than the name. Results come in map order,
  // so de-DE stands before en-US.
  std::vector<AnsiString> FindFiles(const AnsiString& root, const AnsiString& name) override {
    std::vector<AnsiString> found;
    for (const auto& [m, _] : modules)
      if (m.rfind(root, 0) == 0 && m.size() >= name.size() &&
          m.compare(m.size() - name.size(), name.size(), name) == 0)
        found.push_back(m);
    return found;
  }
  // An unknown module and an unknown id both give an empty text, as on the real system.
  AnsiString LoadModuleString(const AnsiString& module, int id) override {
    auto m = modules.find(module);
    if (m == modules.end()) return "";
    auto t = m->second.find(id);
    return t == m->second.end() ? "" : t->second;
  }
  bool SameLocaleText(const AnsiString& a, const AnsiString& b) override { return SameText(a, b); }
  void SetShortcutAppUserModelID(const AnsiString& f, const AnsiString& id) override {
    appIds.push_back(f + "=" + id);
  }
  void Progress(const AnsiString& verb, int i, int n) override {
    progress.push_back(verb + " " + std::to_string(i) + "/" + std::to_string(n));
  }
};

// The ampersand marks the accelerator letter, as in the shell's own menus; matching has to see
// past it.
const std::map<int, std::string> kEnglish = {{kPinToStartMenuText, "Pin to Start Men&u"},
                                             {kUnpinFromStartMenuText, "Unpin from Start Men&u"},
                                             {kPinToTaskbarText, "Pin to Tas&kbar"},
                                             {kUnpinFromTaskbarText, "Unpin from Tas&kbar"}};
// The Start-menu text repeats the English one on purpose of the duplicate check: two files give
// it, and the merged list must hold it once.
const std::map<int, std::string> kGerman = {{kPinToTaskbarText, "An Taskleiste anheften"},
                                            {kPinToStartMenuText, "Pin to Start Men&u"}};

class PinUnit : public ::testing::Test {
 protected:
  FakeShell shell;
  void SetUp() override {
    shell.modules["C:\\Sys\\en-US\\shell32.dll.mui"] = kEnglish;
    shell.modules["C:\\Sys\\de-DE\\shell32.dll.mui"] = kGerman;
    // Spelled differently from the texts in the language files, so the result shows which module
    // was read.
    shell.modules["C:\\Sys\\shell32.dll"] = {{kPinToStartMenuText, "Pin to Start &menu"}};
    shell.files = {"C:\\M\\App.lnk", "C:\\P\\App.exe"};
  }
};

// For pinning to the taskbar the German text sorts before the English one. For the Start menu both
// files give the same text and one is left. The German table has no unpin text, and that gap adds
// no empty entry.
TEST_F(PinUnit, VerbTextsOfEveryLanguageFileSortedOnce) {
  EXPECT_EQ(GetPinVerbTexts(shell, true, true),
            (std::vector<AnsiString>{"An Taskleiste anheften", "Pin to Tas&kbar"}));
  EXPECT_EQ(GetPinVerbTexts(shell, true, false), (std::vector<AnsiString>{"Pin to Start Men&u"}));
  EXPECT_EQ(GetPinVerbTexts(shell, false, false),
            (std::vector<AnsiString>{"Unpin from Start Men&u"}));
  // Before Vista there are no language files: the Start-menu text of shell32.dll, no taskbar.
  shell.version = {true, 5, 1, 3};
  EXPECT_EQ(GetPinVerbTexts(shell, true, false), (std::vector<AnsiString>{"Pin to Start &menu"}));
  EXPECT_TRUE(GetPinVerbTexts(shell, true, true).empty());
}

TEST_F(PinUnit, VerbMatchesWithOrWithoutItsAccelerator) {
  // An accelerator in another position or other letter case still matches. A text for the opposite
  // action or the other place does not, and neither does the empty name of a separator.
  const struct {
    const char* name;
    bool pin, taskbar, match;
  } cases[] = {{"Pin to Tas&kbar", true, true, true}, {"Pin to Taskbar", true, true, true},
               {"pin to &taskbar", true, true, true}, {"An Taskleiste anheften", true, true, true},
               {"Pin to Taskbar", false, true, false}, {"Pin to Taskbar", true, false, false},
               {"Unpin from Start Menu", false, false, true}, {"", true, true, false},
               {"Open", true, true, false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsPinVerb(shell, c.name, c.pin, c.taskbar), c.match) << c.name;
}

// The three flags are taskbar, Start menu and pin. Verbs are invoked in menu order, and progress
// counts from 1, so the second of four is reported as 2/4 and "Delete" is not reached.
TEST_F(PinUnit, ShortcutVerbsInvokedForEachRequestedPlace) {
  shell.verbs["C:\\M\\App.lnk"] = {"&Open", "Pin to Tas&kbar", "Pin to Start Men&u", "Delete"};
  EXPECT_EQ(PinShortcut(shell, "C:\\M\\App.lnk", "C:\\P\\App.exe", true, true, true), "");
  EXPECT_EQ(shell.invoked, (std::vector<std::string>{"C:\\M\\App.lnk: Pin to Tas&kbar",
                                                     "C:\\M\\App.lnk: Pin to Start Men&u"}));
  // The walk ends once both places are done.
  EXPECT_EQ(shell.progress, (std::vector<std::string>{"&Open 1/4", "Pin to Tas&kbar 2/4",
                                                      "Pin to Start Men&u 3/4"}));
  EXPECT_TRUE(shell.moves.empty());
  EXPECT_EQ(shell.comDepth, 0);
}

// Both verbs are on offer in each case, so the version alone decides: 6.1 uses both, 6.0 the Start
// menu, 5.0 and 4.10 neither. A place the system lacks is no error, and the status stays empty.
TEST_F(PinUnit, WindowsVersionLimitsThePlaces) {
  shell.verbs["C:\\M\\App.lnk"] = {"Pin to Taskbar", "Pin to Start Menu"};
  const struct {
    TWindowsVersion v;
    std::vector<std::string> invoked;
  } cases[] = {{{true, 6, 1, 0},
                {"C:\\M\\App.lnk: Pin to Taskbar", "C:\\M\\App.lnk: Pin to Start Menu"}},
               {{true, 6, 0, 2}, {"C:\\M\\App.lnk: Pin to Start Menu"}},
               {{true, 5, 0, 4}, {}},
               {{false, 4, 10, 0}, {}}};
  for (const auto& c : cases) {
    shell.version = c.v;
    // The shell is shared by the cases, so the log of the one before has to go.
    shell.invoked.clear();
    EXPECT_EQ(PinShortcut(shell, "C:\\M\\App.lnk", "", true, true, true), "");
    EXPECT_EQ(shell.invoked, c.invoked) << c.v.Major << "." << c.v.Minor;
  }
}

// The shortcut offers no taskbar verb, so the verb of Tool.exe is used. The link made that way is
// expected under the target's name, Tool.lnk, and is renamed to App.lnk after the shortcut. The
// status is "FAIL" even though the fallback found its verb.
TEST_F(PinUnit, FallbackPinsTheTargetAndRenamesItsLink) {
  shell.verbs["C:\\M\\App.lnk"] = {"Open", "Pin to Start Menu"};
  shell.verbs["C:\\P\\App.exe"] = {"Open", "Pin to Taskbar"};
  shell.files.insert("C:\\P\\Tool.exe");
  shell.verbs["C:\\P\\Tool.exe"] = {"Pin to Taskbar"};
  EXPECT_EQ(PinShortcut(shell, "C:\\M\\App.lnk", "C:\\P\\Tool.exe", true, true, true), "FAIL");
  // The Start menu came from the shortcut; only the taskbar falls back to the target.
  EXPECT_EQ(shell.invoked, (std::vector<std::string>{"C:\\M\\App.lnk: Pin to Start Menu",
                                                     "C:\\P\\Tool.exe: Pin to Taskbar"}));
  EXPECT_EQ(shell.moves, (std::vector<std::string>{
                             "C:\\QL\\User Pinned\\TaskBar\\Tool.lnk -> "
                             "C:\\QL\\User Pinned\\TaskBar\\App.lnk"}));
  // One COM initialisation for the outer call; the nested one leaves it alone.
  EXPECT_EQ(shell.comInits, 1);
  EXPECT_EQ(shell.comDepth, 0);
}

// The reverse of the pinning fallback: App.lnk gets the target's name back, so that unpinning
// Tool.exe finds its link. The shortcut offers no verbs at all, so both places take this way, each
// with its own folder.
TEST_F(PinUnit, UnpinFallbackRenamesBackFirst) {
  shell.verbs["C:\\M\\App.lnk"] = {};
  shell.files.insert("C:\\P\\Tool.exe");
  shell.verbs["C:\\P\\Tool.exe"] = {"Unpin from Taskbar", "Unpin from Start Menu"};
  EXPECT_EQ(PinShortcut(shell, "C:\\M\\App.lnk", "C:\\P\\Tool.exe", true, true, false), "FAIL");
  EXPECT_EQ(shell.moves,
            (std::vector<std::string>{
                "C:\\QL\\User Pinned\\TaskBar\\App.lnk -> C:\\QL\\User Pinned\\TaskBar\\Tool.lnk",
                "C:\\QL\\User Pinned\\StartMenu\\App.lnk -> "
                "C:\\QL\\User Pinned\\StartMenu\\Tool.lnk"}));
  EXPECT_EQ(shell.invoked,
            (std::vector<std::string>{"C:\\P\\Tool.exe: Unpin from Taskbar",
                                      "C:\\P\\Tool.exe: Unpin from Start Menu"}));
}

TEST_F(PinUnit, StatusTextsForWhatIsMissingOrFails) {
  EXPECT_EQ(PinShortcut(shell, "C:\\M\\Gone.lnk", "C:\\P\\Gone.exe", true, true, true), "FILE");
  // The check for the file comes before COM is started, so there is nothing to undo.
  EXPECT_EQ(shell.comInits, 0);
  for (const char* missing : {"SHELL", "OLEFOLDER", "OLEFOLDERITEM"}) {
    shell.failure = missing;
    EXPECT_EQ(PinShortcut(shell, "C:\\M\\App.lnk", "", true, false, true), missing);
  }
  // Lets OpenVerbs succeed again; from here on the outcome depends on the verbs.
  shell.failure.clear();
  // No verb matches and there is no target to fall back on: nothing happens.
  shell.verbs["C:\\M\\App.lnk"] = {"Open"};
  EXPECT_EQ(PinShortcut(shell, "C:\\M\\App.lnk", "", true, true, true), "");
  shell.verbs["C:\\M\\App.lnk"] = {"Pin to Taskbar"};
  shell.doItFails = true;
  // An exception from a verb does not leave PinShortcut but becomes a status word.
  EXPECT_EQ(PinShortcut(shell, "C:\\M\\App.lnk", "", true, false, true), "EXCEPT");
  // Covers all the calls above: COM was closed again after each early return and after the
  // exception.
  EXPECT_EQ(shell.comDepth, 0);
}

TEST_F(PinUnit, PinStepWritesIdentitiesThenPinsFromTheRunLists) {
  shell.verbs["C:\\M\\App.lnk"] = {"Pin to Taskbar", "Unpin from Start Menu"};
  // The system and the run lists are shared state outside the fixture, and they point at locals of
  // this test.
  SetPinSystem(&shell);
  const TStringList pins = List({"C:\\M\\App.lnk|7|C:\\P\\App.exe"});
  const TStringList saved = List({"C:\\M\\App.lnk|X|C:\\P\\App.exe"});
  const TStringList ids = List({"C:\\M\\App.lnk", "Bramble.App", "C:\\M\\Odd.lnk"});
  // The lists are passed by address, so they must stay alive through the steps below.
  SetPinRunLists({&pins, &saved, &ids});
  // The saved list has X and the new one 7, so unpinning takes off the Start menu and pinning adds
  // the taskbar. Each step also writes the identities, which is why the pair appears twice in
  // appIds.
  RunNativePinStep(false);  // the previous run's Start-menu pin comes off
  RunNativePinStep(true);   // this run's taskbar pin goes on
  EXPECT_EQ(shell.invoked, (std::vector<std::string>{"C:\\M\\App.lnk: Unpin from Start Menu",
                                                     "C:\\M\\App.lnk: Pin to Taskbar"}));
  // Pairs only: the odd entry at the end has no identity.
  EXPECT_EQ(shell.appIds, (std::vector<std::string>{"C:\\M\\App.lnk=Bramble.App",
                                                    "C:\\M\\App.lnk=Bramble.App"}));
  // The installer road's step is the same object.
  shell.invoked.clear();
  // Here the lists are passed as arguments: no old pins, and one new taskbar pin.
  ShellPinSteps().RunPinStep(true, TStringList(), pins);
  EXPECT_EQ(shell.invoked, (std::vector<std::string>{"C:\\M\\App.lnk: Pin to Taskbar"}));
  // Undone before the locals go out of scope; otherwise the shared pointers would dangle in
  // whatever test runs next.
  SetPinRunLists({});
  SetPinSystem(nullptr);
}

}  // namespace
