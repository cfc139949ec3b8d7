// Placeholder archive library: lists and extracts nothing until the decoder lands.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI GetLastArchiveError() { return 1000; }
