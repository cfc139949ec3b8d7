// Dialog rules: the line parser and its writer, and evaluation through the component model's
// text property interface.
#include "dialogs/DialogRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/Classes.h"
#include "core/TraceLog.h"
#include "ui/Components.h"

namespace {

// Filled through CatchTrace while a fixture test runs. SetUp empties it, so the counts asserted
// below start from zero.
std::vector<std::string> gTrace;
void CatchTrace(const std::string& line) { gTrace.push_back(line); }

// Packs rule lines into the one string EvaluateDialogRules takes. CommaText quotes an item that
// holds blanks or commas, so a rule such as "IF (A.B = C)  THEN  D.E := F;" stays one item when
// the list is split again.
AnsiString Rules(std::initializer_list<const char*> lines) {
  TStringList l;
  for (const char* s : lines) l.Add(s);
  return l.CommaText();
}

// Gives the evaluation tests a form with six named controls, since rules address components by
// name. The DialogRuleLine tests handle plain text and do without it.
class DialogRulesTest : public ::testing::Test {
 protected:
  // Must stand being run more than once per test, because the table test calls it again for each
  // row. The form has to exist before the Add calls, which pass it as owner.
  void SetUp() override {
    ui::RegisterModelClasses();
    gTrace.clear();
    // Redirects a global hook, which TearDown points back at WriteTraceLine so that later tests do
    // not write into gTrace.
    DialogRuleTrace = CatchTrace;
    form.reset(static_cast<ui::TComponent*>(ui::CreateObject("TForm", nullptr)));
    form->SetName("LicenceForm");
    box = Add("TRzCheckBox", "CheckBox1");
    button = Add("TButton", "Button1");
    edit1 = Add("TEdit", "Edit1");
    edit2 = Add("TEdit", "Edit2");
    memo = Add("TMemo", "Memo1");
    label = Add("TLabel", "Label1");
  }
  void TearDown() override { DialogRuleTrace = WriteTraceLine; }
  // The new component belongs to the form, so callers keep a plain pointer and must not delete it.
  ui::TComponent* Add(const char* cls, const char* name) {
    auto* c = static_cast<ui::TComponent*>(ui::CreateObject(cls, form.get()));
    c->SetName(name);
    return c;
  }
  std::unique_ptr<ui::TComponent> form;
  // Borrowed from the form and replaced by each SetUp; a copy taken before a SetUp call is stale
  // after it.
  ui::TComponent *box, *button, *edit1, *edit2, *memo, *label;
};

// The expected parts stand in reading order: inequality flag, tested component, property and
// value, then target component, property and new value. In the row with "x <> y", the property
// runs up to " <> " and so swallows the " = " and THEN parts; what remains is "y;", which has no
// further delimiter, so the other parts are empty.
TEST(DialogRuleLine, PartsFollowTheirDelimiters) {
  struct {
    const char* line;
    TDialogRule want;
  } cases[] = {
      {"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;",
       {false, "CheckBox1", "Checked", "True", "Button1", "Enabled", "True"}},
      {"IF (CheckBox1.Checked <> True)  THEN  Button1.Enabled := False;",
       {true, "CheckBox1", "Checked", "True", "Button1", "Enabled", "False"}},
      // A value with a dot and one with blanks; the value may be a reference.
      {"IF (Edit1.Text = Edit2.Text)  THEN  Label1.Caption := Version 1.5 ok;",
       {false, "Edit1", "Text", "Edit2.Text", "Label1", "Caption", "Version 1.5 ok"}},
      // The first four characters are never read, whatever they are.
      {"XXXXA.B = C)  THEN  D.E := F;", {false, "A", "B", "C", "D", "E", "F"}},
      // " <> " anywhere after the first four characters makes the rule an inequality.
      {"IF (A.B = C)  THEN  D.E := x <> y;", {true, "A", "B = C)  THEN  D.E := x", "", "", "", ""}},
      // Missing delimiters give empty parts and drop as many characters as they are long.
      {"IF (NoDotHere", {false, "", "", "", "", "", ""}},
      {"IF (A.B = C", {false, "A", "B", "", "", "", ""}},
      {"IF (A.B = C)  THEN  D.E := F", {false, "A", "B", "C", "D", "E", ""}},
      {"", {}},
      {"IF", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDialogRule(c.line), c.want) << c.line;
}

TEST(DialogRuleLine, WriterAndReaderRoundTrip) {
  TDialogRule rules[] = {
      {false, "CheckBox1", "Checked", "True", "Button1", "Enabled", "True"},
      {true, "Memo1", "MaxLength", "2147483647", "Accept", "Enabled", "False"},
      {false, "Edit1", "Text", "", "Label1", "Caption", "Edit2.Text"},
      {false, "", "", "", "", "", ""},
  };
  // Empty parts survive because the delimiters are still written. A value containing " <> " would
  // not, as the parser would take it for the comparison.
  for (const TDialogRule& r : rules) {
    std::string line = FormatDialogRule(r);
    EXPECT_EQ(ParseDialogRule(line), r) << line;
    EXPECT_EQ(FormatDialogRule(ParseDialogRule(line)), line);
  }
  // Pins the exact text, including the double blanks around THEN. A spacing change made in both
  // writer and reader would pass the round trip but break existing rule lines.
  EXPECT_EQ(FormatDialogRule(rules[0]),
            "IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;");
}

TEST_F(DialogRulesTest, RulesSetPropertiesWhenTheyHold) {
  // A rule has no else branch, so switching a button both ways takes two opposite rules.
  const AnsiString enableWhenTicked =
      Rules({"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;",
             "IF (CheckBox1.Checked <> True)  THEN  Button1.Enabled := False;"});
  struct {
    const char* name;
    AnsiString rules;
    std::function<void()> arrange;
    // Points at the fixture's pointer, not at the component: the table is built before SetUp
    // replaces the form, and the new component is looked up when the row is checked.
    ui::TComponent** target;
    const char* prop;
    const char* want;
  } cases[] = {
      {"ticked box enables", enableWhenTicked, [&] { box->SetBool("Checked", true); }, &button,
       "Enabled", "True"},
      {"cleared box disables", enableWhenTicked, [&] { box->SetBool("Checked", false); },
       &button, "Enabled", "False"},
      {"equality alone does nothing when it fails",
       Rules({"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := False;"}),
       [&] { box->SetBool("Checked", false); }, &button, "Enabled", "True"},
      {"licence memo scrolled to its end",
       Rules({"IF (Memo1.MaxLength = 2147483647)  THEN  CheckBox1.Enabled := True;"}),
       [&] {
         // Disabled first, so that "True" afterwards can come from the rule alone.
         box->SetBool("Enabled", false);
         memo->SetOrd("MaxLength", 2147483647);
       },
       &box, "Enabled", "True"},
      {"value referring to another edit's text",
       Rules({"IF (Edit1.Text = Edit2.Text)  THEN  Label1.Caption := same;"}),
       [&] {
         // Were Edit2.Text compared as plain text, "abc" would not match it and the caption would
         // stay empty.
         edit1->SetStr("Text", "abc");
         edit2->SetStr("Text", "abc");
       },
       &label, "Caption", "same"},
      {"reference differs", Rules({"IF (Edit1.Text = Edit2.Text)  THEN  Label1.Caption := same;"}),
       [&] {
         edit1->SetStr("Text", "abc");
         edit2->SetStr("Text", "abd");
       },
       &label, "Caption", ""},
      {"assigned value is a reference", Rules({"IF (Edit1.Text = )  THEN  Label1.Caption := Edit2.Text;"}),
       [&] { edit2->SetStr("Text", "copied"); }, &label, "Caption", "copied"},
      {"dotted value that names nothing stays text",
       Rules({"IF (Edit1.Text = 1.5)  THEN  Label1.Caption := v1.5;"}),
       [&] { edit1->SetStr("Text", "1.5"); }, &label, "Caption", "v1.5"},
      {"comparison is exact, with case", Rules({"IF (Edit1.Text = abc)  THEN  Label1.Caption := hit;"}),
       [&] { edit1->SetStr("Text", "ABC"); }, &label, "Caption", ""},
      {"names in another case", Rules({"IF (checkbox1.CHECKED = True)  THEN  bUtToN1.enabled := False;"}),
       [&] { box->SetBool("Checked", true); }, &button, "Enabled", "False"},
      {"missing component reads empty", Rules({"IF (Nobody.Text = )  THEN  Label1.Caption := empty;"}),
       [] {}, &label, "Caption", "empty"},
      {"later rules see earlier effects",
       Rules({"IF (Edit1.Text = )  THEN  Edit2.Text := step;",
              "IF (Edit2.Text = step)  THEN  Label1.Caption := chained;"}),
       [] {}, &label, "Caption", "chained"},
      {"visibility", Rules({"IF (CheckBox1.Checked = True)  THEN  Edit1.Visible := False;"}),
       [&] { box->SetBool("Checked", true); }, &edit1, "Visible", "False"},
  };
  for (auto& c : cases) {
    // A fresh form per row keeps one row's changes from deciding the next row's result.
    SetUp();
    c.arrange();
    EvaluateDialogRules(*form, c.rules);
    EXPECT_EQ((*c.target)->GetPropText(c.prop), c.want) << c.name;
  }
}

// Edit1.Text starts empty, so all three conditions hold and the targets alone decide the outcome.
TEST_F(DialogRulesTest, UnknownNamesAreSkippedAndTraced) {
  EvaluateDialogRules(*form, Rules({"IF (Edit1.Text = )  THEN  Ghost.Enabled := False;",
                                    "IF (Edit1.Text = )  THEN  Button1.NoSuchProp := False;",
                                    "IF (Edit1.Text = )  THEN  Button1.Enabled := False;"}));
  EXPECT_EQ(button->GetPropText("Enabled"), "False");  // the rules after them still run
  ASSERT_EQ(gTrace.size(), 2u);
  EXPECT_NE(gTrace[0].find("Ghost.Enabled"), std::string::npos);
  EXPECT_NE(gTrace[1].find("Button1.NoSuchProp"), std::string::npos);
}

// Unlike an unknown name, a value that does not convert is not skipped: the exception leaves
// EvaluateDialogRules and reaches the caller.
TEST_F(DialogRulesTest, AValueThePropertyCannotTakeRaises) {
  EXPECT_THROW(EvaluateDialogRules(
                   *form, Rules({"IF (Edit1.Text = )  THEN  Button1.Enabled := Perhaps;"})),
               ui::EPropertyError);
}

// Names are looked up among the components on the form. The condition therefore fails although the
// caption really is "Title".
TEST_F(DialogRulesTest, TheFormItselfIsNotAddressable) {
  form->SetStr("Caption", "Title");
  EvaluateDialogRules(*form, Rules({"IF (LicenceForm.Caption = Title)  THEN  Label1.Caption := seen;"}));
  EXPECT_EQ(label->GetPropText("Caption"), "");
}

// A rule whose property change runs the rules again: nesting stops at the limit with one
// trace line instead of overflowing the stack.
TEST_F(DialogRulesTest, SelfTriggeringRulesStopAtTheNestingLimit) {
  struct TReentrant : ui::TComponent {
    // Borrows the class data of TEdit, so the object has a Text property the rule can set.
    TReentrant(ui::TComponent* owner, AnsiString* rules)
        : ui::TComponent(*ui::TClassRegistry::Instance().Find("TEdit"), owner), rules_(rules) {}
    // Has no stop of its own, so the recursion ends through the evaluator's limit alone.
    void PropertyChanged(const ui::TPropInfo&) override {
      ++calls;
      EvaluateDialogRules(*Owner(), *rules_);
    }
    AnsiString* rules_;
    int calls = 0;
  };
  AnsiString rules = Rules({"IF (Edit1.Text = )  THEN  Loop.Text := again;"});
  auto* loop = new TReentrant(form.get(), &rules);
  loop->SetName("Loop");  // a property change too: start counting after it
  loop->calls = 0;
  // Naming the component already ran the rules, so anything traced then is dropped too.
  gTrace.clear();
  EvaluateDialogRules(*form, rules);
  // Evaluations one to eight each set Loop.Text and cause one call. The ninth, started by the
  // eighth call, is refused and leaves the single trace line.
  EXPECT_EQ(loop->calls, kMaxDialogRuleNesting);
  ASSERT_EQ(gTrace.size(), 1u);
  EXPECT_NE(gTrace[0].find("nested deeper than 8"), std::string::npos);
  // The guard unwinds: a fresh evaluation runs again.
  gTrace.clear();
  // The condition now fails, so nothing nests. A nesting count left at the limit would still
  // refuse this run and trace a line.
  edit1->SetStr("Text", "x");
  EvaluateDialogRules(*form, rules);
  EXPECT_TRUE(gTrace.empty());
}

}  // namespace
