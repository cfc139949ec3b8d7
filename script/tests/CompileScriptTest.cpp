/*
 * Feeds small scripts to CompileScript and checks the line index it returns, the message it writes
 * and the variables it declares. The table cases are built into a TestScript line by line, and
 * both outputs are compared, so a row pins one rule together with its wording. The later tests
 * read the variable store after a passing check, because a result parameter of one line counts as
 * declared for the lines after it.
 */
#include <gtest/gtest.h>

#include "script/CompileScript.h"
#include "script/ScriptState.h"
#include "ScriptTestSupport.h"

namespace {

// One script line as a table row writes it. A disabled line still takes up a position, so the
// indexes expected for later lines count it.
struct Line {
  const char* command;
  std::vector<std::string> params;
  bool disabled = false;
};

// The expected index is the 0-based position of the line at fault, kWhole when opening and closing
// statements do not balance, or -1 when the script passes.
struct Case {
  const char* name;
  std::vector<Line> lines;
  int index;
  const char* message;
};

// Used where the counts of a block's start and end differ. A lone "If" cannot be blamed on one
// position, so these rows expect this code instead of a line index.
const int kWhole = kCompileBlockCountError;
const char* const kOk = "Script compiled successfully";
// ALLUSERS is known to the check without a "Set Variable" line, so rows that use this condition
// can fail only because of their block structure.
const std::vector<std::string> kTrueCond = {"ALLUSERS", "0", "TRUE", "FALSE"};

// Balanced counts do not excuse wrong nesting: Repeat, While, Until, Wend has one closer per
// opener, yet Until at index 2 meets the While still open from index 1 and is reported there.
// Label names match without case, and a disabled label still defines its name, while a disabled
// End closes nothing. When both operands are undefined the message names the right one. A name
// marked "$QORV$QORV$TRUE" is declared before the lines are checked, so an earlier If may use it;
// with "true" it is not.
const Case kCases[] = {
    {"empty script", {}, -1, kOk},
    {"if without end", {{"If", kTrueCond}}, kWhole, "Insufficient END statements"},
    {"end without if", {{"End", {}}}, kWhole, "Too many END statements"},
    {"while without wend", {{"While", kTrueCond}}, kWhole, "Insufficient WEND statements"},
    {"wend without while", {{"Wend", {}}}, kWhole, "Too many WEND statements"},
    {"repeat without until", {{"Repeat", {}}}, kWhole, "Insufficient UNTIL statements"},
    {"until without repeat", {{"Until", kTrueCond}}, kWhole, "Too many UNTIL statements"},
    {"break first line", {{"Break", {}}}, 0, "Break not allowed outside of LOOP scope"},
    {"continue outside", {{"Comment", {}}, {"Continue", {}}}, 1,
     "Continue not allowed outside of LOOP scope"},
    {"label inside while", {{"While", kTrueCond}, {"Label", {"A"}}, {"Wend", {}}}, 1,
     "LABEL statements cannot be nested inside loops/conditionals"},
    {"label redefined", {{"Label", {"start"}}, {"Label", {"START"}}}, 1,
     "LABEL re-defined: START"},
    {"disabled label counts", {{"Label", {"A"}, true}, {"Label", {"a"}}}, 1,
     "LABEL re-defined: a"},
    {"goto disabled label", {{"Label", {"A"}, true}, {"GoTo Label", {"a"}}}, -1, kOk},
    {"goto undefined", {{"GoTo Label", {"Nowhere"}}}, 0, "LABEL undefined: Nowhere"},
    {"repeat while until wend",
     {{"Repeat", {}}, {"While", kTrueCond}, {"Until", kTrueCond}, {"Wend", {}}}, 2,
     "REPEAT loop closed outside of CONDITIONAL or WHILE loop scope"},
    {"while if wend end", {{"While", kTrueCond}, {"If", kTrueCond}, {"Wend", {}}, {"End", {}}},
     2, "WHILE loop closed outside of CONDITIONAL or REPEAT loop scope"},
    {"if while end wend", {{"If", kTrueCond}, {"While", kTrueCond}, {"End", {}}, {"Wend", {}}},
     2, "IF conditional closed outside of LOOP scope"},
    {"wizard loop with set variable",
     {{"Wizard Loop", {}}, {"Display Dialog", {"A"}}, {"Set Variable", {"X", "1"}},
      {"End", {}}},
     2, "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"},
    {"while if wizard loop nested",
     {{"While", kTrueCond}, {"If", kTrueCond}, {"Wizard Loop", {}},
      {"Display Dialog", {"A"}}, {"End", {}}, {"End", {}}, {"Wend", {}}},
     -1, kOk},
    {"disabled end ignored", {{"If", kTrueCond}, {"End", {}, true}}, kWhole,
     "Insufficient END statements"},
    {"if without variable", {{"If", {"", "0", "1"}}, {"End", {}}}, 0, "Variable required"},
    {"if undefined left", {{"If", {"NOPE", "0", "1"}}, {"End", {}}}, 0,
     "Variable not defined: NOPE"},
    {"if undefined right wins",
     {{"If", {"$NOPE$", "0", "$ALSO$"}}, {"End", {}}}, 0, "Variable not defined: $ALSO$"},
    {"if literal right ok", {{"If", {"$ALLUSERS$", "0", "abc $X"}}, {"End", {}}}, -1, kOk},
    {"exists test needs no definition", {{"If", {"NOPE", "5", ""}}, {"End", {}}}, -1, kOk},
    {"declared by set variable",
     {{"Set Variable", {"Mine", "1"}}, {"If", {"$MINE$", "0", "1"}}, {"End", {}}}, -1, kOk},
    {"persisted name declared",
     {{"If", {"KEPT", "0", "1"}}, {"End", {}}, {"Set Variable", {"Kept$QORV$QORV$TRUE", "1"}}},
     -1, kOk},
    {"name not persisted is not declared early",
     {{"If", {"KEPT", "0", "1"}}, {"End", {}}, {"Set Variable", {"Kept$QORV$QORV$true", "1"}}},
     0, "Variable not defined: KEPT"},
    {"web media no url", {{"Web Media Block", {"Disk1", ""}}}, 0,
     "Web Media Block must have at least one download URL"},
    {"web media bad name", {{"Web Media Block", {"Dis*k1", "http://x"}}}, 0,
     "Web Media Block name must be a legal file name"},
    {"msi installed needs variable", {{"Is MSI Setup Installed", {"{X}", ""}}}, 0,
     "Variable required"},
    {"find all files needs variable", {{"Find All Files", {"a", "b", "c", ""}}}, 0,
     "Variable required"},
    {"disk space needs variable", {{"Check Disk Space", {""}}}, 0, "Variable required"},
    {"delete files modes", {{"Delete Files", {"x", "y", "FALSE", "FALSE"}}}, 0,
     "At least one delete mode must be selected"},
    {"install files target",
     {{"Install Files", {"a", "b", ""}}}, 0,
     "A target folder must be specified for files that are being installed.\rThe value "
     "$TARGETDIR$ represents the destination folder chosen by the user."},
    {"convert path undefined", {{"Convert Path", {"NOPE"}}}, 0, "Variable not defined: NOPE"},
    {"expression syntax", {{"Evaluate Expression", {"\"1\" \"2\"", "R"}}}, 0,
     "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the "
     "correct syntax."},
    {"dialog without name", {{"Display Dialog", {""}}}, 0, "Dialog name not specified"},
    {"dialog condition undefined", {{"Display Dialog", {"A", "", "TRUE", "NOPE"}}}, 0,
     "Variable not defined: NOPE"},
    {"disabled bad line skipped", {{"Display Dialog", {""}, true}}, -1, kOk},
    {"result declared for later check",
     {{"Get Folder Location", {"FOLDER"}}, {"Convert Path", {"$FOLDER$"}}}, -1, kOk},
};

class CompileScriptTable : public ::testing::TestWithParam<Case> {};

// Many rows share index 0 or kWhole, so the index alone could pass for the wrong reason; the
// message shows which rule stopped the check.
TEST_P(CompileScriptTable, IndexAndMessage) {
  const Case& c = GetParam();
  TestScript s;
  // Lines go in by table order, which makes a position in c.lines the same number as the index
  // CompileScript returns.
  for (const Line& line : c.lines) s.Add(line.command, line.params, line.disabled);
  AnsiString message;
  int result = CompileScript(&s.commands, &s.keys, &s.flags, message, &s.params);
  EXPECT_EQ(result, c.index);
  EXPECT_EQ(message, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompileScriptTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so "if without end" becomes "if_without_end". Names
                           // must stay distinct after this change: two rows that differ only in
                           // punctuation would collide.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The line writes "sum" and the lookup asks for "SUM", so the case of the declaring line does not
// matter. A passing check also gives engine variables their start values, such as PROMPT for
// NATIVE_ERROR, but must leave QORV_COMPRESS_INSTALLER_CACHE undeclared.
TEST(CompileScript, DeclaresEngineAndResultVariables) {
  TestScript s;
  s.Add("Mathematics", {"1", "+", "2", "sum"});
  AnsiString message;
  ASSERT_EQ(CompileScript(&s.commands, &s.keys, &s.flags, message, &s.params), -1);
  EXPECT_TRUE(VariableExists("SUM"));
  EXPECT_EQ(GetVariable("NATIVE_ERROR"), "PROMPT");
  EXPECT_TRUE(VariableExists("SAVEDATA"));
  EXPECT_FALSE(VariableExists("QORV_COMPRESS_INSTALLER_CACHE"));
}

// The variables a passing line declares for the lines after it.
TEST(CompileScript, ResultParametersDeclared) {
  // notDeclared holds parameters that are inputs or raw text. "Get Environment" reads PATH and
  // declares only Env; a persisted name is declared as KEPT, without its "$QORV$QORV$FALSE"
  // suffix.
  struct Decl {
    const char* command;
    std::vector<std::string> params;
    std::vector<std::string> declared, notDeclared;
  } cases[] = {
      {"Parse String", {"a;b", ";", "Head", "Tail"}, {"HEAD", "TAIL"}, {}},
      {"Read from Text File", {"f.txt", "Line", "AtEnd"}, {"LINE", "ATEND"}, {}},
      {"Get Environment", {"PATH", "Env"}, {"ENV"}, {"PATH"}},
      {"Run Program As", {"", "", "", "", "", "", "", "Rc"}, {"RC"}, {}},
      {"MessageBox", {"t", "m", "0", "0", "Answer"}, {"ANSWER"}, {}},
      {"Is MSI Setup Installed", {"{X}", "Found"}, {"FOUND"}, {}},
      {"Display Dialog", {"Welcome", "Answer", "TRUE"}, {"ANSWER"}, {}},
      {"Set Variable", {"Kept$QORV$QORV$FALSE", "1"}, {"KEPT"}, {"KEPT$QORV$QORV$FALSE"}},
      {"Evaluate Expression", {"\"1\" = \"1\"", "Truth"}, {"TRUTH"}, {}},
      {"Write Registry", {"Value", "x", "y", "z"}, {}, {"VALUE", "X", "Y", "Z"}},
  };
  for (const Decl& c : cases) {
    TestScript s;
    s.Add(c.command, c.params);
    AnsiString message;
    // ASSERT ends the whole test at the first row that does not compile, since the declarations of
    // a rejected script would say nothing about this rule.
    ASSERT_EQ(CompileScript(&s.commands, &s.keys, &s.flags, message, &s.params), -1)
        << c.command << ": " << message;
    for (const std::string& name : c.declared)
      EXPECT_TRUE(VariableExists(name)) << c.command << " " << name;
    for (const std::string& name : c.notDeclared)
      EXPECT_FALSE(VariableExists(name)) << c.command << " " << name;
  }
}

// A null flag list means every line is enabled: Break at position 0 is still checked and reported,
// rather than skipped or read through the null pointer.
TEST(CompileScript, AbsentFlagListDisablesNothing) {
  TestScript s;
  s.Add("Break");
  AnsiString message;
  EXPECT_EQ(CompileScript(&s.commands, &s.keys, nullptr, message, &s.params), 0);
}

}  // namespace
