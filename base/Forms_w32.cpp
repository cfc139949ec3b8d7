#include "base/Forms_w32.h"

#include "base/OSError_w32.h"
#include "base/Threads_w32.h"

TApplication Application;

namespace {

const char kAppClass[] = "TApplication";

// Counts messages delivered to main-thread windows by SendMessage: PeekMessage delivers messages
// sent from other threads without returning them, and HandleMessage must see that something
// arrived (a worker's SendMessage is a wake-up like any posted message).
LONG g_sentDelivered = 0;  // main thread only (the hook runs there)
HHOOK g_sentHook = nullptr;

LRESULT CALLBACK SentMessageHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && wp == 0) ++g_sentDelivered;  // wp == 0: sent by another thread
  return CallNextHookEx(g_sentHook, code, wp, lp);
}

LRESULT CALLBACK AppWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // A worker posts WM_NULL here when it queues a synchronised call.
  if (msg == WM_NULL) {
    CheckSynchronize();
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

std::string ApplicationTitle() {
  char path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name(path, n < sizeof path ? n : 0);
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

HWND TApplication::Handle() {
  if (handle_ || !IsMainThread()) return handle_;
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = AppWndProc;
  wc.hInstance = inst;
  wc.lpszClassName = kAppClass;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    RaiseLastOSError("cannot register the application window class");
  std::string title = ApplicationTitle();
  HWND w = CreateWindowExA(0, kAppClass, title.c_str(),
                           WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                           GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                           0, nullptr, nullptr, inst, nullptr);
  if (!w) RaiseLastOSError("cannot create the application window");
  if (!g_sentHook) g_sentHook = SetWindowsHookExA(WH_CALLWNDPROC, SentMessageHook, nullptr,
                                                  GetCurrentThreadId());
  handle_ = w;
  return w;
}

bool TApplication::ProcessMessage() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    Terminated = true;
    return true;
  }
  bool handled = false;
  if (OnMessage) OnMessage(msg, handled);
  if (!handled) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

void TApplication::ProcessMessages() {
  Handle();
  while (ProcessMessage()) {
    if (Terminated) break;
  }
  CheckSynchronize();
}

void TApplication::HandleMessage() {
  Handle();
  HANDLE sync = SyncEvent();
  // Counted from entry: a sent message may also be delivered inside the wait.
  const LONG sentAtEntry = g_sentDelivered;
  for (;;) {
    if (CheckSynchronize()) return;
    if (ProcessMessage() || g_sentDelivered != sentAtEntry) return;
    // Nothing waiting: sleep until input or a synchronised call arrives, then handle it.
    DWORD r = MsgWaitForMultipleObjectsEx(1, &sync, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_FAILED) RaiseLastOSError("message wait failed");
  }
}
