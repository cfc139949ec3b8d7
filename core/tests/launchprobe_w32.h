// The probe program beside the test binaries and the record it writes (tools/probe_w32.cpp).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "base/SysUtils.h"

// The buffer starts zeroed and is one byte longer than the size passed, so the text stays
// terminated even when the path is cut at MAX_PATH.
inline std::string ProbePath() {
  char self[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  return ExtractFilePath(self) + "probe.exe";
}

struct ProbeRecord {
  bool found = false;
  // Stays -2 when the record has no "show=" line.
  int show = -2;
  std::string folder, commandLine;
  std::vector<std::string> env;

  bool HasEnv(const std::string& entry) const {
    for (const auto& e : env)
      if (e == entry) return true;
    return false;
  }
  // Comparing the name together with its "=" keeps "Path" from matching "PATHEXT=...": the first
  // five characters are "PATHE", not "Path=".
  bool HasEnvName(const std::string& name) const {
    for (const auto& e : env)
      if (CompareText(e.substr(0, name.size() + 1), name + "=") == 0) return true;
    return false;
  }
};

// Waits up to timeoutMs for the record (a program started without waiting writes it later).
inline ProbeRecord ReadProbeRecord(const std::string& path, DWORD timeoutMs = 10000) {
  ProbeRecord r;
  const DWORD start = GetTickCount();
  HANDLE h;
  // Without write sharing the open fails while the writer still holds the file, so the loop also
  // waits for a complete record.
  while ((h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                          nullptr)) == INVALID_HANDLE_VALUE) {
    // The unsigned difference stays right when the tick count wraps; the record returned has found
    // false.
    if (GetTickCount() - start > timeoutMs) return r;
    Sleep(20);
  }
  std::string text;
  char buf[4096];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  CloseHandle(h);
  r.found = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a line break is still read.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("show=", 0) == 0) r.show = std::stoi(line.substr(5));
    else if (line.rfind("folder=", 0) == 0) r.folder = line.substr(7);
    else if (line.rfind("cmdline=", 0) == 0) r.commandLine = line.substr(8);
    else if (line.rfind("env=", 0) == 0) r.env.push_back(line.substr(4));
  }
  return r;
}
