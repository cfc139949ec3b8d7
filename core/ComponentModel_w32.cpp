/*
 * Answers free-space questions for a path by passing it to DiskFreeForPath.
 */
#include "core/ComponentModel.h"

#include "core/FileUtils_w32.h"

int64_t PlatformFreeSpace(const AnsiString& path) { return DiskFreeForPath(path); }
