// probe.exe OUTFILE [EXIT [SLEEP_MS]]: a program for the launcher tests. It writes what it was
// started with into OUTFILE (then renames it into place, so a reader never sees half a record),
// sleeps when asked and exits with EXIT, read as a signed or unsigned 32-bit number.
// Record lines: "show=N" (wShowWindow, or -1 without STARTF_USESHOWWINDOW), "folder=...",
// "cmdline=...", then one "env=NAME=value" line per variable.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  std::string record;
  record += "show=" +
            std::to_string((si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1) + "\n";
  char folder[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  record += std::string("folder=") + folder + "\n";
  record += std::string("cmdline=") + GetCommandLineA() + "\n";
  if (char* env = GetEnvironmentStringsA()) {
    for (const char* p = env; *p; p += std::strlen(p) + 1) record += std::string("env=") + p + "\n";
    FreeEnvironmentStringsA(env);
  }
  std::string out = argv[1];
  std::string part = out + ".part";
  if (FILE* f = std::fopen(part.c_str(), "wb")) {
    std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
    MoveFileExA(part.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  if (argc > 3) Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
  long long code = argc > 2 ? std::strtoll(argv[2], nullptr, 0) : 0;
  ExitProcess(static_cast<UINT>(code));
}
