/*
 * Wraps the service control manager so that a failure comes back as a system error code and
 * success as 0. Start, stop, delete and query share one helper that opens the manager and the
 * service, runs a small step and closes both, while creation does its own opening because there is
 * no service to open yet. No handle outlives a call, so the calls share no state.
 */
#include "backends/native/NativeServices_w32.h"

#include <windows.h>

namespace {

// Keeps a failure from looking like success: if the system left no error code, the fallback is
// returned instead of 0.
uint32_t LastErrorOr(uint32_t fallback) {
  const DWORD e = GetLastError();
  return e ? e : fallback;
}

// Runs op on the opened service; the handles are closed on every way out.
template <class Op>
uint32_t WithService(const AnsiString& name, Op op) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return LastErrorOr(ERROR_ACCESS_DENIED);
  uint32_t code = 0;
  SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS);
  if (!service) {
    code = LastErrorOr(ERROR_SERVICE_DOES_NOT_EXIST);
  } else {
    // Clears what earlier calls left behind, so a code read after a failed op comes from op
    // itself.
    SetLastError(0);
    // Read before the handles are closed, since closing may change the last error.
    if (!op(service)) code = LastErrorOr(ERROR_ACCESS_DENIED);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return code;
}

// For CreateServiceA, null means no dependencies, the LocalSystem account or no password.
const char* OrNull(const AnsiString& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

uint32_t CreateServiceEntry(const TNativeHost::TServiceConfig& c) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return LastErrorOr(ERROR_ACCESS_DENIED);
  SetLastError(0);
  SC_HANDLE service = CreateServiceA(manager, c.name.c_str(), c.displayName.c_str(),
                                     SERVICE_ALL_ACCESS, c.serviceType, c.startType,
                                     c.errorControl, c.programPath.c_str(), nullptr, nullptr,
                                     OrNull(c.dependencies), OrNull(c.account),
                                     OrNull(c.password));
  const uint32_t code = service ? 0 : LastErrorOr(ERROR_ACCESS_DENIED);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return code;
}

uint32_t StartServiceByName(const AnsiString& name, const AnsiString& argument) {
  return WithService(name, [&](SC_HANDLE service) {
    // The service receives one argument even when the text is empty.
    LPCSTR args[1] = {argument.c_str()};
    return StartServiceA(service, 1, args) != FALSE;
  });
}

uint32_t StopServiceByName(const AnsiString& name) {
  return WithService(name, [](SC_HANDLE service) {
    SERVICE_STATUS status{};
    // Success means the stop request was accepted. The service may still be stopping, which is why
    // the caller polls its state.
    return ::ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
  });
}

uint32_t DeleteServiceByName(const AnsiString& name) {
  return WithService(name, [](SC_HANDLE service) { return ::DeleteService(service) != FALSE; });
}

// Sets state only when it returns true; after a failure the caller's value is unchanged.
bool QueryServiceStateByName(const AnsiString& name, uint32_t& state) {
  return WithService(name, [&](SC_HANDLE service) {
           SERVICE_STATUS status{};
           if (!QueryServiceStatus(service, &status)) return false;
           state = status.dwCurrentState;
           return true;
         }) == 0;
}
