// Forms and controls as real windows: built from a component tree, driven through real window
// messages, recreated without losing state.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/Forms_w32.h"
#include "ui/Screenshot_w32.h"
#include "ui/StdCtrls_w32.h"
#include "ui/tests/work_area_w32.h"

namespace ui::win {
namespace {

// The buffer starts out empty, so a failed call gives "" and the comparison in the test fails
// cleanly. Names are cut at 63 characters.
std::string ClassOf(HWND w) {
  char buf[64] = "";
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

// A form with a handful of controls and a log of the events they fire.
struct Fixture {
  // Owner of the controls made by Add, so pointers to them are good only as long as the fixture
  // lives.
  TForm* form;
  // Entries have the form "handler:component", for example "Edit1Change:Edit1", in the order of
  // firing.
  std::vector<std::string> events;

  // Registers the windowed classes before the first form is made. Publishing only makes the
  // handler names known: a test still has to connect them by setting an event property, and may
  // use one name for several controls, as with the two radio buttons.
  Fixture() {
    RegisterWindowedClasses();
    form = new TForm(nullptr);
    form->SetPropText("Caption", "Test dialog");
    form->SetPropText("BorderStyle", "bsDialog");
    form->SetPropText("Position", "poDesigned");
    // Sets just the place, which poDesigned keeps when the form is shown. The zero size is
    // replaced by the next call, which counts the area inside the frame.
    form->SetBounds(40, 30, 0, 0);
    form->SetClientSize(420, 300);
    for (const char* h : {"Edit1Change", "Button1Click", "CheckBox1Click", "RadioButton1Click", "ListBox1Click",
                          "ComboBox1Change", "ComboBox1Click", "Memo1Change", "TrackBar1Change",
                          "CheckListBox1ClickCheck", "TreeView1Change", "Shape1MouseUp", "PageControl1Change"}) {
      std::string name = h;
      // The handler keeps a pointer to this fixture, so a Fixture must not be copied or moved. The
      // name is captured by value because the loop variable is gone when the event fires.
      form->PublishMethod(name, [this, name](TComponent* sender, TEventArgs&) {
        events.push_back(name + ":" + sender->Name());
      });
    }
  }
  // The destructor's body runs before the members are destroyed, so events still exists if a
  // handler fires while the form goes down.
  ~Fixture() { delete form; }

  // The form is the owner in any case, while parent decides in which window the control sits and
  // what its coordinates are relative to. cls must name a control class, as the result of the cast
  // is used straight away.
  TControl* Add(const char* cls, const char* name, int l, int t, int w, int h, TComponent* parent = nullptr) {
    auto* c = dynamic_cast<TControl*>(CreateControl(cls, form, parent ? parent : form));
    c->SetName(name);
    c->SetBounds(l, t, w, h);
    return c;
  }
  void Pump() { ProcessMessages(); }
  // A notification as the control itself sends it to its parent.
  static void Notify(TControl* c, WORD code) {
    // Needed because messages such as LB_SETCURSEL change a control without telling its parent,
    // unlike a user's choice. The control is identified by the handle in the last argument; its id
    // is given as 0.
    SendMessageA(GetParent(c->WindowHandle()), WM_COMMAND, MAKEWPARAM(0, code), LPARAM(c->WindowHandle()));
  }
};

// Places, texts and the bar's position are set before the form is shown and must then be found in
// the windows themselves, so the checks ask Windows and not the component tree.
TEST(Forms, TreeBecomesRealWindowsWithDesignedPlacesAndTexts) {
  Fixture f;
  TControl* label = f.Add("TLabel", "Label1", 10, 10, 200, 16);
  label->SetCaption("Welcome to the setup");
  TControl* edit = f.Add("TEdit", "Edit1", 10, 40, 200, 21);
  edit->SetPropText("Text", "C:\\Program Files");
  TControl* panel = f.Add("TPanel", "Panel1", 220, 10, 190, 120);
  TControl* inPanel = f.Add("TButton", "Button1", 10, 10, 75, 25, panel);
  inPanel->SetCaption("&Next >");
  TControl* group = f.Add("TGroupBox", "GroupBox1", 10, 140, 200, 100);
  group->SetCaption("Options");
  TControl* check = f.Add("TRzCheckBox", "CheckBox1", 10, 20, 150, 17, group);
  check->SetCaption("Desktop icon");
  TControl* bar = f.Add("TProgressBar", "ProgressBar1", 220, 140, 190, 17);
  bar->SetOrd("Position", 40);

  f.form->Show();
  f.Pump();
  HWND fw = f.form->WindowHandle();
  ASSERT_TRUE(IsWindowVisible(fw));
  EXPECT_EQ(ClassOf(fw), "TForm");
  EXPECT_EQ(WindowText(fw), "Test dialog");
  RECT cr;
  // A client rectangle starts at 0,0, so right and bottom are the width and height.
  GetClientRect(fw, &cr);
  EXPECT_EQ(cr.right, 420);
  EXPECT_EQ(cr.bottom, 300);

  // Group boxes and check boxes are styles of the system's "Button" class, which is why three
  // different controls share that name. Panel1 has no caption, and its window text must be empty
  // rather than its name.
  struct Expect {
    TControl* c;
    const char* cls;
    const char* text;
    HWND parent;
    int x, y;
  } table[] = {
      {label, "Static", "Welcome to the setup", fw, 10, 10},
      {edit, "Edit", "C:\\Program Files", fw, 10, 40},
      {panel, "TPanel", "", fw, 220, 10},
      {inPanel, "Button", "&Next >", panel->WindowHandle(), 10, 10},
      {group, "Button", "Options", fw, 10, 140},
      {check, "Button", "Desktop icon", group->WindowHandle(), 10, 20},
      {bar, "msctls_progress32", "", fw, 220, 140},
  };
  for (const auto& e : table) {
    HWND w = e.c->WindowHandle();
    ASSERT_TRUE(w) << e.c->Name();
    EXPECT_EQ(ClassOf(w), e.cls) << e.c->Name();
    EXPECT_EQ(WindowText(w), e.text) << e.c->Name();
    EXPECT_EQ(GetParent(w), e.parent) << e.c->Name();
    RECT r;
    GetWindowRect(w, &r);
    POINT pt{r.left, r.top};
    // GetWindowRect answers in screen coordinates, while the designed place is relative to the
    // parent's client area: the button in the panel must come out at 10,10, not at 230,20.
    ScreenToClient(e.parent, &pt);
    EXPECT_EQ(pt.x, e.x) << e.c->Name();
    EXPECT_EQ(pt.y, e.y) << e.c->Name();
  }
  EXPECT_EQ(SendMessageA(bar->WindowHandle(), PBM_GETPOS, 0, 0), 40);
  // Fonts as designed: Tahoma, 11 pixels.
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(edit->WindowHandle(), WM_GETFONT, 0, 0));
  LOGFONTA lf{};
  ASSERT_TRUE(GetObjectA(font, sizeof lf, &lf));
  EXPECT_STREQ(lf.lfFaceName, "Tahoma");
  // Negative means character height. 11 pixels is 8 points at 96 dpi: 8 * 96 / 72 = 10.7.
  EXPECT_EQ(lf.lfHeight, -11);
}

TEST(Forms, ControlsFireTheirEventsFromRealMessages) {
  Fixture f;
  auto* edit = f.Add("TEdit", "Edit1", 10, 10, 150, 21);
  edit->SetPropText("OnChange", "Edit1Change");
  auto* button = f.Add("TButton", "Button1", 10, 40, 75, 25);
  button->SetPropText("OnClick", "Button1Click");
  auto* check = f.Add("TRzCheckBox", "CheckBox1", 10, 70, 120, 17);
  check->SetPropText("OnClick", "CheckBox1Click");
  auto* r1 = f.Add("TRzRadioButton", "Radio1", 10, 90, 120, 17);
  auto* r2 = f.Add("TRzRadioButton", "Radio2", 10, 110, 120, 17);
  r1->SetPropText("OnClick", "RadioButton1Click");
  r2->SetPropText("OnClick", "RadioButton1Click");
  auto* list = dynamic_cast<TListBoxControl*>(f.Add("TListBox", "ListBox1", 170, 10, 120, 60));
  list->SetItems({"one", "two", "three"});
  list->SetPropText("OnClick", "ListBox1Click");
  auto* combo = dynamic_cast<TComboBoxControl*>(f.Add("TComboBox", "ComboBox1", 170, 80, 120, 21));
  combo->SetPropText("Style", "csDropDownList");
  combo->SetItems({"red", "green", "blue"});
  combo->SetPropText("OnChange", "ComboBox1Change");
  combo->SetPropText("OnClick", "ComboBox1Click");
  auto* memo = dynamic_cast<TMemoControl*>(f.Add("TMemo", "Memo1", 300, 10, 110, 60));
  memo->SetPropText("OnChange", "Memo1Change");
  auto* track = f.Add("TTrackBar", "TrackBar1", 170, 120, 150, 30);
  track->SetPropText("OnChange", "TrackBar1Change");
  auto* shape = f.Add("TShape", "Shape1", 330, 120, 40, 40);
  shape->SetPropText("OnMouseUp", "Shape1MouseUp");
  f.form->Show();
  f.Pump();

  // Typing into the edit.
  SetFocus(edit->WindowHandle());
  // Sent straight to the window, so no keyboard input is needed. Each character changes the text
  // once, which accounts for two Edit1Change entries.
  for (char ch : std::string("ab")) SendMessageA(edit->WindowHandle(), WM_CHAR, WPARAM(ch), 0);
  EXPECT_EQ(edit->GetStr("Text"), "ab");
  // BM_CLICK makes the button act as if pressed and released, including the notification to its
  // parent.
  SendMessageA(button->WindowHandle(), BM_CLICK, 0, 0);
  SendMessageA(check->WindowHandle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(check->Bool("Checked"));
  EXPECT_EQ(SendMessageA(check->WindowHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  // Both radio buttons have the form as parent, so checking the second clears the first. Clearing
  // must not count as a click: the log has one entry for each.
  SendMessageA(r1->WindowHandle(), BM_CLICK, 0, 0);
  SendMessageA(r2->WindowHandle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(r1->Bool("Checked"));
  EXPECT_TRUE(r2->Bool("Checked"));
  SendMessageA(list->WindowHandle(), LB_SETCURSEL, 1, 0);
  Fixture::Notify(list, LBN_SELCHANGE);
  EXPECT_EQ(list->ItemIndex(), 1);
  SendMessageA(combo->WindowHandle(), CB_SETCURSEL, 2, 0);
  // This one notification has to fire two events, OnClick first and then OnChange.
  Fixture::Notify(combo, CBN_SELCHANGE);
  EXPECT_EQ(combo->GetStr("Text"), "blue");
  SetFocus(memo->WindowHandle());
  // Four characters, four changes: the carriage return counts as one and splits the text into "ab"
  // and "c".
  for (char ch : std::string("ab\rc")) SendMessageA(memo->WindowHandle(), WM_CHAR, WPARAM(ch), 0);
  EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"ab", "c"}));
  SendMessageA(track->WindowHandle(), TBM_SETPOS, TRUE, 7);
  // TBM_SETPOS moves the slider without a word to the parent. A horizontal track bar reports a
  // user's move as WM_HSCROLL, with the kind of move in the low word and the position, 7, in the
  // high word.
  SendMessageA(GetParent(track->WindowHandle()), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 7), LPARAM(track->WindowHandle()));
  EXPECT_EQ(track->Int("Position"), 7);
  // Mouse positions are relative to the shape's own window, so 5,5 lies within its 40 by 40
  // pixels.
  SendMessageA(shape->WindowHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(shape->WindowHandle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));

  // The full list is compared, so an event fired too often, in another order or while the windows
  // were being created would show up.
  std::vector<std::string> want = {
      "Edit1Change:Edit1",         "Edit1Change:Edit1",         "Button1Click:Button1",
      "CheckBox1Click:CheckBox1",  "RadioButton1Click:Radio1",  "RadioButton1Click:Radio2",
      "ListBox1Click:ListBox1",    "ComboBox1Click:ComboBox1",  "ComboBox1Change:ComboBox1",
      "Memo1Change:Memo1", "Memo1Change:Memo1", "Memo1Change:Memo1", "Memo1Change:Memo1",
      "TrackBar1Change:TrackBar1", "Shape1MouseUp:Shape1"};
  EXPECT_EQ(f.events, want);

  // A detached handler fires nothing.
  f.events.clear();
  button->SetPropText("OnClick", "");
  SendMessageA(button->WindowHandle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(f.events.empty());
}

TEST(Forms, RecreationKeepsTextsChecksSelectionsAndPlaces) {
  Fixture f;
  auto* edit = f.Add("TEdit", "Edit1", 10, 10, 150, 21);
  auto* check = f.Add("TRzCheckBox", "CheckBox1", 10, 40, 120, 17);
  auto* list = dynamic_cast<TListBoxControl*>(f.Add("TListBox", "ListBox1", 170, 10, 120, 60));
  list->SetItems({"one", "two", "three"});
  auto* multi = dynamic_cast<TListBoxControl*>(f.Add("TListBox", "ListBox2", 170, 80, 120, 60));
  multi->SetPropText("MultiSelect", "True");
  multi->SetItems({"a", "b", "c"});
  auto* combo = dynamic_cast<TComboBoxControl*>(f.Add("TComboBox", "ComboBox1", 10, 70, 120, 21));
  combo->SetItems({"x", "y"});
  auto* memo = dynamic_cast<TMemoControl*>(f.Add("TMemo", "Memo1", 300, 10, 110, 60));
  auto* tree = dynamic_cast<TTreeViewControl*>(f.Add("TTreeView", "TreeView1", 300, 80, 110, 100));
  // A null parent makes a top-level node. Samples ends up on the third level, which gives the path
  // checked below.
  TTreeNode* root = tree->AddChild(nullptr, "Program");
  TTreeNode* leaf = tree->AddChild(tree->AddChild(root, "Help"), "Samples");
  f.form->Show();
  f.Pump();

  // The user changes everything through the windows.
  SetWindowTextA(edit->WindowHandle(), "typed");
  SendMessageA(check->WindowHandle(), BM_CLICK, 0, 0);
  SendMessageA(list->WindowHandle(), LB_SETCURSEL, 2, 0);
  Fixture::Notify(list, LBN_SELCHANGE);
  // LB_SETSEL sends no notification and none is simulated here, so these selections have to be
  // fetched from the window before it goes away.
  SendMessageA(multi->WindowHandle(), LB_SETSEL, TRUE, 0);
  SendMessageA(multi->WindowHandle(), LB_SETSEL, TRUE, 2);
  // The text is not one of the items x and y, so keeping an item index would not be enough to
  // restore it.
  SetWindowTextA(combo->WindowHandle(), "free text");
  Fixture::Notify(combo, CBN_EDITCHANGE);
  SetWindowTextA(memo->WindowHandle(), "l1\r\nl2");
  tree->Select(leaf);
  // SWP_NOSIZE makes the two zeros for the size count for nothing. The new place differs from the
  // designed 40,30, so falling back to the design would be noticed.
  SetWindowPos(f.form->WindowHandle(), nullptr, 123, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  HWND before = f.form->WindowHandle();

  // Destroying the form's window takes the child windows with it, so each control has to carry its
  // state over to a new one.
  f.form->RecreateWnd();
  f.form->Show();
  f.Pump();
  ASSERT_NE(f.form->WindowHandle(), nullptr);
  EXPECT_NE(f.form->WindowHandle(), before);
  EXPECT_EQ(WindowText(edit->WindowHandle()), "typed");
  EXPECT_EQ(SendMessageA(check->WindowHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(list->WindowHandle(), LB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(multi->Selected(0));
  EXPECT_FALSE(multi->Selected(1));
  EXPECT_TRUE(multi->Selected(2));
  EXPECT_EQ(WindowText(combo->WindowHandle()), "free text");
  EXPECT_EQ(WindowText(memo->WindowHandle()), "l1\r\nl2");
  EXPECT_EQ(tree->Selected(), leaf);
  EXPECT_EQ(leaf->Path(), "Program\\Help\\Samples");
  HTREEITEM sel = reinterpret_cast<HTREEITEM>(SendMessageA(tree->WindowHandle(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  // The node objects outlive the window, but item handles belong to one tree window. The leaf must
  // therefore hold the handle it got in the new window, and that item must be the selected one
  // there.
  EXPECT_EQ(sel, leaf->item);
  RECT r;
  GetWindowRect(f.form->WindowHandle(), &r);
  EXPECT_EQ(r.left, 123);
  EXPECT_EQ(r.top, 77);
}

TEST(Forms, ModalLoopEndsWithTheButtonsResult) {
  Fixture f;
  auto* ok = f.Add("TButton", "OkButton", 10, 10, 75, 25);
  ok->SetPropText("ModalResult", "1");
  int hookRuns = 0;
  f.form->ModalLoopHook = [&] { ++hookRuns; };
  f.form->Show();
  // Posted and not sent: the click has to wait in the queue until ShowModal runs its loop, or it
  // would be over before the loop begins.
  PostMessageA(ok->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(f.form->ShowModal(), mrOk);
  EXPECT_GT(hookRuns, 0);
  // The modal loop's end hides the form but keeps its window, which the rest of the test shows
  // again.
  EXPECT_FALSE(IsWindowVisible(f.form->WindowHandle()));

  // A close request that OnCloseQuery refuses keeps the form up.
  bool allow = false;
  // The handler answers through the pointer in its arguments. It refers to the local variable, so
  // changing that below changes the answer without connecting the event again.
  f.form->PublishMethod("FormCloseQuery", [&](TComponent*, TEventArgs& a) { *a.allow = allow; });
  f.form->SetPropText("OnCloseQuery", "FormCloseQuery");
  f.form->Show();
  // Sent, so the request has been dealt with by the time the next line looks.
  SendMessageA(f.form->WindowHandle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindowVisible(f.form->WindowHandle()));
  allow = true;
  SendMessageA(f.form->WindowHandle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(f.form->WindowHandle()));
}

TEST(Forms, CentredPositionsUseTheScreenNotTheWorkArea) {
  TSmallerWorkArea taskbar;
  // If the work area were the same as the screen, centring in either would give the same place and
  // the test would prove nothing.
  ASSERT_TRUE(taskbar.Changed());
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The virtual screen spans the monitors and can begin at negative coordinates: with a second
  // monitor 1920 wide to the left of the primary one, left is -1920. Right and bottom are
  // therefore computed from the origin and the size.
  RECT desktop{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  desktop.right = desktop.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  desktop.bottom = desktop.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // The fixture's form has no owner, and the owner and main form positions are expected to centre
  // on the screen here.
  struct Case {
    const char* position;
    RECT area;
  } cases[] = {{"poScreenCenter", screen}, {"poDesktopCenter", desktop},
               {"poMainFormCenter", screen}, {"poOwnerFormCenter", screen}};
  for (const Case& c : cases) {
    Fixture f;
    f.form->SetPosition(c.position);
    f.form->Show();
    RECT r;
    GetWindowRect(f.form->WindowHandle(), &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // On a screen 1920 wide, a form 426 wide belongs at 0 + (1920 - 426) / 2 = 747. The width is
    // that of the whole window, frame included.
    EXPECT_EQ(r.left, c.area.left + (c.area.right - c.area.left - w) / 2) << c.position;
    EXPECT_EQ(r.top, c.area.top + (c.area.bottom - c.area.top - h) / 2) << c.position;
  }
}

TEST(Forms, TimerOwnedByTheFormOutlivesItsWindow) {
  Fixture f;
  f.form->Show();

  auto* timer = new TTimer(f.form);
  timer->SetInterval(10);
  int ticks = 0;
  timer->OnTimer = [&](TTimer* t) {
    // Stopping itself at the second tick keeps the count at exactly 2, as the final check demands.
    if (++ticks == 2) t->SetEnabled(false);
  };
  f.form->RecreateWnd();  // the timer does not depend on the form's window
  // A thread timer wakes the wait, so timer ticks that never come fail instead of hanging.
  const UINT_PTR waker = SetTimer(nullptr, 0, 100, nullptr);
  // The unsigned difference stays right even if the tick counter wraps around to 0 in between.
  const DWORD start = GetTickCount();
  while (ticks < 2 && GetTickCount() - start < 10000) HandleMessage();
  KillTimer(nullptr, waker);
  EXPECT_EQ(ticks, 2) << "two ticks within 10 s";
}

// What a timer does when it is set again while it runs: only a real change restarts it.
TEST(Forms, TimerKeepsItsPhaseWhenSetToWhatItAlreadyIs) {
  // A poke every 40 ms tells the two behaviours apart: if it restarts the countdown, 300 ms are
  // never reached and no tick comes within 700 ms; if it changes nothing, the first tick comes
  // after about 300 ms. The last case switches between 300 and 301 so that each poke is a real
  // change.
  struct Case {
    const char* what;
    std::function<void(TTimer&)> poke;  // run every 40 ms while the 300 ms timer runs
    bool firesWithin700ms;
  } cases[] = {
      {"enabled again", [](TTimer& t) { t.SetEnabled(true); }, true},
      {"same interval again", [](TTimer& t) { t.SetInterval(300); }, true},
      {"disabled and enabled", [](TTimer& t) { t.SetEnabled(false); t.SetEnabled(true); }, false},
      {"other interval", [](TTimer& t) { t.SetInterval(t.Interval() == 300 ? 301 : 300); }, false},
  };
  RegisterWindowedClasses();
  for (const Case& c : cases) {
    TTimer timer(nullptr);
    timer.SetInterval(300);
    timer.SetEnabled(true);
    int ticks = 0;
    timer.OnTimer = [&](TTimer*) { ++ticks; };
    const UINT_PTR poker = SetTimer(nullptr, 0, 40, nullptr);
    const DWORD start = GetTickCount();
    while (ticks == 0 && GetTickCount() - start < 700) {
      MSG m;
      // GetMessageA returns 0 for WM_QUIT.
      if (!GetMessageA(&m, nullptr, 0, 0)) break;
      // A timer set without a window posts its messages with a null window and its id in wParam.
      // Anything else, the tested timer's messages among them, goes on to be dispatched.
      if (m.message == WM_TIMER && m.hwnd == nullptr && m.wParam == poker) {
        c.poke(timer);
        continue;
      }
      DispatchMessageA(&m);
    }
    KillTimer(nullptr, poker);
    EXPECT_EQ(ticks > 0, c.firesWithin700ms) << c.what;
  }
}

TEST(Forms, EveryRegisteredClassShowsAndAScreenshotIsKept) {
  Fixture f;
  f.form->SetClientSize(640, 480);
  int x = 8, y = 8;
  std::map<std::string, TControl*> made;
  for (const std::string& cls : DialogControlClasses()) {
    // A tab sheet needs a page control as its parent and is made after the loop.
    if (cls == "TVistaGlass" || cls == "TTabSheet") continue;
    auto* c = dynamic_cast<TControl*>(CreateControl(cls, f.form, f.form));
    ASSERT_NE(c, nullptr) << cls << " has no windowed class";
    // Drops the leading T: "TButton" becomes "Button1".
    c->SetName(cls.substr(1) + "1");
    int w = 100, h = cls == "TMemo" || cls == "TListBox" || cls == "TTreeView" || cls == "THTMLViewer" ||
                             cls == "TPageControl" || cls == "TPTShellTree" || cls == "TPTShellList" ||
                             cls == "TFileListBox" || cls == "TDirectoryListBox" || cls == "TCheckListBox" ||
                             cls == "TRichEdit"
                         ? 70
                         : 24;
    // Six controls of 100 fit in a row: the sixth starts at 8 + 5 * 104 = 528 and ends at 628, the
    // next would end at 732. Rows are 78 apart, which leaves 8 pixels below the tall ones.
    if (x + w > 632) {
      x = 8;
      y += 78;
    }
    c->SetBounds(x, y, w, h);
    if (c->Has("Caption")) c->SetCaption(cls);
    else if (c->Has("Text") && !c->InheritsFrom("TCustomMemo")) c->SetPropText("Text", cls);
    x += w + 4;
    made[cls] = c;
  }
  auto* sheet = dynamic_cast<TControl*>(CreateControl("TTabSheet", f.form, made["TPageControl"]));
  sheet->SetCaption("Sheet");
  // The link in this text is what the last check of the test looks for.
  dynamic_cast<THtmlViewerControl*>(made["THTMLViewer"])
      ->LoadFromString("<h1>Readme</h1><p>Some <b>bold</b> text and a <a href='x.htm'>link</a>.</p><ul><li>one</li></ul>");
  made["TFlashFrame"]->SetCaption("Unable to play Flash movie");
  f.form->Show();
  f.Pump();
  for (auto& [cls, c] : made) {
    ASSERT_TRUE(c->HandleAllocated()) << cls;
    EXPECT_TRUE(IsWindowVisible(c->WindowHandle())) << cls;
  }
  // A window counts as visible only if its parents are too, so this also shows that the sheet is
  // the page on display.
  EXPECT_TRUE(IsWindowVisible(sheet->WindowHandle()));
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  // The temp path ends with a backslash, so the name can be appended as it is. The picture is left
  // there after the test.
  std::string shot = std::string(tmp) + "forms_all_classes.png";
  ASSERT_TRUE(SaveWindowPng(f.form->WindowHandle(), shot));
  HANDLE h = CreateFileA(shot.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Zeroed, so a read that fails or comes up short leaves a signature that does not match.
  char sig[8] = {};
  DWORD got = 0;
  ReadFile(h, sig, 8, &got, nullptr);
  CloseHandle(h);
  EXPECT_EQ(std::string(sig, 4), "\x89PNG");
  auto* html = dynamic_cast<THtmlViewerControl*>(made["THTMLViewer"]);
  EXPECT_FALSE(html->Links().empty()) << html->Document().blocks.size() << " blocks, width " << html->Width();
  std::printf("screenshot: %s\n", shot.c_str());
}

}  // namespace
}  // namespace ui::win
