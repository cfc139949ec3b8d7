// runexit.exe [--temp FOLDER] PROGRAM [ARGS...]: runs a program, prints "pid=N" as soon as it
// has started, waits for it and prints "exit=N" with its full 32-bit exit code. Under Wine the
// host only sees the low 8 bits of an exit status, so tests that check codes such as 314 or 3010
// start the program through this. The process id lets a test drive only that program's windows.
// --temp gives the program TEMP and TMP of its own (a test's support folders stay apart from
// those of tests running at the same time).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// One argument as the command line holds it: quoted (quotes dropped) or up to the next blank.
const char* TakeArgument(const char* p, std::string& out) {
  out.clear();
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') out += *p++;
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') out += *p++;
  }
  return p;
}

}  // namespace

int main() {
  // The command line after our own program name, as it was given.
  std::string self;
  const char* cl = SkipBlanks(TakeArgument(GetCommandLineA(), self));
  if (std::strncmp(cl, "--temp", 6) == 0 && (cl[6] == ' ' || cl[6] == '\t')) {
    std::string temp;
    cl = SkipBlanks(TakeArgument(SkipBlanks(cl + 7), temp));
    if (temp.empty()) {
      std::fputs("runexit: --temp needs a folder\n", stderr);
      return 2;
    }
    SetEnvironmentVariableA("TEMP", temp.c_str());
    SetEnvironmentVariableA("TMP", temp.c_str());
  }
  if (!*cl) {
    std::fputs("usage: runexit [--temp FOLDER] PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  std::string command = cl;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::fprintf(stderr, "runexit: cannot start (error %lu)\n", GetLastError());
    return 3;
  }
  std::printf("pid=%lu\n", pi.dwProcessId);
  std::fflush(stdout);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("exit=%lu\n", code);
  return 0;
}
