// The computations of the variable and text commands: every "Mathematics" operation with its
// wrap-around rules and the generator sequence, the path parts, the split modes and the
// replacement rules.
#include <gtest/gtest.h>

#include <string>

#include "script/VariableText.h"

namespace {

const char* const kMax = "9223372036854775807";
const char* const kMin = "-9223372036854775808";

struct MathCase {
  const char* a;
  const char* b;
  const char* op;
  std::string want;
};

}  // namespace

TEST(Mathematics, EveryOperationWithItsEdges) {
  const MathCase cases[] = {
      {"7", "5", "0", "12"},          {"7", "5", "1", "2"},         {"-7", "5", "2", "-35"},
      {"-7", "2", "3", "-3"},         {"7", "-2", "3", "-3"},       {"-7", "2", "4", "-1"},
      {"7", "-2", "4", "1"},          {"12", "10", "5", "8"},       {"12", "10", "6", "14"},
      {"12", "10", "7", "6"},         {"1", "4", "8", "16"},        {"256", "4", "9", "16"},
      {"-8", "1", "9", "9223372036854775804"},  // zeros are shifted in
      {"0", "", "10", "-1"},          {"5", "x", "10", "-6"},       // B is not read
      {"A", "x", "11", "65"},         {"\xE9t\xE9", "", "11", "233"},
      {"", "", "11", ""},             {"x", "", "0", ""},           {"1", "x", "0", ""},
      {"321", "", "12", "A"},         {"-191", "", "12", "A"},      // low 8 bits
      {" 12", "$10", "0", "28"},      // the integer rules of the engine: blanks, hexadecimal
      {"1", "1", "16", ""},           {"1", "1", "-1", ""},         {"1", "1", "x", ""},
      {"1", "1", "", ""},
      // Division and modulo by zero give empty text.
      {"5", "0", "3", ""},            {"5", "0", "4", ""},
      // Overflow wraps in two's complement; no operation traps.
      {kMax, "1", "0", kMin},         {kMin, "1", "1", kMax},       {kMax, "2", "2", "-2"},
      {kMin, "-1", "2", kMin},        {kMin, "-1", "3", kMin},      {kMin, "-1", "4", "0"},
      {"5", "-1", "4", "0"},          {kMin, "1", "9", "4611686018427387904"},
      // Shift counts: the low 8 bits of B; 64 and more give 0.
      {"1", "63", "8", kMin},         {"1", "64", "8", "0"},        {"1", "127", "8", "0"},
      {"1", "128", "8", "0"},         {"1", "255", "8", "0"},       {"1", "257", "8", "2"},
      {"-1", "64", "9", "0"},         {"-1", "200", "9", "0"},      {"1", "-1", "8", "0"},
      {"-1", "63", "9", "1"},
  };
  for (const MathCase& c : cases) {
    TMathGenerator g;
    EXPECT_EQ(MathematicsResult(c.a, c.b, c.op, g), c.want)
        << "A=" << c.a << " B=" << c.b << " op " << c.op;
  }
}

TEST(Mathematics, GeneratorSequence) {
  TMathGenerator g;
  // Before any seed every draw is 0 (and modulo 0 is empty).
  EXPECT_EQ(MathematicsResult("100", "", "15", g), "0");
  EXPECT_EQ(MathematicsResult("-3", "", "15", g), "0");
  EXPECT_EQ(MathematicsResult("0", "", "15", g), "");

  EXPECT_EQ(MathematicsResult("1103515245", "12345", "13", g), "1103527590");
  EXPECT_EQ(MathematicsResult("1", "", "14", g), "1");
  // v = low 32 bits of multiplier x state + increment, as signed; state = v mod 32767.
  const char* const draws[] = {"90", "-95", "52", "-76"};
  for (const char* want : draws) EXPECT_EQ(MathematicsResult("100", "", "15", g), want);
  EXPECT_EQ(g.state, -12589);

  // A draw whose result is empty (modulo 0) still moves the state on.
  MathematicsResult("1", "", "14", g);
  EXPECT_EQ(MathematicsResult("0", "", "15", g), "");
  EXPECT_EQ(g.state, 564);

  // Seeds keep the low 32 bits; the state reads back as a signed 32-bit number.
  EXPECT_EQ(MathematicsResult("4294967301", "", "14", g), "5");
  EXPECT_EQ(MathematicsResult("-1", "", "14", g), "-1");
  EXPECT_EQ(MathematicsResult("2147483648", "", "14", g), "-2147483648");
  EXPECT_EQ(MathematicsResult("4294967297", "-1", "13", g), "4294967296");
  EXPECT_EQ(g.multiplier, 1u);
  EXPECT_EQ(g.increment, 0xFFFFFFFFu);
  // A bad operand leaves the generator untouched.
  TMathGenerator before = g;
  EXPECT_EQ(MathematicsResult("x", "1", "13", g), "");
  EXPECT_EQ(MathematicsResult("x", "", "14", g), "");
  EXPECT_EQ(g.multiplier, before.multiplier);
  EXPECT_EQ(g.state, before.state);
}

TEST(ExtractPath, PartsOfAPath) {
  struct Case {
    const char* path;
    const char* part;
    const char* want;
  };
  const Case cases[] = {
      {"C:\\dir\\file.tar.gz", "0", "file.tar.gz"},
      {"C:\\dir\\file.tar.gz", "1", "file.tar"},
      {"C:\\dir\\file.tar.gz", "2", "gz"},
      {"C:\\dir\\my.exetool.exe", "1", "mytool.exe"},  // the extension's first occurrence
      {"C:\\a\\b\\c.txt", "3", "C:\\a\\b\\"},
      {"C:\\a\\b\\c.txt", "4", "C:\\a\\"},
      {"C:\\a\\b\\c.txt", "5", "C:\\"},
      {"C:\\c.txt", "4", "C:\\"},
      {"C:file.txt", "0", "file.txt"},
      {"C:file.txt", "3", "C:\\"},
      {"\\\\srv\\share\\dir\\f.txt", "5", "\\\\srv\\share\\"},
      {"\\\\srv\\share", "5", "\\\\srv\\share\\"},
      {"\\\\srv", "5", "\\\\srv\\"},
      {"a\\\\b\\\\\\c", "6", "a\\b\\\\c"},
      {"\\\\srv\\x", "6", "\\srv\\x"},
      // Empty folder and drive parts stay empty.
      {"file.txt", "3", ""},
      {"file.txt", "4", ""},
      {"dir\\file.txt", "4", ""},
      {"dir\\file.txt", "5", ""},
      {"noext", "1", "noext"},
      {"noext", "2", ""},
      {"C:\\dir\\", "0", ""},
      {"", "0", ""},
      {"C:\\x.y", "7", "C:\\x.y"},
      {"C:\\x.y", "-1", "C:\\x.y"},
      {"C:\\x.y", "one", "C:\\x.y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractPathPart(c.path, c.part), c.want) << c.path << " part " << c.part;
}

TEST(ParseString, SplitModes) {
  struct Case {
    const char* text;
    const char* delimiter;
    const char* mode;
    bool trim, ignoreCase;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"key=value", "=", "0", false, false, "key", "value"},
      {"a.b.c", ".", "0", false, false, "a", "b.c"},
      {"a.b.c", ".", "1", false, false, "a.b", "c"},
      {"abc", "x", "0", false, false, "abc", ""},
      {"abc", "x", "1", false, false, "", "abc"},
      {"abc", "", "0", false, false, "abc", ""},
      {"abc", "", "1", false, false, "", "abc"},
      {"aXbxc", "x", "0", false, false, "aXb", "c"},
      {"aXbxc", "x", "0", false, true, "a", "bxc"},  // parts cut from the text as it was
      {"aXbxc", "X", "1", false, true, "aXb", "c"},
      {"a::b::c", "::", "1", false, false, "a::b", "c"},
      {" a = b ", "=", "0", true, false, "a", "b"},
      {"\ta\r\n=b", "=", "0", true, false, "a", "b"},
      {" a = b ", "=", "0", false, false, " a ", " b "},
      {"abcdef", "2", "2", false, false, "ab", "cdef"},
      {"abcdef", "0", "2", false, false, "", "abcdef"},
      {"abcdef", "9", "2", false, false, "abcdef", ""},
      {"abcdef", "-1", "2", false, false, "", "abcdef"},
      {"abcdef", "x", "2", false, false, "", ""},
      {"abcdef", "2", "3", false, false, "abcd", "ef"},
      {"abcdef", "0", "3", false, false, "abcdef", ""},
      {"abc", "3", "3", false, false, "", ""},
      {"abc", "4", "3", false, false, "", "abc"},
      {"abc", "", "3", false, false, "", ""},
      {"abc", "1", "4", false, false, "", ""},
      {"abc", "1", "", false, false, "", ""},
      {"", "=", "0", false, false, "", ""},
  };
  for (const Case& c : cases) {
    TParsedParts p = ParseStringParts(c.text, c.delimiter, c.mode, c.trim, c.ignoreCase);
    EXPECT_EQ(p.first, c.first) << c.text << " / " << c.delimiter << " mode " << c.mode;
    EXPECT_EQ(p.second, c.second) << c.text << " / " << c.delimiter << " mode " << c.mode;
  }
}

TEST(ReplaceString, FirstOrAllCaseAndLineBreaks) {
  struct Case {
    const char* source;
    const char* search;
    const char* with;
    bool ignoreCase, all;
    const char* want;
  };
  const Case cases[] = {
      {"aXbxc", "x", "Y", true, false, "aYbxc"},
      {"aXbxc", "x", "Y", true, true, "aYbYc"},
      {"aXbxc", "x", "Y", false, false, "aXbYc"},
      {"aXbxc", "x", "Y", false, true, "aXbYc"},
      {"aaa", "a", "aa", false, true, "aaaaaa"},  // an inserted replacement is never searched
      {"aaaa", "aa", "b", false, true, "bb"},
      {"abc", "", "x", false, true, "abc"},
      {"ab", "abc", "x", false, true, "ab"},
      {"abc", "abc", "", false, false, ""},
      {"", "a", "b", false, true, ""},
      {"l1\r\nl2", "\r\n", " ", false, true, "l1 l2"},
      {"l1\r\nl2", "$newline$", "+", true, true, "l1+l2"},
      {"l1\r\nl2", "x", "y", false, true, "l1$NEWLINE$l2"},  // stays encoded
      {"a-b", "-", "\r\n", false, false, "a$NEWLINE$b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceText(c.source, c.search, c.with, c.ignoreCase, c.all), c.want)
        << c.source << " / " << c.search;
}
