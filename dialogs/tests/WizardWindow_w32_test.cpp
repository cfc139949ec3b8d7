// The wizard form's window under Wine: the system menu's About item and its box, the glass
// margins' hit test, minimising into the tray, the thumbnail toolbar's set-up and the HTML
// viewer's meta refresh.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/Forms_w32.h"
#include "core/VariableManager.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/AboutBox_w32.h"
#include "dialogs/ControlBinding_w32.h"
#include "dialogs/ImageListPool_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/TrayIcon_w32.h"
#include "dialogs/tests/DialogTestSupport_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "ui/FormStream.h"
#include "ui/StdCtrls_w32.h"

namespace {

// Stands in for the taskbar button and logs calls as strings in order, so a test can compare a
// whole sequence. Value changes are left out of the log, so they never disturb such a comparison.
class TThumbnailTaskbar : public TTaskbarButton {
 public:
  std::vector<std::string> calls;
  int refusals = 0;  // refuse the toolbar this many times, then take it
  bool Available() override { return true; }
  void SetState(uintptr_t, TTaskbarState state) override {
    calls.push_back("state " + std::to_string(int(state)));
  }
  void SetValue(uintptr_t, uint64_t, uint64_t) override {}
  void SetOverlay(uintptr_t, bool on, const AnsiString&) override {
    calls.push_back(on ? "overlay on" : "overlay off");
  }
  bool AddThumbnailButton(uintptr_t, const AnsiString& tooltip) override {
    calls.push_back("thumbnail " + tooltip);
    // The count drops on every call and acceptance starts at zero: with refusals = 2 the answers
    // are false, false, true. It then runs negative, so later calls are accepted too.
    return refusals-- <= 0;
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
};

// Builds a 300 by 200 page. The glass properties go in before the button because a form's own
// properties precede its child objects; extra children follow it. The button covers x 120 to 180
// and y 80 to 105, so hit-test points have to stay clear of it.
std::string PageText(const std::string& glass, const std::string& extra = "") {
  return "object Page: TPageForm\n  Left = 0\n  Top = 0\n  Caption = 'Glass'\n"
         "  ClientWidth = 300\n  ClientHeight = 200\n" + glass +
         "  object NextButton: TButton\n    Left = 120\n    Top = 80\n    Width = 60\n"
         "    Height = 25\n    Caption = 'Next'\n    Tag = 1\n  end\n" + extra + "end\n";
}

// Counts matches instead of stopping at the first, so an item added twice shows up as 2.
int CountItems(HMENU menu, UINT id) {
  int n = 0;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) n += GetMenuItemID(menu, i) == id;
  return n;
}

// Pumps messages until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to zero
  // during the wait.
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Application.ProcessMessages();
    Sleep(20);
  }
  return true;
}

// Each test starts from reset process-wide dialog state, because these globals outlive a single
// test, and talks to the recording taskbar instead of the real one.
class WizardWindow : public ::testing::Test {
 protected:
  TempTree tree{"wizwin"};
  TThumbnailTaskbar taskbar;

  void SetUp() override {
    ClearVariables();
    SilentMode = false;
    HiddenToTray = false;
    ParentWindow = 0;
    ResetTaskbarPromptState();
    SetTaskbarButton(&taskbar);
    InitDialogs(tree.Path());
  }
  void TearDown() override {
    HideTrayIcon();
    FreeDialogs();
    // The fake is a member of the fixture, so its pointer is withdrawn before the fixture is
    // destroyed, but after the dialogs that may still report to it are freed.
    SetTaskbarButton(nullptr);
    // Releases the keys the dedication test holds down, even when an assertion ended that test
    // early; otherwise a later About box would see them pressed.
    BYTE keys[256] = {};
    SetKeyboardState(keys);
  }

  // Takes form text through the whole path: convert to a dialog file, load, prepare, show. The
  // call returns with the window still up, and its handle is what the tests send messages to. The
  // key names both the file and the dialog, so tests showing several forms pass a new key each
  // time.
  HWND Show(const std::string& key, const std::string& text) {
    std::string file = tree.Path() + key + ".dfm";
    WriteBytes(file, ui::FormTextToDialogFile(text));
    tree.File(key + ".dfm.zimf", "");
    LoadDialogWindow(key, file);
    PrepareDialog(key);
    AnsiString pressed;
    return reinterpret_cast<HWND>(ShowDialog(key, pressed, false));
  }
};

// Hides and shows the same dialog three times, since an item added on each show would pile up in a
// menu that survives hiding.
TEST_F(WizardWindow, SystemMenuHoldsTheAboutItemOnceAndCloseGreyed) {
  HWND w = Show("1", PageText(""));
  for (int show = 0; show < 3; ++show) {
    SCOPED_TRACE(show);
    HideDialogs("1");
    AnsiString pressed;
    w = reinterpret_cast<HWND>(ShowDialog("1", pressed, false));
    // The form's own show handler runs again on a window that is not recreated, too.
    FindDialog("1")->FormShow();
    // FALSE fetches the window's current menu; TRUE would reset it to the system default and wipe
    // out the item under test.
    HMENU menu = GetSystemMenu(w, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CountItems(menu, kAboutMenuItem), 1);
    char text[64] = {};
    GetMenuStringA(menu, kAboutMenuItem, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "About Brambleworks Wizard...");
    int count = GetMenuItemCount(menu);
    // The About item must be last with a separator right above it: with count items they sit at
    // positions count - 1 and count - 2.
    EXPECT_EQ(GetMenuItemID(menu, count - 1), kAboutMenuItem);
    EXPECT_EQ(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
    EXPECT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  }
}

TEST_F(WizardWindow, AboutBoxFromTheMenuAndFromTheThumbnailButton) {
  HWND w = Show("1", PageText(""));
  // Only the box's own taskbar calls: no thumbnail set-up tick in between.
  SharedPieces().TimerWin7->SetEnabled(false);
  // Both routes must open the same box. The thumbnail click is a WM_COMMAND with button id 0 in
  // the low word and 6144 in the high word, where the notification code travels.
  struct {
    const char* name;
    UINT msg;
    WPARAM wp;
  } cases[] = {{"system menu", WM_SYSCOMMAND, kAboutMenuItem},
               {"thumbnail button", WM_COMMAND, MAKEWPARAM(0, 6144)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    taskbar.calls.clear();
    TBoxAnswer seen;
    // Armed before the message is sent, because SendMessage does not return until the modal box
    // has been answered.
    AnswerBoxLater(IDOK, &seen);
    SendMessageA(w, c.msg, c.wp, 0);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.caption, "Brambleworks Wizard");
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // check.
    EXPECT_EQ(seen.text.rfind("Brambleworks Wizard\r\n\r\n", 0), 0u) << seen.text;
    EXPECT_EQ(seen.text.find("###"), std::string::npos);
    // Paused while the box is up, normal again afterwards.
    EXPECT_EQ(taskbar.calls, (std::vector<std::string>{"state 8", "state 2"}));
  }
  // The same command to a window that is not the wizard's is not the thumbnail button's.
  EXPECT_FALSE(HandleThumbnailCommand(GetDesktopWindow(), WM_COMMAND, MAKEWPARAM(0, 6144)));
  // BN_CLICKED is 0, so window and id match the thumbnail button and only the notification code
  // differs; that alone must be enough to refuse it.
  EXPECT_FALSE(HandleThumbnailCommand(w, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED)));
}

TEST_F(WizardWindow, CtrlAltShiftAddsTheDedicationAndTheMemorialForm) {
  HWND w = Show("1", PageText(""));
  BYTE keys[256] = {};
  // The high bit of a key's byte marks it as held down.
  keys[VK_CONTROL] = keys[VK_MENU] = keys[VK_SHIFT] = 0x80;
  ASSERT_TRUE(SetKeyboardState(keys));
  TBoxAnswer seen;
  AnswerBoxLater(IDOK, &seen);
  struct TMemorial {
    bool seen = false;
    RECT client{};
    bool topmost = false;
  } memorial;
  // After the box: the memorial form, found by its caption, then closed.
  std::function<void()> closeMemorial = [&] {
    HWND form = FindWindowA("#32770", "In Loving Memory Of...");
    if (!form) {
      // The form may not exist yet, so the search repeats every 60 ms. The function captures
      // itself by reference and has to stay alive until the form turns up.
      Later::Run(closeMemorial, 60);
      return;
    }
    memorial.seen = true;
    GetClientRect(form, &memorial.client);
    memorial.topmost = (GetWindowLongA(form, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    // Posted after the measurements are taken, so the form closes only once this callback has
    // returned.
    PostMessageA(form, WM_CLOSE, 0, 0);
  };
  Later::Run(closeMemorial, 200);
  SendMessageA(w, WM_SYSCOMMAND, kAboutMenuItem, 0);
  ASSERT_TRUE(seen.seen);
  const std::string tail = "\r\n\r\n###\r\n\r\nIn Loving Memory of ";
  size_t at = seen.text.find(tail);
  ASSERT_NE(at, std::string::npos) << seen.text;
  EXPECT_EQ(seen.text.back(), '.');
  EXPECT_GT(seen.text.size(), at + tail.size() + 1);  // a name before the full stop
  ASSERT_TRUE(memorial.seen);
  EXPECT_EQ(memorial.client.right, 369);
  EXPECT_EQ(memorial.client.bottom, 182);
  EXPECT_TRUE(memorial.topmost);
}

TEST_F(WizardWindow, GlassMarginsAnswerTheHitTestAsCaption) {
  struct {
    const char* name;
    const char* glass;
    POINT point;
    LRESULT hit;
  } cases[] = {
      {"left margin", "  GlassFrame.Enabled = True\n  GlassFrame.Left = 20\n  GlassFrame.Top = 30\n",
       {5, 100}, HTCAPTION},
      {"top margin", "  GlassFrame.Enabled = True\n  GlassFrame.Left = 20\n  GlassFrame.Top = 30\n",
       {150, 10}, HTCAPTION},
      {"inner area", "  GlassFrame.Enabled = True\n  GlassFrame.Left = 20\n  GlassFrame.Top = 30\n",
       {150, 150}, HTCLIENT},
      {"sheet of glass", "  GlassFrame.Enabled = True\n  GlassFrame.SheetOfGlass = True\n",
       {150, 150}, HTCAPTION},
      {"glass off", "  GlassFrame.Left = 20\n", {5, 100}, HTCLIENT},
  };
  // A fresh key per case gives each its own form, so no margins carry over from the case before.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = Show(std::to_string(++n), PageText(c.glass));
    POINT pt = c.point;
    // WM_NCHITTEST carries screen coordinates, while the table's points are relative to the client
    // area.
    ClientToScreen(w, &pt);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), c.hit);
    // The frame itself keeps its own answer.
    RECT r;
    GetWindowRect(w, &r);
    // The bottom edge of a window rectangle is exclusive, so bottom - 1 is the last row of the
    // frame, in its lower left corner.
    EXPECT_NE(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, r.bottom - 1)), HTCAPTION);
  }
}

TEST_F(WizardWindow, MinimisingWithTheTrayIconHidesTheWizard) {
  HWND w = Show("1", PageText(""));
  SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(w));
  // A minimised window keeps its visible style; this is what tells plain minimising from hiding in
  // the tray, where the same check turns false.
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_FALSE(HiddenToTray);
  // Back to normal, so the second half starts from an open window and not from the minimised one.
  ShowWindow(w, SW_RESTORE);

  ShowTrayIcon("Setup");
  ASSERT_TRUE(TrayIconVisible());
  SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_TRUE(HiddenToTray);
  // A close request brings it back from the tray.
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(HiddenToTray);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_FALSE(IsIconic(w));
}

TEST_F(WizardWindow, ActivationAndMinimisingHideStrayApplicationWindows) {
  HWND w = Show("1", PageText(""));
  Application.Handle();  // the class of the application window
  struct {
    const char* name;
    UINT msg;
    WPARAM wp;
  } cases[] = {{"activation", WM_ACTIVATE, WA_ACTIVE}, {"minimise", WM_SYSCOMMAND, SC_MINIMIZE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND stray = CreateWindowExA(0, "TApplication", ApplicationTitle().c_str(), WS_POPUP | WS_VISIBLE,
                                 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // Same class but another title: it must stay visible, which shows that the class alone does
    // not get a window hidden.
    HWND other = CreateWindowExA(0, "TApplication", "another title", WS_POPUP | WS_VISIBLE, 0, 0, 10,
                                 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(stray, nullptr);
    ASSERT_TRUE(IsWindowVisible(stray));
    SendMessageA(w, c.msg, c.wp, 0);
    EXPECT_FALSE(IsWindowVisible(stray));
    EXPECT_TRUE(IsWindowVisible(other));
    DestroyWindow(stray);
    DestroyWindow(other);
    // The minimise case leaves the wizard iconic, so it is restored before the next round.
    ShowWindow(w, SW_RESTORE);
  }
}

TEST_F(WizardWindow, ThumbnailToolbarIsRetriedAFewTimesOnly) {
  TImageListPool& pool = SharedPieces();
  struct {
    const char* name;
    int refusals;
    int calls;
  } cases[] = {{"taken at once", 0, 1},
               {"taken at the third try", 2, 3},
               {"never taken", 1000, TImageListPool::kThumbnailAttempts}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    taskbar.calls.clear();
    taskbar.refusals = c.refusals;
    pool.StartTimerWin7();
    int ticks = 0;
    // The handler is called directly instead of waiting for real ticks. The cap of 1000 ends the
    // loop if the timer never switches itself off, and the check below then fails.
    while (pool.TimerWin7->Enabled() && ticks < 1000) {
      pool.TimerWin7Timer();
      ++ticks;
    }
    EXPECT_FALSE(pool.TimerWin7->Enabled());
    // Two refusals and one acceptance make three calls. With 1000 refusals the attempt limit ends
    // the retries first.
    EXPECT_EQ(taskbar.Count("thumbnail About Brambleworks"), c.calls);
  }
  // A recorded prompt and overlay are applied again once the toolbar is set up.
  SetTaskbarOverlay(true, false);
  SetTaskbarProgressState(true, false, false);
  // Forgets what the two setters above sent at once, so the log holds only what the tick itself
  // applies: button first, then overlay, then state.
  taskbar.calls.clear();
  taskbar.refusals = 0;
  pool.StartTimerWin7();
  pool.TimerWin7Timer();
  EXPECT_EQ(taskbar.calls,
            (std::vector<std::string>{"thumbnail About Brambleworks", "overlay on", "state 8"}));
  SetTaskbarOverlay(false, false);
  SetTaskbarProgressState(false, false, false);
}

TEST_F(WizardWindow, MetaRefreshLoadsTheTargetUnlessAnotherLinkWasFollowed) {
  tree.File("start.htm",
            "<html><head><title>Start</title><meta http-equiv=\"refresh\" "
            "content=\"1;url=next%20page.htm\"></head><body><a href=\"other.htm\">o</a></body></html>");
  tree.File("next page.htm", "<html><head><title>Next page</title></head><body>n</body></html>");
  tree.File("other.htm", "<html><head><title>Other</title></head><body>o</body></html>");
  tree.File("missing.htm",
            "<html><head><title>Missing</title><meta http-equiv=\"refresh\" "
            "content=\"1;url=nowhere.htm\"></head></html>");
  const std::string viewer =
      "  object Html: THTMLViewer\n    Left = 0\n    Top = 0\n    Width = 200\n"
      "    Height = 60\n  end\n";
  struct {
    const char* name;
    const char* page;
    bool followOther;
    const char* shown;
    const char* caption;  // null: the page keeps its caption
  } cases[] = {{"refresh", "start.htm", false, "next page.htm", "Next page"},
               {"link followed first", "start.htm", true, "other.htm", nullptr},
               {"target missing", "missing.htm", false, "missing.htm", nullptr}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string key = std::to_string(++n);
    Show(key, PageText("", viewer));
    TPoolTemplate* form = FindDialog(key);
    auto* html = dynamic_cast<ui::win::THtmlViewerControl*>(form->FindComponent("Html"));
    ASSERT_NE(html, nullptr);
    // Taken before loading, as the cases without a followed refresh expect exactly this caption
    // afterwards.
    const std::string before = form->Caption();
    ASSERT_TRUE(html->LoadFromFile(tree.Path() + c.page));
    // Followed before the test starts pumping, so the one-second refresh is still pending and has
    // to be dropped.
    if (c.followOther) html->FollowLink("other.htm");
    // The refresh is due after one second.
    PumpUntil([] { return false; }, 1800);
    EXPECT_EQ(html->CurrentFile(), tree.Path() + c.shown);
    EXPECT_EQ(form->Caption(), c.caption ? std::string(c.caption) : before);
    EXPECT_FALSE(form->MetaTimer->Enabled());
  }
}

}  // namespace
