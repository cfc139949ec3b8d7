// A function of a system DLL bound on its first call instead of at load time: every DLL in the
// import table (and each DLL it brings) is mapped before the program's first line runs, which a
// function used only on rare paths should not cost.
//
// The DLL is loaded by its full path in the system folder, never by the search order, which
// starts with the program's own folder (a DLL placed beside a downloaded setup would run).
// It stays loaded for the rest of the run.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// The system DLL `dll` (a bare file name) loaded by its full path in the system folder, or null
// with the cause as the last error. Every run-time load of a system DLL goes through here.
HMODULE LoadSystemLibrary(const char* dll);

// The function `proc` of the system DLL `dll`, or null (ERROR_MOD_NOT_FOUND,
// ERROR_PROC_NOT_FOUND, ... as the last error) when either is missing. Uncached: TLazyProc
// keeps the answer.
FARPROC ResolveSystemProc(const char* dll, const char* proc);

template <class Fn>
class TLazyProc;

// One function, declared with constant initialisation at namespace scope:
//   const TLazyProc<decltype(&NetShareDel)> LazyNetShareDel("netapi32.dll", "NetShareDel");
// Get() resolves on the first call from any thread and keeps the result, a failure included.
template <class R, class... A>
class TLazyProc<R(WINAPI*)(A...)> {
 public:
  using Fn = R(WINAPI*)(A...);

  constexpr TLazyProc(const char* dll, const char* proc) : dll_(dll), proc_(proc) {}
  TLazyProc(const TLazyProc&) = delete;
  TLazyProc& operator=(const TLazyProc&) = delete;

  // The function, or null with the cause as the thread's last error.
  Fn Get() const {
    uintptr_t s = state_.load(std::memory_order_acquire);
    if (s == kUnresolved) s = Resolve();
    if (s == kFailed) {
      SetLastError(error_.load(std::memory_order_relaxed));
      return nullptr;
    }
    return reinterpret_cast<Fn>(s);
  }

  // The call, or `failure` (with the cause as the last error) when the function is missing: the
  // answer the caller already handles for a failed call.
  R CallOr(R failure, A... args) const {
    Fn fn = Get();
    return fn ? fn(args...) : failure;
  }

 private:
  static constexpr uintptr_t kUnresolved = 0, kFailed = 1;

  // Two threads may both look the function up; both find the same answer, and the DLL's load
  // count is never given back, so the race costs nothing.
  uintptr_t Resolve() const {
    FARPROC fn = ResolveSystemProc(dll_, proc_);
    uintptr_t s = kFailed;
    if (fn) {
      s = reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(fn));
    } else {
      DWORD e = GetLastError();
      error_.store(e ? e : ERROR_PROC_NOT_FOUND, std::memory_order_relaxed);
    }
    state_.store(s, std::memory_order_release);
    return s;
  }

  const char* dll_;
  const char* proc_;
  mutable std::atomic<uintptr_t> state_{kUnresolved};
  mutable std::atomic<DWORD> error_{0};
};
