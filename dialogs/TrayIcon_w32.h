// The notification-area icon of the run: shown by the tray and balloon commands, hidden at the
// run's end; a click on it brings the wizard back (RestoreMainWindow).
#pragma once

#include <windows.h>

#include "base/SysUtils.h"

void ShowTrayIcon(const AnsiString& hint);
void HideTrayIcon();
bool TrayIconVisible();
// A balloon at the icon: icon 0 information, 1 warning, 2 error, anything else none.
void ShowTrayBalloon(const AnsiString& title, const AnsiString& text, int icon, int timeoutMs);

// The wizard back from the tray (or just to the front): the dialog shown meanwhile appears,
// ParentWindow is shown, restored and made the foreground window.
void RestoreMainWindow();
// The dialog that was shown while the wizard sat in the tray becomes the wizard's window.
void ShowPendingDialog();
