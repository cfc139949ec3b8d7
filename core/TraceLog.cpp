#include "core/TraceLog.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

std::string LogFilePath;
std::atomic<bool> SetupLogFresh{true};

namespace {
std::mutex freshLock;
}

std::string EncodeTraceLine(const std::string& text, bool wide) {
  std::string line(text.c_str());  // a NUL ends the text
  line += "\r\n";
  return wide ? TraceAnsiToUtf16Bytes(line) : line;
}

void WriteTraceLine(const std::string& text) {
  const std::string path = LogFilePath;
  if (path.empty()) return;
  if (SetupLogFresh.load()) {
    std::lock_guard<std::mutex> hold(freshLock);
    // Only a truncation that worked ends the fresh state; otherwise this line is dropped and the
    // next one tries again.
    if (SetupLogFresh.load()) {
      if (!TraceTruncate(path)) return;
      SetupLogFresh.store(false);
    }
  }
  TraceAppend(path, EncodeTraceLine(text, TraceLogIsWide()));
}

#ifndef _WIN32
// Host form for the neutral code's tests: bytes taken as Latin-1.
std::string TraceAnsiToUtf16Bytes(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    out += static_cast<char>(c);
    out += '\0';
  }
  return out;
}

bool TraceLogIsWide() { return true; }

bool TraceTruncate(const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  return fclose(f) == 0;
}

bool TraceAppend(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);  // an existing file only
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}
#endif
