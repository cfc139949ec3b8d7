/*
 * Looks up the installer's entry point at run time and passes one request through, turning its
 * BOOL into a bool.
 */
#include "backends/odbc/OdbcDataSource_w32.h"

#include "base/LazyProc_w32.h"

bool ConfigOdbcDataSource(HWND window, WORD request, const AnsiString& driver,
                          const AnsiString& attributes) {
  HMODULE dll = LoadSystemLibrary("odbccp32.dll");
  if (!dll) return false;
  using TConfig = BOOL(WINAPI*)(HWND, WORD, LPCSTR, LPCSTR);
  auto config = reinterpret_cast<TConfig>(
      reinterpret_cast<void*>(GetProcAddress(dll, "SQLConfigDataSource")));
  const bool ok = config && config(window, request, driver.c_str(), attributes.c_str()) != FALSE;
  // Released only after the call, whose code lives in the DLL.
  FreeLibrary(dll);
  return ok;
}
