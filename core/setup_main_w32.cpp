// Entry of setup.exe.
#include <windows.h>

extern "C" int WINAPI GetLastArchiveError();

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // No payload reader yet: report "no payload" rather than pretend a setup ran.
  (void)&GetLastArchiveError;
  return 13;
}
