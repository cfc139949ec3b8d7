// The bench itself: these facts are what every other test relies on.
#include <windows.h>
#include <gtest/gtest.h>

TEST(Bench, RunsUnderWow64OnWindows7) {
  BOOL wow = FALSE;
  // wow becomes true only for a 32-bit process on 64-bit Windows, so a 64-bit build of the tests
  // fails here too.
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow));
  EXPECT_TRUE(wow) << "the prefix must be 64-bit so registry views and redirection are real";
  OSVERSIONINFOA vi{};
  // GetVersionExA fails unless this size is set first.
  vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(GetVersionExA(&vi));
#pragma GCC diagnostic pop
  EXPECT_EQ(vi.dwMajorVersion, 6u);
  EXPECT_EQ(vi.dwMinorVersion, 1u);
}

TEST(Bench, CanCreateWindows) {
  HWND w = CreateWindowExA(0, "STATIC", "bench", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  // Stops the test here, so DestroyWindow is not reached with a null handle.
  ASSERT_NE(w, nullptr) << "no display: the bench needs Xvfb";
  DestroyWindow(w);
}
