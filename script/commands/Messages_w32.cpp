// The message commands' seam on Windows: the message box, the notification-area icon with its
// balloon, the taskbar button and the wizard's window.
#include <windows.h>

#include "core/OsFunctions_w32.h"
#include "dialogs/ImageListPool_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/TrayIcon_w32.h"
#include "script/commands/Messages.h"

namespace {

// Keeps no state of its own: each call goes straight to Windows or to the shared tray and taskbar
// functions.
class TWin32MessageSeam : public TMessageSeam {
 public:
  int ShowBox(uintptr_t owner, const AnsiString& text, const AnsiString& caption,
              uint32_t flags) override {
    return MessageBoxA(reinterpret_cast<HWND>(owner), text.c_str(), caption.c_str(), flags);
  }
  void PromptState(bool shown, bool error) override {
    SetTaskbarProgressState(shown, error, false);
  }
  // The leading :: picks the global function; without it the method would call itself without end.
  void ShowTrayIcon(const AnsiString& hint) override { ::ShowTrayIcon(hint); }
  void HideTrayIcon() override { ::HideTrayIcon(); }
  void SetOverlay(bool on) override { SetTaskbarOverlay(on, false); }
  bool NewerBalloons() override {
    const OSVERSIONINFOEXA& v = SystemVersionInfo().Info;
    // Windows Me reports 4.90 and passes, Windows 98 reports 4.10 and does not, and Windows 2000
    // with 5.0 passes by its major version.
    return v.dwMajorVersion > 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion >= 90);
  }
  void ShowBalloon(const AnsiString& title, const AnsiString& text, int icon,
                   int timeoutMs) override {
    ShowTrayBalloon(title, text, icon, timeoutMs);
  }
  // Undoes the mapping of the balloon command: a warning arrives as 3 and goes on as 1, and 15
  // seconds become 15000 milliseconds.
  void ShowOldBalloon(const AnsiString& title, const AnsiString& text, int icon,
                      int seconds) override {
    // The older component's icon numbers back to the balloon's.
    ShowTrayBalloon(title, text, icon == 1 ? 0 : icon == 3 ? 1 : icon == 0 ? 2 : -1,
                    seconds * 1000);
  }
  void StartBalloonTimer(int ms) override {
    ui::win::TTimer* timer = SharedPieces().Win7Timer;
    // Switching the timer off first makes a second balloon start a full interval of its own
    // instead of sharing the first one's.
    timer->SetEnabled(false);
    timer->SetInterval(ms);
    timer->SetEnabled(true);
  }
  void HideWizard(uintptr_t window) override {
    if (window) ShowWindow(reinterpret_cast<HWND>(window), SW_HIDE);
  }
  void RestoreWizard(uintptr_t window) override {
    HWND w = reinterpret_cast<HWND>(window);
    if (!w) return;
    // The hidden window must be visible before it can be raised; SC_RESTORE then undoes a
    // minimised state, and the foreground call comes last.
    ShowWindow(w, SW_SHOW);
    BringWindowToTop(w);
    SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(w);
  }
};

}  // namespace

// The static object lives until the program ends, so callers must not delete it.
TMessageSeam* CreatePlatformMessageSeam() {
  static TWin32MessageSeam seam;
  return &seam;
}
