// The mask edit as a real edit window: keys typed through WM_CHAR, Text read back.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Forms_w32.h"
#include "ui/StdCtrls_w32.h"

namespace ui::win {
namespace {

// Holds one shown form with one mask edit for the length of a test. The change handler captures
// this, so the fixture must stay at its address while the form lives.
struct MaskFixture {
  TForm* form;
  TEditControl* edit;
  std::vector<std::string> changes;  // Text as the change handler saw it

  explicit MaskFixture(const char* editMask) {
    RegisterWindowedClasses();
    form = new TForm(nullptr);
    form->SetBounds(40, 30, 0, 0);
    form->SetClientSize(300, 100);
    form->PublishMethod("MaskEdit1Change", [this](TComponent* sender, TEventArgs&) {
      changes.push_back(sender->GetStr("Text"));
    });
    edit = dynamic_cast<TEditControl*>(CreateControl("TMaskEdit", form, form));
    edit->SetName("MaskEdit1");
    edit->SetBounds(10, 10, 200, 21);
    // The mask is set before OnChange is connected, so setting it can't add an entry to changes.
    edit->SetPropText("EditMask", editMask);
    edit->SetPropText("OnChange", "MaskEdit1Change");
    form->Show();
    ProcessMessages();
    SetFocus(edit->WindowHandle());
  }
  ~MaskFixture() { delete form; }

  void Type(const std::string& keys) {
    // The cast keeps bytes above 127 from being sign-extended. SendMessage returns after the key
    // is handled, so results can be read at once.
    for (char ch : keys) SendMessageA(edit->WindowHandle(), WM_CHAR, WPARAM(static_cast<unsigned char>(ch)), 0);
  }
  std::string Shown() { return WindowText(edit->WindowHandle()); }
};

TEST(MaskEditWindow, TypedKeysFollowTheMaskAndTextDropsLiterals) {
  // After the first semicolon, 0 leaves the literals out of Text and 1 keeps them; the last part
  // is the character shown for a blank.
  MaskFixture f("(999) 000-0000;0;_");
  EXPECT_EQ(f.Shown(), "(___) ___-____");
  f.edit->SetSel(0, 0);
  // The first digit skips the bracket at 0 and lands at 1. After the third, the caret jumps over
  // the bracket and space to 6 and selects that place.
  f.Type("55x5");  // 'x' is refused
  EXPECT_EQ(f.Shown(), "(555) ___-____");
  EXPECT_EQ(f.edit->SelStart(), 6);
  EXPECT_EQ(f.edit->SelLength(), 1);
  f.Type("1234567");
  EXPECT_EQ(f.Shown(), "(555) 123-4567");
  EXPECT_EQ(f.edit->GetStr("Text"), "5551234567");
  EXPECT_EQ(f.edit->SelLength(), 0) << "a filled mask leaves no selection";
  ASSERT_FALSE(f.changes.empty());
  EXPECT_EQ(f.changes.back(), "5551234567");
  // Three digits and then seven make ten; the refused 'x' adds no change.
  EXPECT_EQ(f.changes.size(), 10u) << "one change per accepted key";

  // From the end of the text, the backspaces blank positions 13 and 12. Blanks at the end don't
  // appear in Text here.
  f.Type("\b\b");
  EXPECT_EQ(f.Shown(), "(555) 123-45__");
  EXPECT_EQ(f.edit->GetStr("Text"), "55512345");
  SendMessageA(f.edit->WindowHandle(), WM_KEYDOWN, VK_DELETE, 0);  // at the caret: blanks the '5'
  EXPECT_EQ(f.Shown(), "(555) 123-45__");
  f.edit->SetSel(1, 1);
  SendMessageA(f.edit->WindowHandle(), WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(f.Shown(), "(_55) 123-45__");
  // A blank before other digits is read as a space, so the later digits keep their places.
  EXPECT_EQ(f.edit->GetStr("Text"), " 5512345");
}

TEST(MaskEditWindow, ProgramTextIsFittedAndSurvivesRecreation) {
  MaskFixture f(">LL-0000;1;*");
  // The mask raises the letters to capitals and puts in the hyphen; the two unfilled places show
  // as '*'.
  f.edit->SetPropText("Text", "ab12");
  EXPECT_EQ(f.Shown(), "AB-12**");
  EXPECT_EQ(f.edit->GetStr("Text"), "AB-12  ") << "literals saved, blanks read as spaces";
  // Position 5 is the first blank: two letters, the hyphen and two digits come before it.
  f.edit->SetSel(5, 1);
  f.Type("34");
  EXPECT_EQ(f.edit->GetStr("Text"), "AB-1234");
  // This replaces the window, so the text must come back from the control. The tests ask for
  // WindowHandle() at each use because an old handle would be dead.
  f.edit->RecreateWnd();
  ProcessMessages();
  EXPECT_EQ(f.Shown(), "AB-1234");
  EXPECT_EQ(f.edit->GetStr("Text"), "AB-1234");

  // A new mask takes the stored text; an empty mask makes a plain edit.
  f.edit->SetPropText("EditMask", "LL-0000;0;_");
  EXPECT_EQ(f.Shown(), "AB-1234");
  EXPECT_EQ(f.edit->GetStr("Text"), "AB1234");
  f.edit->SetPropText("EditMask", "");
  f.edit->SetSel(0, 0);
  f.Type("x-");
  EXPECT_EQ(f.edit->GetStr("Text"), "x-AB1234") << "the stored text, without the old literals";
  f.edit->SetPropText("Text", "plain");
  EXPECT_EQ(f.Shown(), "plain");
}

TEST(MaskEditWindow, KeyPressHandlerSeesKeysFirstAndPasteGoesThroughTheMask) {
  MaskFixture f("000.000;0;_");
  // Setting the key to 0 stops it before the mask sees it, though '7' would fit a digit place.
  f.form->PublishMethod("MaskEdit1KeyPress", [](TComponent*, TEventArgs& a) {
    if (a.key == '7') a.key = 0;  // swallowed
  });
  f.edit->SetPropText("OnKeyPress", "MaskEdit1KeyPress");
  f.edit->SetSel(0, 0);
  f.Type("17.2");  // the '.' skips to the second group
  EXPECT_EQ(f.Shown(), "1__.2__");
  // The two blanks between the digits count as spaces, the two at the end are dropped.
  EXPECT_EQ(f.edit->GetStr("Text"), "1  2");

  ASSERT_TRUE(OpenClipboard(f.edit->WindowHandle()));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  // Five bytes take in the closing zero that CF_TEXT needs.
  memcpy(GlobalLock(h), "9a88", 5);
  GlobalUnlock(h);
  // On success the system owns the memory, so it isn't freed here.
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
  // The first group is selected for replacement; 'a' is refused and 9, 8 and 8 fill it, leaving
  // the second group alone.
  f.edit->SetSel(0, 3);
  SendMessageA(f.edit->WindowHandle(), WM_PASTE, 0, 0);
  EXPECT_EQ(f.Shown(), "988.2__");
  EXPECT_EQ(f.edit->GetStr("Text"), "9882");
}

}  // namespace
}  // namespace ui::win
