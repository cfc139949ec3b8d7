/*
 * Checks the class registry by name: which ancestors a class answers to, and that the dialog
 * control classes are registered with a factory.
 */
#include <gtest/gtest.h>

#include "ui/Components.h"

namespace ui {
namespace {

TEST(ClassTree, FollowsTheClassLibrary) {
  RegisterModelClasses();
  auto& r = TClassRegistry::Instance();
  struct Case {
    const char* cls;
    const char* base;
    // False rows matter as much: TMaskEdit must answer to TCustomEdit but not to its sibling
    // TEdit.
    bool is;
  } cases[] = {
      {"TBitBtn", "TButton", true},          {"TAeroButton", "TButton", true},
      {"TAeroBackButton", "TAeroPngButton", true}, {"TGlowLabel", "TLabel", false},
      {"TGlowLabel", "TCustomLabel", true},  {"TMaskEdit", "TEdit", false},
      {"TMaskEdit", "TCustomEdit", true},    {"TRichEdit", "TMemo", false},
      {"TRichEdit", "TCustomMemo", true},    {"TCheckListBox", "TListBox", false},
      {"TCheckListBox", "TCustomListBox", true}, {"TForm", "TWinControl", true},
      {"TLabel", "TWinControl", false},      {"TVistaGlass", "TControl", false},
      {"TFlashFrame", "TCustomPanel", true}, {"TPanel", "TComponent", true},
  };
  for (const auto& c : cases) {
    const TClassInfo* ci = r.Find(c.cls);
    // Fatal, because the next line dereferences the result.
    ASSERT_NE(ci, nullptr) << c.cls;
    EXPECT_EQ(ci->InheritsFrom(c.base), c.is) << c.cls << " / " << c.base;
  }
  for (const auto& name : DialogControlClasses()) {
    const TClassInfo* ci = r.Find(name);
    ASSERT_NE(ci, nullptr) << name;
    EXPECT_TRUE(ci->factory) << name;
  }
  // Tied to the 43 windows expected in all_classes_w32_test.cpp, which skips TVistaGlass: 44 - 1 =
  // 43.
  EXPECT_EQ(DialogControlClasses().size(), 44u);
}

}  // namespace
}  // namespace ui
