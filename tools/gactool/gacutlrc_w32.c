/* The message library beside the 4.0 removal tool, where the framework's tool keeps its texts;
   ours has none. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance, (void)reason, (void)reserved;
  return TRUE;
}
