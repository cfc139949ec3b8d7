// The language selection form: a prompt, the languages in a drop-down list, OK and Cancel, and
// a globe picture in the style of the Windows version.
#pragma once

#include <windows.h>

#include <vector>

#include "base/SysUtils.h"

// Shows the form modally over owner (or none) with `selected` preselected; on OK, `selected`
// is the chosen item. False when the user cancelled.
bool ShowLanguageForm(HWND owner, const std::vector<AnsiString>& names, int& selected);
