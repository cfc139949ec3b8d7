// Date and time texts in the system's formats (script variables DATE and TIME, file dates).
#pragma once

#include <windows.h>

#include <string>

// The locale's short date, e.g. "1/2/2009" for English (United States).
std::string FormatShortDate(const SYSTEMTIME& t, LCID locale = LOCALE_USER_DEFAULT);
// The locale's long time (with seconds), e.g. "3:04:05 PM".
std::string FormatLongTime(const SYSTEMTIME& t, LCID locale = LOCALE_USER_DEFAULT);
// Short date, a blank and long time; the time is left out at midnight exactly.
std::string FormatShortDateLongTime(const SYSTEMTIME& t, LCID locale = LOCALE_USER_DEFAULT);

// The current local date and time as DATE and TIME hold them.
std::string DateText();
std::string TimeText();
