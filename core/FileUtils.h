// Path texts shared by the whole engine. Paths are 8-bit texts in the system code page with "\"
// as separator; a drive colon also ends a folder part. The splitting itself is the class
// library's (base/SysUtils.h: ExtractFilePath, ExtractFileName, ExtractFileExt, ...); these are
// the engine's own rules on top of it.
#pragma once
#include <string>

#include "base/SysUtils.h"

// "\" appended unless the path already ends with one; an empty path stays empty.
std::string EnsureTrailingBackslash(const std::string& path);
std::string AddTrailingBackslash(const std::string& path);
// One trailing "\" removed.
std::string ExcludeTrailingBackslash(const std::string& path);
// The file name with its extension cut where the extension first occurs in the name, so
// "my.exetool.exe" gives "mytool.exe" (callers rely on this exact rule).
std::string ExtractFileNameNoExt(const std::string& path);
std::string ExtractFileExtNoDot(const std::string& path);
