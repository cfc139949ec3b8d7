/*
 * Recognises a directory from one attribute query.
 */
#include "base/SysUtils_w32.h"

#include <windows.h>

bool DirectoryExists(const AnsiString& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // The failure value has all bits set, the directory bit included.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
