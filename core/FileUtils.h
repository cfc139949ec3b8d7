// Path texts shared by the whole engine. Paths are 8-bit texts in the system code page with "\"
// as separator; a drive colon also ends a folder part. The splitting and the trailing-backslash
// helpers are in base/SysUtils.h (ExtractFilePath, ExtractFileName, ExtractFileExt,
// EnsureTrailingBackslash, ExcludeTrailingBackslash, ...); these are the engine's own rules.
#pragma once
#include <string>

#include "base/SysUtils.h"

// The file name with its extension cut where the extension first occurs in the name, so
// "my.exetool.exe" gives "mytool.exe" (callers rely on this exact rule).
std::string ExtractFileNameNoExt(const std::string& path);
std::string ExtractFileExtNoDot(const std::string& path);
