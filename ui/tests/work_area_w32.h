// A work area smaller than the screen for the length of a scope (as a taskbar makes it), so a
// placement test tells "centred on the screen" from "centred in the work area". The test
// display has no taskbar of its own.
#pragma once
#include <windows.h>

class TSmallerWorkArea {
 public:
  TSmallerWorkArea() {
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &saved_, 0);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // A bar on the left and one at the bottom: both axes differ from the screen's.
    RECT small{96, 0, sw, sh - 112};
    // Another test program on the same display may hold the small area at this moment.
    if (EqualRect(&saved_, &small)) saved_ = RECT{0, 0, sw, sh};
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &small, 0);
    RECT now{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &now, 0);
    changed_ = EqualRect(&now, &small) != FALSE;
  }
  ~TSmallerWorkArea() { SystemParametersInfoA(SPI_SETWORKAREA, 0, &saved_, 0); }
  TSmallerWorkArea(const TSmallerWorkArea&) = delete;
  TSmallerWorkArea& operator=(const TSmallerWorkArea&) = delete;
  // False when the system kept its work area (the test would prove nothing).
  bool Changed() const { return changed_; }

 private:
  RECT saved_{};
  bool changed_ = false;
};
