// Functions of system DLLs bound on first use: the real export, the failures a caller sees
// (missing DLL, missing export), one answer for every thread, and no DLL from the program's own
// folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/LazyProc_w32.h"

namespace {

using TGetTickCount = DWORD(WINAPI*)();
using TNetBufferFree = DWORD(WINAPI*)(LPVOID);
using TLStrLen = int(WINAPI*)(LPCSTR);

TEST(LazyProc, ResolvesTheSystemExportOnce) {
  static const TLazyProc<TGetTickCount> tick("kernel32.dll", "GetTickCount");
  TGetTickCount fn = tick.Get();
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(fn),
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount")));
  EXPECT_EQ(tick.Get(), fn) << "the second call gives the kept answer";

  // A DLL the process has not loaded yet is loaded from the system folder, and its function
  // works (a null buffer is freed without complaint).
  static const TLazyProc<TNetBufferFree> freeBuffer("netapi32.dll", "NetApiBufferFree");
  ASSERT_NE(freeBuffer.Get(), nullptr);
  EXPECT_EQ(freeBuffer.CallOr(ERROR_PROC_NOT_FOUND, nullptr), 0u);
  char system[MAX_PATH], loaded[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  ASSERT_GT(GetModuleFileNameA(GetModuleHandleA("netapi32.dll"), loaded, MAX_PATH), 0u);
  EXPECT_EQ(lstrcmpiA(loaded, (std::string(system) + "\\netapi32.dll").c_str()), 0) << loaded;
}

TEST(LazyProc, MissingDllOrExportFailsLikeTheCall) {
  struct Case {
    const char* dll;
    const char* proc;
    DWORD error;
  } cases[] = {
      {"lazyproc-no-such-library.dll", "Anything", ERROR_MOD_NOT_FOUND},
      {"kernel32.dll", "NoSuchExportAnywhere", ERROR_PROC_NOT_FOUND},
  };
  for (const Case& c : cases) {
    const TLazyProc<TLStrLen> proc(c.dll, c.proc);
    for (int round = 0; round < 2; ++round) {  // the kept failure answers as the first did
      SetLastError(0);
      EXPECT_EQ(proc.Get(), nullptr) << c.dll << " " << c.proc;
      EXPECT_EQ(GetLastError(), c.error) << c.dll << " " << c.proc << " round " << round;
      SetLastError(0);
      EXPECT_EQ(proc.CallOr(-7, "abc"), -7) << "the caller's failure answer";
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

TEST(LazyProc, EveryThreadGetsTheSameFunction) {
  static const TLazyProc<TLStrLen> length("kernel32.dll", "lstrlenA");
  std::vector<std::thread> threads;
  std::vector<int> answers(8, -1);
  for (size_t i = 0; i < answers.size(); ++i)
    threads.emplace_back([&answers, i] { answers[i] = length.CallOr(-1, "four"); });
  for (auto& t : threads) t.join();
  for (int a : answers) EXPECT_EQ(a, 4);
}

// A DLL placed beside the program (the folder a downloaded setup runs from) is not taken, even
// when the normal search would find it there first.
TEST(LazyProc, IgnoresADllBesideTheProgram) {
  char exe[MAX_PATH], system[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  std::string dir(exe);
  dir.resize(dir.find_last_of('\\') + 1);
  const std::string planted = dir + "lazyplant" + std::to_string(GetCurrentProcessId()) + ".dll";
  const std::string name = planted.substr(dir.size());
  ASSERT_TRUE(CopyFileA((std::string(system) + "\\version.dll").c_str(), planted.c_str(), FALSE));
  // The fixture is sound: the search order finds it beside the program.
  HMODULE found = LoadLibraryA(name.c_str());
  EXPECT_NE(found, nullptr);
  const TLazyProc<TLStrLen> proc(name.c_str(), "GetFileVersionInfoSizeA");
  SetLastError(0);
  EXPECT_EQ(proc.Get(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The run-time loads of whole system DLLs take the same road.
  SetLastError(0);
  EXPECT_EQ(LoadSystemLibrary(name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  HMODULE system32 = LoadSystemLibrary("version.dll");
  EXPECT_NE(system32, nullptr);
  EXPECT_NE(system32, found);
  if (system32) FreeLibrary(system32);
  if (found) FreeLibrary(found);
  DeleteFileA(planted.c_str());
}

}  // namespace
