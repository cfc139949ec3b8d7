/*
 * Turns lists of shortcuts into pin and unpin requests and carries them out by running the shell
 * verb whose text matches. RunNativePinStep picks the lists of the current run, RunPinStep writes
 * the application identities and hands over to ApplyPinList, which compares old and new entries
 * and calls PinShortcut for the places that differ. The system is reached through a TPinSystem, so
 * the logic here runs unchanged against a replacement. SetPinRunLists has to come before the step,
 * which treats a missing list as empty. The file-level state is shared without locking.
 */
#include "backends/pin/Pinning.h"

#include <algorithm>

namespace {

TPinSystem* g_override = nullptr;
TPinRunLists g_lists;
// Set while an outer PinShortcut holds COM initialised on the thread.
bool g_comByPinUnit = false;

int TextId(bool pin, bool taskbar) {
  if (taskbar) return pin ? kPinToTaskbarText : kUnpinFromTaskbarText;
  return pin ? kPinToStartMenuText : kUnpinFromStartMenuText;
}

AnsiString WithoutAmpersands(const AnsiString& s) {
  AnsiString out;
  for (char c : s)
    if (c != '&') out += c;
  return out;
}

// The major number decides first, so 10.0 passes a test for 6.1 although its minor number is
// smaller. A version without IsNT fails whatever its numbers are.
bool AtLeast(const TWindowsVersion& v, uint32_t major, uint32_t minor) {
  return v.IsNT && (v.Major > major || (v.Major == major && v.Minor >= minor));
}

AnsiString BaseName(const AnsiString& path) { return ChangeFileExt(ExtractFileName(path), ""); }

}  // namespace

TPinSystem& PinSystem() {
  if (g_override != nullptr) return *g_override;
  // Created at the first call that finds no override, then kept, so tests that set theirs first do
  // not create the platform's system.
  static TPinSystem* platform = CreatePlatformPinSystem();
  return *platform;
}

void SetPinSystem(TPinSystem* seam) { g_override = seam; }

AnsiString GetPinVerbText(TPinSystem& sys, const AnsiString& module, bool pin, bool taskbar) {
  return sys.LoadModuleString(module, TextId(pin, taskbar));
}

std::vector<AnsiString> GetPinVerbTexts(TPinSystem& sys, bool pin, bool taskbar) {
  std::vector<AnsiString> texts;
  const auto add = [&](const AnsiString& text) {
    if (!text.empty()) texts.push_back(text);
  };
  const TWindowsVersion v = sys.Version();
  // From 6.0 on the texts are read from the language files, one set for each file found. Below
  // that only the Start menu text of shell32.dll is read; a taskbar request gets an empty list,
  // which IsPinVerb answers with false.
  if (AtLeast(v, 6, 0)) {
    for (const AnsiString& file : sys.FindFiles(sys.SystemFolder(), "shell32.dll.mui"))
      add(GetPinVerbText(sys, file, pin, taskbar));
  } else if (!taskbar) {
    add(GetPinVerbText(sys, sys.SystemFolder() + "shell32.dll", pin, false));
  }
  // unique removes only neighbouring duplicates, so the sort has to come first.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

bool IsPinVerb(TPinSystem& sys, const AnsiString& name, bool pin, bool taskbar) {
  if (name.empty()) return false;
  const std::vector<AnsiString> texts = GetPinVerbTexts(sys, pin, taskbar);
  for (const AnsiString& t : texts)
    if (sys.SameLocaleText(name, t)) return true;
  // The second pass ignores accelerator marks on both sides, so "Pin to Tas&kbar" matches "Pin to
  // Taskbar".
  const AnsiString bare = WithoutAmpersands(name);
  for (const AnsiString& t : texts)
    if (sys.SameLocaleText(bare, WithoutAmpersands(t))) return true;
  return false;
}

AnsiString PinShortcut(TPinSystem& sys, const AnsiString& file, const AnsiString& second,
                       bool taskbar, bool startMenu, bool pin) {
  // One of the two files is enough to go on. With neither, the call ends before COM is touched.
  if (!sys.FileExists(file) && !sys.FileExists(second)) return "FILE";
  bool initialised = false;
  // The nested call further down finds the flag set and leaves COM alone; the call that
  // initialised it also closes it. When InitCom answers false the flag stays clear and DoneCom is
  // not called.
  if (!g_comByPinUnit) {
    initialised = sys.InitCom();
    g_comByPinUnit = initialised;
  }
  AnsiString result;
  try {
    const TWindowsVersion v = sys.Version();
    // A place counts as done when it was not asked for or this Windows is too old for it: the
    // taskbar needs 6.1, the Start menu 5.1. With both done the shell is not opened and the result
    // is empty.
    bool taskbarDone = !taskbar || !AtLeast(v, 6, 1);
    bool startDone = !startMenu || !AtLeast(v, 5, 1);
    if (!(taskbarDone && startDone)) {
      std::unique_ptr<TShellVerbs> verbs =
          sys.OpenVerbs(ExcludeTrailingBackslash(ExtractFilePath(file)), ExtractFileName(file),
                        result);
      if (verbs) {
        const bool secondThere = !second.empty() && sys.FileExists(second);
        int count = 0;
        try {
          count = verbs->Count();
        } catch (const Exception&) {
          count = 0;  // a shell that cannot count its verbs offers none
        }
        // With no verbs the loop body does not run, so this case is decided here. Otherwise the
        // last verb decides, once a place is still open.
        bool fallback = count == 0 && secondThere;
        for (int i = 1; i <= count && !(taskbarDone && startDone); ++i) {
          const AnsiString name = verbs->Name(i - 1);
          sys.Progress(name, i, count);
          if (!startDone && !name.empty() && IsPinVerb(sys, name, pin, false)) {
            // If the shell raises here, the flag stays unset and the outer handler ends the whole
            // attempt with "EXCEPT", without trying the fallback.
            verbs->DoIt(i - 1);
            startDone = true;
          }
          if (!taskbarDone && !name.empty() && IsPinVerb(sys, name, pin, true)) {
            verbs->DoIt(i - 1);
            taskbarDone = true;
          }
          if (i == count && !(taskbarDone && startDone) && secondThere) fallback = true;
        }
        if (fallback) {
          // The nested call's own status is dropped, so this stays the result even when the target
          // gets pinned.
          result = "FAIL";
          // Only the open places are handed on. On 6.0 with both asked for, the taskbar was preset
          // as done, so tb is false.
          const bool tb = taskbar && !taskbarDone, sm = startMenu && !startDone;
          const AnsiString q = sys.QuickLaunchFolder();
          // For "My App.lnk" with the target "tool.exe" the two names are "My App.lnk" and
          // "tool.lnk".
          const AnsiString fileLink = BaseName(file) + ".lnk";
          const AnsiString secondLink = BaseName(second) + ".lnk";
          const AnsiString taskbarDir = q + "User Pinned\\TaskBar\\";
          const AnsiString startDir = q + "User Pinned\\StartMenu\\";
          const auto rename = [&](const AnsiString& from, const AnsiString& to) {
            if (tb) sys.MoveFile(taskbarDir + from, taskbarDir + to);
            if (sm) sys.MoveFile(startDir + from, startDir + to);
          };
          // The shell finds a pinned link by the name of what it pins: the shortcut's link is
          // given the target's name before unpinning and the shortcut's name after pinning.
          if (!pin) {
            rename(fileLink, secondLink);
            // The empty second file keeps secondThere false in the nested call, so the recursion
            // ends after one level.
            PinShortcut(sys, second, "", tb, sm, false);
          } else {
            PinShortcut(sys, second, "", tb, sm, true);
            rename(secondLink, fileLink);
          }
        }
      }
    }
  } catch (const Exception&) {
    result = "EXCEPT";  // a shell error: pinning never fails its callers
  }
  // Reached after an exception too. The verbs object went with the try block, so it is destroyed
  // before COM is closed.
  if (initialised) {
    sys.DoneCom();
    g_comByPinUnit = false;
  }
  return result;
}

// "a.lnk|X7|b.exe" gives the file a.lnk, the flags X7 and the second file b.exe. Further bars stay
// in the second file. Without a bar the flags are empty, and such an entry is skipped when the
// lists are applied.
TPinEntry ParsePinEntry(const AnsiString& line) {
  TPinEntry e;
  const size_t a = line.find('|');
  e.file = line.substr(0, a);
  if (a == AnsiString::npos) return e;
  const size_t b = line.find('|', a + 1);
  e.flags = line.substr(a + 1, b == AnsiString::npos ? AnsiString::npos : b - a - 1);
  if (b != AnsiString::npos) e.second = line.substr(b + 1);
  return e;
}

namespace {

std::vector<TPinEntry> Entries(const TStringList& list) {
  std::vector<TPinEntry> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(ParsePinEntry(list[i]));
  return entries;
}

// Takes out of `flags` each place that `other` holds too (one occurrence each).
void DropShared(AnsiString& flags, const AnsiString& other) {
  for (char place : {'X', '7'}) {
    const size_t at = flags.find(place);
    if (at != AnsiString::npos && other.find(place) != AnsiString::npos) flags.erase(at, 1);
  }
}

bool Has(const AnsiString& flags, char place) { return flags.find(place) != AnsiString::npos; }

using TSameFile = std::function<bool(const AnsiString&, const AnsiString&)>;

// Example for pin: old "a.lnk|X7" and new "a.lnk|7" share the 7, so nothing is pinned and only X,
// the Start menu, is unpinned. Old "7" and new "X" share nothing: X is pinned first, then 7
// unpinned.
void ApplyPinListWith(bool pin, const TStringList& oldList, const TStringList& newList,
                      const TPinCall& call, const TSameFile& same) {
  const std::vector<TPinEntry> olds = Entries(oldList);
  if (!pin) {
    for (const TPinEntry& e : olds)
      if (!e.flags.empty()) call(e.file, e.second, Has(e.flags, '7'), Has(e.flags, 'X'), false);
    return;
  }
  const std::vector<TPinEntry> news = Entries(newList);
  for (const TPinEntry& n : news) {
    if (n.flags.empty()) continue;
    // A copy is reduced, since the second loop needs the entry's full flags: compared with a
    // reduced set, places still wanted would be unpinned.
    AnsiString flags = n.flags;
    for (const TPinEntry& o : olds)
      if (same(o.file, n.file)) DropShared(flags, o.flags);
    if (!flags.empty()) call(n.file, n.second, Has(flags, '7'), Has(flags, 'X'), true);
  }
  for (const TPinEntry& o : olds) {
    if (o.flags.empty()) continue;
    AnsiString flags = o.flags;
    for (const TPinEntry& n : news)
      if (same(n.file, o.file)) DropShared(flags, n.flags);
    if (!flags.empty()) call(o.file, o.second, Has(flags, '7'), Has(flags, 'X'), false);
  }
}

}  // namespace

void ApplyPinList(bool pin, const TStringList& oldList, const TStringList& newList,
                  const TPinCall& call) {
  ApplyPinListWith(pin, oldList, newList, call,
                   [](const AnsiString& a, const AnsiString& b) { return SameText(a, b); });
}

void ApplyPinList(TPinSystem& sys, bool pin, const TStringList& oldList,
                  const TStringList& newList) {
  // PinShortcut's status is dropped, so an entry that ends in "FAIL" does not stop the ones after
  // it.
  ApplyPinListWith(
      pin, oldList, newList,
      [&](const AnsiString& file, const AnsiString& second, bool taskbar, bool startMenu,
          bool p) { PinShortcut(sys, file, second, taskbar, startMenu, p); },
      [&](const AnsiString& a, const AnsiString& b) { return sys.SameLocaleText(a, b); });
}

// Copies the pointers only: the lists must stay alive for as long as pin steps may run.
void SetPinRunLists(const TPinRunLists& lists) { g_lists = lists; }

void TShellPinSteps::RunPinStep(bool pin, const TStringList& oldList,
                                const TStringList& newList) {
  TPinSystem& sys = PinSystem();
  if (g_lists.appIds) {
    const TStringList& ids = *g_lists.appIds;
    // Steps over pairs; a last entry without a partner is ignored, so three strings give one call.
    for (int i = 0; i + 1 < ids.Count(); i += 2) sys.SetShortcutAppUserModelID(ids[i], ids[i + 1]);
  }
  ApplyPinList(sys, pin, oldList, newList);
}

TShellPinSteps& ShellPinSteps() {
  static TShellPinSteps steps;
  return steps;
}

// Pinning passes an empty old list, so nothing is dropped as already pinned and nothing is
// unpinned.
void RunNativePinStep(bool pin) {
  const TStringList empty;
  const TStringList& pins = g_lists.pins ? *g_lists.pins : empty;
  if (pin)
    ShellPinSteps().RunPinStep(true, empty, pins);
  else
    ShellPinSteps().RunPinStep(false, g_lists.savedPins ? *g_lists.savedPins : empty, pins);
}

#ifndef _WIN32
namespace {
// The host has no shell: nothing exists, so nothing is ever pinned.
class TNoPinSystem : public TPinSystem {
 public:
  TWindowsVersion Version() override { return {}; }
  // This makes PinShortcut return "FILE" before it asks for COM or verbs.
  bool FileExists(const AnsiString&) override { return false; }
  bool InitCom() override { return false; }
  void DoneCom() override {}
  std::unique_ptr<TShellVerbs> OpenVerbs(const AnsiString&, const AnsiString&,
                                         AnsiString& failure) override {
    failure = "SHELL";
    return nullptr;
  }
  void MoveFile(const AnsiString&, const AnsiString&) override {}
  AnsiString QuickLaunchFolder() override { return AnsiString(); }
  AnsiString SystemFolder() override { return AnsiString(); }
  std::vector<AnsiString> FindFiles(const AnsiString&, const AnsiString&) override { return {}; }
  AnsiString LoadModuleString(const AnsiString&, int) override { return AnsiString(); }
  bool SameLocaleText(const AnsiString& a, const AnsiString& b) override { return SameText(a, b); }
  void SetShortcutAppUserModelID(const AnsiString&, const AnsiString&) override {}
  void Progress(const AnsiString&, int, int) override {}
};
}  // namespace

// The object is static, so the caller must not delete it.
TPinSystem* CreatePlatformPinSystem() {
  static TNoPinSystem seam;
  return &seam;
}
#endif
