/*
 * Starts programs on Windows by four routes: the shell, plain process creation, another user's
 * logon, and a copy of the desktop shell's token. The process-creating routes build their startup
 * record and environment block with the same helpers and end in FinishProcess, which waits on
 * request, reads the exit code and closes the handles. RunDeElevated hands the decision to
 * RunDeElevatedWith, and TWin32DeElevation supplies the system steps, keeping each handle in a
 * member for the next step and for its destructor.
 */
#include "core/ProcessLaunch_w32.h"

#include <shellapi.h>

#include <memory>
#include <vector>

#include "base/Forms_w32.h"
#include "base/LazyProc_w32.h"
#include "base/Library_w32.h"
#include "base/Threads_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"

TLogonLaunch LogonLaunchOverride = nullptr;
TDeElevationSystem* (*DeElevationSystemOverride)() = nullptr;

namespace {

using TTokenLaunch = BOOL(WINAPI*)(HANDLE token, DWORD logonFlags, LPCWSTR application,
                                   LPWSTR commandLine, DWORD creationFlags, LPVOID environment,
                                   LPCWSTR folder, LPSTARTUPINFOW startup,
                                   LPPROCESS_INFORMATION info);
using TDuplicateTokenEx = BOOL(WINAPI*)(HANDLE, DWORD, LPSECURITY_ATTRIBUTES,
                                        SECURITY_IMPERSONATION_LEVEL, TOKEN_TYPE, PHANDLE);

// A null environment makes the new program inherit this process's own. The pointer refers into the
// caller's string, which must stay alive and unchanged until the launch call returns.
void* BlockOrNull(std::string& block) { return block.empty() ? nullptr : block.data(); }

// The wide process-creation calls may write into the command line, so they get a private buffer.
// The terminator is added by hand because the iterator range leaves it out.
std::vector<wchar_t> WritableWide(const std::string& text) {
  std::wstring w = AnsiToWide(text);
  std::vector<wchar_t> buffer(w.begin(), w.end());
  buffer.push_back(L'\0');
  return buffer;
}

// One body serves both the ANSI and the wide record. The system ignores wShowWindow unless
// STARTF_USESHOWWINDOW is set.
template <class StartupInfo>
StartupInfo StartupFor(int showMode) {
  StartupInfo si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(ShowModeWindowState(showMode));
  return si;
}

// Does not wait: a program still running yields 259 (kStillRunning). The unsigned code is taken as
// signed, so 0xFFFFFFFF comes back as -1, the same number as kLaunchShellFailed.
int ExitCodeOf(HANDLE process) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

// Optional wait, the exit code, and both handles closed.
int FinishProcess(PROCESS_INFORMATION& pi, bool wait) {
  if (wait) WaitForLaunchedProcess(pi.hProcess);
  int code = ExitCodeOf(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Clearing the record keeps ~TWin32DeElevation from closing the same handles a second time when
  // the record is its started_ member.
  pi = PROCESS_INFORMATION{};
  return code;
}

}  // namespace

void WaitForLaunchedProcess(HANDLE process) {
  // Messages are handled before each wait, so even a program that ends at once costs one round of
  // them. A message arriving during the wait may sit for up to a second. Any result other than a
  // timeout ends the loop, a failed wait included.
  do {
    if (IsMainThread()) {
      Application.ProcessMessages();
    } else {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  } while (WaitForSingleObject(process, 1000) == WAIT_TIMEOUT);
}

int ShellExecuteAndWait(const std::string& file, const std::string& parameters,
                        const std::string& folder, bool show, bool wait) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // SEE_MASK_NOCLOSEPROCESS makes the shell hand back the process handle, which must then be
  // closed here; SEE_MASK_FLAG_NO_UI suppresses the shell's error box.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = show ? SW_SHOW : SW_HIDE;
  info.lpVerb = "open";
  if (!ShellExecuteExA(&info)) {
    // A null verb lets the shell use the file type's default action, which helps with types that
    // register no "open". The handle is reset so that nothing from the first attempt is taken for
    // a result of the second.
    info.lpVerb = nullptr;
    info.hProcess = nullptr;
    if (!ShellExecuteExA(&info)) return kLaunchShellFailed;
  }
  if (!info.hProcess) return 0;
  if (wait) WaitForLaunchedProcess(info.hProcess);
  int code = ExitCodeOf(info.hProcess);
  CloseHandle(info.hProcess);
  return code;
}

int RunProcess(const std::string& domain, const std::string& user, const std::string& password,
               const std::string& commandLine, const std::string& folder,
               const std::string& environment, bool wait, int showMode) {
  // Without a user name, or on a system that is not Windows NT, domain and password are ignored
  // and the program starts under the current account.
  if (!user.empty() && IsWindowsNT())
    return RunAsUser(domain, user, password, commandLine, folder, environment, wait, showMode);
  std::string block = EnvironmentBlock(environment);
  // CreateProcess takes a modifiable command line, hence the copy with its own terminator.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA si = StartupFor<STARTUPINFOA>(showMode);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                      BlockOrNull(block), nullptr, &si, &pi))
    return kLaunchCreateFailed;
  return FinishProcess(pi, wait);
}

int RunAsUser(const std::string& domain, const std::string& user, const std::string& password,
              const std::string& commandLine, const std::string& /*folder*/,
              const std::string& environment, bool wait, int showMode) {
  TLibrary advapi("advapi32.dll");
  // The override is read at each call, so a test can set or clear it between launches; the lookup
  // in advapi32 is then skipped.
  TLogonLaunch launch = LogonLaunchOverride;
  if (!launch) launch = advapi.Find<TLogonLaunch>("CreateProcessWithLogonW");
  if (!launch) return kLaunchShellFailed;
  std::string block = EnvironmentBlock(environment);
  std::vector<wchar_t> line = WritableWide(commandLine);
  STARTUPINFOW si = StartupFor<STARTUPINFOW>(showMode);
  PROCESS_INFORMATION pi{};
  // The converted strings are temporaries that live until the whole call has returned, so their
  // pointers stay valid throughout. The environment block is ANSI text, which fits because the
  // creation flags leave out CREATE_UNICODE_ENVIRONMENT.
  if (!launch(AnsiToWide(user).c_str(), AnsiToWide(domain).c_str(),
              AnsiToWide(password).c_str(), LOGON_WITH_PROFILE, nullptr, line.data(),
              CREATE_NEW_CONSOLE, BlockOrNull(block), nullptr, &si, &pi))
    return kLaunchCreateFailed;
  return FinishProcess(pi, wait);
}

int RunDeElevated(const std::string& commandLine, const std::string& folder,
                  const std::string& environment, bool wait, int showMode) {
  // The replacement object is only borrowed: it is not deleted here, so whoever supplies it keeps
  // ownership.
  if (DeElevationSystemOverride)
    return RunDeElevatedWith(*DeElevationSystemOverride(), commandLine, folder, environment,
                             wait, showMode);
  TWin32DeElevation system;
  return RunDeElevatedWith(system, commandLine, folder, environment, wait, showMode);
}

// On false, level is left untouched, so callers must test the result before using it.
bool GetProcessIntegrityLevel(DWORD processId, DWORD& level) {
  if (SystemVersionInfo().Info.dwMajorVersion < 6) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
  if (!process) return false;
  bool ok = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(process, TOKEN_QUERY | TOKEN_QUERY_SOURCE, &token)) {
    DWORD size = 0;
    // This first call has no buffer and serves only to learn the size; its failure is expected,
    // and size is what counts.
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size > 0) {
      std::vector<unsigned char> data(size);
      if (GetTokenInformation(token, TokenIntegrityLevel, data.data(), size, &size)) {
        // The SID lies inside data, so the level must be read before the vector goes away.
        PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(data.data())->Label.Sid;
        UCHAR count = *GetSidSubAuthorityCount(sid);
        if (count > 0) {
          // The level is the SID's last part: for S-1-16-8192 the count is 1, index 0 gives 8192,
          // which is 0x2000, kIntegrityMedium.
          level = *GetSidSubAuthority(sid, count - 1);
          ok = true;
        }
      }
    }
    CloseHandle(token);
  }
  CloseHandle(process);
  return ok;
}

bool EnableDebugPrivilege() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // The lookup must come first, as it fills in the Luid that the adjustment uses. The change
  // belongs to the process token, so it outlasts the handle closed below.
  bool ok = LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &tp.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr);
  CloseHandle(token);
  return ok;
}

bool DuplicateTokenExDynamic(HANDLE token, DWORD access, LPSECURITY_ATTRIBUTES attributes,
                             SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type,
                             HANDLE& newToken) {
  TLibrary advapi("advapi32.dll");
  auto duplicate = advapi.Find<TDuplicateTokenEx>("DuplicateTokenEx");
  return duplicate && duplicate(token, access, attributes, level, type, &newToken);
}

bool RemovePrivilege(HANDLE token, const char* name) {
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  // A removed privilege is gone from the token for good, whereas a merely disabled one could be
  // enabled again by the started program.
  tp.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
  if (!LookupPrivilegeValueA(nullptr, name, &tp.Privileges[0].Luid)) return true;
  AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr);
  return true;
}

bool RemoveTokenPrivileges(HANDLE token) {
  for (const char* name : kRemovedPrivileges) RemovePrivilege(token, name);
  return true;
}

// Runs after a launch that stopped at any step, so each member is tested: those never reached are
// still null.
TWin32DeElevation::~TWin32DeElevation() {
  if (started_.hThread) CloseHandle(started_.hThread);
  if (started_.hProcess) CloseHandle(started_.hProcess);
  if (advapi_) FreeLibrary(advapi_);
  if (copy_) CloseHandle(copy_);
  if (shellToken_) CloseHandle(shellToken_);
  if (shellProcess_) CloseHandle(shellProcess_);
}

unsigned TWin32DeElevation::MajorVersion() { return SystemVersionInfo().Info.dwMajorVersion; }

bool TWin32DeElevation::FindShell(uint32_t& processId) {
  HWND shell = FindWindowA("Progman", nullptr);
  if (!shell) return false;
  DWORD id = 0;
  GetWindowThreadProcessId(shell, &id);
  processId = id;
  return id != 0;
}

bool TWin32DeElevation::IntegrityLevel(uint32_t processId, uint32_t& level) {
  // DWORD and uint32_t are different types here, so a uint32_t reference cannot be passed on
  // directly; the local also keeps level unchanged on failure.
  DWORD value = 0;
  if (!GetProcessIntegrityLevel(processId, value)) return false;
  level = value;
  return true;
}

bool TWin32DeElevation::OwnIntegrityLevel(uint32_t& level) {
  // Goes through the virtual IntegrityLevel, so a derived class that overrides it also changes the
  // engine's own reported level.
  return IntegrityLevel(GetCurrentProcessId(), level);
}

// The leading :: is required; without it the method would call itself without end.
bool TWin32DeElevation::EnableDebugPrivilege() { return ::EnableDebugPrivilege(); }

bool TWin32DeElevation::OpenShellProcess(uint32_t processId) {
  shellProcess_ = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  return shellProcess_ != nullptr;
}

bool TWin32DeElevation::OpenShellToken() {
  return OpenProcessToken(shellProcess_,
                          TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_QUERY_SOURCE |
                              READ_CONTROL,
                          &shellToken_) != FALSE;
}

bool TWin32DeElevation::DuplicateShellToken() {
  // Starting a process takes a primary token, hence TokenPrimary. Privileges are later stripped
  // from this copy, leaving the shell's own token as it was.
  return DuplicateTokenExDynamic(shellToken_, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                                 TokenPrimary, copy_);
}

bool TWin32DeElevation::RemovePrivileges() { return RemoveTokenPrivileges(copy_); }

bool TWin32DeElevation::StartWithToken(const std::string& commandLine,
                                       const std::string& environment, int showMode) {
  // The module handle is kept in a member and released by the destructor, so the library stays
  // loaded past this call.
  advapi_ = LoadSystemLibrary("advapi32.dll");
  auto launch = advapi_ ? reinterpret_cast<TTokenLaunch>(reinterpret_cast<void*>(
                              GetProcAddress(advapi_, "CreateProcessWithTokenW")))
                        : nullptr;
  if (!launch) return false;
  std::string block = EnvironmentBlock(environment);
  std::vector<wchar_t> line = WritableWide(commandLine);
  STARTUPINFOW si = StartupFor<STARTUPINFOW>(showMode);
  // started_ receives the process and thread handles that FinishStarted needs, so that method is
  // only meaningful after a true result here. The null folder means the program starts in the
  // engine's current one.
  return launch(copy_, 0, nullptr, line.data(), CREATE_NEW_CONSOLE, BlockOrNull(block), nullptr,
                &si, &started_) != FALSE;
}

int TWin32DeElevation::FinishStarted(bool wait) { return FinishProcess(started_, wait); }

int TWin32DeElevation::RunNormally(const std::string& commandLine, const std::string& folder,
                                   const std::string& environment, bool wait, int showMode) {
  // The empty user name steers RunProcess past RunAsUser to plain process creation.
  return RunProcess("", "", "", commandLine, folder, environment, wait, showMode);
}
