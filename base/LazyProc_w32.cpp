/*
 * Builds the full system-folder path of a DLL, loads it, and looks up one function in it,
 * reporting a failure as null with the cause in the thread's last error.
 */
#include "base/LazyProc_w32.h"

#include <string>

HMODULE LoadSystemLibrary(const char* dll) {
  char dir[MAX_PATH];
  UINT n = GetSystemDirectoryA(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    // A nonzero n here is the size the buffer would have needed, not a failure code, so an error
    // is supplied for the caller.
    if (n) SetLastError(ERROR_BUFFER_OVERFLOW);
    return nullptr;
  }
  std::string path(dir, n);
  if (path.back() != '\\') path += '\\';
  path += dll;
  // The altered search path makes the DLL's own imports come from its folder too.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // Taken before the error mode is restored, since that call may overwrite it.
  const DWORD loadError = GetLastError();
  SetErrorMode(oldMode);
  if (!module) SetLastError(loadError ? loadError : ERROR_MOD_NOT_FOUND);
  return module;
}

FARPROC ResolveSystemProc(const char* dll, const char* proc) {
  HMODULE module = LoadSystemLibrary(dll);
  if (!module) return nullptr;
  FARPROC fn = GetProcAddress(module, proc);
  if (!fn && GetLastError() == 0) SetLastError(ERROR_PROC_NOT_FOUND);
  return fn;
}
