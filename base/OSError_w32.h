// A failed system call as an engine error: the one place where a Win32 error code or HRESULT
// becomes an exception (EOSError, base/SysUtils.h), keeping the code and the system's text.
#pragma once

#include <windows.h>

#include "base/SysUtils.h"

// The system's text for a Win32 error code or an HRESULT, without the trailing line break;
// "Error N" when the system has none.
AnsiString SysErrorMessage(DWORD code);

// Raises EOSError for `code`: "<what>: <system text>" (just the system text without `what`).
[[noreturn]] void RaiseOSError(DWORD code, const AnsiString& what = AnsiString());
// The same for GetLastError(), read before anything else can change it.
[[noreturn]] void RaiseLastOSError(const AnsiString& what = AnsiString());
