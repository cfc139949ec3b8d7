/*
 * Checks an input mask on plain strings, without a window: how a mask is parsed, which characters
 * a position takes, how keys change the shown text, and how values turn into shown text and back.
 * The tests hold the shown text and the selection in local variables and pass them to Type,
 * Backspace and Delete, which update them in place, so each call starts from the state the one
 * before left. Format and Text are the two directions between a stored value and the shown text.
 */
#include "ui/EditMask.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// A mask string has up to three fields split by ';': the mask, a save flag where 0 leaves the
// literals out of the value, and the blank character. Missing fields fall back to saving literals
// and to '_', as the rows 000 and 000;0 show.
TEST(EditMask, ParsesFieldsAndDirectives) {
  struct Case {
    const char* mask;
    const char* empty;  // shown when nothing is typed
    bool save;
    char blank;
  } cases[] = {
      {"(999) 000-0000;1;_", "(___) ___-____", true, '_'},
      {"00-000;0; ", "  -   ", false, ' '},
      {"000", "___", true, '_'},                 // no fields: literals saved, '_' blank
      {"000;0", "___", false, '_'},
      {">LL<ll<>cc", "______", true, '_'},        // case directives take no position
      {"\\L\\0-00;1;*", "L0-**", true, '*'},      // escaped mask characters are literals
      {"99\\;99;0;_", "__;__", false, '_'},       // an escaped ';' is no field separator
      {"!99:99;1;_", "__:__", true, '_'},
      {"", "", true, '_'},
  };
  for (const Case& c : cases) {
    TEditMask m(c.mask);
    EXPECT_EQ(m.EmptyText(), c.empty) << c.mask;
    EXPECT_EQ(m.SaveLiterals(), c.save) << c.mask;
    EXPECT_EQ(m.Blank(), c.blank) << c.mask;
  }
  EXPECT_TRUE(TEditMask("").Empty());
  EXPECT_TRUE(TEditMask("!99:99").TrimLeading());
}

TEST(EditMask, AcceptsWhatEachMaskCharacterAllows) {
  // One position per mask character; each typed character either stored (as shown) or refused.
  struct Case {
    const char* mask;
    char typed;
    char stored;  // 0: refused
  } cases[] = {
      {"L", 'q', 'q'},  {"L", '5', 0},    {"L", ' ', 0},    {"l", ' ', '_'},  {"l", '\xE9', '\xE9'},
      {"A", '7', '7'},  {"A", 'x', 'x'},  {"A", '-', 0},    {"a", ' ', '_'},
      {"C", '-', '-'},  {"C", ' ', ' '},  {"c", '%', '%'},
      {"0", '3', '3'},  {"0", 'a', 0},    {"0", ' ', 0},    {"9", ' ', '_'},  {"9", '+', 0},
      {"#", '+', '+'},  {"#", '-', '-'},  {"#", '4', '4'},  {"#", 'x', 0},
      {">L", 'q', 'Q'}, {"<L", 'Q', 'q'}, {"><L", 'q', 'q'}, {"<>L", 'Q', 'Q'}, {">0", '1', '1'},
      {">C", 'z', 'Z'},
  };
  // Position 0 is the first shown position, since case directives take none; in the row ><L the
  // later directive wins and q stays lower case. A space typed at l, a or 9 is stored as the
  // blank, whereas C stores the space itself.
  for (const Case& c : cases) EXPECT_EQ(TEditMask(c.mask).Accept(0, c.typed), c.stored) << c.mask << " " << c.typed;
  EXPECT_EQ(TEditMask("0-0").Accept(1, '-'), 0) << "a literal position takes nothing";
}

TEST(EditMask, TypingFillsPositionsSkipsLiteralsAndMovesTheSelection) {
  struct Case {
    const char* mask;
    const char* keys;   // '\b' backspace
    const char* shown;  // afterwards
    size_t selStart, selLength;
    const char* text;  // read back
  } cases[] = {
      {"(999) 000-0000;1;_", "5551234567", "(555) 123-4567", 14, 0, "(555) 123-4567"},
      {"(999) 000-0000;0;_", "5551234567", "(555) 123-4567", 14, 0, "5551234567"},
      {"(999) 000-0000;0;_", "55x5", "(555) ___-____", 6, 1, "555"},  // 'x' refused
      {"(999) 000-0000;1;_", "12", "(12_) ___-____", 3, 1, "(12 )    -    "},
      {"00/00/0000;1;_", "3112", "31/12/____", 6, 1, "31/12/    "},
      {"999.999;0;_", "1.2", "1__.2__", 5, 1, "1  2"},                  // a typed literal skips
      {">L<lll;0;_", "pARIS", "Pari", 4, 0, "Pari"},                   // fifth key: mask full
      {"000-000;0;_", "123\b\b", "1__-___", 1, 1, "1"},
      {"000-000;0;_", "1234\b", "123-___", 4, 1, "123"},               // backspace over literal
      {"000;0;_", "\b", "___", 0, 0, ""},                              // nothing before the caret
      {"99 99;0; ", "1 2", "1  2 ", 4, 1, "1 2"},                      // space blank, blank typed
  };
  // Trace of 123 and two backspaces on 000-000: after 3 the selection jumps over the literal to 4,
  // the first backspace blanks position 2 and the second position 1, leaving 1__-___. For 1.2 on
  // 999.999 the typed point moves to position 4, and reading back keeps the two inner blanks as
  // spaces but drops the trailing ones.
  for (const Case& c : cases) {
    TEditMask m(c.mask);
    std::string shown = m.EmptyText();
    size_t s = 0, l = 0;
    for (const char* k = c.keys; *k; ++k) {
      if (*k == '\b') m.Backspace(shown, s, l);
      else m.Type(shown, s, l, *k);
    }
    EXPECT_EQ(shown, c.shown) << c.mask << " " << c.keys;
    EXPECT_EQ(s, c.selStart) << c.mask << " " << c.keys;
    EXPECT_EQ(l, c.selLength) << c.mask << " " << c.keys;
    EXPECT_EQ(m.Text(shown), c.text) << c.mask << " " << c.keys;
  }
}

TEST(EditMask, TypingOverASelectionAndDeleting) {
  TEditMask m("000-000;0;_");
  std::string shown = m.Format("123456");
  ASSERT_EQ(shown, "123-456");
  size_t s = 1, l = 4;  // "23-4" selected
  // The selected digits are blanked while the literal stays, giving 1__-_56, and then 9 goes into
  // position 1.
  EXPECT_TRUE(m.Type(shown, s, l, '9'));
  EXPECT_EQ(shown, "19_-_56");
  EXPECT_EQ(s, 2u);
  s = 3, l = 0;  // caret on the literal: Delete blanks the next digit's place only
  m.Delete(shown, s, l);
  EXPECT_EQ(shown, "19_-_56");
  EXPECT_EQ(s, 4u);
  EXPECT_EQ(l, 1u);
  // Delete blanks position 5 in place; the 6 after it does not move up.
  s = 5, l = 0;
  m.Delete(shown, s, l);
  EXPECT_EQ(shown, "19_-__6");
  s = 0, l = 7;
  m.Backspace(shown, s, l);
  EXPECT_EQ(shown, "___-___");
  EXPECT_EQ(m.Text(shown), "");
  s = 7, l = 0;
  EXPECT_FALSE(m.Type(shown, s, l, '1')) << "no room after the last position";
  EXPECT_EQ(shown, "___-___");
}

TEST(EditMask, FormatsValuesWithOrWithoutLiteralsAndReadsThemBack) {
  struct Case {
    const char* mask;
    const char* value;
    const char* shown;
    const char* text;
  } cases[] = {
      {"(999) 000-0000;0;_", "5551234567", "(555) 123-4567", "5551234567"},
      {"(999) 000-0000;0;_", "(555) 123-4567", "(555) 123-4567", "5551234567"},
      {"(999) 000-0000;1;_", "(555) 123-4567", "(555) 123-4567", "(555) 123-4567"},
      {"(999) 000-0000;1;_", "555", "(555) ___-____", "(555)    -    "},
      {"00-00;0;_", "1 34", "1_-34", "1 34"},       // an inner blank stays in place
      {"00-00;0;_", "12ab", "12-__", "12"},         // refused characters leave blanks
      {"00-00;0;_", "123456", "12-34", "1234"},     // too long: cut at the mask's end
      {"!9999;0;_", "12", "__12", "12"},            // '!' keeps the value right-aligned
      {">LL-00;0;_", "ab12", "AB-12", "AB12"},
      {"", "free text", "free text", "free text"},
  };
  for (const Case& c : cases) {
    TEditMask m(c.mask);
    std::string shown = m.Format(c.value);
    EXPECT_EQ(shown, c.shown) << c.mask << " " << c.value;
    EXPECT_EQ(m.Text(shown), c.text) << c.mask << " " << c.value;
    // The value read back must give the same shown text, even where part of the input was refused:
    // 12ab shows 12-__, reads back as 12, and that shows 12-__ again.
    EXPECT_EQ(m.Format(m.Text(shown)), shown) << "round trip " << c.mask << " " << c.value;
  }
}

TEST(EditMask, CompleteWhenEveryRequiredPositionIsFilled) {
  // L must be filled and 9 may stay blank, so AB-__ is complete although two positions are empty.
  TEditMask m("LL-99;0;_");
  EXPECT_FALSE(m.Complete(m.EmptyText()));
  EXPECT_FALSE(m.Complete("A_-__"));
  EXPECT_TRUE(m.Complete("AB-__"));
  EXPECT_TRUE(m.Complete("AB-12"));
}

}  // namespace
}  // namespace ui
