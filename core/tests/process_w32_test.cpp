// Process, privilege and OS functions on the bench.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "base/Forms_w32.h"
#include "base/Threads_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"
#include "w32_temp_dir.h"

// Run as a child by the termination test: waits until it is ended from outside.
TEST(ProcessHelper, SleepWhenAsked) {
  // StartSleeper sets this variable for the child only; an ordinary run of the suite skips the
  // test instead of sleeping for a minute.
  if (!std::getenv("BRAMBLE_SLEEP_HELPER")) GTEST_SKIP() << "only as a helper process";
  // The limit lets a helper that nobody ended finish by itself.
  Sleep(60000);
}

namespace {
// Runs this same test program again with a filter that picks only the sleeping test. On success
// the caller owns both handles and must close them.
PROCESS_INFORMATION StartSleeper() {
  char self[MAX_PATH + 1];
  GetModuleFileNameA(nullptr, self, sizeof self);
  // The quotes keep a program path with blanks in one piece.
  std::string cmd = std::string("\"") + self + "\" --gtest_filter=ProcessHelper.SleepWhenAsked";
  SetEnvironmentVariableA("BRAMBLE_SLEEP_HELPER", "1");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &si, &pi);
  // The child got its copy of the environment when it was created, so the variable can go at once
  // and later children do not inherit it.
  SetEnvironmentVariableA("BRAMBLE_SLEEP_HELPER", nullptr);
  // Zeroed handles let the caller detect the failure by a null hProcess.
  if (!ok) pi = PROCESS_INFORMATION{};
  return pi;
}

UINT fakeFlags = 0;
int fakeCalls = 0;
// Replaces the system call during the shutdown test: it notes the flags and reports success, so
// the machine stays up.
BOOL WINAPI FakeExitWindows(UINT flags, DWORD) {
  fakeFlags = flags;
  ++fakeCalls;
  return TRUE;
}
DWORD WINAPI SleepyThread(void*) {
  Sleep(50);
  return 0;
}

// True when every running child of this process with the given program name ends in time.
bool ChildrenEndWithin(const char* exeName, DWORD ms) {
  // Children that ended before the snapshot, or that can no longer be opened, are not listed and
  // count as ended.
  std::vector<HANDLE> children;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
    if (e.th32ParentProcessID == GetCurrentProcessId() && lstrcmpiA(e.szExeFile, exeName) == 0)
      if (HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, e.th32ProcessID)) children.push_back(h);
  CloseHandle(snap);
  const DWORD start = GetTickCount();
  bool ended = true;
  for (HANDLE h : children) {
    // All children share one time budget: if the first takes 3000 of 10000 ms, the next has 7000
    // left. With nothing left the wait is 0, which still recognises a child that has already
    // ended.
    const DWORD spent = GetTickCount() - start;
    // The wait stands before the && so that it runs for every child even after one has timed out.
    ended = WaitForSingleObject(h, spent < ms ? ms - spent : 0) == WAIT_OBJECT_0 && ended;
    CloseHandle(h);
  }
  return ended;
}

int handled = 0;
LRESULT CALLBACK CountingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) ++handled;
  return DefWindowProcA(h, msg, wp, lp);
}
}  // namespace

TEST(Process, TerminateWithAGivenExitCode) {
  PROCESS_INFORMATION pi = StartSleeper();
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 200), static_cast<DWORD>(WAIT_TIMEOUT)) << "the helper runs";
  EXPECT_TRUE(SetPrivilege("SeDebugPrivilege", true));
  // The unusual code 77 shows below that this call ended the helper, since a normal end would not
  // return it.
  EXPECT_TRUE(TerminateProcessById(pi.dwProcessId, 77));
  // Termination may complete after the call returns; the exit code is final only once the process
  // handle is signalled.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 77u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST(Process, LookupByExeName) {
  char self[MAX_PATH + 1];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string name = ExtractFileName(self);
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  EXPECT_TRUE(IsProcessRunning(upper)) << "names compare without case";
  EXPECT_NE(FindProcessId(name), 0u);
  EXPECT_FALSE(IsProcessRunning("no-such-program-here.exe"));
  EXPECT_EQ(FindProcessId("no-such-program-here.exe"), 0u);
  EXPECT_FALSE(TerminateProcessById(0xFFFFFFF0u, 1)) << "a process that cannot be opened";
  EXPECT_FALSE(SetPrivilege("SeNoSuchPrivilege", true));
}

TEST(Process, ShutdownGoesThroughTheSeam) {
  ExitWindowsFunc saved = ExitWindowsCall;
  ExitWindowsCall = FakeExitWindows;
  // This must not be an ASSERT: a failure would leave the test before the real function is put
  // back, and a later caller would reach the fake.
  EXPECT_TRUE(ExitWindowsWithPrivilege(EWX_REBOOT | EWX_FORCE));
  ExitWindowsCall = saved;
  EXPECT_EQ(fakeCalls, 1);
  EXPECT_EQ(fakeFlags, static_cast<UINT>(EWX_REBOOT | EWX_FORCE));
}

TEST(Process, ServiceStates) {
  // A fresh prefix runs Plug and Play and leaves the spooler stopped.
  struct Case { const char* machine; const char* service; int state; };
  // An unknown service gives -1, apart from the real state values. Service names match without
  // regard to case, and the empty machine name asks the local system.
  const Case cases[] = {{"", "NoSuchServiceAtAll", -1},
                        {"", "PlugPlay", SERVICE_RUNNING},
                        {"", "plugplay", SERVICE_RUNNING},
                        {"", "Spooler", SERVICE_STOPPED}};
  for (const Case& c : cases) EXPECT_EQ(GetServiceState(c.machine, c.service), c.state) << c.machine << c.service;
}

TEST(Process, FindWindowByTextAndClose) {
  // The search covers every process's windows: the names hold this process's id, so test
  // programs running beside this one neither match nor get closed.
  const std::string id = std::to_string(GetCurrentProcessId());
  const std::string cls = "BrambleFindWindowTest" + id, title = "Unique Title " + id;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = cls.c_str();
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, cls.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                           nullptr, wc.hInstance, nullptr);
  ASSERT_NE(w, nullptr);
  struct Case { std::string cls, title; bool found; };
  // Both texts are matched as substrings, and when both are given both must fit. Two empty texts
  // find nothing, which matters because the same function can also close what it finds.
  const Case cases[] = {{"", "", false},
                        {"FindWindowTest" + id, "", true},
                        {"", "Title " + id, true},
                        {cls, "Unique", true},
                        {cls, "unique", false},  // case-sensitive
                        {"OtherClass" + id, "Title " + id, false}};
  for (const auto& c : cases) EXPECT_EQ(FindWindowByText(c.cls, c.title, false), c.found) << c.cls << "|" << c.title;
  EXPECT_FALSE(FindWindowByText(cls, "", true, true)) << "this process's own window is spared";
  // A posted WM_CLOSE acts only when this thread dispatches it, so the queue is emptied before
  // checking that the window was really spared.
  MSG m;
  for (int i = 0; i < 5; ++i)
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(FindWindowByText(cls, "", true));
  // DefWindowProcA answers WM_CLOSE by destroying the window, which ends the loop early.
  for (int i = 0; i < 20 && IsWindow(w); ++i)
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_FALSE(IsWindow(w)) << "WM_CLOSE was posted";
  UnregisterClassA(cls.c_str(), wc.hInstance);
}

TEST(Process, WaitOrPump) {
  const char* cls = "BramblePumpTest";
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = cls;
  RegisterClassA(&wc);
  // A message-only window is never shown and gets no broadcasts, yet receives posted messages like
  // any other.
  HWND w = CreateWindowExA(0, cls, "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(w, nullptr);
  handled = 0;

  // Silent mode only waits for the thread: a message already queued stays there.
  PostMessageA(w, WM_APP, 0, 0);
  // The thread runs for about 50 ms, so a wait that returned at once would find it unfinished
  // below.
  HANDLE t = CreateThread(nullptr, 0, SleepyThread, nullptr, 0, nullptr);
  WaitOrPump(t, true);
  EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "silent mode waits for the thread";
  CloseHandle(t);
  WaitOrPump(nullptr, true);  // no thread: nothing to wait for
  EXPECT_EQ(handled, 0) << "silent mode pumps no messages";

  // Otherwise one call handles what arrives; a ticking timer keeps a lost message from hanging.
  std::thread poster([w] {
    Sleep(30);
    PostMessageA(w, WM_APP, 0, 0);
  });
  // With no window the timer posts WM_TIMER to this thread's queue every 100 ms. Each tick wakes
  // WaitOrPump, so the loop gets back to its 10 s check even if the expected message never comes.
  const UINT_PTR tick = SetTimer(nullptr, 0, 100, nullptr);
  const DWORD start = GetTickCount();
  while (handled < 2 && GetTickCount() - start < 10000) WaitOrPump(nullptr, false);
  KillTimer(nullptr, tick);
  // The thread posts to the window, so it is joined before the window is destroyed.
  poster.join();
  // One is the message left queued by the silent wait, the other comes from the poster thread.
  EXPECT_EQ(handled, 2) << "both messages within 10 s";
  DestroyWindow(w);
  UnregisterClassA(cls, wc.hInstance);
}

// Lets a std::function run as a Windows thread. The pointer refers to the caller's object, which
// must live until the thread has ended; the test below ensures this by waiting for the thread.
DWORD WINAPI RunFunction(void* p) {
  (*static_cast<std::function<void()>*>(p))();
  return 0;
}

// A silent wait serves what a worker ends with: a synchronised call, a message sent to a
// main-thread window, or both. A plain wait deadlocks on each of them.
TEST(Process, SilentWaitServesSynchronisedCallsAndSentMessages) {
  HWND app = Application.Handle();
  ASSERT_NE(app, nullptr);
  struct Case {
    const char* what;
    bool synchronize, send;
  } cases[] = {{"synchronised call", true, false},
               {"sent message", false, true},
               {"both, as a worker ends", true, true}};
  for (const Case& c : cases) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> sendReturned{false};
    const DWORD mainId = GetCurrentThreadId();
    // Both steps block the worker until the main thread serves them, while the main thread is
    // itself waiting for the worker. The flags stay false for a step the case leaves out, so the
    // expectations can compare them with the case directly.
    std::function<void()> body = [&] {
      if (c.synchronize)
        TThread::Synchronize(nullptr, [&] { ranOnMain = GetCurrentThreadId() == mainId; });
      if (c.send) {
        SendMessageA(app, WM_NULL, 0, 0);
        sendReturned = true;
      }
    };
    HANDLE h = CreateThread(nullptr, 0, RunFunction, &body, 0, nullptr);
    ASSERT_NE(h, nullptr);
    std::atomic<bool> finished{false};
    // A deadlocked main thread cannot report its own failure. This thread allows 200 rounds of 50
    // ms, about 10 s, then names the case and ends the whole program with code 98.
    std::thread watchdog([&] {
      for (int i = 0; i < 200 && !finished; ++i) Sleep(50);
      if (!finished) {
        std::fprintf(stderr, "silent wait deadlocked: %s\n", c.what);
        ExitProcess(98);
      }
    });
    WaitOrPump(h, true);
    // Set before the join, so the watchdog leaves at its next check, within about 50 ms, instead
    // of running its full time.
    finished = true;
    watchdog.join();
    CloseHandle(h);
    EXPECT_EQ(ranOnMain.load(), c.synchronize) << c.what;
    EXPECT_EQ(sendReturned.load(), c.send) << c.what;
  }
}

TEST(Process, Wow64AndProcessor) {
  // True only for a 32-bit program on 64-bit Windows, so this test needs a 32-bit build; the file
  // checks below rely on the same.
  EXPECT_TRUE(IsWow64());
  std::string wow = GetSystemWow64Dir();
  ASSERT_FALSE(wow.empty());
  EXPECT_TRUE(FolderExistsAnsi(wow));
  EXPECT_EQ(GetProcessorArchitectureText(), "AMD64");
  // Wine 8 reports the server product type (3) even as Windows 7.
  OSVERSIONINFOEXA vi{};
  // The size tells GetVersionExA that the longer structure is passed; wProductType exists only in
  // that one.
  vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&vi)));
#pragma GCC diagnostic pop
  EXPECT_EQ(IsServerOS(), vi.wProductType != VER_NT_WORKSTATION);
  EXPECT_TRUE(IsWindowsNT());
  EXPECT_FALSE(IsDwmCompositionEnabled()) << "Wine composes nothing for Windows 7";

  char self[MAX_PATH + 1];
  GetModuleFileNameA(nullptr, self, sizeof self);
  EXPECT_FALSE(IsNon386Image(self));
  PVOID old;
  // A 32-bit process asking for system32 is normally sent to syswow64, so the 64-bit notepad can
  // be read only while redirection is off.
  ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
  // The result is kept and redirection restored before anything is checked, so a failing
  // expectation cannot leave it switched off for the thread.
  bool native = IsNon386Image(WinDir + "system32\\notepad.exe");
  Wow64RevertWow64FsRedirection(old);
  EXPECT_TRUE(native) << "the 64-bit notepad";
  EXPECT_FALSE(IsNon386Image(WinDir + "syswow64\\notepad.exe"));
}

TEST(Process, GuidTexts) {
  std::regex lower("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}");
  std::regex upper("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  std::string a = NewGuidText(), b = NewGuidText();
  EXPECT_TRUE(std::regex_match(a, lower)) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(NewGuidTextUpper(), upper));
  // The 38 characters lose two braces and four hyphens, leaving 32 digits.
  EXPECT_EQ(PackGuid(a).size(), 32u);
}

TEST(Process, ComRegistration) {
  TempTree t("proc_com");
  char cwd[MAX_PATH + 1];
  // Noted first, because the registration calls may change the folder for the whole process and
  // must put it back even when they fail.
  GetCurrentDirectoryA(sizeof cwd, cwd);
  // Missing files and libraries without the entry give false; the current folder comes back.
  EXPECT_FALSE(RegisterServerFile(t.Path() + "missing.dll", true));
  EXPECT_FALSE(RegisterServerFile(t.Path() + "missing.tlb", true));
  EXPECT_FALSE(RegisterServerFile(t.Path() + "missing folder\\x.exe", true)) << "a failed start";
  EXPECT_FALSE(RegisterDll(SysDir + "kernel32.dll", true)) << "no DllRegisterServer";
  char after[MAX_PATH + 1];
  GetCurrentDirectoryA(sizeof after, after);
  EXPECT_STREQ(after, cwd);
  EXPECT_TRUE(RegisterServerFile(SysDir + "stdole2.tlb", true));

  // A server path with blanks is quoted, so the program itself starts.
  std::string dir = t.Path() + "with blank\\";
  ForceDirectoriesAnsi(dir);
  // hostname.exe prints a name and ends on its own, so its copy can play the server without
  // staying open.
  ASSERT_TRUE(CopyFileA((SysDir + "hostname.exe").c_str(), (dir + "srv.exe").c_str(), FALSE));
  EXPECT_TRUE(RegisterServerExe(dir + "srv.exe", true));
  EXPECT_TRUE(RegisterServerFile(dir + "srv.exe", false));
  // The started copies must end before the folder goes.
  EXPECT_TRUE(ChildrenEndWithin("srv.exe", 10000));
}
