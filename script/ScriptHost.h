// The interpreter's window onto the operating system. The Windows build installs the real one;
// tests install fakes so that scripts run in-process (no message boxes, no process exit).
#pragma once

#include <cstdint>
#include <vector>

#include "base/Classes.h"
#include "base/SysUtils.h"

// ShowDialog results of a modal dialog.
constexpr intptr_t kDialogNext = 6;
constexpr intptr_t kDialogBack = 7;
constexpr intptr_t kDialogCancel = 2;
constexpr intptr_t kDialogOtherControl = 8;

class TScriptHost {
 public:
  virtual ~TScriptHost() = default;

  virtual uint32_t TickCount();
  virtual void ProcessMessages() {}
  // One window message, waiting for one when none is pending.
  virtual void HandleOneMessage() {}
  // Taskbar error state and the error box without owner.
  virtual void ShowRuntimeError(const AnsiString& caption, const AnsiString& text) {}
  [[noreturn]] virtual void ExitProcess(int code);
  virtual void Trace(const AnsiString& line) {}

  virtual AnsiString ExeFile() { return AnsiString(); }
  virtual AnsiString DateText();
  virtual AnsiString TimeText();
  virtual AnsiString RegisteredOwner() { return AnsiString(); }
  virtual AnsiString RegisteredOrganization() { return AnsiString(); }
  virtual bool GlassEnabled() { return false; }

  // True when the executable's drive is not fixed and its folder is gone.
  virtual bool IsSetupMediaGone(const AnsiString& exeDir) { return false; }
  // Opens the marker exclusively for the run; false when another run holds it.
  virtual bool HoldSingleInstanceMarker(const AnsiString& path) { return true; }
  virtual void ReleaseSingleInstanceMarker() {}
  // Removes the resume values of this product from Run and RunOnce where they exist.
  virtual void DeleteResumeEntries(const AnsiString& valueName) {}

  // Creates a folder and its parents, listing the folders it made, parents first.
  virtual bool ForceDirectoriesListed(const AnsiString& path, TStringList& created) { return false; }
  virtual bool ForceDirectories(const AnsiString& path) { return false; }
  virtual void RemoveDir(const AnsiString& path) {}
  virtual bool DirectoryExists(const AnsiString& path) { return false; }
  virtual bool FileExists(const AnsiString& path) { return false; }
  virtual std::vector<AnsiString> ListSubfolders(const AnsiString& path) { return {}; }
  // Deletes a folder's contents (three passes) and the folder itself; failures are ignored.
  virtual void DeleteFolderTree(const AnsiString& path) {}
  virtual void SetFolderHiddenAndCompressed(const AnsiString& path, bool compress) {}
  // UninstallString of the product's Uninstall key; raises when it cannot be read.
  virtual AnsiString ReadUninstallString(const AnsiString& title, bool allUsers);

  // Dialog runtime: modal results above, or the window handle of a dialog shown modeless.
  virtual intptr_t ShowDialog(const AnsiString& index, bool modal, AnsiString& closingControl) {
    return kDialogCancel;
  }
  virtual void HideDialogs() {}
  // Binds a dialog's controls to their variables before it is shown; undoes the binding of a
  // dialog left on screen.
  virtual void PrepareDialog(const AnsiString& index) {}
  virtual void DetachDialogHandlers(const AnsiString& index) {}
  virtual void FreezeParentWindow(bool frozen) {}
  // The progress display of the shown dialog (and the taskbar button): the script set
  // PROGRESS or PROGRESSTEXT. Returns the cancel request.
  virtual bool RefreshDialogProgress(const AnsiString& text, int64_t position, int64_t maximum,
                                     int64_t minimum) {
    return false;
  }
  // Frees every loaded dialog at the end of the run.
  virtual void FreeDialogs() {}

  // The system's 8-bit case mapping (A to Z only elsewhere).
  virtual AnsiString UpperCaseText(const AnsiString& text) { return UpperCase(text); }
  virtual AnsiString LowerCaseText(const AnsiString& text) { return LowerCase(text); }
  // The system's expansion of "%name%" (an unknown name comes back with its percent signs),
  // and the whole environment joined by "$NEWLINE$"; file-system redirection is off for both.
  virtual AnsiString EnvironmentVariable(const AnsiString& name) { return "%" + name + "%"; }
  virtual AnsiString EnvironmentText() { return AnsiString(); }
  // Creates a new empty file with a unique name in folder and returns its full name; empty
  // text when the system cannot make one.
  virtual AnsiString CreateTempFile(const AnsiString& folder, const AnsiString& prefix) {
    return AnsiString();
  }
};

TScriptHost& ScriptHost();
// Replaces the host (tests); null restores the platform's own.
void SetScriptHost(TScriptHost* host);
// The platform's own host (defined by the Windows build, neutral elsewhere).
TScriptHost* CreatePlatformScriptHost();
