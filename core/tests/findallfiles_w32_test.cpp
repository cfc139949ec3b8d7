// The file search on a real tree: the system's listing order is not sorted, so the test checks
// the set and the order rules between entries.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "core/FindAllFiles_w32.h"
#include "w32_temp_dir.h"

namespace {
int IndexIn(const TStringList& l, const std::string& s) {
  for (int i = 0; i < l.Count(); ++i)
    if (l[i] == s) return i;
  return -1;
}
}  // namespace

TEST(FindAllFilesOnDisk, OrderMaskAndQuoting) {
  TempTree t("findall");
  const std::string d = t.Path() + "Data\\";
  t.File("Data\\a.txt");
  t.File("Data\\a.log");
  t.File("Data\\Sub\\b.txt");
  t.File("Data\\Sp ace\\c.txt");
  t.File("Data\\Sp ace\\Inner.log\\d.txt");
  auto list = FindAllFiles(d + "*.txt", true, true);
  std::set<std::string> got;
  for (int i = 0; i < list->Count(); ++i) got.insert((*list)[i]);
  const std::set<std::string> want = {d + "a.txt",          d + "Sub\\b.txt", d + "Sub",
                                      d + "Sp ace\\c.txt",  d + "Sp ace",
                                      d + "Sp ace\\Inner.log\\d.txt", d + "Sp ace\\Inner.log"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(list->Count(), 7);
  // Contents before their folder; the folder's own files after all its subfolders.
  EXPECT_LT(IndexIn(*list, d + "Sub\\b.txt"), IndexIn(*list, d + "Sub"));
  EXPECT_LT(IndexIn(*list, d + "Sp ace\\Inner.log"), IndexIn(*list, d + "Sp ace\\c.txt"));
  EXPECT_LT(IndexIn(*list, d + "Sp ace\\c.txt"), IndexIn(*list, d + "Sp ace"));
  EXPECT_EQ(IndexIn(*list, d + "a.txt"), 6);

  const std::string text = FindFilesResultText(*list);
  EXPECT_NE(text.find("\"" + d + "Sp ace\\c.txt\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"" + d + "Sp ace\"|"), std::string::npos) << text;
  if (d.find(' ') == std::string::npos) {
    EXPECT_NE(text.find("|" + d + "a.txt"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"" + d + "Sub"), std::string::npos) << text;
  }

  auto flat = FindAllFiles(d + "*.txt", false, false);
  ASSERT_EQ(flat->Count(), 1);
  EXPECT_EQ((*flat)[0], d + "a.txt");
  EXPECT_EQ(FindAllFiles(t.Path() + "Nowhere\\*.*", true, true)->Count(), 0);
}
