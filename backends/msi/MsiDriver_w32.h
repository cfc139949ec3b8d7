// The Windows Installer driver's Windows part: the worker thread, the external UI handler, and
// what the tests reach through (the handler's state, the property file's name).
#pragma once

#include <windows.h>

#include <cstdint>

#include "backends/msi/MsiRules.h"
#include "base/SysUtils.h"

// The file the package's custom action reads: the product code in the temporary folder.
AnsiString MsiPropertyFilePath(const AnsiString& productCode);

// The installer's external UI handler (context: MsiProgressCallback's address).
int WINAPI MsiExternalUIHandler(LPVOID context, UINT messageCode, LPCSTR message);
// Publishes the handler's progress; false asks the installer to cancel.
bool MsiProgressCallback(const AnsiString& text, int64_t minimum, int64_t maximum,
                         int64_t position);

// The handler's progress state (lives for the process, reset by the installer's reset message).
TMsiProgressState& MsiProgress();
// The handler's inputs and its last error text (set by each apply).
struct TMsiUIState {
  bool silent = false;
  AnsiString caption;
  HWND parent = nullptr;
  AnsiString lastError;
};
TMsiUIState& MsiUIState();

// The wait between two calls while another installation runs (tests shorten it).
extern DWORD MsiBusyRetryDelay;
