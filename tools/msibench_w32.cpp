// Benchmark helper (not a test): installs or removes a package through the engine's Windows
// Installer driver, silently, as "Apply Changes" does: msibench.exe install|remove PACKAGE CODE.
// msibench.exe fixups PACKAGE times the fix-ups every run applies to the package alone.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "backends/msi/MsiDriver.h"
#include "backends/msi/MsiPackage_w32.h"
#include "base/Forms_w32.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "fixups") == 0) {
    const DWORD start = GetTickCount();
    SetPackagePlatform(argv[2], "Win32");
    SetPackageWordCount(argv[2]);
    std::printf("fixups %lu ms\n", static_cast<unsigned long>(GetTickCount() - start));
    return 0;
  }
  if (argc != 4 || (std::strcmp(argv[1], "install") && std::strcmp(argv[1], "remove"))) {
    std::fprintf(stderr, "usage: msibench install|remove PACKAGE PRODUCTCODE | fixups PACKAGE\n");
    return 2;
  }
  SilentMode = true;
  Application.Handle();
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  DataDir = std::string(folder) + "msibench\\data\\";
  const bool install = std::strcmp(argv[1], "install") == 0;
  TMsiRunState state;
  state.PackagePlatform = "Win32";
  AnsiString error;
  const int r = ApplyMsiPackage(false, argv[2], "", std::string(folder) + "msibench\\target",
                                install, false, argv[3], "", "SILENT,TRUE", error, state);
  std::printf("result %d %s\n", r, error.c_str());
  return r == 1 || r == 2 ? 0 : 1;
}
