// SevenZipWrap: the archive library's exports as two routines with texts, string lists and
// Boolean results, with default callbacks so callers pass only what they want to control.
#pragma once

#include <windows.h>

#include "base/Classes.h"
#include "base/SysUtils.h"
#include "zimlib/ZimApi.h"

// The file list handed to ExtractArchive.
using TSZW_TARGETFILES = ZimTargetFiles;

// Text the engine shows for an archive library error code.
AnsiString ArchiveErrorText(int code);

// Extracts the named files (every file of the archive when files is null) into destination.
// modeFlag true keeps the archive's folders (library mode 0). Failure texts: the listing's
// error text, or "#" and the library's error code.
bool ExtractArchiveFiles(const AnsiString& archive, const AnsiString& password,
                         const AnsiString& destination, bool modeFlag, bool overwriteAll,
                         AnsiString& errorText, const TStringList* files = nullptr,
                         ZimProgressCallback progress = nullptr,
                         ZimOverwriteCallback overwrite = nullptr,
                         ZimSecondCallback second = nullptr,
                         ZimPasswordCallback passwordCallback = nullptr);

// One line per archive entry in each given list: name, attributes, size, packed size, time.
bool ListArchiveFiles(const AnsiString& archive, const AnsiString& password,
                      AnsiString& errorText, TStringList* names, TStringList* attributes,
                      TStringList* firstSizes, TStringList* secondSizes, TStringList* dates,
                      ZimPasswordCallback passwordCallback = nullptr);

// Local time, rounded to DOS two-second steps, as a class-library date-time (days since
// 1899-12-30). 0 when the time has no DOS form.
double FileTimeToDateTimeLocal(const FILETIME& fileTime);

// The default callbacks (also what the routines use when a callback is not given).
int ZIM_CALL SZW_DefaultPasswordCallback(char* buffer);
int ZIM_CALL SZW_DefaultProgressCallback(const char* fileName, uint64_t done, uint64_t total);
int ZIM_CALL SZW_DefaultSecondCallback(int32_t a, int32_t b);
int ZIM_CALL SZW_DefaultOverwriteCallback(const char*, uint32_t, uint32_t, uint32_t, uint32_t,
                                          uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
