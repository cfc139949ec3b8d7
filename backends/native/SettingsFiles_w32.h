// Private profile (INI) files and the environment-change notice, shared by the actions and
// their undo.
#pragma once

#include <cstdint>

#include "base/SysUtils.h"

// At most 266,240 bytes of the key's text; empty when absent.
AnsiString ReadIniText(const AnsiString& file, const AnsiString& section, const AnsiString& key);
// 0 or the system's error code.
uint32_t WriteIniText(const AnsiString& file, const AnsiString& section, const AnsiString& key,
                      const AnsiString& value);
uint32_t DeleteIniKey(const AnsiString& file, const AnsiString& section, const AnsiString& key);
// Deletes the section when it holds no keys; a file left with nothing in it goes too.
void DropEmptyIniSection(const AnsiString& file, const AnsiString& section);
// WM_WININICHANGE "Environment" to every top-level window, without waiting for any.
void BroadcastEnvironmentChange();
