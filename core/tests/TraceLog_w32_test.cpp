// The trace log's first write on Windows: a log that cannot be emptied gets no line.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/TraceLog.h"
#include "w32_temp_dir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::string data;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[256];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
  CloseHandle(h);
  return data;
}

// A file with a mapped view cannot be emptied, while appending to it works: the first line must
// then write nothing, and the next line try again.
TEST(TraceLogW32, FailedTruncationWritesNothing) {
  TempTree t("trace_trunc");
  std::string path = t.File("run.log", "old run");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  LogFilePath = path;
  SetupLogFresh = true;
  WriteTraceLine("<Brambleworks>");
  EXPECT_EQ(ReadAll(path), "old run");
  EXPECT_TRUE(SetupLogFresh);

  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);
  WriteTraceLine("<Brambleworks>");
  EXPECT_EQ(ReadAll(path), std::string("<\0B\0r\0a\0m\0b\0l\0e\0w\0o\0r\0k\0s\0>\0\r\0\n\0", 32));
  EXPECT_FALSE(SetupLogFresh);
  LogFilePath.clear();
  SetupLogFresh = true;
}

}  // namespace
