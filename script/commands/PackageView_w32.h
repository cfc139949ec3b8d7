// The package's registry view for the length of one command; the 32-bit view afterwards, also
// when the command ends with an error.
#pragma once

#include "core/uRegEx_w32.h"

class TPackageView {
 public:
  TPackageView() { UpdateRegistryViewFlag(); }
  ~TPackageView() { SetRegistryView32(); }
  TPackageView(const TPackageView&) = delete;
  TPackageView& operator=(const TPackageView&) = delete;
};
