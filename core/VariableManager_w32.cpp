// Windows part of the variable store: paths are handed to the ANSI file functions, and texts
// are compared without case under the user's default locale.
#include <windows.h>

#include "base/SysUtils.h"

void SwitchFileApisToAnsi() { SetFileApisToANSI(); }

bool SameTextUserLocale(const AnsiString& a, const AnsiString& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}
