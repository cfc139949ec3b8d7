// A system DLL loaded for the life of a scope (from the system folder), with its functions
// looked up by name.
#pragma once

#include <windows.h>

#include "base/LazyProc_w32.h"

class TLibrary {
 public:
  explicit TLibrary(const char* name) : module_(LoadSystemLibrary(name)) {}
  ~TLibrary() {
    if (module_) FreeLibrary(module_);
  }
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;
  // Null when the library or the function is missing. Through void*: the caller names the
  // function's real type.
  template <class Fn>
  Fn Find(const char* name) const {
    return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)))
                   : nullptr;
  }

 private:
  HMODULE module_;
};
