// Binding under Wine: a page with one control of every bindable kind shows its variables when
// prepared, real window input on each control writes the variables back, values a control
// cannot show leave it as designed, and the Tag's wizard role belongs to clickable classes only.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/EngineMessages.h"
#include "core/VariableManager.h"
#include "dialogs/Captions.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/ControlBinding_w32.h"
#include "dialogs/tests/DialogTestSupport_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "script/ScriptState.h"
#include "ui/FlashMovie.h"
#include "ui/FormStream.h"
#include "ui/StdCtrls_w32.h"

using namespace ui::win;

namespace {

// The page under test. A control is tied to a variable by its Hint, or by its Tag or name when it
// has none: FolderEdit has Tag 2, Logo only its name. Some designed values are expected by the
// tests, such as LevelBar's Position 4 and SizeCombo's ItemIndex 1 (Medium), which must show when
// a variable does not fit. The Back controls carry a wizard Tag on classes that must not react to
// it, and MirrorEdit shares FULLNAME with NameEdit.
const char* const kPage = R"(object Page: TPageForm
  Left = 0
  Top = 0
  Caption = 'Setup $PRODUCT$'
  ClientWidth = 640
  ClientHeight = 480
  object Title: TLabel
    Left = 8
    Top = 4
    Width = 200
    Height = 13
    Caption = 'Install $PRODUCT$ now'
  end
  object NameEdit: TEdit
    Left = 8
    Top = 24
    Hint = '$FULLNAME$'
    TabOrder = 0
  end
  object MirrorEdit: TEdit
    Left = 8
    Top = 440
    Hint = 'FULLNAME'
    Tag = 100
    TabOrder = 25
  end
  object FolderEdit: TEdit
    Left = 140
    Top = 24
    Tag = 2
    TabOrder = 1
  end
  object SerialEdit: TMaskEdit
    Left = 280
    Top = 24
    Hint = 'SERIAL'
    TabOrder = 2
  end
  object NotesMemo: TMemo
    Left = 8
    Top = 52
    Hint = 'NOTES'
    TabOrder = 3
  end
  object ReadmeMemo: TMemo
    Left = 200
    Top = 52
    Tag = 1
    ScrollBars = ssVertical
    TabOrder = 4
  end
  object WideMemo: TMemo
    Left = 8
    Top = 460
    Width = 100
    Height = 80
    WordWrap = False
    Lines.Strings = (
      'A line far wider than the hundred pixels of this memo can show at once'
      'short')
    TabOrder = 26
  end
  object AgreeBox: TRzCheckBox
    Left = 8
    Top = 150
    Width = 120
    Height = 17
    Hint = 'AGREE'
    Caption = 'I agree'
    TabOrder = 5
  end
  object RadioA: TRzRadioButton
    Left = 140
    Top = 150
    Width = 80
    Height = 17
    Hint = 'OPTA'
    Caption = 'Option A'
    TabOrder = 6
  end
  object RadioB: TRzRadioButton
    Left = 230
    Top = 150
    Width = 80
    Height = 17
    Hint = 'OPTB'
    Caption = 'Option B'
    TabOrder = 7
  end
  object ColourList: TListBox
    Left = 8
    Top = 172
    Height = 60
    Hint = 'COLOUR'
    Items.Strings = (
      'Red'
      'Green'
      'Blue')
    TabOrder = 8
  end
  object SizeCombo: TComboBox
    Left = 140
    Top = 172
    Hint = 'SIZE'
    Style = csDropDownList
    ItemIndex = 1
    Items.Strings = (
      'Small'
      'Medium'
      'Large')
    TabOrder = 9
  end
  object CityCombo: TComboBox
    Left = 300
    Top = 172
    Hint = 'CITY'
    TabOrder = 10
  end
  object LevelBar: TTrackBar
    Left = 8
    Top = 240
    Width = 150
    Height = 30
    Hint = 'LEVEL'
    Position = 4
    TabOrder = 11
  end
  object Features: TCheckListBox
    Left = 170
    Top = 240
    Height = 60
    Hint = 'FEATURES'
    Items.Strings = (
      'Docs'
      'Samples'
      'Tools')
    TabOrder = 12
  end
  object Progress1: TProgressBar
    Left = 8
    Top = 310
    Width = 150
    Height = 16
    Tag = 1
    TabOrder = 13
  end
  object Gauge1: TGauge
    Left = 170
    Top = 310
    Width = 100
    Height = 16
    Tag = 1
  end
  object Status: TStaticText
    Left = 280
    Top = 310
    Width = 150
    Height = 16
    Tag = 1
    TabOrder = 14
  end
  object Logo: TImage
    Left = 440
    Top = 240
    Width = 32
    Height = 32
  end
  object Viewer: THTMLViewer
    Left = 440
    Top = 52
    Width = 180
    Height = 90
    Tag = 1
    TabOrder = 15
  end
  object Folders: TDirectoryListBox
    Left = 440
    Top = 300
    Width = 180
    Height = 90
    Tag = 1
    TabOrder = 16
  end
  object NextButton: TButton
    Left = 400
    Top = 440
    Caption = 'Next'
    Tag = 1
    TabOrder = 20
  end
  object BackButton: TButton
    Left = 480
    Top = 440
    Caption = 'Back'
    Tag = 2
    TabOrder = 21
  end
  object CancelButton: TButton
    Left = 560
    Top = 440
    Caption = 'Cancel'
    Tag = 3
    TabOrder = 22
  end
  object BackLabel: TStaticText
    Left = 8
    Top = 400
    Width = 60
    Height = 16
    Caption = 'Static back'
    Tag = 2
    TabOrder = 23
  end
  object BackGauge: TGauge
    Left = 80
    Top = 400
    Width = 60
    Height = 16
    Tag = 2
  end
  object BackChecks: TCheckListBox
    Left = 150
    Top = 400
    Width = 100
    Height = 40
    Tag = 2
    Items.Strings = (
      'One')
    TabOrder = 24
  end
  object NextLabel: TLabel
    Left = 300
    Top = 400
    Width = 60
    Height = 13
    Caption = 'Label next'
    Tag = 1
  end
  object Movie: TFlashFrame
    Left = 300
    Top = 250
    Width = 120
    Height = 40
    Tag = 1
  end
end
)";

// A 2 x 3 24-bit bitmap file.
std::string TinyBmp() {
  // 54 bytes of headers (14 + 40), then 3 rows. A row of 2 pixels takes 6 bytes and is padded to
  // 8, which gives the 24 written here as 2 * 3 * 4, and 78 in all.
  std::string b(54 + 2 * 3 * 4, '\0');
  // BMP fields are little-endian, so the size 78 is stored as 4E 00 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, uint32_t(b.size()));
  // Offset of the pixels, just behind the headers. The next three fields are the info header's
  // size, the width and the height.
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 3);
  // One plane and 24 bits per pixel. Both are 16-bit fields whose high byte is already zero.
  b[26] = 1, b[28] = 24;
  return b;
}

// Fixture that loads the page as dialog "5" from a folder of its own for each test. The members
// are public because the case tables hold lambdas that reach them through a ControlBinding
// reference, which protected access would not allow from a test's derived class.
class ControlBinding : public ::testing::Test {
 public:
  TempTree tree{"binding"};

  void SetUp() override {
    // These globals outlive a test. SilentMode matters most here, since PrepareDialog does nothing
    // while it is set.
    SilentMode = false;
    HiddenToTray = false;
    ClearVariables();
    // The same folder is handed to the dialogs as their base, which is why the readme, HTML and
    // Flash files that tests put there are found by name alone.
    InitDialogs(tree.Path());
    tree.File("Page.dfm.zimf", "");
    WriteBytes(tree.Path() + "Page.dfm", ui::FormTextToDialogFile(kPage));
    LoadDialogWindow("5", tree.Path() + "Page.dfm");
  }
  void TearDown() override { FreeDialogs(); }

  TPoolTemplate& Form() { return *FindDialog("5"); }
  TControl& C(const char* name) {
    auto* c = dynamic_cast<TControl*>(Form().FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return *c;
  }
  HWND H(const char* name) { return C(name).Handle(); }
  template <class T>
  T& As(const char* name) {
    // The reference cast throws when the control has another class, so a wrong type ends the test
    // at once.
    return dynamic_cast<T&>(C(name));
  }

  void Set(const char* name, const std::string& value) { SetVariable(name, value, "test"); }

  // Shows the prepared page modally; fn runs from its message loop and ends it.
  intptr_t ShowWhile(std::function<void()> fn) {
    // Queued before the modal call, because ShowDialog does not return until the page has ended.
    Later::Run(std::move(fn), 50);
    // If fn never ends the page, the guard closes it after 15 seconds and the test fails instead
    // of hanging. With no window the timer gets a new id, which is the one to kill.
    UINT_PTR guard = SetTimer(nullptr, 0, 15000, &ControlBinding::Guard);
    AnsiString pressed;
    intptr_t r = ShowDialog("5", pressed, true);
    // A guard still running could fire during a later test and end that test's page, which is also
    // "5".
    KillTimer(nullptr, guard);
    return r;
  }
  static void CALLBACK Guard(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until it is killed. The result -99 matches none of the results the tests
    // expect (6 for Next, 2 for Cancel).
    KillTimer(nullptr, id);
    if (TPoolTemplate* f = FindDialog("5")) f->DialogResult = -99;
  }
  // What the parent of a control is told when the user picks something.
  static void Notify(HWND control, WORD code) {
    // Selecting through LB_SETCURSEL or CB_SETCURSEL sends no notification, so tests send the
    // parent the one that a user's choice would cause. The code goes in the high word.
    SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(0, code), LPARAM(control));
  }
  static void Click(HWND w) {
    // Posted, not sent, so that the clicks pass through the page's message loop like real mouse
    // input.
    PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  }
};

using TReader = std::function<std::string(ControlBinding&)>;

// Sets the variables and files first, prepares the page once, and then reads each control through
// the table. OPTA is left unset, so RadioA must come out unchecked beside RadioB.
TEST_F(ControlBinding, PreparationShowsEveryVariableInItsControl) {
  std::string target = tree.Path() + "Product\\Sub";
  Set("PRODUCT", "Widget");
  Set("FULLNAME", "Ren\xE9 M\xFCller");  // 8-bit text keeps its bytes
  Set("TARGETDIR", target.substr(0, 2) + "\\\\" + target.substr(3));
  Set("SERIAL", "AB\\\\CD");
  Set("NOTES", "first$NEWLINE$second \xE9");
  Set("AGREE", "true");
  Set("OPTB", "TRUE");
  Set("COLOUR", "green");
  Set("SIZE", "LARGE");
  Set("CITY", "Paris");
  Set("LEVEL", "7");
  Set("FEATURES", "Docs$NEWLINE$Tools");
  // Above the range on purpose: both the progress bar and the gauge must stop at 100.
  Set("PROGRESS", "150");
  Set("PROGRESSTEXT", "Copying files");
  Set("LOGO", tree.File("logo.bmp", TinyBmp()));
  tree.File("readme.txt", "Read me\r\nsecond line");
  tree.File("index.htm", "<html><head><title>Welcome page</title></head><body>Hi</body></html>");
  // The length is given because the bytes contain zeros. Built from the pointer alone, the string
  // would end after its fifth byte.
  tree.File("movie.swf", std::string("FWS\x09\x20\0\0\0\x78\0\x05\x5F\0\0\x0F\xA0\0", 17));
  // Only Product is created, not Sub, so the folder list has to climb one level from TARGETDIR.
  ForceDirectoriesAnsi(tree.Path() + "Product");

  PrepareDialog("5");

  struct Case {
    const char* control;
    TReader read;
    std::string shown;
  } cases[] = {
      {"Page", [](ControlBinding& t) { return t.Form().Caption(); }, "Setup Widget - Brambleworks Wizard"},
      {"Title", [](ControlBinding& t) { return t.C("Title").Caption(); }, "Install Widget now"},
      {"NameEdit", [](ControlBinding& t) { return t.C("NameEdit").Str("Text"); },
       "Ren\xE9 M\xFCller"},
      // Tag 2 without a Hint: TARGETDIR, its doubled backslash made single.
      {"FolderEdit", [](ControlBinding& t) { return t.C("FolderEdit").Str("Text"); }, target},
      // A mask edit keeps backslashes as they are.
      {"SerialEdit", [](ControlBinding& t) { return t.C("SerialEdit").Str("Text"); }, "AB\\\\CD"},
      {"NotesMemo", [](ControlBinding& t) { return t.As<TMemoControl>("NotesMemo").TextWithBreaks(); },
       "first\r\nsecond \xE9"},
      {"ReadmeMemo", [](ControlBinding& t) { return t.As<TMemoControl>("ReadmeMemo").TextWithBreaks(); },
       "Read me\r\nsecond line"},
      {"AgreeBox", [](ControlBinding& t) { return t.C("AgreeBox").GetPropText("Checked"); }, "True"},
      {"RadioA", [](ControlBinding& t) { return t.C("RadioA").GetPropText("Checked"); }, "False"},
      {"RadioB", [](ControlBinding& t) { return t.C("RadioB").GetPropText("Checked"); }, "True"},
      {"ColourList", [](ControlBinding& t) { return t.C("ColourList").GetPropText("ItemIndex"); }, "1"},
      {"SizeCombo", [](ControlBinding& t) { return t.C("SizeCombo").Str("Text"); }, "Large"},
      {"CityCombo", [](ControlBinding& t) { return t.C("CityCombo").Str("Text"); }, "Paris"},
      {"LevelBar", [](ControlBinding& t) { return t.C("LevelBar").GetPropText("Position"); }, "7"},
      {"Features",
       [](ControlBinding& t) {
         auto& l = t.As<TCheckListBoxControl>("Features");
         // One mark for each item in order: Docs and Tools are checked and Samples is not, hence
         // "x-x".
         return std::string() + (l.Checked(0) ? "x" : "-") + (l.Checked(1) ? "x" : "-") +
                (l.Checked(2) ? "x" : "-");
       },
       "x-x"},
      {"Progress1", [](ControlBinding& t) { return t.C("Progress1").GetPropText("Position"); }, "100"},
      {"Gauge1", [](ControlBinding& t) { return t.C("Gauge1").GetPropText("Progress"); }, "100"},
      {"Status", [](ControlBinding& t) { return t.C("Status").Caption(); }, "Copying files"},
      {"Logo",
       [](ControlBinding& t) {
         const TBitmapData& p = t.As<TImageControl>("Logo").Picture();
         return std::to_string(p.Width()) + "x" + std::to_string(p.Height());
       },
       "2x3"},
      {"Viewer", [](ControlBinding& t) { return t.As<THtmlViewerControl>("Viewer").DocumentTitle(); },
       "Welcome page"},
      // Tag 1 starts at the deepest folder of TARGETDIR that exists.
      {"Folders",
       [](ControlBinding& t) {
         // Adds the trailing backslash if it is missing, so the comparison does not depend on how
         // the list spells its folder.
         return IncludeTrailingPathDelimiter(t.As<TDirectoryListBoxControl>("Folders").Directory());
       },
       tree.Path() + "Product\\"},
      // No Flash control on this machine, and none carried: the frame says so.
      {"Movie", [](ControlBinding& t) { return t.C("Movie").Caption(); }, "Unable to play Flash movie"},
      {"Movie", [](ControlBinding&) { return ui::FlashOcxPath; }, tree.Path() + "flash.ocx"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(*this), c.shown) << c.control;
  // The preparation itself writes nothing back, but the check list publishes its checks.
  EXPECT_EQ(GetVariable("LEVEL"), "7");
  // It was set without a final token. The one at the end now shows that the list wrote the
  // variable itself.
  EXPECT_EQ(GetVariable("FEATURES"), "Docs$NEWLINE$Tools$NEWLINE$");
  EXPECT_FALSE(PreparingDialog);

  // The same page prepared again starts from its designed texts.
  Set("PRODUCT", "Gadget");
  // The title already reads "Install Widget now" with no reference left in it, so Gadget can only
  // come from the design text kept in the caption table.
  PrepareDialog("5");
  EXPECT_EQ(C("Title").Caption(), "Install Gadget now");
  EXPECT_EQ(Form().Caption(), "Setup Gadget - Brambleworks Wizard");
  // Title-only captions drop the suffix the design carries.
  CaptionTitleOnly = true;
  Form().SetCaption("Setup $PRODUCT$ - Brambleworks Wizard");
  // The form's earlier caption is still registered and would win over the one just set. Clearing
  // the table lets the next preparation register the text with the suffix.
  ClearCaptionTable();
  PrepareDialog("5");
  // SetUp does not reset this flag, so leaving it on would change the captions of later tests.
  CaptionTitleOnly = false;
  EXPECT_EQ(Form().Caption(), "Setup Gadget");
}

TEST_F(ControlBinding, WindowInputOnEachControlWritesItsVariable) {
  Set("FULLNAME", "");
  // RadioB must start checked, so that the click on RadioA has something to clear and OPTB turns
  // to FALSE.
  Set("OPTB", "TRUE");
  PrepareDialog("5");
  // Each case does one input and names the value its variable must then hold. The order counts:
  // OPTB does no input of its own and reads what the OPTA click before it left behind.
  struct Case {
    const char* variable;
    std::function<void(ControlBinding&)> input;
    std::string written;
  } cases[] = {
      // A Hint written as $FULLNAME$ writes FULLNAME.
      {"FULLNAME", [](ControlBinding& t) { SetWindowTextA(t.H("NameEdit"), "Ann \xC5sa"); },
       "Ann \xC5sa"},
      {"SERIAL", [](ControlBinding& t) { SetWindowTextA(t.H("SerialEdit"), "X-1"); }, "X-1"},
      {"NOTES",
       [](ControlBinding& t) {
         HWND m = t.H("NotesMemo");
         // Selects everything and replaces it, as typing would. A multiline edit sends no change
         // notification for WM_SETTEXT, so SetWindowText would not do here.
         SendMessageA(m, EM_SETSEL, 0, -1);
         SendMessageA(m, EM_REPLACESEL, TRUE, LPARAM("one\r\ntwo"));
       },
       "one$NEWLINE$two"},
      {"AGREE", [](ControlBinding& t) { SendMessageA(t.H("AgreeBox"), BM_CLICK, 0, 0); }, "TRUE"},
      {"OPTA", [](ControlBinding& t) { SendMessageA(t.H("RadioA"), BM_CLICK, 0, 0); }, "TRUE"},
      {"OPTB", [](ControlBinding&) {}, "FALSE"},  // written by the same click
      {"COLOUR",
       [](ControlBinding& t) {
         // A list box writes its choice as a list, with the token at the end, while the combo box
         // below writes the bare text.
         SendMessageA(t.H("ColourList"), LB_SETCURSEL, 2, 0);
         Notify(t.H("ColourList"), LBN_SELCHANGE);
       },
       "Blue$NEWLINE$"},
      {"SIZE",
       [](ControlBinding& t) {
         SendMessageA(t.H("SizeCombo"), CB_SETCURSEL, 0, 0);
         Notify(t.H("SizeCombo"), CBN_SELCHANGE);
       },
       "Small"},
      {"LEVEL",
       [](ControlBinding& t) {
         HWND bar = t.H("LevelBar");
         SendMessageA(bar, TBM_SETPOS, TRUE, 9);
         // TBM_SETPOS moves the thumb without telling the parent. This scroll message stands for
         // the user letting go of it.
         SendMessageA(GetParent(bar), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(bar));
       },
       "9"},
      {"FEATURES",
       [](ControlBinding& t) {
         HWND l = t.H("Features");
         // Puts the selection on Samples so that the space key toggles that item. FEATURES is
         // unset in this test, so it becomes the only checked one.
         SendMessageA(l, LB_SETCURSEL, 1, 0);
         SendMessageA(l, WM_KEYDOWN, VK_SPACE, 0);
       },
       "Samples$NEWLINE$"},
  };
  std::vector<std::string> got;
  intptr_t r = ShowWhile([&] {
    for (const Case& c : cases) {
      c.input(*this);
      // Handles whatever the input has posted before the variable is read.
      ProcessMessages();
      got.push_back(GetVariable(c.variable));
    }
    // NextButton has Tag 1, which ends the page with result 6.
    ClickLater("5", "NextButton");
  });
  EXPECT_EQ(r, 6);
  // Must stop the test on a mismatch: if the guard closed the page early, got is shorter than the
  // table and the loop below would read past its end.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].written) << cases[i].variable;
  // The values stay after the page has gone; a Tag 100 edit mirrors the variable it shares.
  EXPECT_EQ(GetVariable("FULLNAME"), "Ann \xC5sa");
  // This edit got no input. It shows the new text because it is bound to FULLNAME with Tag 100.
  EXPECT_EQ(C("MirrorEdit").Str("Text"), "Ann \xC5sa");
}

TEST_F(ControlBinding, BrowsedFolderGoesIntoTheTag2EditsAndTheirVariables) {
  std::string base = tree.Path() + "Apps";
  // Only Apps exists, so preparation splits TARGETDIR there and keeps Vendor\Product as the
  // remainder to put under a browsed folder.
  ForceDirectoriesAnsi(base);
  Set("TARGETDIR", base + "\\Vendor\\Product");
  PrepareDialog("5");
  EXPECT_EQ(TargetDirRemainder, "Vendor\\Product");
  struct {
    std::string browsed, shown;
  } cases[] = {{tree.Path(), base + "\\Vendor\\Product"},  // an ancestor: all of TARGETDIR
               {"D:\\Tools", "D:\\Tools\\Vendor\\Product"}};
  for (const auto& c : cases) {
    // The first folder lies above TARGETDIR, so the edit shows the full target. The second has no
    // relation to it and gets the remainder appended.
    SetFolderEdits(Form(), c.browsed);
    EXPECT_EQ(C("FolderEdit").Str("Text"), c.shown) << c.browsed;
  }
}

// A value that does not fit must neither change the control nor be replaced: the track bar stays
// at 4, the list has no selection and the combo keeps Medium. The language is empty in this test,
// which is why the readme message names "readme..txt" with two dots.
TEST_F(ControlBinding, ValuesAControlCannotShowLeaveItAsDesigned) {
  Set("LEVEL", "high");
  Set("COLOUR", "Purple");
  Set("SIZE", "Huge");
  Set("LOGO", tree.Path() + "missing.bmp");
  // Begins with the BMP signature but holds no picture, so the failure comes from reading the file
  // and not from finding it.
  tree.File("broken.bmp", "BM not a picture");
  PrepareDialog("5");
  EXPECT_EQ(C("LevelBar").GetPropText("Position"), "4");
  EXPECT_EQ(C("ColourList").GetPropText("ItemIndex"), "-1");
  EXPECT_EQ(C("SizeCombo").Str("Text"), "Medium");
  EXPECT_TRUE(As<TImageControl>("Logo").Picture().Empty());
  Set("LOGO", tree.Path() + "broken.bmp");
  PrepareDialog("5");
  EXPECT_TRUE(As<TImageControl>("Logo").Picture().Empty());
  for (const char* name : {"LEVEL", "COLOUR", "SIZE"}) EXPECT_NE(GetVariable(name), "") << name;
  // The variable still holds what was set. The 4 shown by the track bar is not written back over
  // it.
  EXPECT_EQ(GetVariable("LEVEL"), "high");
  // No readme file: the memo says which file it wants.
  EXPECT_EQ(As<TMemoControl>("ReadmeMemo").TextWithBreaks(),
            "Add a readme..txt or readme.txt file to your project as a support file/creative to "
            "display it here.");
}

TEST_F(ControlBinding, TagEndsThePageOnlyForClickableClasses) {
  PrepareDialog("5");
  // Tag 2 on a static text, a gauge and a check list is not Back; Tag 1 on a label is Next.
  intptr_t r = ShowWhile([&] {
    // If one of these acted as Back, the page would end before the label is clicked and the result
    // would not be 6.
    for (const char* name : {"BackLabel", "BackGauge", "BackChecks"}) Click(H(name));
    // The delay lets the three posted clicks be handled first, so they cannot be overtaken by
    // Next.
    Later::Run([this] { Click(H("NextLabel")); }, 200);
  });
  EXPECT_EQ(r, 6);
}

// Runs the page twice. With No, the cancel flag is FALSE, the button stays enabled and Next still
// gives 6. With Yes, the page ends with 2, the flag is TRUE and the button is disabled.
TEST_F(ControlBinding, CancelAsksFirstAndOnlyYesEndsThePage) {
  PrepareDialog("5");
  TBoxAnswer no, yes;
  intptr_t r = ShowWhile([&] {
    // Arranged before the click, because the box holds up the code that opened it until someone
    // answers.
    AnswerBoxLater(IDNO, &no);
    // Posted, so this function goes on and can schedule the Next click. A sent click would return
    // only after the box had closed.
    PostMessageA(H("CancelButton"), BM_CLICK, 0, 0);
    // After No the page waits on; Next still works.
    Later::Run([this] { ClickLater("5", "NextButton"); }, 400);
  });
  EXPECT_TRUE(no.seen);
  EXPECT_EQ(no.text, "Are you sure you want to cancel?");
  EXPECT_EQ(no.caption, "Brambleworks Wizard");
  EXPECT_EQ(r, 6);
  EXPECT_EQ(GetVariable("QORV_IsCancelled"), "FALSE");
  EXPECT_TRUE(C("CancelButton").Enabled());

  // Prepares the page afresh for the second run, which goes through the same click with the other
  // answer.
  PrepareDialog("5");
  r = ShowWhile([&] {
    AnswerBoxLater(IDYES, &yes);
    PostMessageA(H("CancelButton"), BM_CLICK, 0, 0);
  });
  EXPECT_TRUE(yes.seen);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(GetVariable("QORV_IsCancelled"), "TRUE");
  EXPECT_FALSE(C("CancelButton").Enabled());
}

TEST_F(ControlBinding, DetachedPageNoLongerWritesVariables) {
  Set("FULLNAME", "before");
  PrepareDialog("5");
  AnsiString pressed;
  // With false the call returns while the page stays on screen, so the test can type into it
  // directly.
  ShowDialog("5", pressed, false);
  SetWindowTextA(H("NameEdit"), "typed");
  ProcessMessages();
  // Shows that the binding worked before the detach. Without this, the unchanged value below would
  // prove nothing.
  EXPECT_EQ(GetVariable("FULLNAME"), "typed");
  DetachDialogHandlers("5");
  SetWindowTextA(H("NameEdit"), "after detach");
  SendMessageA(H("AgreeBox"), BM_CLICK, 0, 0);
  ProcessMessages();
  EXPECT_EQ(GetVariable("FULLNAME"), "typed");
  // AGREE was never set, so its absence shows that the click on the box wrote nothing at all.
  EXPECT_FALSE(VariableExists("AGREE"));
  // Detaching does not destroy the window: its handle is still valid and is recorded here.
  EXPECT_EQ(DetachedDialogHandle, Form().Handle());
}

TEST_F(ControlBinding, ReadmeScrolledToItsEndIsMarkedByItsMaxLength) {
  std::string text;
  // 80 lines are far more than the memo can show, so its end is out of sight until it is scrolled.
  for (int i = 0; i < 80; ++i) text += "line " + std::to_string(i) + "\r\n";
  tree.File("readme.txt", text);
  PrepareDialog("5");
  AnsiString pressed;
  ShowDialog("5", pressed, false);
  auto& memo = C("ReadmeMemo");
  EXPECT_TRUE(memo.Bool("ReadOnly"));
  EXPECT_EQ(Form().HookedMemoName, "ReadmeMemo");
  SendMessageA(memo.Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  // One line down is not the end, so the mark must not be there yet. The mark is MaxLength set to
  // the largest 32-bit integer.
  EXPECT_NE(memo.Int("MaxLength"), 2147483647);
  SendMessageA(memo.Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(memo.Int("MaxLength"), 2147483647);
  // Detaching gives the memo its own window procedure back.
  DetachDialogHandlers("5");
  // Both the memo and its name must be cleared, so that nothing still refers to a hook that has
  // been removed.
  EXPECT_EQ(Form().HookedMemo, nullptr);
  EXPECT_EQ(Form().HookedMemoName, "");
}

// WideMemo has WordWrap off, so its long line runs past the 100 pixels and needs a horizontal bar.
// ReadmeMemo keeps the vertical bar it was designed with.
TEST_F(ControlBinding, MemosGetTheScrollBarsTheirTextNeeds) {
  PrepareDialog("5");
  // Too wide for its memo: a horizontal bar; two short lines need none; bars are never removed.
  EXPECT_EQ(C("WideMemo").GetEnumIdent("ScrollBars"), "ssHorizontal");
  EXPECT_EQ(C("NotesMemo").GetEnumIdent("ScrollBars"), "ssNone");
  EXPECT_EQ(C("ReadmeMemo").GetEnumIdent("ScrollBars"), "ssVertical");
  std::string many;
  // Each token becomes a line break, so 30 rows overflow the memo's height and the second
  // preparation has to add a vertical bar.
  for (int i = 0; i < 30; ++i) many += "row$NEWLINE$";
  Set("NOTES", many);
  PrepareDialog("5");
  EXPECT_EQ(C("NotesMemo").GetEnumIdent("ScrollBars"), "ssVertical");
}

TEST_F(ControlBinding, SilentModePreparesNothing) {
  Set("PRODUCT", "Widget");
  SilentMode = true;
  PrepareDialog("5");
  SilentMode = false;
  // The caption still holds the raw reference although PRODUCT is set, so not even the expansion
  // of captions has run.
  EXPECT_EQ(C("Title").Caption(), "Install $PRODUCT$ now");
}

}  // namespace
