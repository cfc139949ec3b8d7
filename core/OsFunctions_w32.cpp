/*
 * Wraps Windows services for processes, windows, privileges, system facts and the registration of
 * COM servers and type libraries. Functions that some Windows releases lack are looked up at run
 * time, and their absence gives a plain default answer. Registration goes through one entry point,
 * which prepares OLE and the current directory, picks a routine by file extension and turns
 * exceptions into false. The version data is read once and then shared by the checks that depend
 * on it.
 */
#include "core/OsFunctions_w32.h"

#include "base/LazyProc_w32.h"
#include "base/Threads_w32.h"

#include <objbase.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <cstring>
#include <vector>

#include "base/Forms_w32.h"
#include "base/OSError_w32.h"
#include "core/FileUtils.h"

// The shutdown below goes through this pointer, so a different function can be put in its place.
ExitWindowsFunc ExitWindowsCall = ExitWindowsEx;

namespace {
// Finds a function only in a module that is already loaded: GetModuleHandleA neither loads it nor
// adds a reference. Callers must handle null.
template <typename Fn>
Fn ExportOf(const char* module, const char* name) {
  HMODULE m = GetModuleHandleA(module);
  return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// Changes only a to z, whatever the locale, and leaves bytes above 127 alone.
char UpperAZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool SameTextAZ(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAZ(a[i]) != UpperAZ(b[i])) return false;
  return true;
}

// Walks the process snapshot; fn returns true to stop.
template <typename Fn>
void ForEachProcess(Fn fn) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 pe{};
  // Process32First fails unless the structure size is set beforehand.
  pe.dwSize = sizeof pe;
  for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
    if (fn(pe)) break;
  CloseHandle(snap);
}

}  // namespace

const TSystemVersionInfo& SystemVersionInfo() {
  static const TSystemVersionInfo info = [] {
    TSystemVersionInfo v;
    auto* basic = reinterpret_cast<OSVERSIONINFOA*>(&v.Info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    v.Info.dwOSVersionInfoSize = sizeof v.Info;
    v.Valid = v.Extended = GetVersionExA(basic) != FALSE;
    // If the extended structure is refused, the query is repeated with the smaller one. Extended
    // then stays false, which tells readers that fields such as wProductType were not filled.
    if (!v.Valid) {
      v.Info = OSVERSIONINFOEXA{};
      v.Info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);  // the 148-byte form
      v.Valid = GetVersionExA(basic) != FALSE;
    }
#pragma GCC diagnostic pop
    return v;
  }();
  return info;
}

// GetVersion sets the top bit on the Windows 9x family and leaves it clear on NT.
bool IsWindowsNT() { return (GetVersion() & 0x80000000u) == 0; }

bool SetPrivilege(const std::string& name, bool enable) {
  if (!IsWindowsNT()) return true;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  bool ok = false;
  if (LookupPrivilegeValueA(nullptr, name.c_str(), &tp.Privileges[0].Luid)) {
    tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    // AdjustTokenPrivileges can succeed without granting the privilege and reports that only
    // through the last error. Clearing it first and testing it afterwards is what makes the result
    // meaningful.
    SetLastError(0);
    AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr);
    ok = GetLastError() == 0;
  }
  CloseHandle(token);
  return ok;
}

bool ExitWindowsWithPrivilege(UINT flags) {
  // The outcome is not checked here; without the privilege the shutdown call itself fails and
  // gives the answer.
  if (IsWindowsNT()) SetPrivilege("SeShutdownPrivilege", true);
  return ExitWindowsCall(flags, 0) != FALSE;
}

// Ends a process by starting a thread in it whose start routine is ExitProcess and whose argument
// is the exit code, so the process runs its normal exit instead of being cut off. This relies on
// kernel32 lying at the same address in both processes.
bool TerminateProcessById(DWORD processId, UINT exitCode) {
  if (!IsWindowsNT()) return false;
  const DWORD rights = PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION | PROCESS_VM_READ |
                       PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION;
  HANDLE proc = OpenProcess(rights, FALSE, processId);
  if (!proc) return false;
  HANDLE dup = nullptr;
  BOOL dupOk = DuplicateHandle(GetCurrentProcess(), proc, GetCurrentProcess(), &dup,
                               PROCESS_ALL_ACCESS, FALSE, 0);
  CloseHandle(proc);
  if (!dupOk) return false;
  bool result = false;
  DWORD current;
  if (GetExitCodeProcess(dup, &current)) {
    auto exitProcess = ExportOf<LPTHREAD_START_ROUTINE>("kernel32.dll", "ExitProcess");
    HANDLE thread = exitProcess ? CreateRemoteThread(dup, nullptr, 0, exitProcess,
                                                     reinterpret_cast<void*>(static_cast<uintptr_t>(exitCode)),
                                                     0, nullptr)
                                : nullptr;
    if (thread) {
      // Waits at most 3141 milliseconds for the process, not the thread. The wait's result is not
      // examined, so true means that the exit was started.
      WaitForSingleObject(dup, 3141);
      CloseHandle(thread);
      result = true;
    } else {
      // CloseHandle may change the last error, so the reason for the failure is saved across it
      // for the caller.
      DWORD err = GetLastError();
      CloseHandle(dup);
      SetLastError(err);
      return false;
    }
  }
  CloseHandle(dup);
  return result;
}

bool IsProcessRunning(const std::string& exeName) { return FindProcessId(exeName) != 0; }

// Compares the file name alone, extension included and ASCII case ignored, so "setup" does not
// match "setup.exe". The first match in the snapshot wins, and 0 means none.
DWORD FindProcessId(const std::string& exeName) {
  DWORD id = 0;
  ForEachProcess([&](const PROCESSENTRY32& pe) {
    if (SameTextAZ(ExtractFileName(pe.szExeFile), exeName)) {
      id = pe.th32ProcessID;
      return true;
    }
    return false;
  });
  return id;
}

// Gives the SERVICE_ state constant, for example 4 for a running service, or -1 when the manager,
// the service or its status cannot be reached. An empty machine name means the local computer.
int GetServiceState(const std::string& machine, const std::string& service) {
  SC_HANDLE mgr = OpenSCManagerA(machine.empty() ? nullptr : machine.c_str(), nullptr,
                                 SC_MANAGER_CONNECT);
  if (!mgr) return -1;
  int state = -1;
  SC_HANDLE svc = OpenServiceA(mgr, service.c_str(), SERVICE_QUERY_STATUS);
  if (svc) {
    SERVICE_STATUS st{};
    if (QueryServiceStatus(svc, &st)) state = static_cast<int>(st.dwCurrentState);
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(mgr);
  return state;
}

namespace {

// Carries the search terms into the window callback and the match back out. The texts are held by
// reference, so they must outlive the enumeration.
struct TWindowSearch {
  const std::string& classPart;
  const std::string& titlePart;
  bool spareOwnProcess;
  HWND found = nullptr;
};

// Returning TRUE moves on to the next window and FALSE ends the enumeration. Both parts must occur
// in their texts, with case respected, and an empty part matches anything.
BOOL CALLBACK MatchWindow(HWND w, LPARAM lp) {
  auto* search = reinterpret_cast<TWindowSearch*>(lp);
  if (search->spareOwnProcess) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) return TRUE;
  }
  char cls[261] = {0}, title[261] = {0};
  GetClassNameA(w, cls, 260);
  GetWindowTextA(w, title, 260);
  if (!search->classPart.empty() && !std::strstr(cls, search->classPart.c_str())) return TRUE;
  if (!search->titlePart.empty() && !std::strstr(title, search->titlePart.c_str())) return TRUE;
  search->found = w;
  return FALSE;
}

}  // namespace

bool FindWindowByText(const std::string& classPart, const std::string& titlePart, bool close,
                      bool spareOwnProcess) {
  // With both parts empty the first window examined would match, and might then be closed.
  if (classPart.empty() && titlePart.empty()) return false;
  // The system's list of top-level windows, taken at once: a walk from window to window ends
  // early when the window it stands on closes meanwhile.
  TWindowSearch search{classPart, titlePart, spareOwnProcess};
  // The return value is no guide, since EnumWindows also reports FALSE when the callback stops at
  // a match; found decides.
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  if (close) {
    // WM_CANCELMODE goes first to end a menu or mouse capture that could be in progress. Both
    // messages are posted, so true means the window was found, not that it has closed.
    PostMessageA(search.found, WM_CANCELMODE, 0, 0);
    PostMessageA(search.found, WM_CLOSE, 0, 0);
  }
  return true;
}

bool IsCtrlAltShiftDown() {
  BYTE keys[256];
  // This is the key state as seen by the calling thread's message queue; the high bit marks a key
  // that is down.
  if (!GetKeyboardState(keys)) return false;
  return (keys[VK_CONTROL] & 0x80) && (keys[VK_MENU] & 0x80) && (keys[VK_SHIFT] & 0x80);
}

void WaitOrPump(HANDLE thread, bool silentMode) {
  if (silentMode) {
    // A worker ends with a synchronised call and a sent message: both must be served here, or
    // it never ends.
    if (thread) WaitForThreadServing(thread);
    return;
  }
  // Outside silent mode the thread is not waited for, so a caller that needs its end has to call
  // again.
  Application.HandleMessage();
}

bool IsWow64() {
  using Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  Fn query = ExportOf<Fn>("kernel32.dll", "IsWow64Process");
  BOOL wow = FALSE;
  if (!query || !query(GetCurrentProcess(), &wow)) return false;
  return wow != FALSE;
}

std::string GetSystemWow64Dir() {
  using Fn = UINT(WINAPI*)(LPSTR, UINT);
  Fn get = ExportOf<Fn>("kernel32.dll", "GetSystemWow64DirectoryA");
  if (!get) return "";
  char buf[261];
  UINT n = get(buf, sizeof buf);
  // Zero means failure, as on 32-bit Windows; a value not below the buffer size is the length that
  // would have been needed.
  if (n == 0 || n >= sizeof buf) return "";
  return std::string(buf, n);
}

std::string GetProcessorArchitectureText() {
  using Fn = void(WINAPI*)(LPSYSTEM_INFO);
  // The native query names the real processor even to a 32-bit process under WOW64, where
  // GetSystemInfo would describe the emulated one.
  Fn get = ExportOf<Fn>("kernel32.dll", "GetNativeSystemInfo");
  if (!get) return "X86";
  SYSTEM_INFO si{};
  get(&si);
  switch (si.wProcessorArchitecture) {
    case 0: return "X86";
    case 6: return "IA64";
    case 9: return "AMD64";
    default: return "UNKNOWN";
  }
}

bool IsServerOS() {
  const TSystemVersionInfo& v = SystemVersionInfo();
  // Without the extended data the product type is unknown, and the answer is false.
  return v.Extended && v.Info.wProductType != VER_NT_WORKSTATION;
}

bool IsDwmCompositionEnabled() {
  const TSystemVersionInfo& v = SystemVersionInfo();
  // Desktop composition arrived with version 6.0, so older systems are answered without loading
  // the library.
  if (!v.Valid || v.Info.dwPlatformId != VER_PLATFORM_WIN32_NT || v.Info.dwMajorVersion < 6) return false;
  HMODULE dwm = LoadSystemLibrary("dwmapi.dll");
  if (!dwm) return false;
  using Fn = HRESULT(WINAPI*)(BOOL*);
  auto query = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
  BOOL on = FALSE;
  bool result = query && SUCCEEDED(query(&on)) && on;
  FreeLibrary(dwm);
  return result;
}

bool ThemesActive() {
  HMODULE ux = LoadSystemLibrary("uxtheme.dll");
  if (ux == nullptr) return false;
  using Fn = BOOL(WINAPI*)();
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ux, "IsThemeActive")));
  bool on = fn != nullptr && fn();
  FreeLibrary(ux);
  return on;
}

bool RegisterDll(const std::string& path, bool doRegister) {
  HMODULE lib = LoadLibraryA(path.c_str());
  if (!lib) return false;
  using Fn = HRESULT(STDAPICALLTYPE*)();
  auto entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(lib, doRegister ? "DllRegisterServer" : "DllUnregisterServer")));
  // Only S_OK counts; another success code such as S_FALSE is reported as false.
  bool ok = entry && entry() == S_OK;
  FreeLibrary(lib);
  return ok;
}

bool RegisterServerExe(const std::string& path, bool doRegister) {
  // Quoted, so a path with blanks names the program and not a shorter one.
  std::string cmd = "\"" + path + "\"" + (doRegister ? " /regserver" : " /unregserver");
  // CreateProcessA takes a writable command line, hence the copy with its own terminator.
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    RaiseLastOSError(path);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Reports that the program was started; its exit code is not awaited.
  return true;
}

bool RegisterTypeLibFile(const std::string& path, bool doRegister) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  // The length -1 makes the count include the terminating NUL.
  int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wpath(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wpath.data(), n);
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLib(wpath.c_str(), &lib);
  if (FAILED(hr)) RaiseOSError(static_cast<DWORD>(hr), path);
  // Releases the library on every way out, including the exceptions raised below.
  struct Release {
    ITypeLib* p;
    ~Release() { p->Release(); }
  } release{lib};
  if (doRegister) {
    BSTR helpFile = nullptr;
    // The index -1 asks about the library itself instead of one of its types. From a help file
    // "C:\Lib\a.hlp" the folder "C:\Lib\" is kept for the registration.
    hr = lib->GetDocumentation(-1, nullptr, nullptr, nullptr, &helpFile);
    if (FAILED(hr)) RaiseOSError(static_cast<DWORD>(hr), path);
    std::wstring helpDir;
    if (helpFile) {
      std::wstring h(helpFile);
      size_t p = h.find_last_of(L"\\:");
      if (p != std::wstring::npos) helpDir = h.substr(0, p + 1);
      SysFreeString(helpFile);
    }
    hr = RegisterTypeLib(lib, wpath.data(), helpDir.empty() ? nullptr : helpDir.data());
    if (FAILED(hr)) RaiseOSError(static_cast<DWORD>(hr), path);
    return true;
  }
  TLIBATTR* attr = nullptr;
  hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) RaiseOSError(static_cast<DWORD>(hr), path);
  // Copied because ReleaseTLibAttr frees the structure, while its fields are still needed for the
  // call below.
  TLIBATTR a = *attr;
  lib->ReleaseTLibAttr(attr);
  HMODULE oleaut = LoadSystemLibrary("OLEAUT32.DLL");
  if (!oleaut) return false;
  using Fn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
  auto unreg = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleaut, "UnRegisterTypeLib")));
  if (!unreg) {
    FreeLibrary(oleaut);
    return false;
  }
  hr = unreg(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
  FreeLibrary(oleaut);
  if (FAILED(hr)) RaiseOSError(static_cast<DWORD>(hr), path);
  return true;
}

bool RegisterServerFile(const std::string& path, bool doRegister) {
  HRESULT ole = OleInitialize(nullptr);
  char saved[MAX_PATH + 1] = {0};
  GetCurrentDirectoryA(sizeof saved, saved);
  std::string dir = ExtractFilePath(path);
  // The server's own folder becomes current while it registers, which lets it find files by
  // relative name. The setting is process-wide, so the previous folder is put back after the catch
  // block, on failure too.
  if (!dir.empty()) SetCurrentDirectoryA(dir.c_str());
  bool ok = false;
  try {
    std::string ext = ExtractFileExt(path);
    for (char& c : ext) c = UpperAZ(c);
    if (ext == ".TLB") ok = RegisterTypeLibFile(path, doRegister);
    else if (ext == ".EXE") ok = RegisterServerExe(path, doRegister);
    else ok = RegisterDll(path, doRegister);
  } catch (...) {
    // Every way the registration can fail (no program, a bad type library) is the answer false.
    ok = false;
  }
  SetCurrentDirectoryA(saved);
  // S_FALSE, meaning OLE was already initialised on this thread, also needs a matching
  // uninitialise; a failed call must not have one.
  if (SUCCEEDED(ole)) OleUninitialize();
  return ok;
}

std::string NewGuidText() {
  GUID g;
  if (FAILED(CoCreateGuid(&g))) return "";
  unsigned char b[16];
  // The GUID's in-memory bytes are exactly the order that FormatGuidText expects.
  std::memcpy(b, &g, 16);
  return FormatGuidText(b);
}

// Only the digits a to f change; the empty text of a failed creation stays empty.
std::string NewGuidTextUpper() {
  std::string s = NewGuidText();
  for (char& c : s) c = UpperAZ(c);
  return s;
}
