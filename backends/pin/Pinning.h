// Pinning shortcuts to the taskbar and the Start menu through the shell's own context-menu
// verbs, whose texts come from the shell's language resources so that every language matches.
// The rule that turns two pin lists into pin and unpin calls, and the pin step both back-ends
// run, are here too. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "backends/msi/MsiDriver.h"
#include "base/Classes.h"
#include "base/SysUtils.h"
#include "core/SysInfo.h"

// String ids of the verb texts in the shell's resources.
inline constexpr int kPinToTaskbarText = 5386;
inline constexpr int kUnpinFromTaskbarText = 5387;
inline constexpr int kPinToStartMenuText = 5381;
inline constexpr int kUnpinFromStartMenuText = 5382;

// The verbs of one shell item.
class TShellVerbs {
 public:
  virtual ~TShellVerbs() = default;
  virtual int Count() = 0;                // 0 when the shell cannot count them
  virtual AnsiString Name(int index) = 0;  // 0-based
  virtual void DoIt(int index) = 0;        // raises when the shell refuses
};

// What pinning needs from the system. A seam: the shell and the folder of its language files
// are replaced in tests.
class TPinSystem {
 public:
  virtual ~TPinSystem() = default;
  virtual TWindowsVersion Version() = 0;
  virtual bool FileExists(const AnsiString& path) = 0;
  // True when this call initialised COM on the thread (to be paired with DoneCom).
  virtual bool InitCom() = 0;
  virtual void DoneCom() = 0;
  // The verbs of the item `name` in `folder` (no trailing backslash). Null with failure set to
  // "SHELL", "OLEFOLDER" or "OLEFOLDERITEM" for the piece that is missing.
  virtual std::unique_ptr<TShellVerbs> OpenVerbs(const AnsiString& folder,
                                                 const AnsiString& name,
                                                 AnsiString& failure) = 0;
  virtual void MoveFile(const AnsiString& from, const AnsiString& to) = 0;  // result ignored
  virtual AnsiString QuickLaunchFolder() = 0;  // trailing backslash; empty when unknown
  virtual AnsiString SystemFolder() = 0;       // trailing backslash
  // Every file of that name below root, in all subfolders.
  virtual std::vector<AnsiString> FindFiles(const AnsiString& root, const AnsiString& name) = 0;
  virtual AnsiString LoadModuleString(const AnsiString& module, int id) = 0;  // empty: missing
  // Equal by the user's locale, ignoring case.
  virtual bool SameLocaleText(const AnsiString& a, const AnsiString& b) = 0;
  // Writes the Windows 7 application identity into the shortcut; failures are swallowed.
  virtual void SetShortcutAppUserModelID(const AnsiString& file, const AnsiString& id) = 0;
  // The verb being looked at, as progress; lets the window stay responsive.
  virtual void Progress(const AnsiString& verb, int index, int count) = 0;
};

TPinSystem& PinSystem();
// Replaces the seam (tests); null restores the platform's own.
void SetPinSystem(TPinSystem* seam);
TPinSystem* CreatePlatformPinSystem();

// The verb text of one resource module, by the string ids above.
AnsiString GetPinVerbText(TPinSystem& sys, const AnsiString& module, bool pin, bool taskbar);
// Every language's text of the verb, sorted, without duplicates.
std::vector<AnsiString> GetPinVerbTexts(TPinSystem& sys, bool pin, bool taskbar);
bool IsPinVerb(TPinSystem& sys, const AnsiString& name, bool pin, bool taskbar);

// Pins (pin true) or unpins the shortcut; `second`, the shortcut's target, is pinned in its
// place when the shortcut offers no verbs. The status text ("FILE", "", "SHELL", "OLEFOLDER",
// "OLEFOLDERITEM", "FAIL", "EXCEPT") is for tests; pinning never fails its callers.
AnsiString PinShortcut(TPinSystem& sys, const AnsiString& file, const AnsiString& second,
                       bool taskbar, bool startMenu, bool pin);

// One pin entry: shortcut file | flags ("X" Start menu, "7" taskbar) | second file.
struct TPinEntry {
  AnsiString file, flags, second;
};
TPinEntry ParsePinEntry(const AnsiString& line);

using TPinCall = std::function<void(const AnsiString& file, const AnsiString& second,
                                    bool taskbar, bool startMenu, bool pin)>;
// Unpin: every old entry's places. Pin: the places of each new entry not pinned already by an
// old entry of the same file, then the old places no new entry wants any more are unpinned.
void ApplyPinList(bool pin, const TStringList& oldList, const TStringList& newList,
                  const TPinCall& call);
void ApplyPinList(TPinSystem& sys, bool pin, const TStringList& oldList,
                  const TStringList& newList);

// The lists of the interpreter's run that the pin steps read.
struct TPinRunLists {
  const TStringList* pins = nullptr;       // this run's entries
  const TStringList* savedPins = nullptr;  // the previous run's entries
  const TStringList* appIds = nullptr;     // pairs: shortcut file, application identity
};
void SetPinRunLists(const TPinRunLists& lists);

// The pin step of both back-ends: the application identities written into their shortcuts,
// then ApplyPinList. Main thread.
class TShellPinSteps : public TMsiPinSteps {
 public:
  void RunPinStep(bool pin, const TStringList& oldList, const TStringList& newList) override;
};
TShellPinSteps& ShellPinSteps();
// The native engine's "PIN" (this run's entries pinned) and "UNPIN" (the previous run's taken
// off), from the run's lists.
void RunNativePinStep(bool pin);
