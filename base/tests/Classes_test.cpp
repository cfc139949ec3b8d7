/*
 * Pins down what callers can see of the string list: comma and delimited text in both directions,
 * lookup, edits, error messages, name=value lines, sorting and file storage. The comma text cases
 * are tables that one loop each walks through; the other tests drive a list step by step, so later
 * expectations rest on the edits before them. Whole contents are compared through ToVector, and no
 * test shares a list with another.
 */
#include "base/Classes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace {

using Items = std::vector<AnsiString>;

TStringList ListOf(const Items& items) {
  TStringList l;
  for (const auto& s : items) l.Add(s);
  return l;
}

// The expected text is a C string, so an item holding a zero byte cannot stand in this table;
// RoundTripsAwkwardItems covers it.
struct CommaCase {
  Items items;
  const char* text;
};

// Export: an item with a byte up to a blank, a quote or a comma is quoted, inner quotes doubled.
const CommaCase kExport[] = {
    {{}, ""},
    {{""}, "\"\""},
    {{"", ""}, ","},
    {{"a", "", "b"}, "a,,b"},
    {{"a", ""}, "a,"},
    {{"plain", "two words"}, "plain,\"two words\""},
    {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
    {{"a,b"}, "\"a,b\""},
    {{"line1\r\nline2"}, "\"line1\r\nline2\""},
    {{"tab\there"}, "\"tab\there\""},
    {{"\""}, "\"\"\"\""},
    {{"$A$", "C:\\x y\\"}, "$A$,\"C:\\x y\\\""},
    {{"\xe4\xf6"}, "\xe4\xf6"},
};

// A single empty item must come out as a pair of quotes, or it would read back as an empty list;
// with two empty items the comma alone tells them apart.
TEST(CommaText, ExportQuotesExactlyTheAwkwardItems) {
  for (const auto& c : kExport) EXPECT_EQ(ListOf(c.items).CommaText(), c.text);
}

TEST(CommaText, RoundTripsAwkwardItems) {
  // The item with the zero byte gives its length, 6, because a plain literal would end after
  // "nul".
  const Items awkward[] = {
      {""},
      {"", ""},
      {"", "x", ""},
      {" lead", "trail ", "  "},
      {"q\"", "\"\"", "a\"b\"c"},
      {",", ",,", "a,b"},
      {"cr\rlf\nboth\r\n"},
      {std::string("nul\0in", 6)},
      {"NAME", "value with = sign", "EMPTY", ""},
  };
  for (const auto& items : awkward) {
    TStringList back;
    back.SetCommaText(ListOf(items).CommaText());
    EXPECT_EQ(back.ToVector(), items) << ListOf(items).CommaText();
  }
}

struct ImportCase {
  const char* text;
  Items items;
};

// Import: unquoted blanks split too; blanks around items and delimiters are skipped.
const ImportCase kImport[] = {
    {"", {}},
    {"   ", {}},
    {"a b", {"a", "b"}},
    {"a, b ,c", {"a", "b", "c"}},
    {"a,,b", {"a", "", "b"}},
    {"a, ,b", {"a", "", "b"}},
    {",a", {"", "a"}},
    {"a,", {"a", ""}},
    {"\"a b\",c", {"a b", "c"}},
    {"\"x\"\"y\"", {"x\"y"}},
    {"\"ab\"cd", {"ab", "cd"}},
    {"\"open", {"open"}},
    {"A,1,B", {"A", "1", "B"}},
    {"\r\na\r\nb", {"a", "b"}},
};

TEST(CommaText, ImportSplitsLikeTheLibrary) {
  for (const auto& c : kImport) {
    TStringList l;
    // The old item must vanish even where the text is empty or blank: import replaces the content
    // and does not append.
    l.Add("old");
    l.SetCommaText(c.text);
    EXPECT_EQ(l.ToVector(), c.items) << "'" << c.text << "'";
  }
}

TEST(DelimitedText, UsesItsOwnDelimiterAndQuote) {
  TStringList l = ListOf({"C:\\a b\\x.txt", "C:\\p|q", "plain", ""});
  l.SetDelimiter('|');
  EXPECT_EQ(l.DelimitedText(), "\"C:\\a b\\x.txt\"|\"C:\\p|q\"|plain|");
  // The comma export ignores the chosen delimiter: "C:\p|q" needs quotes between bars but none
  // between commas.
  EXPECT_EQ(l.CommaText(), "\"C:\\a b\\x.txt\",C:\\p|q,plain,");
  TStringList one = ListOf({""});
  one.SetDelimiter('|');
  EXPECT_EQ(one.DelimitedText(), "\"\"");
  TStringList back;
  back.SetDelimiter('|');
  // Exporting again after CommaText also shows that the comma export left the bar in place as
  // delimiter.
  back.SetDelimitedText(l.DelimitedText());
  EXPECT_EQ(back.ToVector(), l.ToVector());
}

TEST(StringList, IndexOfIgnoresCaseOfAtoZByDefault) {
  TStringList l = ListOf({"Alpha", "PATH", "\xe4"});
  EXPECT_EQ(l.IndexOf("alpha"), 0);
  EXPECT_EQ(l.IndexOf("Path"), 1);
  // Bytes E4 and C4 are the two cases of one letter in the Western code page, yet they must not
  // match, since folding stops at Z.
  EXPECT_EQ(l.IndexOf("\xc4"), -1);
  EXPECT_EQ(l.IndexOf("Alph"), -1);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("alpha"), -1);
  EXPECT_EQ(l.IndexOf("Alpha"), 0);
}

TEST(StringList, EditingAndObjects) {
  TStringList l = ListOf({"a", "b", "c"});
  int marker = 0;
  l.Insert(0, "first");
  // Index 4 equals Count after the first insert, so this appends. The object is a stack variable,
  // which the list may hand back but must not free.
  l.InsertObject(4, "last", &marker);
  EXPECT_EQ(l.ToVector(), (Items{"first", "a", "b", "c", "last"}));
  EXPECT_EQ(l.Objects(4), &marker);
  EXPECT_EQ(l.IndexOfObject(&marker), 4);
  l.Delete(1);
  l.Exchange(0, 3);
  EXPECT_EQ(l.ToVector(), (Items{"last", "b", "c", "first"}));
  EXPECT_EQ(l.Objects(0), &marker) << "objects travel with their strings";
  // The target index counts after the removal: taking "last" from 0 leaves b, c, first, and
  // inserting at 2 puts it before "first".
  l.Move(0, 2);
  EXPECT_EQ(l.ToVector(), (Items{"b", "c", "last", "first"}));
  l.Put(0, "B");
  EXPECT_EQ(l[0], "B");
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, IndexOutOfBoundsMessages) {
  TStringList l = ListOf({"a", "b"});
  // All operations share one list of two items, so a call that changed it before throwing would
  // show in the check after the loop. Exchange(0, 2) must name the bad index, not the valid one.
  struct {
    std::function<void()> op;
    const char* message;
  } cases[] = {
      {[&] { (void)l[2]; }, "List index out of bounds (2)"},
      {[&] { (void)l[-1]; }, "List index out of bounds (-1)"},
      {[&] { l.Delete(5); }, "List index out of bounds (5)"},
      {[&] { l.Exchange(0, 2); }, "List index out of bounds (2)"},
      {[&] { l.Insert(3, "x"); }, "List index out of bounds (3)"},
      {[&] { l.Put(7, "x"); }, "List index out of bounds (7)"},
      {[&] { (void)l.Objects(2); }, "List index out of bounds (2)"},
      {[&] { (void)l.Names(9); }, "List index out of bounds (9)"},
  };
  for (auto& c : cases) {
    try {
      c.op();
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_EQ(l.ToVector(), (Items{"a", "b"})) << "failed calls change nothing";
  l.Insert(2, "end");  // Count itself is a valid insert position
  EXPECT_EQ(l[2], "end");
}

TEST(StringList, TextUsesCrLfAndSplitsAnyBreak) {
  TStringList l = ListOf({"a", "", "b"});
  EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
  // CR LF counts as one break, so this gives four items and no empty one between x and y.
  l.SetText("x\r\ny\nz\rw");
  EXPECT_EQ(l.ToVector(), (Items{"x", "y", "z", "w"}));
  // A final break ends the last line and starts no new one, which lets the output of Text read
  // back unchanged.
  l.SetText("one\r\n");
  EXPECT_EQ(l.ToVector(), (Items{"one"}));
  l.SetText("\r\n\r\n");
  EXPECT_EQ(l.ToVector(), (Items{"", ""}));
  l.SetText("");
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, NamesAndValues) {
  TStringList l = ListOf({"TARGETDIR=C:\\x", "novalue", "Key=a=b", "=anon"});
  EXPECT_EQ(l.Names(0), "TARGETDIR");
  EXPECT_EQ(l.Names(1), "");
  EXPECT_EQ(l.ValueFromIndex(2), "a=b");
  EXPECT_EQ(l.Values("targetdir"), "C:\\x");
  EXPECT_EQ(l.Values("KEY"), "a=b");
  EXPECT_EQ(l.Values("novalue"), "");
  // "novalue" also has an empty name, but without an equals sign it is no match; the search goes
  // on to "=anon" at 3.
  EXPECT_EQ(l.IndexOfName(""), 3);
  // The whole line is rewritten, so the name takes the caller's spelling. An unknown name is
  // appended, and an empty value deletes the line: 4 + 1 - 1 leaves 4.
  l.SetValue("key", "new");
  EXPECT_EQ(l[2], "key=new");
  l.SetValue("Added", "1");
  EXPECT_EQ(l[4], "Added=1");
  l.SetValue("TARGETDIR", "");
  EXPECT_EQ(l.IndexOfName("TARGETDIR"), -1);
  EXPECT_EQ(l.Count(), 4);
}

TEST(StringList, SortedListAndDuplicates) {
  TStringList l;
  l.SetSorted(true);
  for (const char* s : {"pear", "Apple", "fig", "apple"}) l.Add(s);
  EXPECT_EQ(l.ToVector(), (Items{"Apple", "fig", "pear"})) << "duplicates ignored by default";
  int index = -1;
  EXPECT_TRUE(l.Find("FIG", index));
  EXPECT_EQ(index, 1);
  // A failed search still sets index to the insert position: "grape" belongs between "fig" at 1
  // and "pear" at 2.
  EXPECT_FALSE(l.Find("grape", index));
  EXPECT_EQ(index, 2);
  // An ignored duplicate returns the index of the item already there, here "Apple".
  EXPECT_EQ(l.Add("APPLE"), 0);
  EXPECT_THROW(l.Insert(0, "x"), EStringListError);
  l.SetDuplicates(dupError);
  try {
    l.Add("PEAR");
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "String list does not allow duplicates");
  }
  l.SetDuplicates(dupAccept);
  l.Add("PEAR");
  EXPECT_EQ(l.Count(), 4);

  TStringList u = ListOf({"b", "C", "a"});
  // Switching sorting on orders the items already present. Comparing plain bytes would put "C"
  // first, so this order also shows the case folding.
  u.SetSorted(true);
  EXPECT_EQ(u.ToVector(), (Items{"a", "b", "C"}));
}

TEST(StringList, FileRoundTripKeepsBytes) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "engine_base_classes_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const AnsiString file = (dir / "list.txt").string();
  TStringList l = ListOf({"\xe4nsi \xff", "", "last"});
  l.SaveToFile(file);
  // Reading the raw bytes shows that neither the high bytes nor the line ends are converted on the
  // way to disk.
  EXPECT_EQ(ReadFileBytes(file), "\xe4nsi \xff\r\n\r\nlast\r\n");
  TStringList back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.ToVector(), l.ToVector());
  EXPECT_THROW(back.LoadFromFile((dir / "missing.txt").string()), EFOpenError);
  EXPECT_THROW(l.SaveToFile((dir / "no" / "such" / "dir.txt").string()), EFCreateError);
  fs::remove_all(dir);
}

}  // namespace
