// A fake ODBC driver and its setup library, one source built twice (ODBC_FAKE_DRIVER for the
// driver). Every call is appended to "odbcfake.log" beside the library, one line each. The
// setup routine writes and removes data sources through the ODBC installer, as a real driver's
// does, so the data source can be looked up in the registry. The driver carries the setup
// routines too: Wine's installer looks for them in the driver file, Windows in the setup file.
#include <windows.h>
#include <odbcinst.h>
#include <sql.h>

#include <string>

namespace {

HMODULE gSelf = nullptr;

void Log(const std::string& line) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(gSelf, path, MAX_PATH);
  std::string file(path, n);
  file = file.substr(0, file.find_last_of('\\') + 1) + "odbcfake.log";
  HANDLE h = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) gSelf = instance;
  return TRUE;
}

// Attributes "a=1\0b=2\0\0" are logged as "a=1;b=2". Only the source itself is written: the
// attributes are in the log.
extern "C" __declspec(dllexport) BOOL WINAPI ConfigDSN(HWND, WORD request, LPCSTR driver,
                                                       LPCSTR attributes) {
  std::string joined, dsn;
  for (const char* p = attributes; p && *p; p += strlen(p) + 1) {
    const std::string item = p;
    if (!joined.empty()) joined += ";";
    joined += item;
    if (item.compare(0, 4, "DSN=") == 0) dsn = item.substr(4);
  }
  UWORD mode = 0;
  SQLGetConfigMode(&mode);
  Log("ConfigDSN " + std::to_string(request) + " mode " + std::to_string(mode) + " [" +
      (driver ? driver : "") + "] " + joined);
  if (dsn.empty()) return FALSE;
  if (request == ODBC_ADD_DSN || request == ODBC_ADD_SYS_DSN) {
    return SQLWriteDSNToIni(dsn.c_str(), driver);
  }
  if (request == ODBC_REMOVE_DSN || request == ODBC_REMOVE_SYS_DSN)
    return SQLRemoveDSNFromIni(dsn.c_str());
  return FALSE;
}

extern "C" __declspec(dllexport) BOOL WINAPI ConfigDriver(HWND, WORD request, LPCSTR driver,
                                                          LPCSTR, LPSTR message, WORD messageMax,
                                                          WORD* messageOut) {
  Log("ConfigDriver " + std::to_string(request) + " [" + (driver ? driver : "") + "]");
  if (message && messageMax) message[0] = 0;
  if (messageOut) *messageOut = 0;
  return TRUE;
}

#ifdef ODBC_FAKE_DRIVER

extern "C" __declspec(dllexport) SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE,
                                                                  SQLHANDLE* out) {
  Log("SQLAllocHandle " + std::to_string(type));
  if (out) *out = nullptr;
  return SQL_ERROR;
}

#endif
