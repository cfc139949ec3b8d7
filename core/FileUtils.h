// Path texts shared by the whole engine. Paths are 8-bit texts in the system code page with "\"
// as separator; a drive colon also ends a folder part.
#pragma once
#include <string>

std::string EnsureTrailingBackslash(const std::string& path);
std::string AddTrailingBackslash(const std::string& path);
std::string ExcludeTrailingBackslash(const std::string& path);
// The file name with its extension cut where the extension first occurs in the name, so
// "my.exetool.exe" gives "mytool.exe" (callers rely on this exact rule).
std::string ExtractFileNameNoExt(const std::string& path);
std::string ExtractFileExtNoDot(const std::string& path);

// Small path splitters with the usual rules: the folder part ends at the last "\" or ":".
namespace pathtext {
std::string FilePath(const std::string& path);  // up to and including the last "\" or ":"
std::string FileName(const std::string& path);  // behind it
std::string FileExt(const std::string& path);   // from the last "." of the name, dot included
}  // namespace pathtext
