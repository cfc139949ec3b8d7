/*
 * Feeds the shared search from the ANSI find functions and offers it without reporting.
 */
#include "core/FindAllFiles_w32.h"

#include <windows.h>

std::vector<TFindEntry> TSystemFindListing::List(const std::string& pattern) {
  std::vector<TFindEntry> entries;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  // No match and a missing folder both end here, before there is a handle to close.
  if (h == INVALID_HANDLE_VALUE) return entries;
  // FindFirstFileA has already filled data with the first entry, so it is stored before the next
  // is fetched.
  do {
    TFindEntry e;
    e.name = data.cFileName;
    e.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.reparsePoint = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entries.push_back(std::move(e));
  } while (FindNextFileA(h, &data));
  FindClose(h);
  return entries;
}

std::unique_ptr<TStringList> FindAllFiles(const std::string& pathWithMask, bool recurse,
                                          bool includeFolders) {
  TSystemFindListing listing;
  return FindAllFilesWith(listing, pathWithMask, recurse, includeFolders);
}
