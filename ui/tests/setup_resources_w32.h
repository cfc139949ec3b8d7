// The program's resources for tests: setup.exe beside the test program, loaded as data, and a
// glass seam that takes its pictures (the back button's) from there.
#pragma once
#include <windows.h>

#include <string>

#include "ui/GlassControls_w32.h"

namespace ui::win {

inline HMODULE SetupExeResources() {
  static HMODULE m = [] {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe, n);
    dir = dir.substr(0, dir.find_last_of("\\/"));
    return LoadLibraryExA((dir + "\\setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }();
  return m;
}

struct TSetupResourcesGlass : TGlassSystem {
  HMODULE ResourceModule() override { return SetupExeResources(); }
};

}  // namespace ui::win
