// The launchers: shell execution, process creation, another user's logon and the desktop
// shell's token. They share one contract: a show mode, an optional environment text (CR LF
// lines, ProcessLaunch.h), an optional wait, and the exit code as result or a negative launch
// failure code. Failures are only codes: no box, no raise. They keep no state and run on any
// thread; the wait pumps the calling thread's messages.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "core/ProcessLaunch.h"

// Verb "open", then again without a verb; -1 when neither starts anything. Without a process
// (the shell handed the file to a running program) there is nothing to wait for: 0.
int ShellExecuteAndWait(const std::string& file, const std::string& parameters,
                        const std::string& folder, bool show, bool wait);

// With a user on Windows NT: RunAsUser. The program starts in the engine's current folder (the
// folder argument is not used: callers make it current first); -11 when it cannot be created.
int RunProcess(const std::string& domain, const std::string& user, const std::string& password,
               const std::string& commandLine, const std::string& folder,
               const std::string& environment, bool wait, int showMode);
// -1 when the logon launcher is missing, -11 when it fails.
int RunAsUser(const std::string& domain, const std::string& user, const std::string& password,
              const std::string& commandLine, const std::string& folder,
              const std::string& environment, bool wait, int showMode);
// With the desktop shell's token, less 18 privileges, when the engine runs elevated and the
// shell does not; otherwise RunProcess without a user.
int RunDeElevated(const std::string& commandLine, const std::string& folder,
                  const std::string& environment, bool wait, int showMode);

// Waits until the process ends, handling the calling thread's messages every second (through
// the application object on the main thread, directly on any other).
void WaitForLaunchedProcess(HANDLE process);

// Windows Vista and later: the last sub-authority of the process token's integrity label.
bool GetProcessIntegrityLevel(DWORD processId, DWORD& level);
bool EnableDebugPrivilege();
bool DuplicateTokenExDynamic(HANDLE token, DWORD access, LPSECURITY_ATTRIBUTES attributes,
                             SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type,
                             HANDLE& newToken);
// A name the system does not know is skipped; the adjustment's outcome is not checked.
bool RemovePrivilege(HANDLE token, const char* name);
bool RemoveTokenPrivileges(HANDLE token);

// The logon launcher (advapi32's create-process-with-logon). Tests put a fake here; null: the
// system's, looked up at each call.
using TLogonLaunch = BOOL(WINAPI*)(LPCWSTR user, LPCWSTR domain, LPCWSTR password,
                                   DWORD logonFlags, LPCWSTR application, LPWSTR commandLine,
                                   DWORD creationFlags, LPVOID environment, LPCWSTR folder,
                                   LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info);
extern TLogonLaunch LogonLaunchOverride;

// The de-elevated launch on the real system. Every handle it opened is closed when it is
// destroyed. Tests derive from it to pretend an elevated engine beside a medium shell.
class TWin32DeElevation : public TDeElevationSystem {
 public:
  ~TWin32DeElevation() override;
  unsigned MajorVersion() override;
  bool FindShell(uint32_t& processId) override;
  bool IntegrityLevel(uint32_t processId, uint32_t& level) override;
  bool OwnIntegrityLevel(uint32_t& level) override;
  bool EnableDebugPrivilege() override;
  bool OpenShellProcess(uint32_t processId) override;
  bool OpenShellToken() override;
  bool DuplicateShellToken() override;
  bool RemovePrivileges() override;
  bool StartWithToken(const std::string& commandLine, const std::string& environment,
                      int showMode) override;
  int FinishStarted(bool wait) override;
  int RunNormally(const std::string& commandLine, const std::string& folder,
                  const std::string& environment, bool wait, int showMode) override;

  // The token the program was started with (valid until destruction).
  HANDLE DuplicatedToken() const { return copy_; }

 private:
  HANDLE shellProcess_ = nullptr;
  HANDLE shellToken_ = nullptr;
  HANDLE copy_ = nullptr;
  HMODULE advapi_ = nullptr;
  PROCESS_INFORMATION started_{};
};

// Makes the system RunDeElevated works with; tests replace it, null restores the real one.
extern TDeElevationSystem* (*DeElevationSystemOverride)();
