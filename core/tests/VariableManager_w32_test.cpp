// The variable store's comparisons "without case" follow the user's locale, not only A to Z.
// The texts are 8-bit in the ANSI code page 1252: 0xC9 is "É", 0xE9 is "é".
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VariableManager.h"

namespace {

const char* const kUpper = "CAF\xC9";  // CAFÉ
const char* const kLower = "caf\xE9";  // café
const char* const kMixed = "CAF\xE9";  // what UpperCase (A to Z only) makes of café

class LocaleVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 1252) GTEST_SKIP() << "needs the ANSI code page 1252, have " << GetACP();
    Reset();
  }
  void TearDown() override { Reset(); }
  static void Reset() {
    ClearVariables();
    SilentMode = false;
    CommandLineProperties.Clear();
  }
};

TEST_F(LocaleVariables, OwnReferenceIgnoresCaseBeyondAToZ) {
  struct Row {
    const char* name;
    const char* value;
    bool existing;  // the variable holds "old" before the call
    bool checked;   // through SetVariableChecked
    const char* expected;
  } rows[] = {
      {kUpper, "$caf\xE9$", false, false, ""},
      {kUpper, "$caf\xE9$", true, false, ""},
      {kUpper, "$caf\xE9$", true, true, ""},
      {kLower, "$CAF\xC9$", true, true, ""},
      {kUpper, "$cafe$", false, false, "$cafe$"},  // case only: an accent still differs
      {kUpper, "$caf\xE9$x", false, false, "$caf\xE9$x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " = " + r.value);
    ClearVariables();
    if (r.existing) ScriptVariables.SetValue(r.name, "old");
    if (r.checked)
      SetVariableChecked(r.name, r.value, "Set Variable Action");
    else
      SetVariable(r.name, r.value, "Set Variable Action");
    EXPECT_TRUE(VariableExists(r.name));
    EXPECT_EQ(GetVariable(r.name), r.expected);
  }
}

TEST_F(LocaleVariables, SilentProtectionFindsNamesBeyondAToZ) {
  struct Row {
    std::vector<const char*> properties;
  } rows[] = {
      {{kUpper, "1"}},               // found as a NAME
      {{"X", kMixed, kUpper, "1"}},  // found as a VALUE first, then a later NAME
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.properties.size());
    Reset();
    for (const char* p : r.properties) CommandLineProperties.Add(p);
    ScriptVariables.SetValue(kUpper, "1");
    SilentMode = true;
    // café is upper-cased to CAFé (A to Z only); the look-up must still see CAFÉ.
    SetVariableChecked(kLower, "script", "Set Variable Action");
    EXPECT_EQ(GetVariable(kUpper), "1");
    EXPECT_FALSE(VariableExists(kMixed)) << "a protected variable must not be created";
    SetVariableChecked(kLower, "override", kInjectOverrideSource);
    EXPECT_EQ(GetVariable(kMixed), "override");
  }
}

}  // namespace
