// The file-system tests of the class library's SysUtils unit that need Windows.
#pragma once

#include "base/SysUtils.h"

// The attributes can be read and have the directory bit.
bool DirectoryExists(const AnsiString& path);
