// The stored form of the undo log: the exact bytes the four files get for the records the
// actions make, how damaged files read back, and the list-value removal rules.
#include <gtest/gtest.h>

#include "backends/native/UndoLogFormat.h"

using namespace undolog;

TEST(UndoLogFormat, RecordsReadBackAndFilesOfUnequalLengthPad) {
  std::vector<TUndoRecord> records = {
      {"Delete File", "\"C:\\Program Files\\a b.dll\"", 1024, "Win32"},
      {"Delete Registry", "-2147483646,Software\\X,,Software\\X", 1024, "x64"},
      {"", "", 0, ""},
  };
  // The third record is empty in every field and still gets its weight line, 0. That keeps it as a
  // record of its own in the round trip instead of letting it vanish at the end.
  TUndoLogFiles files = FormatUndoLog(records);
  EXPECT_EQ(files.Text[ufWeight], "1024\r\n1024\r\n0\r\n");
  EXPECT_EQ(ParseUndoLog(files), records);

  TUndoLogFiles damaged;
  // A lone CR, a lone LF and a CR LF pair all end a line, so this text holds three elements. They
  // are matched by position with the data a and b; the third gets empty data.
  damaged.Text[ufElements] = "Delete File\rDelete Folder\nUnshare File\r\n";
  damaged.Text[ufData] = "a\r\nb";
  // The longest file sets the number of records: four weights give four, and the closing line
  // break adds no fifth. 12x is not a number and reads as 0, -5 keeps its sign, and 7 is found
  // between its blanks.
  damaged.Text[ufWeight] = "12x\r\n-5\r\n 7 \r\n99\r\n";
  damaged.Text[ufBitness] = "";
  const std::vector<TUndoRecord> expected = {{"Delete File", "a", 0, ""},
                                             {"Delete Folder", "b", -5, ""},
                                             {"Unshare File", "", 7, ""},
                                             {"", "", 99, ""}};
  EXPECT_EQ(ParseUndoLog(damaged), expected);
}

TEST(UndoLogFormat, ARecordWithALineBreakIsNotStored) {
  // Records are matched across the files by line number, so a break inside a field would shift the
  // later lines of that file against the other three.
  for (const char* bad : {"a\rb", "a\nb", "x\r\n"}) {
    TUndoRecord r{"Delete File", bad, 1024, "Win32"};
    EXPECT_FALSE(IsStorableRecord(r)) << bad;
    TUndoLogFiles files;
    EXPECT_THROW(AppendRecordLines(files, r), EArgumentException);
    // The refusal has to come before the first append, or an element line would stand there
    // without its data.
    EXPECT_TRUE(files.Text[ufElements].empty());
  }
  // Other bytes, a NUL included, are kept as they are.
  const std::vector<TUndoRecord> odd = {{"Delete File", AnsiString("a\0b\t\xff", 5), 1, "Win32"}};
  // The length 5 is passed because a plain C string would end at the NUL.
  EXPECT_EQ(ParseUndoLog(FormatUndoLog(odd)), odd);
}

TEST(UndoLogFormat, RegistryRootsAsSignedHandles) {
  const struct {
    int number;
    const char* text;
    const char* name;
  } roots[] = {{0, "-2147483648", "HKEY_CLASSES_ROOT"},
               {1, "-2147483647", "HKEY_CURRENT_USER"},
               {2, "-2147483646", "HKEY_LOCAL_MACHINE"},
               {3, "-2147483645", "HKEY_USERS"}};
  for (auto& r : roots) {
    EXPECT_EQ(RootHandleText(r.number), r.text);
    int32_t handle = 0;
    ASSERT_TRUE(RootFromHandleText(r.text, handle));
    // The text is the 32-bit handle read as signed: 0x80000002 is 2147483650, and less 2^32 that
    // is -2147483646.
    EXPECT_EQ(static_cast<uint32_t>(handle), 0x80000000u + r.number);
    EXPECT_EQ(RootDisplayName(handle), r.name);
  }
  // The match is exact: the unsigned form, a trailing blank and hexadecimal are refused, not
  // converted.
  for (const char* other : {"-2147483644", "2147483648", "0", "", "-2147483646 ", "$80000002"}) {
    int32_t handle = 0;
    EXPECT_FALSE(RootFromHandleText(other, handle)) << other;
  }
  EXPECT_EQ(RootDisplayName(0), "");
}

TEST(UndoLogFormat, DataLinesSplitForTheirElement) {
  const struct {
    const char* element;
    const char* line;
    std::vector<AnsiString> items;
  } cases[] = {
      // One item: a path with blanks stays whole; a multi-item element splits it again.
      {"Delete File", "\"C:\\Program Files\\a.dll\"", {"C:\\Program Files\\a.dll"}},
      {"Delete File", "\"a,b\"", {"a,b"}},
      {"Remove ODBC DSN", "\"\"\"My DSN\"\",Drv,TRUE\"", {"My DSN", "Drv", "TRUE"}},
      // Wrapped three times still unwraps.
      {"Remove ODBC DSN", "\"\"\"a,b\"\"\"", {"a", "b"}},
      // Items listed one by one are not split further.
      {"Delete Registry", "-2147483646,\"Software\\A B\",v", {"-2147483646", "Software\\A B", "v"}},
      {"Delete Folder", "C:\\X\\Y,C:\\X", {"C:\\X\\Y", "C:\\X"}},
      // An item equal to its line ends the splitting.
      {"Delete Environment", "abc", {"abc"}},
      {"Remove INI Entry", "", {}},
  };
  // For the first ODBC line, one pass gives the single item "My DSN",Drv,TRUE and a second pass
  // splits that into three. Delete File stops after one pass, so a,b stays one path.
  for (auto& c : cases) EXPECT_EQ(SplitUndoData(c.element, c.line), c.items) << c.line;
}

TEST(UndoLogFormat, EnvironmentItemsMatchWhole) {
  // A separator in the value goes with the item, at its front or its end. A bare C:\B from the
  // middle leaves the separators on both sides, hence C:\A;;C:\D.
  const struct {
    const char* text;
    const char* value;
    bool removed;
    const char* after;
  } cases[] = {
      {"C:\\A;C:\\Bin;C:\\B", ";C:\\B", true, "C:\\A;C:\\Bin"},
      {"C:\\B;C:\\Bin", "C:\\B;", true, "C:\\Bin"},
      {"C:\\A;C:\\B", ";C:\\B", true, "C:\\A"},
      {"C:\\B", "C:\\B", true, ""},
      {"C:\\A;C:\\B;C:\\D", "C:\\B", true, "C:\\A;;C:\\D"},
      {"C:\\Bin;C:\\A", "C:\\B", false, "C:\\Bin;C:\\A"},
      {"C:\\A;C:\\Bin", ";C:\\B", false, "C:\\A;C:\\Bin"},
      {"C:\\A;c:\\b", ";C:\\B", false, "C:\\A;c:\\b"},  // case counts
      {"", "x", false, ""},
      {"x", "", false, "x"},
  };
  for (auto& c : cases) {
    AnsiString text = c.text;
    EXPECT_EQ(RemoveEnvironmentItem(text, c.value), c.removed) << c.text << " - " << c.value;
    EXPECT_EQ(text, c.after) << c.text << " - " << c.value;
  }
}

TEST(UndoLogFormat, IniListItemsMatchWhole) {
  // Unlike environment items, these ignore case and the blanks around them. The remaining items
  // keep the list's own separator style, so "a, b, c" gives "a, c" and "a,b,c" gives "a,c".
  const struct {
    const char* text;
    const char* value;
    bool removed;
    const char* after;
  } cases[] = {
      {"a, b, c", "b", true, "a, c"},
      {"a, b, c", "c", true, "a, b"},
      {"a, b, c", "a", true, "b, c"},
      {"a, b, c", "x", false, "a, b, c"},
      {"a,b,c", "B", true, "a,c"},
      {"ab, b", "b", true, "ab"},
      {"b, ab", "b", true, "ab"},
      {"abc", "b", false, "abc"},
      {"  b ", "B", true, ""},
      {"bc, b", "b", true, "bc"},
  };
  for (auto& c : cases) {
    AnsiString text = c.text;
    EXPECT_EQ(RemoveIniListItem(text, c.value), c.removed) << c.text << " - " << c.value;
    EXPECT_EQ(text, c.after) << c.text << " - " << c.value;
  }
}
