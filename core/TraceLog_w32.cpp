#include <windows.h>

#include "core/TraceLog.h"

#include <vector>

std::string TraceAnsiToUtf16Bytes(const std::string& text) {
  // One UTF-16 unit per byte of the text is always enough for the 8-bit code page.
  std::vector<wchar_t> wide(text.size() + 1);
  int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                  static_cast<int>(wide.size()));
  if (units <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(wide.data()), static_cast<size_t>(units) * 2);
}

bool TraceLogIsWide() { return (GetVersion() & 0x80000000u) == 0; }

bool TraceTruncate(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool TraceAppend(const std::string& path, const std::string& bytes) {
  // Append-only access: the system places every write at the current end, so lines written by
  // other threads or processes between our open and write cannot be overwritten or split.
  HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}
