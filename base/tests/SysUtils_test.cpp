/*
 * Pins down the text helpers' results at their edges: number parsing at the limits of 32 and 64
 * bits, byte-wise case folding and comparison, string positions, quoting and Windows paths. The
 * integer rules sit in a table that one test runs through the Try, raising and default forms of
 * the conversion, while the other tests state input and result directly.
 */
#include "base/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// value is compared only when ok is true; the 0 in failing rows is a filler.
struct IntCase {
  const char* text;
  bool ok;
  int32_t value;
};

// Decimal with sign and leading blanks; hexadecimal after "$", "x" or "0x" as the class
// library's Val accepts it; nothing may trail the digits.
const IntCase kIntCases[] = {
    {"0", true, 0},
    {"42", true, 42},
    {"+5", true, 5},
    {"-17", true, -17},
    {"  12", true, 12},
    {"007", true, 7},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, INT32_MIN},
    {"$1F", true, 31},
    {"0x1F", true, 31},
    {"0X1f", true, 31},
    {"x1F", true, 31},
    {"-$10", true, -16},
    {"$FFFFFFFF", true, -1},
    {"$7FFFFFFF", true, 2147483647},
    {"", false, 0},
    {" ", false, 0},
    {"-", false, 0},
    {"+", false, 0},
    {"$", false, 0},
    {"0x", false, 0},
    {"12 ", false, 0},
    {"1a", false, 0},
    {"1.0", false, 0},
    {"\t5", false, 0},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999", false, 0},
    {"$100000000", false, 0},
    {"$G", false, 0},
    {"- 5", false, 0},
};

TEST(StrToInt, FollowsTheLibraryRules) {
  for (const IntCase& c : kIntCases) {
    // No row expects 12345, so a conversion that reports success without storing a result is
    // caught.
    int32_t v = 12345;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << "'" << c.text << "'";
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      EXPECT_EQ(StrToIntDef(c.text, -99), -99) << "'" << c.text << "'";
    }
  }
}

TEST(StrToInt, InvalidTextRaisesConvertErrorWithTheLibraryMessage) {
  try {
    StrToInt("12x");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12x' is not a valid integer value");
    EXPECT_STREQ(e.ClassName(), "EConvertError");
  }
  // This is 2^32, whose low 32 bits are 0, so a conversion that merely truncated would return 0
  // and not raise.
  EXPECT_THROW(StrToInt("4294967296"), EConvertError);
}

TEST(StrToInt64, CoversTheWideRange) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
  // Sixteen F digits fill all 64 bits and read as two's complement -1, just as $FFFFFFFF does in
  // 32 bits.
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  // A lone "x" is a hexadecimal prefix without digits, so the default comes back.
  EXPECT_EQ(StrToInt64Def("x", 3), 3);
}

TEST(IntToStr, Decimal) {
  EXPECT_EQ(IntToStr(0), "0");
  // Written as a subtraction because 2147483648 does not fit an int, and negating that literal
  // would pass a wider type.
  EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(IntToHex(0x1F, 4), "001F");
}

TEST(TextHelpers, CaseFoldsOnlyAtoZ) {
  EXPECT_EQ(UpperCase("abc-xyz\xe4"), "ABC-XYZ\xe4");
  EXPECT_EQ(LowerCase("ABC[\xc4"), "abc[\xc4");
  EXPECT_TRUE(SameText("Path", "PATH"));
  EXPECT_FALSE(SameText("\xe4", "\xc4"));
  EXPECT_FALSE(SameText("ab", "abc"));
  EXPECT_LT(CompareText("a", "B"), 0);
  // Without folding, 'a' (0x61) sorts after 'B' (0x42); CompareText above gives the opposite
  // order.
  EXPECT_GT(CompareStr("a", "B"), 0);
  EXPECT_LT(CompareStr("ab", "abc"), 0);
  EXPECT_GT(CompareStr("\x80", "a"), 0) << "bytes compare unsigned";
}

TEST(TextHelpers, TrimPosCopy) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_EQ(Trim("   "), "");
  // Positions count from 1, which leaves 0 free to mean not found.
  EXPECT_EQ(Pos("b", "abcb"), 2u);
  EXPECT_EQ(Pos("z", "abc"), 0u);
  EXPECT_EQ(Pos("", "abc"), 0u);
  EXPECT_EQ(PosEx("b", "abcb", 3), 4u);
  EXPECT_EQ(PosEx("b", "abcb", 5), 0u);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Copy("abc", 3, 10), "c");
  EXPECT_EQ(Copy("abc", 4, 1), "");
}

TEST(TextHelpers, StringReplace) {
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfReplaceAll), "aXb-c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfReplaceAll | rfIgnoreCase), "a-b-c");
  EXPECT_EQ(StringReplace("xxx", "x", "y", 0), "yxx");
  // The first two letters become "a" and the third is copied, giving "aa"; scanning the result
  // again would shrink it to "a".
  EXPECT_EQ(StringReplace("aaa", "aa", "a", rfReplaceAll), "aa") << "no overlap, no re-scan";
  EXPECT_EQ(StringReplace("abc", "", "z", rfReplaceAll), "abc");
}

TEST(TextHelpers, Quoting) {
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  // p is a zero-based offset that the call moves past the closing quote: the quoted part takes
  // indices 0 to 5, so p ends at 6.
  size_t p = 0;
  EXPECT_EQ(AnsiExtractQuotedStr("\"a\"\"b\"rest", p, '"'), "a\"b");
  EXPECT_EQ(p, 6u);
  p = 0;
  // With no closing quote the text runs to the end of the input, and p stops at its length, 5.
  EXPECT_EQ(AnsiExtractQuotedStr("\"open", p, '"'), "open");
  EXPECT_EQ(p, 5u);
  EXPECT_EQ(AnsiDequotedStr("\"x\"\"y\"", '"'), "x\"y");
  EXPECT_EQ(AnsiDequotedStr("plain", '"'), "plain");
  EXPECT_EQ(Format("%s=%d", "a", -3), "a=-3");
}

TEST(TextHelpers, Paths) {
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a"), "C:\\a\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a\\"), "C:\\a\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\a\\"), "C:\\a");
  EXPECT_EQ(ExtractFilePath("C:\\dir\\f.txt"), "C:\\dir\\");
  EXPECT_EQ(ExtractFileDir("C:\\dir\\f.txt"), "C:\\dir");
  // The root keeps its backslash, since a bare "C:" means the current directory of that drive.
  EXPECT_EQ(ExtractFileDir("C:\\f.txt"), "C:\\");
  EXPECT_EQ(ExtractFileName("C:\\dir\\f.txt"), "f.txt");
  EXPECT_EQ(ExtractFileName("C:f.txt"), "f.txt");
  EXPECT_EQ(ExtractFileExt("C:\\d.x\\f.tar.gz"), ".gz");
  // The dot belongs to the directory name, so only the part after the last backslash is searched
  // for an extension.
  EXPECT_EQ(ExtractFileExt("C:\\d.x\\f"), "");
  EXPECT_EQ(ChangeFileExt("C:\\d.x\\setup.exe", ".res"), "C:\\d.x\\setup.res");
  EXPECT_EQ(ChangeFileExt("C:\\d.x\\setup", ".res"), "C:\\d.x\\setup.res");
}

}  // namespace
