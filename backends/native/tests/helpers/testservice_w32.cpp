// A service for the service tests. Command line: the log file. It appends "start" with its
// start arguments and "stop" to the log, and lingers in each pending state for 1.5 s so that
// a caller that does not wait sees the pending state.
#include <windows.h>

#include <string>

namespace {

SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
SERVICE_STATUS gStatus = {};
HANDLE gStop = nullptr;
std::string gLog;

void Log(const std::string& line) {
  HANDLE h = CreateFileA(gLog.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

void Report(DWORD state) {
  gStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  gStatus.dwCurrentState = state;
  gStatus.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  gStatus.dwWaitHint = 3000;
  ++gStatus.dwCheckPoint;
  SetServiceStatus(gStatusHandle, &gStatus);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING);
    SetEvent(gStop);
  }
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD argc, LPSTR* argv) {
  gStatusHandle = RegisterServiceCtrlHandlerExA(argc ? argv[0] : "", Handler, nullptr);
  if (!gStatusHandle) return;
  Report(SERVICE_START_PENDING);
  std::string line = "start";
  for (DWORD i = 1; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
  Log(line);
  Sleep(1500);
  Report(SERVICE_RUNNING);
  WaitForSingleObject(gStop, INFINITE);
  Sleep(1500);
  Log("stop");
  Report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
  gLog = argc > 1 ? argv[1] : "testservice.log";
  gStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  char name[] = "";
  SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
