// Order, mask, reparse points, stop requests and result quoting of the file search, over a
// listing kept in memory (the system's order is the order the fake gives).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/FindAllFiles.h"

namespace {

// Folders by path (with trailing "\"), entries in listing order. Masks: "*.*", "*" and "*.ext".
class FakeListing : public TFindListing {
 public:
  std::map<std::string, std::vector<TFindEntry>> folders;
  std::vector<std::string> asked;

  std::vector<TFindEntry> List(const std::string& pattern) override {
    asked.push_back(pattern);
    size_t cut = pattern.rfind('\\') + 1;
    std::string folder = pattern.substr(0, cut), mask = pattern.substr(cut);
    std::vector<TFindEntry> out;
    auto it = folders.find(folder);
    if (it == folders.end()) return out;
    for (const TFindEntry& e : it->second)
      if (Matches(e.name, mask)) out.push_back(e);
    return out;
  }

 private:
  static bool Matches(const std::string& name, const std::string& mask) {
    if (mask == "*.*" || mask == "*") return true;
    if (mask.rfind("*", 0) == 0) {
      std::string tail = mask.substr(1);
      return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    }
    return name == mask;
  }
};

TFindEntry File(const char* n) { return {n, false, false}; }
TFindEntry Dir(const char* n) { return {n, true, false}; }

std::vector<std::string> Items(const TStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

FakeListing DataTree() {
  FakeListing fs;
  // Files come first in the listing: subfolders must still come before them in the result.
  fs.folders["C:\\Data\\"] = {Dir("."), Dir(".."), File("a.txt"), File("a.log"), Dir("Sub"),
                              Dir("Other.log")};
  fs.folders["C:\\Data\\Sub\\"] = {Dir("."), Dir(".."), File("b.txt"), Dir("Deep")};
  fs.folders["C:\\Data\\Sub\\Deep\\"] = {File("c.txt")};
  fs.folders["C:\\Data\\Other.log\\"] = {File("d.txt")};
  return fs;
}

}  // namespace

TEST(FindAllFiles, ContentsBeforeFolderSubfoldersBeforeFiles) {
  struct Case { bool recurse, folders; std::vector<std::string> result; };
  const Case cases[] = {
      {true, true, {"C:\\Data\\Sub\\Deep\\c.txt", "C:\\Data\\Sub\\Deep", "C:\\Data\\Sub\\b.txt",
                    "C:\\Data\\Sub", "C:\\Data\\Other.log\\d.txt", "C:\\Data\\Other.log",
                    "C:\\Data\\a.txt"}},
      {true, false, {"C:\\Data\\Sub\\Deep\\c.txt", "C:\\Data\\Sub\\b.txt",
                     "C:\\Data\\Other.log\\d.txt", "C:\\Data\\a.txt"}},
      // The mask filters files only: a folder named like no match is listed all the same.
      {false, true, {"C:\\Data\\Sub", "C:\\Data\\Other.log", "C:\\Data\\a.txt"}},
      {false, false, {"C:\\Data\\a.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.recurse) + std::to_string(c.folders));
    FakeListing fs = DataTree();
    auto list = FindAllFilesWith(fs, "C:\\Data\\*.txt", c.recurse, c.folders);
    EXPECT_EQ(Items(*list), c.result);
  }
}

TEST(FindAllFiles, ReparsePointListedButNotEntered) {
  FakeListing fs;
  fs.folders["C:\\T\\"] = {{"Link", true, true}, File("x.txt")};
  // Behind the link lies, say, the whole drive: nothing of it may be listed.
  fs.folders["C:\\T\\Link\\"] = {File("secret.txt")};
  auto list = FindAllFilesWith(fs, "C:\\T\\*.*", true, true);
  EXPECT_EQ(Items(*list), (std::vector<std::string>{"C:\\T\\Link", "C:\\T\\x.txt"}));
  for (const auto& p : fs.asked) EXPECT_EQ(p.find("Link"), std::string::npos) << p;
}

TEST(FindAllFiles, MissingFolderGivesEmptyList) {
  FakeListing fs;
  EXPECT_EQ(FindAllFilesWith(fs, "C:\\Nowhere\\*.*", true, true)->Count(), 0);
}

TEST(FindAllFilesReporting, ReportsFoldersAndFilesAndStopsWhenAsked) {
  FakeListing fs = DataTree();
  std::vector<int> positions;
  std::vector<std::string> texts;
  TFindReporting r;
  r.folderVisited = [&](int p) { positions.push_back(p); };
  r.fileFound = [&](const std::string& t) { texts.push_back(t); };
  auto list = FindAllFilesWith(fs, "C:\\Data\\*.txt", true, false, &r);
  EXPECT_EQ(list->Count(), 4);
  ASSERT_EQ(positions.size(), 4u);  // Data, Sub, Deep, Other.log
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_EQ(positions[i], (positions[i - 1] + 1) % 101);
  EXPECT_EQ(texts, Items(*list));

  // A stop after the first file found: the folder that found it gives up its further passes,
  // and so does every folder above it; what was found so far is kept.
  bool stop = false;
  r.fileFound = [&](const std::string&) { stop = true; };
  r.stopRequested = [&] { return stop; };
  auto partial = FindAllFilesWith(fs, "C:\\Data\\*.txt", true, true, &r);
  EXPECT_EQ(Items(*partial), (std::vector<std::string>{"C:\\Data\\Sub\\Deep\\c.txt"}));
}

TEST(FindAllFilesReporting, CounterWrapsAfterHundred) {
  FakeListing fs;
  fs.folders["C:\\E\\"] = {};
  int last = -1;
  bool wrapped = false;
  TFindReporting r;
  r.folderVisited = [&](int p) {
    if (last == 100) wrapped = p == 0;
    EXPECT_LE(p, 100);
    last = p;
  };
  for (int i = 0; i < 202; ++i) FindAllFilesWith(fs, "C:\\E\\*.*", false, false, &r);
  EXPECT_TRUE(wrapped);
}

TEST(FindAllFiles, ResultText) {
  struct Case { std::vector<std::string> items; std::string text; };
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"C:\\Data\\Sub\\b.txt", "C:\\Data\\Sub", "C:\\Data\\a.txt"},
       "C:\\Data\\Sub\\b.txt|C:\\Data\\Sub|C:\\Data\\a.txt"},
      {{"C:\\Program Files\\x.txt", "C:\\a"}, "\"C:\\Program Files\\x.txt\"|C:\\a"},
      {{"a\"b", "c|d", "e\tf"}, "\"a\"\"b\"|\"c|d\"|\"e\tf\""},
  };
  for (const auto& c : cases) {
    TStringList l;
    for (const auto& s : c.items) l.Add(s);
    EXPECT_EQ(FindFilesResultText(l), c.text);
  }
}
