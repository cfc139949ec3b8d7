/* A program that cannot load on Windows XP, for the import check's own test: it imports a
   Vista function of kernel32, a DLL that XP lacks (dwmapi) and asks for subsystem 6.0. */
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>
#include <dwmapi.h>

int main(void) {
  BOOL composed = FALSE;
  DwmIsCompositionEnabled(&composed);
  return (int)(GetTickCount64() & 1) + composed;
}
