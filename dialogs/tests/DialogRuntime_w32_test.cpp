// The dialog runtime under Wine: dialog files loaded into hidden wizard forms, shown modally and
// ended by real button clicks, modeless displays, page hand-over, silent mode and placement.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Forms_w32.h"
#include "core/VariableManager.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/ControlBinding_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "script/ScriptState.h"
#include "dialogs/tests/DialogTestSupport_w32.h"
#include "ui/FormStream.h"
#include "ui/tests/work_area_w32.h"

namespace {

// A page of the given client size with the three wizard buttons and one named-result button.
std::string PageText(const std::string& caption, int width, int height) {
  auto button = [](const char* name, const char* text, int tag, int left) {
    return std::string("  object ") + name + ": TButton\n    Left = " + std::to_string(left) +
           "\n    Top = 10\n    Width = 60\n    Height = 25\n    Caption = '" + text +
           "'\n    Tag = " + std::to_string(tag) + "\n  end\n";
  };
  return "object Page: TPageForm\n  Left = 0\n  Top = 0\n  Caption = '" + caption +
         "'\n  ClientWidth = " + std::to_string(width) + "\n  ClientHeight = " +
         std::to_string(height) + "\n  object Panel1: TGroupBox\n    Left = 5\n    Top = 50\n" +
         "    Width = 200\n    Height = 60\n    Caption = 'Options'\n" +
         "    object Label1: TLabel\n      Left = 10\n      Top = 20\n      Width = 100\n" +
         "      Height = 13\n      Caption = 'Inside'\n    end\n  end\n" +
         button("NextButton", "&Next >", 1, 10) + button("BackButton", "< &Back", 2, 80) +
         button("CancelButton", "Cancel", 3, 150) + button("CustomButton", "Custom", 5, 220) +
         "end\n";
}

std::string CurrentDir() {
  char buf[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(MAX_PATH, buf);
  return buf;
}

// Records, in order, the windows that became visible or hidden on this thread.
class ShowHideLog {
 public:
  ShowHideLog() {
    Events().clear();
    hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, &ShowHideLog::Proc, nullptr, GetCurrentThreadId());
  }
  ~ShowHideLog() { UnhookWindowsHookEx(hook_); }
  static std::vector<std::pair<HWND, bool>>& Events() {
    static std::vector<std::pair<HWND, bool>> e;
    return e;
  }
  static int IndexOf(HWND w, bool shown) {
    auto& e = Events();
    for (size_t i = 0; i < e.size(); ++i)
      if (e[i].first == w && e[i].second == shown) return static_cast<int>(i);
    return -1;
  }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<CWPRETSTRUCT*>(lp);
    if (code == HC_ACTION && m->message == WM_WINDOWPOSCHANGED) {
      auto* pos = reinterpret_cast<WINDOWPOS*>(m->lParam);
      if (pos->flags & SWP_SHOWWINDOW) Events().push_back({m->hwnd, true});
      if (pos->flags & SWP_HIDEWINDOW) Events().push_back({m->hwnd, false});
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  HHOOK hook_;
};

class DialogRuntime : public ::testing::Test {
 protected:
  TempTree tree{"dlgrt"};
  std::string startDir = CurrentDir();

  void SetUp() override {
    SilentMode = false;
    HiddenToTray = false;
    ParentWindow = 0;
    InitDialogs(tree.Path());
  }
  void TearDown() override {
    FreeDialogs();
    SilentMode = false;
    SetCurrentDirectoryA(startDir.c_str());
  }

  std::string Page(const std::string& name, int width = 400, int height = 300,
                   const std::string& rules = "Rule one\r\nRule, two\r\n") {
    std::string file = tree.Path() + name + ".dfm";
    WriteBytes(file, ui::FormTextToDialogFile(PageText(name, width, height)));
    tree.File(name + ".dfm.zimf", rules);
    return file;
  }

  // Modal display, prepared as "Display Dialog" does, with a watchdog: a click that never arrives
  // fails instead of hanging.
  intptr_t ShowModal(const std::string& key, AnsiString& pressed) {
    PrepareDialog(key);
    UINT_PTR guard = SetTimer(nullptr, 0, 10000, &DialogRuntime::Guard);
    guardKey() = key;
    intptr_t r = ShowDialog(key, pressed, true);
    KillTimer(nullptr, guard);
    return r;
  }
  static std::string& guardKey() {
    static std::string k;
    return k;
  }
  static void CALLBACK Guard(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (TPoolTemplate* f = FindDialog(guardKey())) f->DialogResult = -99;
  }

  static RECT WindowRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
};

TEST_F(DialogRuntime, LoadKeepsOneHiddenFormPerKeyWithItsRules) {
  std::string file = Page("Welcome");
  HWND a = LoadDialogWindow("0", file);
  HWND b = LoadDialogWindow("7", file);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_FALSE(IsWindowVisible(a));
  TPoolTemplate* first = FindDialog("0");
  TPoolTemplate* second = FindDialog("7");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(FindDialog("8"), nullptr);
  EXPECT_EQ(first->Hint(), "Welcome.dfm");
  EXPECT_EQ(first->RuleText, "\"Rule one\",\"Rule, two\"");
  EXPECT_EQ(first->DialogResult, -1);
  // The two forms are independent: a change to one leaves the other alone.
  first->FindComponent("Label1")->SetStr("Caption", "Changed");
  EXPECT_EQ(second->FindComponent("Label1")->GetStr("Caption"), "Inside");
  EXPECT_EQ(CurrentDir(), startDir);

  // Keys are kept upper-cased and found without case; loading a key again replaces its form.
  LoadDialogWindow("abc", file);
  EXPECT_NE(FindDialog("ABC"), nullptr);
  EXPECT_EQ(FindDialog("Abc"), FindDialog("abc"));
  LoadDialogWindow("7", Page("Other"));
  EXPECT_EQ(FindDialog("7")->Hint(), "Other.dfm");
  EXPECT_EQ(DialogRegistry->Count(), 3);
}

TEST_F(DialogRuntime, StartupLoadRaisesOnMissingDialogOrRuleFile) {
  EXPECT_ANY_THROW(LoadDialog("0", tree.Path() + "Missing.dfm"));
  std::string file = tree.Path() + "NoRules.dfm";
  WriteBytes(file, ui::FormTextToDialogFile(PageText("NoRules", 300, 200)));
  EXPECT_ANY_THROW(LoadDialog("1", file));
  tree.File("NoRules.dfm.zimf", "");
  EXPECT_TRUE(LoadDialog("1", file));
  EXPECT_EQ(CurrentDir(), startDir);
}

TEST_F(DialogRuntime, ModalDisplayEndsWithTheClickedButtonsResult) {
  LoadDialogWindow("3", Page("Welcome"));
  struct Case {
    const char* button;
    intptr_t result;
    const char* pressed;
    const char* cancelled;
  } cases[] = {{"NextButton", 6, "", "FALSE"},
               {"BackButton", 7, "", "FALSE"},
               {"CustomButton", 8, "CustomButton", "FALSE"},
               {"CancelButton", 2, "", "TRUE"}};  // confirmed in its box
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ClickLater("3", c.button);
    if (c.result == 2) AnswerBoxLater(IDYES, nullptr);
    AnsiString pressed = "stale";
    intptr_t r = ShowModal("3", pressed);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(pressed, c.pressed);
    EXPECT_EQ(GetCurrentDialogName(), "");
    TPoolTemplate* form = FindDialog("3");
    // A returned modal page stays on screen until the next one replaces it.
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(ShownDialog, form);
    EXPECT_EQ(ParentWindow, reinterpret_cast<uintptr_t>(form->Handle()));
    EXPECT_EQ(GetVariable("QORV_IsCancelled"), c.cancelled);
  }
  // After a modal page has returned, hiding the current dialog hides nothing.
  HideDialogs("temp");
  EXPECT_TRUE(IsWindowVisible(FindDialog("3")->Handle()));
}

TEST_F(DialogRuntime, ModelessDisplayReturnsItsLiveWindowUntilHidden) {
  LoadDialogWindow("1", Page("Progress"));
  AnsiString pressed;
  intptr_t r = ShowDialog("1", pressed, false);
  HWND w = reinterpret_cast<HWND>(r);
  TPoolTemplate* form = FindDialog("1");
  EXPECT_EQ(w, form->Handle());
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetCurrentDialogName(), "1");
  EXPECT_EQ(ParentWindow, reinterpret_cast<uintptr_t>(w));

  SetWindowPos(w, nullptr, 33, 44, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  HideDialogs("temp");
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(GetCurrentDialogName(), "");
  EXPECT_EQ(ParentWindow, 0u);
  EXPECT_EQ(ShownDialog, nullptr);
  EXPECT_EQ(LastDialogLeft, 33);
  EXPECT_EQ(LastDialogTop, 44);
}

TEST_F(DialogRuntime, PreviousPageIsHiddenOnlyAfterTheNewOneIsVisible) {
  LoadDialogWindow("1", Page("First"));
  LoadDialogWindow("2", Page("Second"));
  AnsiString pressed;
  HWND first = reinterpret_cast<HWND>(ShowDialog("1", pressed, false));
  ShowHideLog log;
  ClickLater("2", "NextButton");
  EXPECT_EQ(ShowModal("2", pressed), 6);
  HWND second = FindDialog("2")->Handle();
  int shown = ShowHideLog::IndexOf(second, true);
  int hidden = ShowHideLog::IndexOf(first, false);
  ASSERT_GE(shown, 0);
  ASSERT_GE(hidden, 0);
  EXPECT_LT(shown, hidden);
  EXPECT_FALSE(IsWindowVisible(first));
  EXPECT_TRUE(IsWindowVisible(second));
  EXPECT_EQ(ShownDialog, FindDialog("2"));
}

TEST_F(DialogRuntime, SilentModeAnswersNextWithoutAWindow) {
  LoadDialogWindow("4", Page("Silent"));
  SilentMode = true;
  std::string before = CurrentDir();
  for (bool modal : {true, false}) {
    AnsiString pressed;
    EXPECT_EQ(ShowDialog("4", pressed, modal), 6);
    EXPECT_FALSE(IsWindowVisible(FindDialog("4")->Handle()));
    EXPECT_EQ(CurrentDir(), before);
  }
  EXPECT_EQ(ShownDialog, nullptr);
  EXPECT_EQ(ParentWindow, 0u);
}

TEST_F(DialogRuntime, PagesOfTheSameSizeFollowTheLastPositionOthersAreCentred) {
  LoadDialogWindow("0", Page("A", 400, 300));
  LoadDialogWindow("1", Page("B", 400, 300));
  LoadDialogWindow("2", Page("C", 500, 350));
  LoadDialogWindow("3", Page("D", 500, 350));
  // Centred on the screen, whatever part of it a taskbar takes.
  TSmallerWorkArea taskbar;
  ASSERT_TRUE(taskbar.Changed());
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  auto centred = [&](HWND w) {
    RECT r = WindowRect(w);
    EXPECT_EQ(r.left, (sw - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top, (sh - (r.bottom - r.top)) / 2);
  };
  AnsiString pressed;
  // The user moves a page while it waits; the next page of the same size appears there.
  auto moveThenNext = [&](const std::string& key, int x, int y) {
    Later::Run([key, x, y] {
      SetWindowPos(FindDialog(key)->Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    });
    ClickLater(key, "NextButton");
    EXPECT_EQ(ShowModal(key, pressed), 6);
  };
  EXPECT_TRUE(RecenterNextDialog);
  Later::Run([&] { centred(FindDialog("0")->Handle()); });
  moveThenNext("0", 20, 30);
  EXPECT_FALSE(RecenterNextDialog);
  EXPECT_EQ(LastDialogLeft, 20);
  EXPECT_EQ(LastDialogTop, 30);
  HWND b = reinterpret_cast<HWND>(ShowDialog("1", pressed, false));
  EXPECT_EQ(WindowRect(b).left, 20);
  EXPECT_EQ(WindowRect(b).top, 30);
  // Another size is centred and becomes the reference size.
  Later::Run([&] { centred(FindDialog("2")->Handle()); });
  moveThenNext("2", 40, 50);
  HWND d = reinterpret_cast<HWND>(ShowDialog("3", pressed, false));
  EXPECT_EQ(WindowRect(d).left, 40);
  EXPECT_EQ(WindowRect(d).top, 50);
  // An explicit request centres even a page of the reference size.
  RecenterNextDialog = true;
  centred(reinterpret_cast<HWND>(ShowDialog("2", pressed, false)));
}

// A close request (Alt+F4, the title bar's button, the taskbar) never closes a page: it brings the
// wizard back as the user last saw it. Only the runtime's own hiding is granted.
TEST_F(DialogRuntime, CloseRequestBringsTheWizardBackInsteadOfClosing) {
  LoadDialogWindow("1", Page("A"));
  AnsiString pressed;
  HWND w = reinterpret_cast<HWND>(ShowDialog("1", pressed, false));
  ASSERT_EQ(ParentWindow, reinterpret_cast<uintptr_t>(w));
  // Another program's window in front of the wizard.
  HWND other = CreateWindowExA(0, "Static", "Other program", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  struct Case {
    const char* name;
    std::function<void()> before;
    UINT msg;
    WPARAM wp;
  } cases[] = {
      {"minimised, WM_CLOSE", [&] { ShowWindow(w, SW_MINIMIZE); }, WM_CLOSE, 0},
      {"minimised, system menu Close", [&] { ShowWindow(w, SW_MINIMIZE); }, WM_SYSCOMMAND, SC_CLOSE},
      {"hidden", [&] { ShowWindow(w, SW_HIDE); }, WM_CLOSE, 0},
      {"behind another window",
       [&] {
         ShowWindow(other, SW_SHOW);
         SetForegroundWindow(other);
       },
       WM_CLOSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Test programs running beside this one may take the foreground for a moment: the request
    // is tried again a few times before the foreground counts as lost.
    for (int attempt = 0; attempt < 20; ++attempt) {
      c.before();
      Application.ProcessMessages();
      SendMessageA(w, c.msg, c.wp, 0);
      Application.ProcessMessages();
      if (GetForegroundWindow() == w) break;
      Sleep(100);
    }
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(GetForegroundWindow(), w);
    EXPECT_TRUE(FindDialog("1")->Visible());
    EXPECT_EQ(ShownDialog, FindDialog("1"));
  }
  DestroyWindow(other);
  // The runtime's own request is granted.
  FindDialog("1")->CloseAllowed = true;
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(w));
}

// A page keeps its designed size, however it is asked to change it; it still moves.
TEST_F(DialogRuntime, PagesRefuseEveryResize) {
  LoadDialogWindow("1", Page("A", 400, 300));
  AnsiString pressed;
  HWND w = reinterpret_cast<HWND>(ShowDialog("1", pressed, false));
  TPoolTemplate* form = FindDialog("1");
  RECT designed = WindowRect(w);
  int dw = designed.right - designed.left, dh = designed.bottom - designed.top;
  struct Case {
    const char* name;
    std::function<void()> resize;
    int left, top;  // where the page is afterwards; -1: unchanged, -2: not checked
  } cases[] = {
      {"SetWindowPos", [&] { SetWindowPos(w, nullptr, 0, 0, dw + 80, dh + 60, SWP_NOMOVE | SWP_NOZORDER); }, -1, -1},
      {"MoveWindow", [&] { MoveWindow(w, 30, 40, dw - 100, dh - 50, TRUE); }, 30, 40},
      {"client size", [&] { form->SetClientSize(500, 400); }, -1, -1},
      {"width property", [&] { form->SetOrd("Width", dw + 10); }, -1, -1},
      // Maximising may still move the page; its size stays.
      {"maximise", [&] { SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0); }, -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT before = WindowRect(w);
    c.resize();
    Application.ProcessMessages();
    RECT r = WindowRect(w);
    EXPECT_EQ(r.right - r.left, dw);
    EXPECT_EQ(r.bottom - r.top, dh);
    if (c.left != -2) {
      EXPECT_EQ(r.left, c.left < 0 ? before.left : c.left);
      EXPECT_EQ(r.top, c.top < 0 ? before.top : c.top);
    }
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    EXPECT_EQ(form->ClientWidth(), 400);
    ShowWindow(w, SW_RESTORE);
  }
}

TEST_F(DialogRuntime, FreeDialogsEmptiesTheRegistry) {
  HWND w = LoadDialogWindow("0", Page("A"));
  AnsiString pressed;
  ShowDialog("0", pressed, false);
  FreeDialogs();
  EXPECT_EQ(DialogRegistry, nullptr);
  EXPECT_EQ(FindDialog("0"), nullptr);
  EXPECT_EQ(ShownDialog, nullptr);
  EXPECT_FALSE(IsWindow(w));
}

// The bench reports Windows 7 (6.1); the version rules themselves have their table beside the
// placement tests.
TEST(DialogOsTests, AnswersForTheBenchsWindows7) {
  EXPECT_FALSE(IsOlderThanVista());
  EXPECT_TRUE(IsWindowsXPOrLater());
  EXPECT_TRUE(IsWindows7OrLater());
}

}  // namespace
