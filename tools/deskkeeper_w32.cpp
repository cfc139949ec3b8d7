// deskkeeper.exe: holds the Wine desktop open for a whole test run. Wine starts its desktop
// process on the first window a program makes, and that process inherits the program's standard
// handles; when a test's output pipe is among them the test runner waits on it for ever. Started
// first with null handles, this keeps one desktop process alive that holds no test's pipe.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = "BenchDesktopKeeper";
  RegisterClassA(&wc);
  if (!CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr,
                       nullptr, instance, nullptr))
    return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
