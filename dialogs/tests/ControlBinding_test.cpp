// The neutral rules of control binding: value cleaning, Hint names, start folders, progress
// clamping, list values and browsed folder texts.
#include "dialogs/ControlBinding.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The text is read once from left to right and each pair becomes one backslash. Three in a row
// give two, so a second call on that result would shorten it again. The pair that opens \\server
// is kept, while the pair before share is reduced.
TEST(ControlBindingRules, CollapseBackslashesKeepsANetworkPathsLeadingPair) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"C:\\\\Program Files\\\\App", "C:\\Program Files\\App"},
               {"\\\\server\\\\share", "\\\\server\\share"},
               {"C:\\\\\\x", "C:\\\\x"},  // three in a row: the first pair, then one
               {"plain", "plain"},
               {"", ""},
               {"\\", "\\"}};
  for (const auto& c : cases) EXPECT_EQ(CollapseBackslashes(c.in), c.out) << c.in;
}

// A reference needs a dollar sign at both ends and none between them. $targetdir$ loses its signs,
// a bare name is only put in upper case, and $A$B$ and $A pass through whole.
TEST(ControlBindingRules, HintNamesTheVariableInEitherForm) {
  struct {
    const char* hint;
    const char* name;
  } cases[] = {{"$targetdir$", "TARGETDIR"}, {"TargetDir", "TARGETDIR"}, {"", ""},
               // Only a single reference is reduced; anything else is the name as written.
               {"$A$B$", "$A$B$"}, {"$A", "$A"}};
  for (const auto& c : cases) EXPECT_EQ(BoundVariableName(c.hint), c.name) << c.hint;
}

TEST(ControlBindingRules, DeepestExistingFolderWalksUpUntilOneExists) {
  // The folders are stored with a trailing backslash, so only a candidate written that way counts
  // as existing. The first case climbs past Product and Vendor to C:\Apps\.
  std::set<AnsiString> existing = {"C:\\", "C:\\Apps\\"};
  auto exists = [&](const AnsiString& f) { return existing.count(f) > 0; };
  EXPECT_EQ(DeepestExistingFolder("C:\\Apps\\Vendor\\Product", exists), "C:\\Apps\\");
  EXPECT_EQ(DeepestExistingFolder("C:\\Apps\\", exists), "C:\\Apps\\");
  EXPECT_EQ(DeepestExistingFolder("C:\\Other\\x\\", exists), "C:\\");
  // Nothing exists: the walk stops where a step changes nothing.
  EXPECT_EQ(DeepestExistingFolder("Q:\\a\\b", exists), "Q:\\");
  EXPECT_EQ(DeepestExistingFolder("", exists), "");
}

// A number is clamped to 0..100, so -5 gives 0 and 250 gives 100. Text that does not parse counts
// as 100, not 0, and that includes 99999999999, which does not fit in 32 bits.
TEST(ControlBindingRules, ProgressIsClampedAndNonNumbersAreFull) {
  struct {
    const char* text;
    int32_t percent;
  } cases[] = {{"0", 0}, {"42", 42}, {"100", 100}, {"-5", 0}, {"250", 100},
               {"abc", 100}, {"", 100}, {"12x", 100}, {"99999999999", 100}};
  for (const auto& c : cases) EXPECT_EQ(ProgressPercent(c.text), c.percent) << c.text;
  int32_t v = 0;
  EXPECT_TRUE(ParseDecimal("-17", v));
  EXPECT_EQ(v, -17);
  // The whole text must be a decimal number: a trailing space, a hex prefix or a lone minus fails.
  // 2147483648 is one more than an int32_t can hold.
  for (const char* bad : {"", "3 ", "0x10", "2147483648", "-"}) EXPECT_FALSE(ParseDecimal(bad, v)) << bad;
}

// Encoding puts a token after each item, the last one too. ValueLines drops the empty piece behind
// a final token, so an encoded list reads back with the same number of items. It takes the token
// in either case and real line breaks as well.
TEST(ControlBindingRules, ListValuesTravelAsNewlineTokens) {
  EXPECT_EQ(EncodeItemLines({"Red", "Blue"}), "Red$NEWLINE$Blue$NEWLINE$");
  EXPECT_EQ(EncodeItemLines({}), "");
  EXPECT_EQ(ValueLines("a$newline$b\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ValueLines("one$NEWLINE$"), (std::vector<std::string>{"one"}));
  // A file's text keeps the token as it is written.
  EXPECT_EQ(TextLines("a$NEWLINE$b\rc\n\nd"), (std::vector<std::string>{"a$NEWLINE$b", "c", "", "d"}));
  EXPECT_EQ(FindItemNoCase({"Small", "Large"}, "LARGE"), 1);
  // The value is compared as a whole with each item, so a list of several items matches none of
  // them.
  EXPECT_EQ(FindItemNoCase({"Small", "Large"}, "Large$NEWLINE$Small"), -1);
}

// The rest is the part of the target to be put under a newly browsed folder. An ancestor is
// recognised without regard to case and gives the target in its own spelling. A drive root gets no
// second backslash, and an empty choice stays empty instead of turning into a relative path.
TEST(ControlBindingRules, BrowsedFolderKeepsTargetBelowAnAncestor) {
  const AnsiString base = "C:\\Apps\\Vendor\\Product", rest = "Vendor\\Product";
  EXPECT_EQ(BrowsedFolderText("c:\\apps", base, rest), base);  // an ancestor: the whole target
  EXPECT_EQ(BrowsedFolderText(base, base, rest), base);
  EXPECT_EQ(BrowsedFolderText("D:\\Tools", base, rest), "D:\\Tools\\Vendor\\Product");
  EXPECT_EQ(BrowsedFolderText("D:\\", base, rest), "D:\\Vendor\\Product");
  EXPECT_EQ(BrowsedFolderText("", base, rest), "");
}

// The order of the names is the order of preference: the language's file comes before the plain
// one, and a rich edit lists both .rtf names before falling back to .txt. Tag 1 means readme
// (index for HTML) and tag 2 license. A tag without a default gives an empty list.
TEST(ControlBindingRules, DefaultFilesByViewerAndTag) {
  EXPECT_EQ(ViewerDefaultFiles(TViewerKind::Memo, 2, "French"),
            (std::vector<AnsiString>{"license.French.txt", "license.txt"}));
  EXPECT_EQ(ViewerDefaultFiles(TViewerKind::RichEdit, 1, "German"),
            (std::vector<AnsiString>{"readme.German.rtf", "readme.rtf", "readme.German.txt",
                                     "readme.txt"}));
  EXPECT_EQ(ViewerDefaultFiles(TViewerKind::Html, 1, "X"),
            (std::vector<AnsiString>{"index.X.htm", "index.htm"}));
  EXPECT_TRUE(ViewerDefaultFiles(TViewerKind::Memo, 3, "X").empty());
  EXPECT_TRUE(ViewerDefaultFiles(TViewerKind::Html, 2, "X").empty());
  EXPECT_EQ(ViewerMissingText(TViewerKind::RichEdit, 2, "Dutch"),
            "Add a license.Dutch.rtf or license.rtf, or license.Dutch.txt or license.txt file to "
            "your project as a support file/creative to display it here.");
  EXPECT_EQ(EditTagDefault(2), "$TARGETDIR$");
  EXPECT_EQ(EditTagDefault(5), "");
}

}  // namespace
