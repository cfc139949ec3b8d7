// Elsewhere than Windows there is no installer: the commit step's calls fail plainly.
#ifndef _WIN32
#include "backends/msi/MsiDriver.h"

void RenamePackageShortcuts(const AnsiString&, const TStringList&) {}
void RenamePackageProgIds(const AnsiString&, const TStringList&) {}

int ApplyMsiPackage(bool, const AnsiString&, const AnsiString&, const AnsiString&, bool, bool,
                    const AnsiString&, const AnsiString&, const AnsiString&,
                    AnsiString& errorText, const TMsiRunState&) {
  errorText = "Windows Installer is not available";
  return -1;
}
#endif
