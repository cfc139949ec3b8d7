/*
 * Checks how extracted media files are spread to their target folders, and how the list of files
 * to copy is built, when a name cannot be reached through the 8-bit calls. An in-memory file
 * system stands in for the disk: the tests fill its map with wide names, run DistributeMediaFiles
 * or ListMediaCopyItems on it, and compare the files left, the logged calls or the returned items
 * with a table row. The 8-bit and wide calls work on the same map and differ in how a name becomes
 * its key, which makes one road fail where the other succeeds.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "script/MediaAcquireFiles.h"

namespace {

// A file system keyed by wide names. The system code page here keeps ASCII and turns every other
// byte into a character of its own range (0x100 + byte); the media code page turns it into the
// name the media was built with (0x400 + byte - 0x80). So an 8-bit media name with such bytes
// leads nowhere through the 8-bit calls, and the wide name made with the media code page finds
// the file. Files listed through the 8-bit search show "?" for what the code page cannot hold.
class FakeFiles : public TMediaFiles {
 public:
  // The map's order is also the order in which both searches list files, and the expected item
  // lists depend on it: behind the same two letters, ".txt" sorts before "\b.txt".
  std::map<TWideName, std::string> files;     // wide name, content
  std::map<AnsiString, TWideName> shortNames;  // 8.3 path given by the wide search, long path
  // Copies and moves are logged before they are tried, so a failing attempt shows up too. Deletes
  // and folder creation are not logged.
  std::vector<std::string> log;

  // Byte 0xE4 becomes 0x1E4 here and 0x464 in Media, so the two readings of one 8-bit name are
  // different keys. The loop variable is unsigned because a negative char would pass the ASCII
  // check.
  static TWideName System(const AnsiString& s) {
    TWideName w;
    for (unsigned char c : s) w += c < 0x80 ? wchar_t(c) : wchar_t(0x100 + c);
    return w;
  }
  // Reverses System: 0x1E4 goes back to byte 0xE4. A character made by Media, such as 0x464, is
  // outside both ranges and becomes "?", so the result no longer names the file.
  static AnsiString Narrow(const TWideName& w) {
    AnsiString s;
    for (wchar_t c : w) s += c < 0x80 ? char(c) : c >= 0x180 && c < 0x200 ? char(c - 0x100) : '?';
    return s;
  }
  static TWideName Media(const AnsiString& s) {
    TWideName w;
    for (unsigned char c : s) w += c < 0x80 ? wchar_t(c) : wchar_t(0x400 + c - 0x80);
    return w;
  }

  bool FileExists(const AnsiString& f) override { return FileExistsW(System(f)); }
  // Folders exist here just as part of a file's path, so nothing has to be created before a move.
  void ForceFolder(const AnsiString&) override {}
  void ResetAndDelete(const AnsiString& f) override { files.erase(System(f)); }
  bool Copy(const AnsiString& from, const AnsiString& to, bool overwrite) override {
    log.push_back("copy " + from + " > " + to);
    return CopyIn(System(from), System(to), overwrite);
  }
  // Fails for a media name with bytes above 0x7F, because System makes a key that is not in the
  // map. The distribution tests use this to force the change to the wide calls.
  bool Move(const AnsiString& from, const AnsiString& to) override {
    log.push_back("move " + from);
    return MoveIn(System(from), System(to));
  }
  // A plain prefix match, so files in subfolders are listed too. A name holding "?" in place of a
  // lost character is not found by FileExists afterwards.
  std::vector<AnsiString> FindFiles(const AnsiString& folder) override {
    std::vector<AnsiString> out;
    const TWideName w = System(folder);
    for (const auto& [name, _] : files)
      if (name.compare(0, w.size(), w) == 0) out.push_back(Narrow(name));
    return out;
  }
  // Code page 0 is the system's own and any other number is read as the media's, so the fake does
  // not care which number the tests pass.
  TWideName Widen(const AnsiString& text, unsigned codePage) override {
    return codePage == 0 ? System(text) : Media(text);
  }
  bool FileExistsW(const TWideName& f) override { return files.count(f) > 0; }
  void ResetAndDeleteW(const TWideName& f) override { files.erase(f); }
  bool CopyW(const TWideName& from, const TWideName& to, bool overwrite) override {
    log.push_back("copyW " + Narrow(from) + " > " + Narrow(to));
    return CopyIn(from, to, overwrite);
  }
  bool MoveW(const TWideName& from, const TWideName& to) override {
    log.push_back("moveW " + Narrow(from));
    return MoveIn(from, to);
  }
  // Lists the same files as FindFiles, but one with an entry in shortNames appears under that 8.3
  // path, which LongPath can turn back into the wide name.
  std::vector<AnsiString> FindFilesWide(const AnsiString& folder) override {
    std::vector<AnsiString> out;
    const TWideName w = System(folder);
    for (const auto& [name, _] : files) {
      if (name.compare(0, w.size(), w) != 0) continue;
      AnsiString shortName = Narrow(name);
      for (const auto& [s, l] : shortNames)
        if (l == name) shortName = s;
      out.push_back(shortName);
    }
    return out;
  }
  TWideName LongPath(const AnsiString& path) override {
    auto it = shortNames.find(path);
    return it != shortNames.end() ? it->second : System(path);
  }

  std::set<TWideName> Names() const {
    std::set<TWideName> out;
    for (const auto& [name, _] : files) out.insert(name);
    return out;
  }

 private:
  bool CopyIn(const TWideName& from, const TWideName& to, bool overwrite) {
    auto it = files.find(from);
    if (it == files.end() || (!overwrite && files.count(to))) return false;
    files[to] = it->second;
    return true;
  }
  // Refuses an existing target, so a caller that wants to replace a file has to remove the old one
  // first. The source is erased after its content is stored under the new name.
  bool MoveIn(const TWideName& from, const TWideName& to) {
    auto it = files.find(from);
    if (it == files.end() || files.count(to)) return false;
    files[to] = it->second;
    files.erase(from);
    return true;
  }
};

// Built with bytes 0xE4 0xE0 (two letters of the media's code page).
const AnsiString kName = "\xE4\xE0.txt";
// Must stay below kName: objects with dynamic initialisation in one source file are built in the
// order they are defined.
const TWideName kWideName = FakeFiles::Media(kName);
const AnsiString kRoot = "T:\\qorv\\web1\\";
const AnsiString kData = "C:\\Cache\\";

// For ASCII text, where System and Media give the same wide name.
TWideName W(const AnsiString& ascii) { return FakeFiles::System(ascii); }

// One run of the distribution. Each triple in the map is a media name, a file below kRoot and a
// target folder below kData.
struct DistributeCase {
  const char* what;
  std::vector<AnsiString> map;           // triples
  std::set<TWideName> extracted;         // below kRoot
  bool result;
  std::set<TWideName> after;             // every file afterwards
  std::vector<std::string> moves;        // the move and copy calls in order
};

// In the first row "WEB1" matches "web1" without regard to case, while the triple of "other"
// leaves b.txt where it was. In the second row the failing 8-bit move of kName is logged first and
// then repeated as a wide move; z.txt goes wide at once although its name is plain ASCII.
TEST(MediaAcquireFiles, DistributeFallsBackToWideNames) {
  const AnsiString src = kRoot;
  const std::vector<DistributeCase> cases = {
      {"8-bit names move through the 8-bit calls; other media are left alone",
       {"web1", "a.txt", "app", "other", "b.txt", "x", "WEB1", "sub\\c.txt", "app\\sub"},
       {W("a.txt"), W("b.txt"), W("sub\\c.txt")},
       true,
       {W(kRoot + "b.txt"), W(kData + "app\\a.txt"), W(kData + "app\\sub\\c.txt")},
       {"move " + src + "a.txt", "move " + src + "sub\\c.txt"}},
      {"after the first failing move that triple and every later one go wide",
       {"web1", "a.txt", "app", "web1", kName, "app", "web1", "z.txt", "app"},
       {W("a.txt"), kWideName, W("z.txt")},
       true,
       {W(kData + "app\\a.txt"), W(kData + "app\\") + kWideName, W(kData + "app\\z.txt")},
       {"move " + src + "a.txt", "move " + src + kName,
        "moveW " + FakeFiles::Narrow(W(kRoot) + kWideName), "moveW " + src + "z.txt"}},
      {"a wide name in a subfolder keeps the folder's 8-bit form",
       {"web1", "deep\\" + kName, "to"},
       {W("deep\\") + kWideName},
       true,
       {W(kData + "to\\") + kWideName},
       {"move " + src + "deep\\" + kName,
        "moveW " + FakeFiles::Narrow(W(kRoot + "deep\\") + kWideName)}},
      {"the same wide source twice: copied back from the first target, moved on",
       {"web1", kName, "one", "web1", kName, "two"},
       {kWideName},
       true,
       {W(kData + "one\\") + kWideName, W(kData + "two\\") + kWideName},
       {"move " + src + kName, "moveW " + FakeFiles::Narrow(W(kRoot) + kWideName),
        "copyW " + FakeFiles::Narrow(W(kData + "one\\") + kWideName) + " > " +
            FakeFiles::Narrow(W(kRoot) + kWideName),
        "moveW " + FakeFiles::Narrow(W(kRoot) + kWideName)}},
      {"the same 8-bit source twice: copied back through the 8-bit calls",
       {"web1", "a.txt", "one", "web1", "a.txt", "two"},
       {W("a.txt")},
       true,
       {W(kData + "one\\a.txt"), W(kData + "two\\a.txt")},
       {"move " + src + "a.txt", "copy C:\\Cache\\one\\a.txt > " + src + "a.txt",
        "move " + src + "a.txt"}},
      {"a wide move that fails ends the distribution; later triples stay",
       {"web1", "gone.txt", "app", "web1", "a.txt", "app"},
       {W("a.txt")},
       false,
       {W(kRoot + "a.txt")},
       {"move " + src + "gone.txt", "moveW " + src + "gone.txt"}},
      {"a name that leaves its folder stops before anything moves",
       {"web1", "a.txt", "..\\..\\evil", "web1", "b.txt", "app"},
       {W("a.txt"), W("b.txt")},
       false,
       {W(kRoot + "a.txt"), W(kRoot + "b.txt")},
       {}},
  };
  for (const DistributeCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFiles fs;
    for (const TWideName& e : c.extracted) fs.files[W(kRoot) + e] = "data";
    TStringList map;
    for (const AnsiString& s : c.map) map.Add(s);
    EXPECT_EQ(DistributeMediaFiles(fs, map, "web1", kRoot, kData, 1251), c.result);
    EXPECT_EQ(fs.Names(), c.after);
    // Compares order as well as content, so an 8-bit attempt after the change to wide calls would
    // fail the row.
    EXPECT_EQ(fs.log, c.moves);
  }
}

// MoveIn refuses an existing target, so a move alone cannot pass: the old file has to give way
// first. The whole map is compared, which also shows that the source is gone.
TEST(MediaAcquireFiles, DistributeReplacesAnExistingTarget) {
  FakeFiles fs;
  fs.files[W(kRoot) + kWideName] = "new";
  fs.files[W(kData + "app\\") + kWideName] = "old";
  TStringList map;
  // The literals are wrapped because a braced list in a range loop needs elements of one type.
  for (const AnsiString& s : {AnsiString("web1"), kName, AnsiString("app")}) map.Add(s);
  EXPECT_TRUE(DistributeMediaFiles(fs, map, "web1", kRoot, kData, 1251));
  EXPECT_EQ(fs.files, (std::map<TWideName, std::string>{{W(kData + "app\\") + kWideName, "new"}}));
}

struct CopyCase {
  const char* what;
  std::set<TWideName> sourceFiles;             // full wide names
  std::map<AnsiString, TWideName> shortNames;  // what the wide search lists for them
  // file as listed, wide?, target (8-bit when not wide, else the wide target in 8-bit form)
  std::vector<std::tuple<AnsiString, bool, AnsiString>> items;
};

TEST(MediaAcquireFiles, CopyListFallsBackPerTree) {
  const AnsiString s = "D:\\data\\", t = "C:\\Cache\\";
  const TWideName cyr = FakeFiles::Media("\xE4\xE0");
  const std::vector<CopyCase> cases = {
      {"8-bit trees: offline keeps its folder, mergemod goes to the top",
       {W(s + "offline\\a.txt"), W(s + "offline\\deep\\b.txt"), W(s + "mergemod\\m.msm")},
       {},
       {{s + "offline\\a.txt", false, t + "offline\\a.txt"},
        {s + "offline\\deep\\b.txt", false, t + "offline\\deep\\b.txt"},
        {s + "mergemod\\m.msm", false, t + "m.msm"}}},
      {"an unreachable name in offline: that tree from the wide search with long targets, and "
       "every later item wide",
       {W(s + "offline\\a.txt"), W(s + "offline\\") + cyr + L".txt",
        W(s + "offline\\") + cyr + L"\\b.txt", W(s + "mergemod\\m.msm")},
       {{s + "offline\\DA~1.TXT", W(s + "offline\\") + cyr + L".txt"},
        {s + "offline\\DA~2\\B.TXT", W(s + "offline\\") + cyr + L"\\b.txt"}},
       {{s + "offline\\a.txt", true, t + "offline\\a.txt"},
        {s + "offline\\DA~1.TXT", true, FakeFiles::Narrow(W(t + "offline\\") + cyr + L".txt")},
        {s + "offline\\DA~2\\B.TXT", true,
         FakeFiles::Narrow(W(t + "offline\\") + cyr + L"\\b.txt")},
        {s + "mergemod\\m.msm", true, t + "m.msm"}}},
      {"an unreachable name in mergemod only: offline stays 8-bit",
       {W(s + "offline\\a.txt"), W(s + "mergemod\\") + cyr + L".msm"},
       {{s + "mergemod\\DA~1.MSM", W(s + "mergemod\\") + cyr + L".msm"}},
       {{s + "offline\\a.txt", false, t + "offline\\a.txt"},
        {s + "mergemod\\DA~1.MSM", true, FakeFiles::Narrow(W(t) + cyr + L".msm")}}},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFiles fs;
    for (const TWideName& f : c.sourceFiles) fs.files[f] = "x";
    fs.shortNames = c.shortNames;
    const std::vector<TMediaCopyItem> items = ListMediaCopyItems(fs, s, t);
    std::vector<std::tuple<AnsiString, bool, AnsiString>> got;
    for (const TMediaCopyItem& i : items) {
      got.emplace_back(i.file, i.wide, i.wide ? FakeFiles::Narrow(i.wideTarget) : i.target);
      if (i.wide) {
        // The source keeps the path as it was listed, short names included; the long name goes
        // into the target alone.
        EXPECT_EQ(i.wideFile, W(i.file));
      }
    }
    EXPECT_EQ(got, c.items);
  }
}

}  // namespace
