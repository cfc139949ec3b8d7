// base_tests links the object that defines the threading library's GetTickCount64 import slot,
// as setup.exe and zim.lib do: the slot must give the system's count, and the library's timed
// waits (which read it) must keep their timeouts.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

extern "C" ULONGLONG(WINAPI* volatile TickCount64Slot)() __asm__("__imp__GetTickCount64@0");

namespace {

TEST(TickCount64Import, SlotGivesTheSystemCount) {
  ULONGLONG first = TickCount64Slot();
  DWORD system = GetTickCount();
  ULONGLONG second = TickCount64Slot();
  EXPECT_LE(first, second);
  // The low half is the 32-bit count of the same moment (within a generous scheduling slack).
  EXPECT_LT(static_cast<DWORD>(system - static_cast<DWORD>(first)), 1000u);
  // The count moves on with time (Wine updates it in steps of about 16 ms).
  Sleep(100);
  EXPECT_GE(TickCount64Slot() - second, 50u);
}

TEST(TickCount64Import, TimedWaitsKeepTheirTimeouts) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  auto start = std::chrono::steady_clock::now();
  bool woken = cv.wait_for(lock, std::chrono::milliseconds(60), [] { return false; });
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(woken);
  EXPECT_GE(waited, std::chrono::milliseconds(50));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

}  // namespace
