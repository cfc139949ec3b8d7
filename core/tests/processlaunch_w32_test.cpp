// The launchers on the bench, with the probe program recording how it was started.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Forms_w32.h"
#include "base/Threads_w32.h"
#include "core/FileUtils_w32.h"
#include "core/ProcessLaunch_w32.h"
#include "launchprobe_w32.h"
#include "w32_temp_dir.h"

namespace {

// Puts the record path in quotes and appends rest as it stands, so rest can carry several
// arguments. In "5 3000" the first word is the exit code the tests expect back.
std::string ProbeLine(const std::string& out, const std::string& rest = "") {
  return QuotedCommandLine(ProbePath(), "\"" + out + "\" " + rest);
}

// Counts the handles open in the whole process, whichever thread opened them. A failed query
// leaves n at 0.
DWORD HandleCount() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

}  // namespace

TEST(Launch, ShowModesReachTheProgram) {
  TempTree t("launch_show");
  // Pairs of engine mode and the SW_ value the program must receive. The two numberings differ:
  // mode 1 means SW_HIDE, although SW_SHOWNORMAL has the value 1. Mode 17 lies outside 0 to 4 and
  // has to fall back to SW_SHOWNORMAL.
  const int cases[][2] = {{0, SW_SHOW}, {1, SW_HIDE}, {2, SW_SHOWMAXIMIZED},
                          {3, SW_SHOWMINIMIZED}, {4, SW_SHOWMINNOACTIVE}, {17, SW_SHOWNORMAL}};
  for (const auto& c : cases) {
    // A separate record for each mode, so one left by an earlier round can't satisfy the check.
    std::string out = t.Path() + "show" + std::to_string(c[0]) + ".txt";
    EXPECT_EQ(RunProcess("", "", "", ProbeLine(out), "", "", true, c[0]), 0);
    EXPECT_EQ(ReadProbeRecord(out).show, c[1]) << "mode " << c[0];
  }
  // The shell launcher takes a plain yes or no, so two show values cover it.
  for (bool show : {true, false}) {
    std::string out = t.Path() + (show ? "shown.txt" : "hidden.txt");
    EXPECT_EQ(ShellExecuteAndWait(ProbePath(), "\"" + out + "\"", t.Path(), show, true), 0);
    EXPECT_EQ(ReadProbeRecord(out).show, show ? SW_SHOW : SW_HIDE);
  }
}

TEST(Launch, ExitCodesComeBackWhole) {
  TempTree t("launch_exit");
  // The probe gets these as text. The last two don't fit a positive int and must come back with
  // the same 32 bits read as signed: 0xC0000005 is 3221225477, and less 4294967296 that gives
  // -1073741819.
  const char* codes[] = {"0", "3", "-1", "-314", "3010", "2147483647", "0x80000000",
                         "0xC0000005"};
  const int expected[] = {0, 3, -1, -314, 3010, 2147483647, INT32_MIN, -1073741819};
  // The 8 has to match the length of both arrays, which are paired by index.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(codes[i]);
    // One file serves all rounds because just the exit codes are compared here.
    std::string out = t.Path() + "x.txt";
    EXPECT_EQ(RunProcess("", "", "", ProbeLine(out, codes[i]), "", "", true, 1), expected[i]);
    EXPECT_EQ(ShellExecuteAndWait(ProbePath(), "\"" + out + "\" " + codes[i], "", false, true),
              expected[i]);
    EXPECT_EQ(RunDeElevated(ProbeLine(out, codes[i]), "", "", true, 1), expected[i]);
  }
}

TEST(Launch, WithoutWaitingGivesStillRunning) {
  TempTree t("launch_nowait");
  std::string a = t.Path() + "a.txt", b = t.Path() + "b.txt";
  // The launch may not return the probe's own code 5, since nobody waited for it.
  EXPECT_EQ(RunProcess("", "", "", ProbeLine(a, "5 3000"), "", "", false, 1), kStillRunning);
  EXPECT_EQ(ShellExecuteAndWait(ProbePath(), "\"" + b + "\" 5 3000", "", false, false),
            kStillRunning);
  // A record from each probe shows that kStillRunning stood for a program that really started.
  EXPECT_TRUE(ReadProbeRecord(a).found);
  EXPECT_TRUE(ReadProbeRecord(b).found);
}

TEST(Launch, FailuresAreCodesAndLeakNoHandles) {
  TempTree t("launch_fail");
  const std::string missing = t.Path() + "missing.exe";
  std::string out = t.Path() + "x.txt";
  // Warm up whatever the system loads on the first launch, so the count compares like with like.
  RunProcess("", "", "", ProbeLine(out), "", "", true, 1);
  ShellExecuteAndWait(ProbePath(), "\"" + out + "\"", "", false, true);
  // The failing path is warmed up as well, because the counted section goes through it too.
  ShellExecuteAndWait(missing, "", "", false, true);
  const DWORD before = HandleCount();
  // The shell launcher has its own failure code; the other two share kLaunchCreateFailed.
  EXPECT_EQ(ShellExecuteAndWait(missing, "", "", false, true), kLaunchShellFailed);
  EXPECT_EQ(RunProcess("", "", "", "\"" + missing + "\"", "", "", true, 1), kLaunchCreateFailed);
  EXPECT_EQ(RunDeElevated("\"" + missing + "\"", "", "", true, 1), kLaunchCreateFailed);
  // Three rounds make a handle lost per launch add up. Between them the calls cover a replaced
  // environment, a given folder and a launch without waiting.
  for (int i = 0; i < 3; ++i) {
    RunProcess("", "", "", ProbeLine(out), "", "A=1", true, 1);
    ShellExecuteAndWait(ProbePath(), "\"" + out + "\"", t.Path(), true, true);
    RunDeElevated(ProbeLine(out), "", "", false, 1);
  }
  // The last unwaited probe may still be running, which doesn't matter: what counts is the handles
  // this process holds, not the child's lifetime.
  EXPECT_EQ(HandleCount(), before);
}

TEST(Launch, EnvironmentInheritedOrReplaced) {
  TempTree t("launch_env");
  // Has to be set before the launches, since a child gets its copy of the environment when it
  // starts.
  SetEnvironmentVariableA("LAUNCH_PARENT_MARK", "here");
  std::string a = t.Path() + "a.txt", b = t.Path() + "b.txt";
  EXPECT_EQ(RunProcess("", "", "", ProbeLine(a), "", "", true, 1), 0);
  // In a Windows environment block an empty string marks the end. The blank line must therefore be
  // dropped while the block is built, or B would be lost behind it.
  EXPECT_EQ(RunProcess("", "", "", ProbeLine(b), "", "A=1\r\n\r\nB=two words\r\n", true, 1), 0);
  // Removed before the checks, so the mark doesn't reach programs started by later tests.
  SetEnvironmentVariableA("LAUNCH_PARENT_MARK", nullptr);
  ProbeRecord inherited = ReadProbeRecord(a), replaced = ReadProbeRecord(b);
  EXPECT_TRUE(inherited.HasEnv("LAUNCH_PARENT_MARK=here"));
  EXPECT_FALSE(replaced.HasEnvName("LAUNCH_PARENT_MARK"));
  EXPECT_TRUE(replaced.HasEnv("A=1"));
  EXPECT_TRUE(replaced.HasEnv("B=two words"));  // after the empty line
  // The given lines replace the parent's environment and aren't merged into it, so even PATH is
  // gone.
  EXPECT_FALSE(replaced.HasEnvName("PATH"));
}

TEST(Launch, WorkingFolders) {
  TempTree t("launch_dir");
  ForceDirectoriesAnsi(t.Path() + "cur");
  ForceDirectoriesAnsi(t.Path() + "given");
  char old[MAX_PATH + 1];
  GetCurrentDirectoryA(sizeof old, old);
  // The current folder and the given folder differ, so each record shows which of the two a
  // launcher used.
  ASSERT_TRUE(SetCurrentDirectoryA((t.Path() + "cur").c_str()));
  std::string a = t.Path() + "a.txt", b = t.Path() + "b.txt";
  // The folder argument is not used: the program starts in the engine's current folder.
  RunProcess("", "", "", ProbeLine(a), t.Path() + "given", "", true, 1);
  ShellExecuteAndWait(ProbePath(), "\"" + b + "\"", t.Path() + "given\\", true, true);
  // Put back before the tree goes out of scope, because Windows won't remove a folder that is a
  // process's current directory.
  SetCurrentDirectoryA(old);
  EXPECT_EQ(CompareText(ReadProbeRecord(a).folder, t.Path() + "cur"), 0)
      << ReadProbeRecord(a).folder;
  // The folder was passed with a trailing backslash, and the record may or may not keep it, so it
  // is stripped before comparing.
  EXPECT_EQ(CompareText(ExcludeTrailingBackslash(ReadProbeRecord(b).folder), t.Path() + "given"),
            0)
      << ReadProbeRecord(b).folder;
}

namespace {

// What the fake launcher saw. It is a global because the override is a bare function pointer with
// no room for context, so a test assigns a fresh LogonCall before each launch.
struct LogonCall {
  int calls = 0;
  std::wstring user, domain, password, commandLine;
  DWORD logonFlags = 0, creationFlags = 0;
  // Both start as the opposite of what the test expects, so a passing check proves the fake filled
  // them in.
  bool hadEnvironment = false, hadFolder = true;
  BOOL answer = TRUE;
} logon;

BOOL WINAPI FakeLogonLaunch(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD logonFlags,
                            LPCWSTR application, LPWSTR commandLine, DWORD creationFlags,
                            LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                            LPPROCESS_INFORMATION info) {
  ++logon.calls;
  logon.user = user;
  logon.domain = domain;
  logon.password = password;
  // Copied before the real start below, because CreateProcessW may write into the command line
  // buffer.
  logon.commandLine = commandLine;
  logon.logonFlags = logonFlags;
  logon.creationFlags = creationFlags;
  logon.hadEnvironment = environment != nullptr;
  logon.hadFolder = folder != nullptr;
  // Refuses on request, and also when a separate application name arrives: the program has to be
  // named by the command line alone.
  if (!logon.answer || application) return FALSE;
  // The account change is what the bench cannot show; the rest is a real start.
  return CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, creationFlags, environment,
                        nullptr, startup, info);
}

}  // namespace

TEST(LaunchAsUser, OtherAccountThroughTheLogonLauncher) {
  TempTree t("launch_user");
  std::string out = t.Path() + "u.txt";
  LogonLaunchOverride = FakeLogonLaunch;
  logon = LogonCall{};
  // RunProcess takes the domain first and the user second, while the logon launcher wants them the
  // other way round; the checks on user and domain would catch a mix-up.
  int rc = RunProcess("DOM", "someone", "secret", ProbeLine(out, "-42"), "", "X=1", true, 4);
  LogonLaunchOverride = nullptr;
  EXPECT_EQ(rc, -42);
  EXPECT_EQ(logon.calls, 1);
  EXPECT_EQ(logon.user, L"someone");
  EXPECT_EQ(logon.domain, L"DOM");
  EXPECT_EQ(logon.password, L"secret");
  EXPECT_EQ(logon.logonFlags, DWORD(LOGON_WITH_PROFILE));
  EXPECT_TRUE(logon.creationFlags & CREATE_NEW_CONSOLE);
  EXPECT_TRUE(logon.hadEnvironment);
  EXPECT_FALSE(logon.hadFolder);
  ProbeRecord r = ReadProbeRecord(out);
  EXPECT_EQ(r.show, SW_SHOWMINNOACTIVE);
  EXPECT_TRUE(r.HasEnv("X=1"));

  LogonLaunchOverride = FakeLogonLaunch;
  logon = LogonCall{};
  // The fake refuses without starting anything, which has to surface as kLaunchCreateFailed.
  logon.answer = FALSE;
  EXPECT_EQ(RunAsUser("", "someone", "", ProbeLine(out), "", "", true, 1), kLaunchCreateFailed);
  LogonLaunchOverride = nullptr;
}

TEST(LaunchAsUser, CurrentUserOnTheBench) {
  TempTree t("launch_me");
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  std::string out = t.Path() + "me.txt";
  int rc = RunAsUser("", name, "", ProbeLine(out, "9"), "", "", true, 1);
  // Wine's logon launcher refuses every account; a real system runs the program.
  EXPECT_TRUE(rc == 9 || rc == kLaunchCreateFailed) << rc;
}

namespace {

// The engine's own process plays an unelevated desktop shell beside an elevated engine: every
// token step then runs on the real system.
class PretendElevated : public TWin32DeElevation {
 public:
  // Naming this very process as the shell gives the token steps a real process to open.
  bool FindShell(uint32_t& id) override {
    id = GetCurrentProcessId();
    return true;
  }
  bool IntegrityLevel(uint32_t, uint32_t& level) override {
    level = kIntegrityMedium;
    return true;
  }
  // High here against medium for the shell is what makes the engine look elevated.
  bool OwnIntegrityLevel(uint32_t& level) override {
    level = kIntegrityHigh;
    return true;
  }
  bool EnableDebugPrivilege() override { return true; }
  int normalRuns = 0;
  // Counts falls back to an ordinary start but still performs them. The exit code alone couldn't
  // tell such a start from one made with the shell's token.
  int RunNormally(const std::string& line, const std::string& folder, const std::string& env,
                  bool wait, int show) override {
    ++normalRuns;
    return TWin32DeElevation::RunNormally(line, folder, env, wait, show);
  }
};

// The override is a plain function without arguments, so the object of the running test is reached
// through this pointer.
PretendElevated* pretend = nullptr;
TDeElevationSystem* Pretend() { return pretend; }

}  // namespace

TEST(LaunchDeElevated, TokenStepsOnTheRealSystem) {
  TempTree t("launch_token");
  std::string out = t.Path() + "t.txt";
  PretendElevated system;
  pretend = &system;
  // Installed after pretend is set, since Pretend hands out whatever that pointer holds.
  DeElevationSystemOverride = Pretend;
  int rc = RunDeElevated(ProbeLine(out, "21"), "", "E=5", true, 2);
  DeElevationSystemOverride = nullptr;
  EXPECT_EQ(system.normalRuns, 0);
  ASSERT_NE(system.DuplicatedToken(), nullptr);
  EXPECT_EQ(rc, 21);
  ProbeRecord r = ReadProbeRecord(out);
  EXPECT_EQ(r.show, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(r.HasEnv("E=5"));
}

TEST(LaunchDeElevated, PrivilegeHelpers) {
  DWORD level = 0;
  // The range is checked only if the level can be read; a failed query is accepted.
  if (GetProcessIntegrityLevel(GetCurrentProcessId(), level)) {
    EXPECT_TRUE(level >= 0x1000 && level <= 0x4000) << level;
  }
  EXPECT_FALSE(GetProcessIntegrityLevel(0xFFFFFFF0, level));
  HANDLE own = nullptr, copy = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &own));
  // Works on a duplicate because a privilege removed from a token can't be put back, and the test
  // process must keep its own.
  ASSERT_TRUE(DuplicateTokenExDynamic(own, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                                      TokenPrimary, copy));
  EXPECT_TRUE(RemoveTokenPrivileges(copy));
  EXPECT_TRUE(RemovePrivilege(copy, "SeNoSuchPrivilege"));  // unknown names are skipped
  CloseHandle(copy);
  CloseHandle(own);
}

TEST(LaunchWait, MainThreadServesSynchronisedCalls) {
  TempTree t("launch_wait_main");
  ASSERT_TRUE(IsMainThread());
  Application.Handle();
  std::atomic<bool> ran{false};
  // Synchronize blocks the worker until the main thread runs the call. If RunProcess waited
  // without serving such calls, the join below would wait for a worker that is itself waiting, and
  // the test would hang.
  std::thread worker([&] {
    Sleep(300);
    TThread::Synchronize(nullptr, [&] { ran = true; });
  });
  EXPECT_EQ(RunProcess("", "", "", ProbeLine(t.Path() + "m.txt", "0 2500"), "", "", true, 1), 0);
  worker.join();
  EXPECT_TRUE(ran);
}

namespace {
std::atomic<int> workerMessages{0};
// Counts one private message and leaves the rest to the default handling, which window creation
// relies on.
LRESULT CALLBACK CountApp(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP + 7) ++workerMessages;
  return DefWindowProcA(h, msg, wp, lp);
}
}  // namespace

TEST(LaunchWait, WorkerThreadDispatchesItsOwnMessages) {
  TempTree t("launch_wait_worker");
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountApp;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LaunchWaitCounter";
  RegisterClassA(&wc);
  int rc = -99;
  std::thread worker([&] {
    // Created inside the worker because Windows queues a window's messages to the thread that
    // created it. HWND_MESSAGE makes it a message-only window that isn't shown.
    HWND w = CreateWindowA("LaunchWaitCounter", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
    // A third thread has to post, as the worker is busy inside RunProcess by then.
    std::thread poster([w] {
      Sleep(300);
      PostMessageA(w, WM_APP + 7, 0, 0);
    });
    rc = RunProcess("", "", "", ProbeLine(t.Path() + "w.txt", "4 2500"), "", "", true, 1);
    // Joined first so that the post still finds its window; the window must then be destroyed by
    // the thread that owns it.
    poster.join();
    DestroyWindow(w);
  });
  worker.join();
  EXPECT_EQ(rc, 4);
  // Exactly one: a message left in the queue would give 0, since nothing else in the worker
  // dispatches it.
  EXPECT_EQ(workerMessages.load(), 1);
}
