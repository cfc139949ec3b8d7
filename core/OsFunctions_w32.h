// Process, privilege and OS functions: privileges, process lookup and termination, services,
// window search, COM registration, WOW64, the processor and the version record, GUID texts and
// the wait step of the worker wait loops.
#pragma once
#include <windows.h>

#include <string>

#include "core/OsFunctions.h"

// What GetVersionExA reports, asked once per process (the answer cannot change while it runs).
// The extended fields (product type, suite) are there only where the system fills the extended
// record; Windows 9x and early NT 4 fill the basic one only.
struct TSystemVersionInfo {
  OSVERSIONINFOEXA Info{};
  bool Valid = false;     // the system answered at all
  bool Extended = false;  // wProductType and the other extended fields were filled
};
const TSystemVersionInfo& SystemVersionInfo();

bool SetPrivilege(const std::string& name, bool enable);

// The system's exit-Windows call goes through this seam; tests put a fake here so that no
// real shutdown or restart ever runs on the bench.
using ExitWindowsFunc = BOOL(WINAPI*)(UINT flags, DWORD reason);
extern ExitWindowsFunc ExitWindowsCall;
bool ExitWindowsWithPrivilege(UINT flags);

bool TerminateProcessById(DWORD processId, UINT exitCode);
bool IsProcessRunning(const std::string& exeName);
DWORD FindProcessId(const std::string& exeName);
int GetServiceState(const std::string& machine, const std::string& service);
// spareOwnProcess: windows of this process are passed over, so a close never reaches the
// engine itself.
bool FindWindowByText(const std::string& classPart, const std::string& titlePart, bool close,
                      bool spareOwnProcess = false);
bool IsCtrlAltShiftDown();
// One step of a worker wait loop: outside silent mode handle one window message (waiting for
// one to arrive); in silent mode wait for the thread to end.
void WaitOrPump(HANDLE thread, bool silentMode);

bool IsWow64();
std::string GetSystemWow64Dir();
std::string GetProcessorArchitectureText();
bool IsServerOS();
bool IsDwmCompositionEnabled();
// True when visual themes are on (uxtheme's IsThemeActive, bound per call).
bool ThemesActive();
bool IsWindowsNT();

bool RegisterServerFile(const std::string& path, bool doRegister);
// Raises EOSError when the program cannot be started.
bool RegisterServerExe(const std::string& path, bool doRegister);
bool RegisterDll(const std::string& path, bool doRegister);
// Raises EOSError when a step of the type-library work fails.
bool RegisterTypeLibFile(const std::string& path, bool doRegister);

std::string NewGuidText();
std::string NewGuidTextUpper();
