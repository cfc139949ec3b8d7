// Package fix-ups applied before a run, and the small installer helpers around the driver.
// None reports an error: a package or key that cannot be changed is left as it is.
#pragma once

#include <windows.h>

#include "base/SysUtils.h"

// The queued properties into the Property table; with a new instance pending also the fresh
// codes (component ids once per run, package code, product code).
void WritePackageProperties(const AnsiString& packagePath, const AnsiString& productCode,
                            const AnsiString& revisionCode);
void RegenerateComponentIds(const AnsiString& packagePath);
void SetPackagePlatform(const AnsiString& packagePath, const AnsiString& platform);
void SetPackageWordCount(const AnsiString& packagePath);

// Stale TempPackages registrations of the product (machine-wide).
void CleanTempPackages(const AnsiString& productCode);
// The product's source list pointed at this setup's folders before a removal.
void RepairSourceList(const AnsiString& productCode, const AnsiString& packageFolder,
                      const AnsiString& dataDir, const AnsiString& mediaDir);

// The system's text for the code, without trailing blanks, line ends and periods.
AnsiString SystemErrorText(DWORD code);
// domain\user of the process (user name alone on Windows 9x); empty on failure.
AnsiString CurrentUserAccountName();
// The installed product's package code equals packageCode (case ignored).
bool IsInstalledPackageCode(const AnsiString& productCode, const AnsiString& packageCode);
