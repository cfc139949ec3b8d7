// The window driver that end-to-end tests run beside a setup: it finds a window of another
// process, lists its controls, fills an edit and presses buttons.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct DriverRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;
};

std::string DriverPath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  return p.substr(0, p.find_last_of('\\') + 1) + "windriver.exe";
}

// Runs windriver.exe (beside this test binary) with the given arguments and collects stdout.
DriverRun DriveAnyProcess(const std::string& args) {
  DriverRun r;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return r;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::string exe = DriverPath();
  std::string cmd = "\"" + exe + "\" " + args;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &si, &pi);
  CloseHandle(writeEnd);
  if (!ok) {
    ADD_FAILURE() << "cannot start " << exe << " (" << GetLastError() << ")";
    CloseHandle(readEnd);
    return r;
  }
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) r.out.append(buf, got);
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the driver still runs after its output ended";
    TerminateProcess(pi.hProcess, 0xFFFFFFFF);
  }
  GetExitCodeProcess(pi.hProcess, &r.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(readEnd);
  return r;
}

// Captions carry this process's id: test programs run side by side on one display, and the
// driver must find only this one's windows.
std::string Own(const char* caption) { return std::string(caption) + " " + std::to_string(GetCurrentProcessId()); }
// The driver on this process's windows only: tests running at the same time on the display
// show boxes with the same captions.
DriverRun Drive(const std::string& args) {
  return DriveAnyProcess("--pid " + std::to_string(GetCurrentProcessId()) + " " + args);
}

// A message box shown on its own thread, as a setup shows its questions.
class BoxThread {
 public:
  BoxThread(const char* text, const std::string& caption, UINT type)
      : text_(text), caption_(caption), type_(type) {
    thread_ = CreateThread(nullptr, 0, &BoxThread::Show, this, 0, nullptr);
  }
  // The box's answer, once it has been closed. A box nobody closed within 15 s is a failure;
  // it is then closed here so the test program goes on.
  int Result() {
    if (WaitForSingleObject(thread_, 15000) == WAIT_TIMEOUT) {
      ADD_FAILURE() << "the box " << caption_ << " is still open";
      EnumThreadWindows(GetThreadId(thread_), &BoxThread::Dismiss, 0);
      WaitForSingleObject(thread_, 5000);
      return 0;
    }
    return result_;
  }
  ~BoxThread() {
    Result();
    CloseHandle(thread_);
  }

 private:
  static BOOL CALLBACK Dismiss(HWND w, LPARAM) {
    PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    PostMessageA(w, WM_COMMAND, IDNO, 0);
    return TRUE;
  }
  static DWORD WINAPI Show(void* p) {
    auto* self = static_cast<BoxThread*>(p);
    self->result_ = MessageBoxA(nullptr, self->text_, self->caption_.c_str(), self->type_);
    return 0;
  }
  const char* text_;
  std::string caption_;
  UINT type_;
  HANDLE thread_;
  int result_ = 0;
};

struct ButtonCase {
  const char* args;
  int answer;
};

TEST(WinDriver, PressesTheChosenButtonOfAMessageBox) {
  const ButtonCase cases[] = {
      {"--click Cancel", IDCANCEL},
      {"--click #1", IDOK},           // by control id
      {"--command Cancel", IDCANCEL},  // WM_COMMAND to the dialog instead of a click
      {"--close", IDCANCEL},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.args);
    BoxThread box("Copy the files now?", Own("windriver box"), MB_OKCANCEL | MB_ICONQUESTION);
    DriverRun r = Drive("--title \"" + Own("windriver box") + "\" --wait 10000 " + c.args);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(box.Result(), c.answer);
  }
}

TEST(WinDriver, ListsTheWindowAndItsControls) {
  BoxThread box("Line one\nLine two", Own("windriver list"), MB_YESNO);
  DriverRun r = Drive("--title-part \"" + Own("driver list") + "\" --wait 10000 --list --click No");
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(box.Result(), IDNO);
  EXPECT_NE(r.out.find("window\t#32770\tve\t" + Own("windriver list") + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tButton\tve\t&Yes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t7\tButton\tve\t&No\n"), std::string::npos) << r.out;  // IDNO
  EXPECT_NE(r.out.find("\tLine one\\nLine two\n"), std::string::npos) << r.out;
}

// A small form with an edit and a button on its own thread: the button's handler takes the
// edit's text and closes the form.
std::string g_submitted;

LRESULT CALLBACK FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && LOWORD(wp) == 102 && HIWORD(wp) == BN_CLICKED) {
    char buf[256];
    int n = GetDlgItemTextA(w, 101, buf, sizeof buf);
    g_submitted.assign(buf, n);
    DestroyWindow(w);
    return 0;
  }
  if (msg == WM_TIMER && wp == 1) {  // the button's time has come
    KillTimer(w, 1);
    EnableWindow(GetDlgItem(w, 102), TRUE);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(w, msg, wp, lp);
}

// arg: 0, or the milliseconds after which the button, disabled until then, is enabled.
DWORD WINAPI FormThread(void* arg) {
  const UINT enableAfter = static_cast<UINT>(reinterpret_cast<uintptr_t>(arg));
  WNDCLASSA wc{};
  wc.lpfnWndProc = FormProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "WinDriverTestForm";
  RegisterClassA(&wc);
  HWND form = CreateWindowExA(0, wc.lpszClassName, Own("windriver form").c_str(), WS_OVERLAPPEDWINDOW, 10, 10,
                              300, 200, nullptr, nullptr, wc.hInstance, nullptr);
  CreateWindowExA(0, "EDIT", "old", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, form,
                  reinterpret_cast<HMENU>(101), wc.hInstance, nullptr);
  CreateWindowExA(0, "BUTTON", "&Apply",
                  WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | (enableAfter ? WS_DISABLED : 0), 10, 50, 80,
                  24, form, reinterpret_cast<HMENU>(102), wc.hInstance, nullptr);
  if (enableAfter) SetTimer(form, 1, enableAfter, nullptr);
  ShowWindow(form, SW_SHOW);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}

TEST(WinDriver, SetsAnEditsTextAndClicksAButtonByCaption) {
  g_submitted.clear();
  HANDLE t = CreateThread(nullptr, 0, FormThread, nullptr, 0, nullptr);
  DriverRun r = Drive("--title \"" + Own("windriver form") + "\" --class WinDriverTestForm --wait 10000 "
                      "--set-text #101 \"new value\" --list --click Apply --wait-gone 10000");
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0) << "the form's thread ends with its window";
  CloseHandle(t);
  EXPECT_EQ(g_submitted, "new value");
  EXPECT_NE(r.out.find("child\t0\t101\tEdit\tve\tnew value\n"), std::string::npos) << r.out;
}

// A page whose buttons are not enabled yet drops a click: the driver waits for them, within --wait.
TEST(WinDriver, ClicksOnlyAnEnabledButton) {
  struct Case {
    uintptr_t enableAfterMs;
    const char* wait;
    DWORD exitCode;
    const char* submitted;
  };
  const Case cases[] = {
      {500, "10000", 0, "old"},  // enabled in time: clicked once it is
      {3600000, "300", 2, ""},   // still disabled when the wait ends: not clicked, reported
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enableAfterMs);
    g_submitted.clear();
    HANDLE t = CreateThread(nullptr, 0, FormThread, reinterpret_cast<void*>(c.enableAfterMs), 0, nullptr);
    ASSERT_EQ(Drive("--title \"" + Own("windriver form") + "\" --wait 10000 --list").exitCode, 0u);
    DriverRun r = Drive("--title \"" + Own("windriver form") + "\" --wait " + c.wait + " --click Apply");
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (r.exitCode != 0) {
      EXPECT_EQ(Drive("--title \"" + Own("windriver form") + "\" --close").exitCode, 0u);
    }
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0) << "the form did not close";
    CloseHandle(t);
    EXPECT_EQ(g_submitted, c.submitted);
  }
}

TEST(WinDriver, ReportsWhatItCannotFind) {
  EXPECT_EQ(Drive("--title \"no window has this caption\" --wait 0").exitCode, 1u);
  EXPECT_EQ(Drive("--list").exitCode, 3u);               // nothing to find a window by
  EXPECT_EQ(Drive("--title x --bogus").exitCode, 3u);
  BoxThread box("Still here", "windriver missing", MB_OK);
  ASSERT_EQ(Drive("--title \"windriver missing\" --wait 10000 --list").exitCode, 0u);
  EXPECT_EQ(Drive("--title \"windriver missing\" --wait 0 --click Nope").exitCode, 2u);
  EXPECT_EQ(Drive("--title \"windriver missing\" --wait-gone 0").exitCode, 4u);
  // Another process's windows are never found (no process has the id 1).
  EXPECT_EQ(DriveAnyProcess("--pid 1 --title \"windriver missing\" --wait 0 --list").exitCode, 1u);
  EXPECT_EQ(DriveAnyProcess("--pid x --title \"windriver missing\" --list").exitCode, 3u);
  EXPECT_EQ(Drive("--title \"windriver missing\" --click OK").exitCode, 0u);
  EXPECT_EQ(box.Result(), IDOK);
}

}  // namespace
