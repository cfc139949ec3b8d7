// Windows XP's kernel32 has no GetTickCount64, but the statically linked threading library
// imports it for its timed waits. Linked straight into setup.exe and zim.lib (not through an
// archive), this object defines the import slot itself, so the image imports nothing newer than
// XP: the first call looks the function up and uses it where kernel32 has it, and otherwise
// extends GetTickCount to 64 bits.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "base/TickCount64.h"

namespace {

std::atomic<uint64_t> ExtendedTicks{0};

ULONGLONG WINAPI TickCount64FromTickCount() { return ExtendTickCount(ExtendedTicks, GetTickCount()); }

ULONGLONG WINAPI TickCount64FirstCall();

}  // namespace

// The slot the threading library calls through; named as the import library would name it.
extern "C" {
ULONGLONG(WINAPI* volatile TickCount64Slot)() __asm__("__imp__GetTickCount64@0") = TickCount64FirstCall;
}

namespace {

ULONGLONG WINAPI TickCount64FirstCall() {
  using Fn = ULONGLONG(WINAPI*)();
  Fn fn = TickCount64FromTickCount;
  if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
    if (FARPROC p = GetProcAddress(kernel, "GetTickCount64")) fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
  }
  if (fn == TickCount64FromTickCount) {
    // Start from the present reading: the extension only counts on from a known reading.
    uint64_t unset = 0;
    ExtendedTicks.compare_exchange_strong(unset, GetTickCount());
  }
  TickCount64Slot = fn;
  return fn();
}

}  // namespace
