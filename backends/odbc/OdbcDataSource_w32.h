// The one call into the ODBC installer API. Its DLL is loaded for each call only, so a machine
// without ODBC runs every other action and answers false here.
#pragma once

#include <windows.h>

#include "base/SysUtils.h"

// SQLConfigDataSource of "odbccp32.dll" with the arguments unchanged; false when the DLL or the
// export is missing or the driver's setup routine refuses. `attributes` is a block of
// OdbcAttributes.h.
bool ConfigOdbcDataSource(HWND window, WORD request, const AnsiString& driver,
                          const AnsiString& attributes);
