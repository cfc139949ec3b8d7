// Progress as the workers publish it and the display shows it: the progress variables, the
// heartbeat the watchdogs read, the taskbar button's state around prompts.
//
// Workers never touch windows. ReportProgress only writes variables (any thread); the shown
// dialog's one-second timer copies them into its progress controls and the taskbar button
// (RefreshDialogProgress, main thread).
#pragma once

#include <cstdint>

#include "base/SysUtils.h"

// True from just before a worker starts until its waiting loop has ended, and while the script
// refreshes the display: the dialogs' timers then copy the progress variables into the shown
// dialog. Main thread only.
extern bool WorkerBusy;

// The system tick count in milliseconds (wraps at 2^32).
uint32_t SystemTickCount();
// The thread that started the process.
bool OnMainThread();

struct TProgressValues {
  AnsiString text;
  int64_t position = 0, maximum = 0, minimum = 0;
};

// QORV_thProgressText, QORV_thProgress, QORV_thMax and QORV_thMin. On the main thread a value
// that is not a decimal number raises EConvertError; on a worker it reads as 0, since a raise
// there would end the worker without its done signal.
TProgressValues ReadProgressVariables();

// Publishes progress and stamps the heartbeat (QORV_LastDelegateTick). "$QORV$" re-publishes
// the values as they stand; position -1 leaves the numbers, "$IGNORE$" the text. Any thread.
void ReportProgress(const AnsiString& text, int64_t position, int64_t maximum, int64_t minimum);

// Taskbar progress states of the shell's taskbar button.
enum TTaskbarState : int {
  tbsNoProgress = 0,
  tbsIndeterminate = 1,
  tbsNormal = 2,
  tbsError = 4,
  tbsPaused = 8,
};

// The taskbar button of a window. The real one goes through the shell's taskbar list (Windows 7
// and later); without it every call does nothing. Tests install a fake that records the calls.
class TTaskbarButton {
 public:
  virtual ~TTaskbarButton() = default;
  virtual bool Available() = 0;
  virtual void SetState(uintptr_t window, TTaskbarState state) = 0;
  virtual void SetValue(uintptr_t window, uint64_t completed, uint64_t total) = 0;
  // The overlay icon of the button, with its description; off removes it.
  virtual void SetOverlay(uintptr_t window, bool on, const AnsiString& description) {}
  // The button's thumbnail toolbar: one button (identifier 0) with this tooltip that closes
  // the thumbnail when clicked. False when the shell refused it (the button may not exist yet).
  virtual bool AddThumbnailButton(uintptr_t window, const AnsiString& tooltip) { return false; }
};
TTaskbarButton& TaskbarButton();
// Replaces the taskbar button (tests); null restores the platform's own.
void SetTaskbarButton(TTaskbarButton* button);
// The platform's own (the shell's on Windows, one that is never available elsewhere).
TTaskbarButton* CreatePlatformTaskbarButton();

// The state PROGRESSMODE asks for: "MARQUEE" indeterminate, "ERROR" error, "PAUSE" paused,
// anything else normal.
TTaskbarState TaskbarStateForMode(const AnsiString& mode);

// Around every message box and question: a shown prompt makes the button paused (error for an
// error prompt) and keeps PROGRESSMODE to restore when the prompt has gone. Re-apply takes the
// flags recorded by the last call. Errors are swallowed.
void SetTaskbarProgressState(bool promptShown, bool error, bool reapply);

// The overlay icon on ParentWindow's button while the wizard sits in the tray (TITLE as its
// description). Re-apply takes the last choice. Errors are swallowed.
void SetTaskbarOverlay(bool show, bool reapply);

// What the last calls recorded: the overlay is shown; a prompt is shown.
bool TaskbarOverlayShown();
bool TaskbarPromptShown();

// The taskbar part of a display refresh: value and state by PROGRESSMODE.
void RefreshTaskbar(uintptr_t window, const TProgressValues& values);

// The cancel request as the script sees it (QORV_IsCancelled, "TRUE" in any case or "-1").
bool CancelRequested();

// Forgets the prompt state (a new run).
void ResetTaskbarPromptState();

// The watchdog's view of the heartbeat: QORV_LastActiveTick := QORV_LastDelegateTick, in one
// section of the store's lock.
void CopyHeartbeat();
// True when a report came since the last copy (the two differ, as texts); then the newer value
// is copied. One section of the store's lock.
bool TakeHeartbeat();
