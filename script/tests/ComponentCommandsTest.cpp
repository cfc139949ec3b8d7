// The component commands run through the interpreter: defining, hiding, fixing and sizing
// components, and the results of the two "Get" commands.
#include <gtest/gtest.h>

#include "core/ComponentModel.h"
#include "core/VariableManager.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

// ComponentSizes is a flat list of name, size, name, size. It is seeded before the run, as a
// payload would do, while the components themselves come into being only through the "Define
// Component" lines of each script.
class ComponentCommands : public ::testing::Test, public ScriptRunFixture {
 protected:
  ComponentCommands() {
    ComponentSizes->Clear();
    for (const char* s : {"QORV-PREDEF-COMPONENT", "0", "App", "3000", "Docs", "500"})
      ComponentSizes->Add(s);
    InstalledSize = 0;
  }
  // The component lists are globals that outlive the fixture, so they are emptied here to keep one
  // test's components out of the next.
  ~ComponentCommands() override {
    ClearComponents();
    ComponentSizes->Clear();
  }
  std::vector<AnsiString> Sizes() { return ComponentSizes->ToVector(); }
};

// The space for an empty name is the sum over selected components. With App on and Docs off it is
// 3000; after "Set Component State" turns Docs on it is 3000 + 500 = 3500. Unknown names read as
// FALSE and 0 and raise no error.
TEST_F(ComponentCommands, DefineStateAndSpace) {
  TestScript s;
  s.Add("Set Variable", {"WHICH", "Docs"})
      .Add("Define Component", {"App", "TRUE", "The $WHICH$ program"})
      .Add("Define Component", {"$WHICH$", "false", "Manuals"})  // the name is expanded
      .Add("Define Component", {"Extra", "$WHICH$", ""})         // the flag is not: FALSE
      .Add("Get Component State", {"app", "S_APP"})
      .Add("Get Component State", {"Docs", "S_DOCS"})
      .Add("Get Component State", {"Nobody", "S_NONE"})
      .Add("Get Component Space", {"", "REQUIRED"})
      .Add("Get Component Space", {"DOCS", "DOCS_SIZE"})
      .Add("Get Component Space", {"Nobody", "NONE_SIZE"})
      .Add("Set Component State", {"Docs", "TRUE"})
      .Add("Set Component State", {"Nobody", "TRUE"})
      .Add("Get Component Space", {"", "REQUIRED2"})
      .Add("Get Component State", {"Docs", ""});  // no result variable: nothing
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_TRUE(host.errors.empty());
  // The predefined component heads the list although no script line defines it, which shifts the
  // script's own components to index 1 and up.
  EXPECT_EQ(ComponentNames.ToVector(),
            (std::vector<AnsiString>{"QORV-PREDEF-COMPONENT", "App", "Docs", "Extra"}));
  EXPECT_EQ(GetComponentDescription("App"), "The $WHICH$ program");
  const std::pair<const char*, const char*> vars[] = {
      {"S_APP", "TRUE"},       {"S_DOCS", "FALSE"},       {"S_NONE", "FALSE"},
      {"REQUIRED", "3000"},    {"DOCS_SIZE", "500"},      {"NONE_SIZE", "0"},
      {"REQUIRED2", "3500"},
  };
  for (const auto& [name, value] : vars) EXPECT_EQ(GetVariable(name), value) << name;
  EXPECT_EQ(ComponentStates[3], "FALSE");
  // Defining a component keeps a size that is already listed and appends "0" for a name without
  // one, as for Extra.
  EXPECT_EQ(Sizes(), (std::vector<AnsiString>{"QORV-PREDEF-COMPONENT", "0", "App", "3000", "Docs",
                                              "500", "Extra", "0"}));
}

// Names must be looked up at even positions only. A plain search for "1000" would stop at index 3,
// which is A's size, and the new value would land in the wrong pair; "0" would likewise hit the
// predefined entry's size at index 1.
TEST_F(ComponentCommands, SetComponentSpaceReplacesOnlyANamesSize) {
  ComponentSizes->Clear();
  // Components called "0" and "1000": their names equal other entries' sizes.
  for (const char* s : {"QORV-PREDEF-COMPONENT", "0", "A", "1000", "1000", "5"}) ComponentSizes->Add(s);
  TestScript s;
  // This is 7 below the largest signed 64-bit value, so adding the 12 of A and the 77 of "0" would
  // overflow and the sum must stop at the limit.
  s.Add("Set Variable", {"BIG", "9223372036854775800"})
      .Add("Define Component", {"A", "TRUE", ""})
      .Add("Define Component", {"1000", "TRUE", ""})
      .Add("Define Component", {"0", "TRUE", ""})
      .Add("Define Component", {"Docs", "TRUE", ""})
      .Add("Set Component Space", {"0", "77"})
      .Add("Set Component Space", {"1000", "$BIG$"})
      .Add("Set Component Space", {"a", "12"})
      .Add("Set Component Space", {"Docs", "lots"})       // not a number: nothing
      .Add("Set Component Space", {"Nobody", "5"})        // no such component: nothing
      .Add("Get Component Space", {"1000", "SIZE_1000"})
      .Add("Get Component Space", {"0", "SIZE_0"})
      .Add("Get Component Space", {"", "REQUIRED"});
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_EQ(Sizes(), (std::vector<AnsiString>{"QORV-PREDEF-COMPONENT", "0", "A", "12", "1000",
                                              "9223372036854775800", "0", "77", "Docs", "0"}));
  EXPECT_EQ(GetVariable("SIZE_1000"), "9223372036854775800");
  EXPECT_EQ(GetVariable("SIZE_0"), "77");
  EXPECT_EQ(GetVariable("REQUIRED"), "9223372036854775807");  // the sum stops at the limit
}

// Deleting only hides. While App is hidden its state reads FALSE and its 3000 drops out of the
// required space, leaving the 500 of Docs, which still counts although "Set Component Visibility"
// turned it off. Defining App again shows it with its earlier TRUE, not the FALSE of the new line.
TEST_F(ComponentCommands, ChoiceVisibilityAndDelete) {
  TestScript s;
  s.Add("Define Component", {"App", "TRUE", ""})
      .Add("Define Component", {"Docs", "TRUE", ""})
      .Add("Set Component Choice", {"App", "FALSE"})
      .Add("Set Component Choice", {"APP", "FALSE"})       // listed once
      .Add("Set Component Choice", {"Nobody", "FALSE"})    // only existing components
      .Add("Set Component Choice", {"Docs", "FALSE"})
      .Add("Set Component Choice", {"docs", "TRUE"})       // removed again
      .Add("Set Component Visibility", {"Docs", "FALSE"})
      .Add("Set Component Visibility", {"docs", "FALSE"})
      .Add("Set Component Visibility", {"Nobody", "FALSE"})
      .Add("Set Component Visibility", {"App", "FALSE"})
      .Add("Set Component Visibility", {"APP", "TRUE"})
      .Add("Delete Component", {"App"})
      .Add("Delete Component", {"app"})
      .Add("Delete Component", {"Nobody"})
      .Add("Get Component State", {"App", "S_HIDDEN"})
      .Add("Get Component Space", {"", "REQ_HIDDEN"})
      .Add("Define Component", {"App", "FALSE", "back"})   // visible again, state kept
      .Add("Get Component State", {"App", "S_BACK"});
  EXPECT_EQ(RunTest(s), 0);
  EXPECT_EQ(FixedComponents.ToVector(), (std::vector<AnsiString>{"App"}));
  EXPECT_EQ(HiddenComponentTrees.ToVector(), (std::vector<AnsiString>{"Docs"}));
  EXPECT_TRUE(HiddenComponents.Empty());
  // The three are the predefined entry, App and Docs; defining App a second time reuses its entry.
  EXPECT_EQ(ComponentNames.Count(), 3);  // nothing is ever removed
  EXPECT_EQ(GetVariable("S_HIDDEN"), "FALSE");
  EXPECT_EQ(GetVariable("REQ_HIDDEN"), "500");
  EXPECT_EQ(GetVariable("S_BACK"), "TRUE");
}

}  // namespace
