// The Windows Installer road: the package property queue and the package fix-ups the commit
// step applies before a run, and ApplyMsiPackage, which runs the package on its worker thread
// while the main thread waits.
#pragma once

#include <cstdint>

#include "base/Classes.h"
#include "base/SysUtils.h"

// The pin steps around the installer call. Pinning lives elsewhere; the driver only says when.
class TMsiPinSteps {
 public:
  virtual ~TMsiPinSteps() = default;
  // Main thread. pin false: take off what oldList pinned; true: pin what newList asks for.
  virtual void RunPinStep(bool pin, const TStringList& oldList, const TStringList& newList) = 0;
};

// What the apply needs from the interpreter's run, filled by the caller.
struct TMsiRunState {
  AnsiString SetupSourceDir;     // folder of this setup's media; source folder of a patch
  AnsiString PackagePlatform;    // "Win32", "ia64" or "x64"
  AnsiString RevisionCode;       // package code of a new instance
  AnsiString EngineCacheFolder;  // the product's engine cache folder, trailing backslash
  const TStringList* ShortcutPinList = nullptr;       // this run's pin entries
  const TStringList* SavedShortcutPinList = nullptr;  // the previous run's pin entries
  TMsiPinSteps* PinSteps = nullptr;                   // null: no pinning
};

// Appends to the package property queue; line breaks are kept as "$NEWLINE$".
void AddPackageProperty(const AnsiString& name, const AnsiString& value);
// The install-type commands' way into the queue (forwards to AddPackageProperty).
void QueueMsiProperty(const AnsiString& name, const AnsiString& value);

// Flat triples (directory key, new name, new description): the package's Shortcut rows in that
// directory get the name and description. Failures leave rows unchanged.
void RenamePackageShortcuts(const AnsiString& packagePath, const TStringList& list);
// Flat triples (placeholder, new ProgId, new description).
void RenamePackageProgIds(const AnsiString& packagePath, const TStringList& list);

// Runs the package (or the patch) and waits, pumping messages. Main thread.
// dialogFile: the progress dialog's file (the current folder during the run), empty for a patch.
// properties, variables: comma texts (run property list; all variables).
// Result: 1 completed, 2 completed and a reboot is needed, 0 cancelled, -1 failed; errorText
// receives the failure text.
int ApplyMsiPackage(bool patch, const AnsiString& packagePath, const AnsiString& dialogFile,
                    const AnsiString& targetDir, bool install, bool advertise,
                    const AnsiString& productCode, const AnsiString& properties,
                    const AnsiString& variables, AnsiString& errorText,
                    const TMsiRunState& state);

// Instance state of the run: set by "Transform Instance", cleared at the start of a run.
extern bool NewInstancePending;
extern bool ComponentIdsRenewed;
extern AnsiString InstancePackagePath;  // the package that received the new codes
void ClearInstanceState();
