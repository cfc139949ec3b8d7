#include "core/TraceLog.h"

#include <cstdio>
#include <cstring>
#include <mutex>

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
    // Only a truncation that worked ends the fresh state; otherwise the next line tries again.
    if (SetupLogFresh.load() && TraceTruncate(path)) SetupLogFresh.store(false);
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
  FILE* f = fopen(path.c_str(), "ab");
  if (!f) return false;
  setvbuf(f, nullptr, _IONBF, 0);  // one write call per line
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}
#endif
