// The progress display under Wine: a shown page's Tag 1 and Tag 100 controls take the progress
// variables (64-bit values scaled, marquee on and off, values that are not numbers), the taskbar
// button follows through its interface, and each page's one-second timer does it while a worker
// is busy.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/Forms_w32.h"
#include "core/VariableManager.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/ControlBinding_w32.h"
#include "dialogs/Progress_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "script/ScriptState.h"
#include "ui/Controls_w32.h"
#include "ui/FormStream.h"
#include "ui/Screenshot_w32.h"

namespace {

// Shows this page in a real window and checks what a progress refresh does to it. The fixture
// writes the page to a temporary folder, loads and shows it as dialog "3" and puts a recording
// taskbar button in place of the real one. A test then sets the progress variables, calls
// RefreshDialogProgress or lets the page's timer do it, and reads the result back from the
// windows, the components and the recorded calls. The variables, WorkerBusy and the taskbar button
// are global, so SetUp and TearDown reset them around each test of the fixture.
const char kPage[] = R"(object Progress: TPageForm
  Left = 0
  Top = 0
  Caption = 'Installing'
  ClientWidth = 420
  ClientHeight = 220
  object Status: TStaticText
    Left = 10
    Top = 10
    Width = 380
    Height = 17
    Caption = 'Preparing'
    Tag = 1
  end
  object Other: TStaticText
    Left = 10
    Top = 30
    Width = 380
    Height = 17
    Caption = 'Stays'
  end
  object Bar: TProgressBar
    Left = 10
    Top = 60
    Width = 380
    Height = 17
    Tag = 1
  end
  object Gauge1: TGauge
    Left = 10
    Top = 90
    Width = 380
    Height = 20
    Tag = 1
  end
  object PercentBar: TProgressBar
    Left = 10
    Top = 120
    Width = 380
    Height = 17
    Hint = 'PCT'
    Tag = 100
  end
  object PercentGauge: TGauge
    Left = 10
    Top = 150
    Width = 380
    Height = 20
    Hint = '$PCT$'
    Tag = 100
  end
  object Note: TLabel
    Left = 10
    Top = 175
    Width = 380
    Height = 13
    Caption = 'Copying to $DEST$'
  end
  object Stop: TButton
    Left = 10
    Top = 190
    Width = 75
    Height = 25
    Caption = 'Cancel'
    Tag = 3
  end
end
)";

// A non-empty ENGINE_ARTIFACTS wins; otherwise the folder lies beside the program's own folder:
// C:\out\bin\x.exe gives C:\out after two cuts, then C:\out\artifacts.
std::string ArtifactsDir() {
  if (const char* env = std::getenv("ENGINE_ARTIFACTS"); env && *env) return env;
  char exe[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir(exe, n);
  for (int up = 0; up < 2; ++up) dir = dir.substr(0, dir.find_last_of("\\/"));  // bin\x.exe
  return dir + "\\artifacts";
}

// Keeps the calls in order as text. The window is left out because a real handle differs from run
// to run and could not be compared with a fixed string.
class TRecordingTaskbar : public TTaskbarButton {
 public:
  std::vector<std::string> calls;
  bool Available() override { return true; }
  void SetState(uintptr_t, TTaskbarState state) override {
    calls.push_back("state " + std::to_string(int(state)));
  }
  void SetValue(uintptr_t, uint64_t completed, uint64_t total) override {
    calls.push_back("value " + std::to_string(completed) + "/" + std::to_string(total));
  }
};

class ProgressDisplay : public testing::Test {
 protected:
  TempTree tree{"progress"};
  TRecordingTaskbar taskbar;
  TPoolTemplate* form = nullptr;

  // The order matters: the page file must exist before LoadDialogWindow reads it, and FindDialog
  // comes after the load. The variables are set once the page is up, so until a refresh it still
  // shows its designed texts, such as "Preparing".
  void SetUp() override {
    ClearVariables();
    SilentMode = false;
    HiddenToTray = false;
    ParentWindow = 0;
    // Keeps the page's timer from refreshing by itself while a test checks a direct call.
    WorkerBusy = false;
    SetTaskbarButton(&taskbar);
    InitDialogs(tree.Path());
    std::string file = tree.Path() + "Progress.dfm";
    std::vector<uint8_t> bytes = ui::FormTextToDialogFile(kPage);
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr);
    CloseHandle(h);
    tree.File("Progress.dfm.zimf", "");
    LoadDialogWindow("3", file);
    AnsiString pressed;
    ShowDialog("3", pressed, false);
    form = FindDialog("3");
    SetVariable("PCT", "40", "test");
    SetVariable("PROGRESSMODE", "", "test");
    SetVariable("QORV_IsCancelled", "FALSE", "test");
  }
  void TearDown() override {
    FreeDialogs();
    // The recorder is a member of the fixture, so the global must let go of it before the fixture
    // is destroyed.
    SetTaskbarButton(nullptr);
    WorkerBusy = false;
    ClearVariables();
  }

  // Takes position, maximum, minimum, the same order as the last three arguments of
  // RefreshDialogProgress.
  static void SetProgress(const char* text, const char* pos, const char* max, const char* min) {
    SetVariable("QORV_thProgressText", text, "test");
    SetVariable("QORV_thProgress", pos, "test");
    SetVariable("QORV_thMax", max, "test");
    SetVariable("QORV_thMin", min, "test");
  }
  // Null when the page has no such component or it is not a TControl, so tests assert on it before
  // they use the handle.
  HWND Window(const char* name) {
    auto* c = dynamic_cast<ui::win::TControl*>(form->FindComponent(name));
    return c ? c->WindowHandle() : nullptr;
  }
  // What the bar's window shows: minimum, maximum, position.
  std::vector<int> BarWindow(const char* name) {
    HWND w = Window(name);
    PBRANGE r{};
    // With FALSE the return value is the upper limit; both limits come back through the PBRANGE.
    SendMessageA(w, PBM_GETRANGE, FALSE, LPARAM(&r));
    return {r.iLow, r.iHigh, int(SendMessageA(w, PBM_GETPOS, 0, 0))};
  }
  // The same three numbers as BarWindow in the same order, but taken from the component's
  // properties and not from a window.
  std::vector<int> Gauge(const char* name) {
    ui::TComponent* g = form->FindComponent(name);
    return {int(g->GetOrd("MinValue")), int(g->GetOrd("MaxValue")), int(g->GetOrd("Progress"))};
  }
};

TEST_F(ProgressDisplay, ShownPageTakesTheProgressVariables) {
  ASSERT_NE(form, nullptr);
  ASSERT_NE(Window("Bar"), nullptr);
  using V = std::vector<int>;
  // The second case has a maximum above 2147483647, the top of a signed 32-bit range. Divided by
  // 1024, 3000000000 becomes 2929687 and 1500000000 becomes 1464843, fractions dropped, while the
  // taskbar gets the unscaled 64-bit values. With an empty total the bar stays at 0 of 0, but the
  // taskbar is told 1/1, which is full.
  struct Case {
    const char* what;
    const char* pos;
    const char* max;
    const char* min;
    V bar, gauge;
    std::vector<std::string> taskbar;
  } cases[] = {
      {"plain", "25", "50", "0", {0, 50, 25}, {0, 50, 25}, {"state 2", "value 25/50"}},
      {"3 GB, scaled by 1024", "1500000000", "3000000000", "0", {0, 2929687, 1464843},
       {0, 2929687, 1464843}, {"state 2", "value 1500000000/3000000000"}},
      {"empty total", "0", "0", "0", {0, 0, 0}, {0, 0, 0}, {"state 2", "value 1/1"}},
  };
  for (const Case& c : cases) {
    SetProgress("Copying files", c.pos, c.max, c.min);
    // Drops what earlier steps recorded, so the comparison covers this one refresh.
    taskbar.calls.clear();
    // "$QORV$" makes the refresh read text and numbers from the variables, so the zeros passed
    // here do not count. The result is the cancel request, still FALSE at this point.
    EXPECT_FALSE(RefreshDialogProgress("$QORV$", true, 0, 0, 0)) << c.what;
    EXPECT_EQ(BarWindow("Bar"), c.bar) << c.what;
    EXPECT_EQ(Gauge("Gauge1"), c.gauge) << c.what;
    EXPECT_EQ(taskbar.calls, c.taskbar) << c.what;
    EXPECT_EQ(ui::win::WindowText(Window("Status")), "Copying files") << c.what;
    EXPECT_EQ(ui::win::WindowText(Window("Other")), "Stays") << c.what;
    // The percentage controls take PCT through their Hint, written with or without dollar signs,
    // and keep 0 to 100 whatever the total is.
    EXPECT_EQ(BarWindow("PercentBar"), (V{0, 100, 40})) << c.what;
    EXPECT_EQ(Gauge("PercentGauge"), (V{0, 100, 40})) << c.what;
    EXPECT_EQ(GetVariable("QORV_thCancelled"), "FALSE") << c.what;
  }
  // Lower case on purpose: the request is still recognised, and the mirrored value further down is
  // "TRUE".
  SetVariable("QORV_IsCancelled", "true", "test");
  // Any text other than the marker is shown as given, together with the numbers passed: position 7
  // of 0 to 10.
  EXPECT_TRUE(RefreshDialogProgress("Given text", false, 7, 10, 0));
  EXPECT_EQ(GetVariable("QORV_thCancelled"), "FALSE") << "mirrored only when asked";
  EXPECT_EQ(ui::win::WindowText(Window("Status")), "Given text");
  EXPECT_EQ(BarWindow("Bar"), (V{0, 10, 7}));
  EXPECT_TRUE(RefreshDialogProgress("$QORV$", true, 0, 0, 0));
  EXPECT_EQ(GetVariable("QORV_thCancelled"), "TRUE");
  std::string dir = ArtifactsDir();
  // The result is not checked, since the call also fails when the folder is already there.
  CreateDirectoryA(dir.c_str(), nullptr);
  EXPECT_TRUE(ui::SaveWindowPng(form->Handle(), dir + "\\progress-page.png"));
}

// Each refresh takes the captions afresh from the designed texts, so a label follows its
// variables while the worker runs, and the page's buttons get their click handlers back.
TEST_F(ProgressDisplay, RefreshExpandsDesignedCaptionsAndReattachesButtons) {
  ASSERT_NE(Window("Note"), nullptr);
  SetVariable("DEST", "C:\\Design", "test");
  PrepareDialog("3");
  EXPECT_EQ(ui::win::WindowText(form->Handle()), "Installing - Brambleworks Wizard");
  SetVariable("DEST", "C:\\First", "test");
  SetProgress("Copying files", "1", "2", "0");
  RefreshDialogProgress("$QORV$", true, 0, 0, 0);
  EXPECT_EQ(ui::win::WindowText(Window("Note")), "Copying to C:\\First");
  // Were the caption expanded from the text now shown, "Copying to C:\\First" would have no $DEST$
  // left and the label could not change.
  SetVariable("DEST", "C:\\Second", "test");
  ui::TComponent* stop = form->FindComponent("Stop");
  // Taken away so that finding the handler again after the refresh proves that the refresh
  // attached it.
  stop->SetStr("OnClick", "");
  RefreshDialogProgress("$QORV$", true, 0, 0, 0);
  EXPECT_EQ(ui::win::WindowText(Window("Note")), "Copying to C:\\Second");
  EXPECT_EQ(ui::win::WindowText(Window("Stop")), "Cancel");
  EXPECT_EQ(stop->GetStr("OnClick"), "Button1Click");
  EXPECT_EQ(ui::win::WindowText(form->Handle()), "Installing - Brambleworks Wizard")
      << "the page's own caption is left as shown";
}

TEST_F(ProgressDisplay, MarqueeAndValuesThatAreNoNumbers) {
  const HWND bar = Window("Bar");
  ASSERT_NE(bar, nullptr);
  SetProgress("Working", "30", "60", "0");
  SetVariable("PROGRESSMODE", "MARQUEE", "test");
  taskbar.calls.clear();
  RefreshDialogProgress("$QORV$", true, 0, 0, 0);
  EXPECT_TRUE(GetWindowLongA(bar, GWL_STYLE) & PBS_MARQUEE);
  // A marquee has no position, so the state is the one call made and no value follows.
  EXPECT_EQ(taskbar.calls, std::vector<std::string>{"state 1"});
  SetVariable("PROGRESSMODE", "", "test");
  RefreshDialogProgress("$QORV$", true, 0, 0, 0);
  EXPECT_FALSE(GetWindowLongA(bar, GWL_STYLE) & PBS_MARQUEE) << "back to a normal bar";
  EXPECT_EQ(BarWindow("Bar"), (std::vector<int>{0, 60, 30})) << "with the current values";

  // The Hint variable of a percentage control is no number: that control goes to its maximum,
  // the others still update.
  SetVariable("PCT", "lots", "test");
  // The position moves from 30 to 45, so the check on Bar cannot pass on what the last refresh
  // left.
  SetProgress("Still working", "45", "60", "0");
  RefreshDialogProgress("$QORV$", true, 0, 0, 0);
  EXPECT_EQ(BarWindow("PercentBar")[2], 100);
  EXPECT_EQ(Gauge("PercentGauge")[2], 100);
  EXPECT_EQ(BarWindow("Bar")[2], 45);
  // A progress variable that is no number raises to the caller on the main thread.
  SetProgress("x", "many", "60", "0");
  EXPECT_THROW(RefreshDialogProgress("$QORV$", true, 0, 0, 0), EConvertError);
}

TEST_F(ProgressDisplay, PageTimerRefreshesOnlyWhileAWorkerIsBusy) {
  ASSERT_NE(form->Timer1, nullptr);
  EXPECT_EQ(form->Timer1->Interval(), 1000);
  SetProgress("Ticked", "5", "10", "0");
  // Runs the message loop for a while. The 50 ms timer keeps messages coming, so HandleMessage
  // returns and the elapsed time is looked at again even when nothing else happens. The unsigned
  // subtraction also holds when the tick count wraps.
  auto pumpFor = [](DWORD ms) {
    const UINT_PTR waker = SetTimer(nullptr, 0, 50, nullptr);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) Application.HandleMessage();
    KillTimer(nullptr, waker);
  };
  // 1300 ms is longer than the timer's 1000 ms, so a tick falls into each of the two waits.
  pumpFor(1300);
  EXPECT_EQ(ui::win::WindowText(Window("Status")), "Preparing") << "no worker: no refresh";
  // No worker thread is started: the flag alone decides whether a tick refreshes the page.
  WorkerBusy = true;
  pumpFor(1300);
  EXPECT_EQ(ui::win::WindowText(Window("Status")), "Ticked");
  EXPECT_EQ(BarWindow("Bar"), (std::vector<int>{0, 10, 5}));
  EXPECT_EQ(GetVariable("QORV_thCancelled"), "FALSE") << "the timer mirrors the cancel request";
  EXPECT_TRUE(form->Timer1->Enabled());
}

}  // namespace

namespace {

// Wine's taskbar list is a stub that accepts every call: the real button must be found on a
// Windows 7 prefix and take state and value without effect or failure.
TEST(TaskbarButton, ShellTaskbarListIsUsedOnWindows7) {
  // The shell's taskbar list is a COM object, so this thread needs COM before the button is used.
  CoInitialize(nullptr);
  // With no replacement set, TaskbarButton() gives the real button, not a recorder.
  SetTaskbarButton(nullptr);
  TTaskbarButton& button = TaskbarButton();
  ASSERT_TRUE(IsWindows7OrLater());
  EXPECT_TRUE(button.Available());
  // WS_EX_APPWINDOW is the style that asks for a taskbar button for a top-level window.
  HWND w = CreateWindowExA(WS_EX_APPWINDOW, "STATIC", "Taskbar", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                           50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  button.SetState(reinterpret_cast<uintptr_t>(w), tbsNormal);
  button.SetValue(reinterpret_cast<uintptr_t>(w), 1, 1);
  button.SetState(reinterpret_cast<uintptr_t>(w), tbsNoProgress);
  DestroyWindow(w);
}

}  // namespace
