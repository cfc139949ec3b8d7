// runexit.exe PROGRAM [ARGS...]: runs a program, waits for it and prints "exit=N" with its full
// 32-bit exit code. Under Wine the host only sees the low 8 bits of an exit status, so tests
// that check codes such as 314 or 3010 start the program through this.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  // The command line after our own program name, as it was given.
  const char* cl = GetCommandLineA();
  bool quoted = *cl == '"';
  ++cl;
  while (*cl && (quoted ? *cl != '"' : *cl != ' ')) ++cl;
  if (*cl == '"') ++cl;
  while (*cl == ' ') ++cl;
  if (!*cl) {
    std::fputs("usage: runexit PROGRAM [ARGS...]\n", stderr);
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
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("exit=%lu\n", code);
  return 0;
}
