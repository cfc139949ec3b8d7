/*
 * Keeps one notification-area icon for the run and brings the wizard back when it is clicked. The
 * shell reports clicks to a hidden window made at first need, whose procedure calls
 * RestoreMainWindow. Each shell call starts from IconData, which fills in the same window and id,
 * and g_visible decides between adding and modifying.
 */
#include "dialogs/TrayIcon_w32.h"

#include <shellapi.h>

#include <cstring>

#include "base/Forms_w32.h"
#include "dialogs/uDlgAPI.h"
#include "dialogs/uDlgAPI_w32.h"
#include "dialogs/uPool_w32.h"

namespace {

const UINT kTrayMessage = WM_APP + 7;
const char kTrayClass[] = "TBrambleworksTray";

HWND g_window = nullptr;
bool g_visible = false;
AnsiString g_hint;

LRESULT CALLBACK TrayProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The shell passes the mouse message in lp. A double click can restore twice, which does no
  // harm: the second pass finds HiddenToTray false and just raises the window.
  if (msg == kTrayMessage && (lp == WM_LBUTTONUP || lp == WM_LBUTTONDBLCLK)) {
    RestoreMainWindow();
    return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

// The hidden window the shell sends the icon's clicks to.
HWND TrayWindow() {
  if (g_window) return g_window;
  WNDCLASSA wc{};
  wc.lpfnWndProc = TrayProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kTrayClass;
  RegisterClassA(&wc);
  g_window = CreateWindowExA(0, kTrayClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             wc.hInstance, nullptr);
  return g_window;
}

NOTIFYICONDATAA IconData(UINT flags) {
  NOTIFYICONDATAA d{};
  d.cbSize = sizeof d;
  d.hWnd = TrayWindow();
  // Window and id together identify the icon, so both must be the same in add, modify and delete.
  d.uID = 1;
  d.uFlags = flags;
  d.uCallbackMessage = kTrayMessage;
  d.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
  if (!d.hIcon) d.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  // Cuts a long hint to the field's size and still ends it with a null.
  lstrcpynA(d.szTip, g_hint.c_str(), sizeof d.szTip);
  return d;
}

void Copy(char* to, size_t size, const AnsiString& text) { lstrcpynA(to, text.c_str(), int(size)); }

}  // namespace

void ShowTrayIcon(const AnsiString& hint) {
  g_hint = hint;
  NOTIFYICONDATAA d = IconData(NIF_ICON | NIF_TIP | NIF_MESSAGE);
  if (g_visible) {
    Shell_NotifyIconA(NIM_MODIFY, &d);
  } else {
    // A refused add leaves this false, so the next call adds again instead of modifying an icon
    // that is not there.
    g_visible = Shell_NotifyIconA(NIM_ADD, &d) != FALSE;
  }
}

void HideTrayIcon() {
  if (!g_visible) return;
  NOTIFYICONDATAA d = IconData(0);
  Shell_NotifyIconA(NIM_DELETE, &d);
  g_visible = false;
}

bool TrayIconVisible() { return g_visible; }

void ShowTrayBalloon(const AnsiString& title, const AnsiString& text, int icon, int timeoutMs) {
  // A balloon needs an icon to hang on; the last hint is used again.
  if (!g_visible) ShowTrayIcon(g_hint);
  NOTIFYICONDATAA d = IconData(NIF_INFO);
  Copy(d.szInfo, sizeof d.szInfo, text);
  Copy(d.szInfoTitle, sizeof d.szInfoTitle, title);
  d.uTimeout = UINT(timeoutMs);
  d.dwInfoFlags = icon == 0 ? NIIF_INFO : icon == 1 ? NIIF_WARNING : icon == 2 ? NIIF_ERROR
                                                                                : NIIF_NONE;
  Shell_NotifyIconA(NIM_MODIFY, &d);
}

void ShowPendingDialog() {
  TPoolTemplate* pending = PendingTrayDialog;
  if (!pending) return;
  // Cleared before messages are pumped, so a tray click handled meanwhile cannot show the same
  // dialog twice.
  PendingTrayDialog = nullptr;
  pending->Show();
  pending->SetFocus();
  Application.ProcessMessages();
  ParentWindow = reinterpret_cast<uintptr_t>(pending->Handle());
}

void RestoreMainWindow() {
  HWND parent = reinterpret_cast<HWND>(ParentWindow);
  if (HiddenToTray) {
    // Cleared first for the same reason: a click during the pumping below takes the plain branch.
    HiddenToTray = false;
    ShowPendingDialog();
    // Read again because ShowPendingDialog may have made another dialog the parent window.
    parent = reinterpret_cast<HWND>(ParentWindow);
    if (parent) {
      ShowWindow(parent, SW_SHOW);
      BringWindowToTop(parent);
      SendMessageA(parent, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
  } else if (parent) {
    ShowWindow(parent, SW_SHOW);
    BringWindowToTop(parent);
  }
  if (parent) SetForegroundWindow(parent);
}
