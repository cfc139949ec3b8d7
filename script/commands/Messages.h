// Command rows of the family "Messages and the tray icon": "MessageBox", "MessageBalloon" and
// "System Tray". The box, the notification-area icon, the taskbar and the wizard's window go
// through TMessageSeam, so that tests record them; the platform's own seam shows them.
#pragma once

#include <cstdint>

#include "base/SysUtils.h"
#include "script/commands/CommandRow.h"

class TMessageSeam {
 public:
  virtual ~TMessageSeam() = default;
  // MessageBoxA; 0 when the box could not be shown.
  virtual int ShowBox(uintptr_t owner, const AnsiString& text, const AnsiString& caption,
                      uint32_t flags) {
    return 0;
  }
  // The taskbar button's prompt state around a prompt (error or paused).
  virtual void PromptState(bool shown, bool error) {}
  virtual void ShowTrayIcon(const AnsiString& hint) {}
  virtual void HideTrayIcon() {}
  virtual void SetOverlay(bool on) {}
  // Windows Me and later show balloons at the icon; older systems at the older component.
  virtual bool NewerBalloons() { return true; }
  // icon: 0 information, 1 warning, 2 error, else none.
  virtual void ShowBalloon(const AnsiString& title, const AnsiString& text, int icon,
                           int timeoutMs) {}
  // The older component: icon 1 information, 3 warning, 0 error; the time-out in seconds.
  virtual void ShowOldBalloon(const AnsiString& title, const AnsiString& text, int icon,
                              int seconds) {}
  // The shared-pieces form's balloon timer, which ends the prompt state when it fires.
  virtual void StartBalloonTimer(int ms) {}
  virtual void HideWizard(uintptr_t window) {}
  // Shown, on top, restored and in the foreground.
  virtual void RestoreWizard(uintptr_t window) {}
};

TMessageSeam& MessageSeam();
// Replaces the seam (tests); null restores the platform's own.
void SetMessageSeam(TMessageSeam* seam);
TMessageSeam* CreatePlatformMessageSeam();

// The answer text of a message box's result (IDOK "OK" ... IDNO "NO"); empty for anything
// else, a box that could not be shown included.
AnsiString MessageBoxAnswer(int result);
// The balloon's time-out: the seconds given, 10 when no number, clamped to 10 to 30.
int BalloonSeconds(const AnsiString& text);

// The run's end takes the notification-area icon away.
void HideTrayIconIfVisible();

TCommandRows MessagesCommands();
