#include "core/SetupPayload.h"
#include "core/SetupPayload_w32.h"

#include <gtest/gtest.h>

// The test exe is linked stripped like the stub: its image end, read from the loaded headers,
// is the end of its file.
TEST(SetupPayloadW32Test, ImageEndOfTheRunningExeIsItsFileSize) {
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  uint32_t end = GetImageEndOffset(GetModuleHandleA(nullptr));
  EXPECT_GT(end, 0u);
  EXPECT_EQ(static_cast<int64_t>(end), PayloadFileSize(path));
  EXPECT_FALSE(CopyModuleOverlay(path, std::string(path) + ".overlay", GetModuleHandleA(nullptr), 0));
  EXPECT_EQ(GetImageEndOffset(static_cast<HMODULE>(nullptr)), 0u);
}

// A library with data behind its image end, as zim.lib carries the language file.
TEST(SetupPayloadW32Test, CopiesTheDataBehindALoadedLibrary) {
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  std::string zim(path);
  zim = zim.substr(0, zim.find_last_of('\\') + 1) + "zim.lib";
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string copy = std::string(temp) + "overlay_test.dll", out = std::string(temp) + "overlay_test.out";
  ASSERT_TRUE(CopyFileA(zim.c_str(), copy.c_str(), FALSE));
  HANDLE f = CreateFileA(copy.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD n = 0;
  WriteFile(f, "lang data\r\n", 11, &n, nullptr);
  CloseHandle(f);
  HMODULE lib = LoadLibraryA(copy.c_str());
  ASSERT_NE(lib, nullptr) << GetLastError();
  EXPECT_EQ(static_cast<int64_t>(GetImageEndOffset(lib)) + 11, PayloadFileSize(copy));
  EXPECT_TRUE(CopyModuleOverlay(copy, out, lib, 0));
  EXPECT_EQ(PayloadFileSize(out), 11);
  FreeLibrary(lib);
  DeleteFileA(copy.c_str());
  DeleteFileA(out.c_str());
}
