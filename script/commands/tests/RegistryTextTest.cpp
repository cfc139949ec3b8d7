// The registry value texts of "Read Registry" and "Check Registry".
#include <gtest/gtest.h>

#include <string>

#include "script/commands/RegistryQueries.h"

namespace {

using namespace std::string_literals;

TEST(RegistryText, BinaryTextAndLists) {
  EXPECT_EQ(RegistryBytesToHex("\x0A\xFF\x00"s), "0AFF00");
  EXPECT_EQ(RegistryBytesToHex(""), "");
  struct Case {
    std::string data, text, list;
  } cases[] = {
      {"abc\0"s, "abc", "abc"},
      {"abc"s, "abc", "abc"},  // no terminator stored: nothing is cut off
      {"ab\0c\0\0"s, "ab", "ab$NEWLINE$c"},
      {"a\0\0b\0\0"s, "a", "a"},  // the list ends at its first empty string
      {"\0"s, "", ""},
      {""s, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegistryDataText(c.data), c.text);
    EXPECT_EQ(RegistryMultiSzText(c.data), c.list);
  }
  for (const char* m : {kNoKeyMarker, kNoValueMarker, kUnknownTypeMarker, kReadErrorMarker})
    EXPECT_TRUE(IsRegistryMarker(m));
  EXPECT_FALSE(IsRegistryMarker("no$key"));
}

}  // namespace
