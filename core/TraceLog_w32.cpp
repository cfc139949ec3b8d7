#include <windows.h>

#include "core/TraceLog.h"

#include <vector>

#include "core/OsFunctions_w32.h"

std::string TraceAnsiToUtf16Bytes(const std::string& text) {
  // One UTF-16 unit per byte of the text is always enough for the 8-bit code page.
  std::vector<wchar_t> wide(text.size() + 1);
  int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                  static_cast<int>(wide.size()));
  if (units <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(wide.data()), static_cast<size_t>(units) * 2);
}

bool TraceLogIsWide() { return IsWindowsNT(); }

bool TraceTruncate(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool TraceAppend(const std::string& path, const std::string& bytes) {
  // Only the run's first write creates the log; later lines go to an existing file only.
  // Append-only access places every write at the current end. Wine finds that end and writes in
  // two steps, so concurrent appenders can still overwrite each other there: every writer also
  // holds an exclusive lock on a byte range far beyond any log's end while it writes.
  HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED lockAt{};
  lockAt.OffsetHigh = 0x7FFFFFFF;
  BOOL locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt);
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  if (locked) UnlockFileEx(h, 0, 1, 0, &lockAt);
  CloseHandle(h);
  return ok && written == bytes.size();
}
