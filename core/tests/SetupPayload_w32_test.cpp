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
