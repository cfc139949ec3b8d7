// Ends the test program when a test hangs: a deadlocked wait must fail its test, not stall the
// whole run until CTest's time-out. Held by a test (or its fixture) for the test's duration.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

class HangGuard {
 public:
  explicit HangGuard(DWORD ms, UINT exitCode = 97) : ms_(ms), exitCode_(exitCode) {
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &HangGuard::Run, this, 0, nullptr);
  }
  ~HangGuard() {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(stop_);
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  static DWORD WINAPI Run(void* p) {
    auto* self = static_cast<HangGuard*>(p);
    if (WaitForSingleObject(self->stop_, self->ms_) == WAIT_TIMEOUT) {
      const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
      std::fprintf(stderr, "HANG after %lu ms: %s\n", static_cast<unsigned long>(self->ms_),
                   test ? test->name() : "(outside a test)");
      std::fflush(stderr);
      ExitProcess(self->exitCode_);
    }
    return 0;
  }
  DWORD ms_;
  UINT exitCode_;
  HANDLE stop_, thread_;
};
