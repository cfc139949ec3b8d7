/*
 * Checks the expression evaluator, which answers with the text TRUE, FALSE or ERROR, mainly
 * through one table of inputs and expected answers. Operands are quoted texts, compared as numbers
 * when both are integer texts and byte by byte otherwise. Separate tests cover integers outside 32
 * bits, deep nesting, expressions built by expanding script variables, and the syntax check that
 * accepts variable references directly. The script variables are shared state, so the test that
 * sets them clears them before and after.
 */
#include "core/mEval.h"

#include <gtest/gtest.h>

#include "core/VariableManager.h"

namespace {

struct EvalCase {
  const char* text;
  const char* result;
};

// The mixed and/or rows fix the missing precedence: true or false and false runs as (true or
// false) and false, which is FALSE, while "and" binding tighter would give TRUE.
const EvalCase kCases[] = {
    // syntax errors
    {"", "ERROR"},
    {"   ", "ERROR"},
    {"()", "ERROR"},
    {"\"a\"", "ERROR"},
    {"\"a\" =", "ERROR"},
    {"\"a\" == \"a\"", "ERROR"},
    {"\"a\" = \"a", "ERROR"},
    {"\"a\"=\"a\" AND \"b\"=\"b\"", "ERROR"},
    {"\"a\"=\"a\" and(\"b\"=\"b\")", "ERROR"},
    {"(\"a\"=\"a\") x", "ERROR"},
    {"\"a\"=\"a\") (", "ERROR"},
    {"(\"a\"=\"a\"", "ERROR"},
    {"\"a\"=\"a\" and", "ERROR"},
    {"a = \"a\"", "ERROR"},
    {"\"a\"\t=\"a\"", "ERROR"},  // only the space is a blank
    // comparisons
    {"\"a\" = \"a\"", "TRUE"},
    {"\"a\"=\"a\"", "TRUE"},
    {"  \"a\"   <>   \"b\"  ", "TRUE"},
    {"\"10\" > \"9\"", "TRUE"},     // numbers
    {"\"10\" > \"9a\"", "FALSE"},   // texts: "1" is below "9"
    {"\"+5\" = \"5\"", "TRUE"},
    {"\"-5\" < \"+3\"", "TRUE"},
    {"\"-\" = \"-\"", "TRUE"},      // not integer texts
    {"\"-\" < \"+\"", "FALSE"},
    {"\"abc\" = \"ABC\"", "FALSE"},
    {"\"ab\" < \"abc\"", "TRUE"},
    {"\"\" < \"a\"", "TRUE"},
    {"\"\" = \"\"", "TRUE"},
    {"\"\xe4\" > \"z\"", "TRUE"},   // bytes compare unsigned
    {"\"2\" <= \"2\"", "TRUE"},
    {"\"3\" >= \"4\"", "FALSE"},
    {"\"007\" = \"7\"", "TRUE"},
    {"\" 7\" = \"7\"", "FALSE"},
    {"\"-2147483648\" < \"2147483647\"", "TRUE"},
    {"\"a\"\"b\" = \"a\"\"b\"", "TRUE"},
    {"\"a\"\"\" > \"a\"", "TRUE"},
    {"\"x\"\"y\" <> \"x\" and \"1\"=\"1\"", "TRUE"},
    // and / or, strictly left to right, every term evaluated
    {"\"1\"=\"1\" or \"1\"=\"2\" and \"1\"=\"2\"", "FALSE"},
    {"\"1\"=\"2\" and \"1\"=\"2\" or \"1\"=\"1\"", "TRUE"},
    {"\"1\"=\"1\" or (\"1\"=\"2\" and \"1\"=\"2\")", "TRUE"},
    {"((\"a\"=\"a\"))", "TRUE"},
    {"( \"a\"=\"b\" ) or ( \"b\"=\"b\" )", "TRUE"},
    {"\"a\"=\"a\"and\"b\"=\"b\"", "TRUE"},  // a word ends at a double quote
};

TEST(EvaluateExpression, Table) {
  for (const auto& c : kCases) EXPECT_EQ(EvaluateExpression(c.text), c.result) << c.text;
}

// Both limits are passed by exactly one. The conversion happens only when both operands are
// integer texts, so the same digits beside "x" raise nothing.
TEST(EvaluateExpression, IntegerTextsOutside32BitsRaise) {
  try {
    EvaluateExpression("\"2147483648\" > \"1\"");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'2147483648' is not a valid integer value");
  }
  EXPECT_THROW(EvaluateExpression("\"1\" = \"-2147483649\""), EConvertError);
  EXPECT_EQ(EvaluateExpression("\"2147483648\" < \"x\""), "TRUE") << "a text comparison";
  EXPECT_EQ(EvaluateExpression("\"2147483648\" ~ \"1\""), "ERROR") << "syntax is checked first";
}

TEST(EvaluateExpression, NestingIsBounded) {
  AnsiString deep = "\"a\"=\"a\"";
  // Builds nesting that stays within the limit and must still evaluate.
  for (int i = 0; i < kMaxExpressionDepth - 2; ++i) deep = "(" + deep + ")";
  EXPECT_EQ(EvaluateExpression(deep), "TRUE");
  // The brackets are balanced, so only the depth can cause the ERROR here; a parser recursing
  // without a limit could exhaust the stack.
  AnsiString tooDeep(100000, '(');
  EXPECT_EQ(EvaluateExpression(tooDeep + "\"a\"=\"a\"" + AnsiString(100000, ')')), "ERROR");
}

TEST(EvaluateExpression, QuotedExpansionFeedsIt) {
  ClearVariables();
  ScriptVariables.SetValue("A", "1");
  // Expanded, the operand reads "say "hi"", so it ends after the blank and hi stands where an
  // operator is expected.
  ScriptVariables.SetValue("Q", "say \"hi\"");
  EXPECT_EQ(EvaluateExpression(ExpandVariablesQuoted("$A$ = \"1\"")), "TRUE");
  EXPECT_EQ(EvaluateExpression(ExpandVariablesQuoted("$Q$ = \"x\"")), "ERROR")
      << "an inner quote ends the operand early";
  ClearVariables();
}

// This test sets no variables: the form of the expression decides. "$A" without its closing dollar
// sign is no reference and fails.
TEST(CheckExpressionSyntax, TurnsReferencesIntoOperands) {
  EXPECT_TRUE(CheckExpressionSyntax("$A$ = \"1\""));
  EXPECT_TRUE(CheckExpressionSyntax("$A$ = $B$ and ($C$ <> \"x\")"));
  EXPECT_FALSE(CheckExpressionSyntax("$A$ == \"1\""));
  EXPECT_FALSE(CheckExpressionSyntax("$A = \"1\""));
  EXPECT_FALSE(CheckExpressionSyntax(""));
}

}  // namespace
