// The removal chain's order and stop rule, and the tool's parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/gac/AssemblyCache.h"

namespace {

// With exits 1 and 0 the second tool ends the chain and the 1.1 tool is not reached. With -1, 5
// and 7 all three run, and the last code changes nothing.
TEST(GacRemovalChain, StopsAtTheFirstToolWhoseLastRunSucceeded) {
  struct Case {
    std::vector<int> exits;  // per tool in turn
    std::vector<std::string> ran;
  } cases[] = {
      {{0}, {"40"}},
      {{1, 0}, {"40", "20"}},
      {{-1, 5, 7}, {"40", "20", "11"}},
      {{1, 1, 0}, {"40", "20", "11"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> written, ran;
    size_t turn = 0;
    // Each callback notes that its path was asked for, which stands for writing the tool. The 1.1
    // tool is passed as a plain path, hence the cap of 2 in the size check below.
    RunGacRemovalChain([&] { written.push_back("40"); return AnsiString("40"); },
                       [&] { written.push_back("20"); return AnsiString("20"); }, "11",
                       [&](const AnsiString& tool) {
                         ran.push_back(tool);
                         // Exit codes are handed out by turn, not by tool name, so a tool run out
                         // of order shows up in ran.
                         return c.exits[turn++];
                       });
    EXPECT_EQ(ran, c.ran);
    // A tool is written only when its turn comes.
    EXPECT_EQ(written.size(), std::min<size_t>(ran.size(), 2));
  }
}

TEST(GacRemovalParameters, NameVersionAndTokenWhenKnown) {
  TMsiAssemblyList list{{"Alpha", "Beta"}, {"1.0.0.0", "2.0.0.0"}, {"0123abcd", ""}};
  EXPECT_EQ(GacRemovalParameters(list),
            (std::vector<AnsiString>{"/u Alpha,Version=1.0.0.0,PublicKeyToken=0123abcd",
                                     "/u Beta,Version=2.0.0.0"}));
  // Two versions for one name: the lists differ and nothing is removed.
  TMsiAssemblyList unequal{{"Alpha"}, {"1.0.0.0", "1.0.0.1"}, {""}};
  EXPECT_TRUE(GacRemovalParameters(unequal).empty());
  EXPECT_TRUE(GacRemovalParameters({}).empty());
}

// The lower-case publickeytoken is found by its mixed-case key, and a field at the end of the
// text, such as "ff", runs to the end without a comma.
TEST(DisplayNameField, EndsAtTheNextCommaWithoutRegardToCase) {
  const AnsiString name = "Lib, Version=1.2.3.4, publickeytoken=89ab, processorArchitecture=x86";
  EXPECT_EQ(DisplayNameField(name, "Version"), "1.2.3.4");
  EXPECT_EQ(DisplayNameField(name, "PublicKeyToken"), "89ab");
  EXPECT_EQ(DisplayNameField("Lib,PublicKeyToken=ff", "PublicKeyToken"), "ff");
  EXPECT_EQ(DisplayNameField("Lib", "Version"), "");
}

}  // namespace
