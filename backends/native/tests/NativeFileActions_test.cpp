// The file actions against an in-memory file system: the InstallFileTable walk, the shared copy
// (overwrite decision, locked targets, missing folders, undo records, progress by bytes),
// Install Files' flags, SharedDlls counts and self-registration, Install Assembly, Copy/Move
// Local Files, and the folders the actions refuse.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "backends/native/NativeEngine.h"
#include "core/VariableManager.h"

namespace {

using TLines = std::vector<AnsiString>;

// A fake file is plain data held by value, so a copy in the maps carries size, version, date and
// attributes together. The defaults describe an empty, unlocked file with no version.
struct TFakeFile {
  int64_t size = 0;
  uint16_t version[4] = {0, 0, 0, 0};
  int64_t modified = 0;
  uint32_t attributes = 0x80;
  // Only ClearTargetFile looks at this; the copy methods write over a locked file without
  // objection, so a test sees the lock only through the path that asks first.
  bool locked = false;
};

// Stands in for the machine: actions change the maps, and calls with outside effects are only
// written to lists that the tests compare. Paths are matched as exact strings, case included, so a
// test must spell a path just as the action builds it.
class TFileHost : public TNativeHost {
 public:
  std::map<AnsiString, TFakeFile> Files;
  // Folder names are stored without a trailing backslash; anything put in here directly must
  // follow that, or DirectoryExists will not find it.
  std::set<AnsiString> Dirs;
  TLines Table;
  TLines Trace_;
  std::vector<std::pair<AnsiString, AnsiString>> Undo;
  // Tickets as AddUndoEntry returned them, so 1 means the first entry of Undo, not index 1.
  std::vector<uint64_t> Dropped;
  // A missing key means that no count is stored, which the actions see as different from a stored
  // zero.
  std::map<AnsiString, uint32_t> Shared;
  TLines Registered, RunOnce, Reboot, AssemblyCalls;
  std::vector<int64_t> Positions;
  // Failures by destination: the copy with progress and the plain copy fail this many times.
  std::map<AnsiString, int> ExFaults, PlainFaults;
  // The copy routine is called once with this share of the file (0: never, as on Wine).
  int RoutinePercent = 0;
  bool RoutineStops = false;  // the start is stopped while the routine reports
  // What Terminated reports. CopyWithProgress raises it when RoutineStops is set, and nothing in
  // the host lowers it again.
  bool Stopping = false;
  bool AssemblyResult = true;
  bool WriteThenFail = false;  // the plain copy writes the destination, then reports failure
  int Placeholders = 0;
  TNativeAnswer OverwriteAnswer = TNativeAnswer::No;
  TLines OverwriteQuestions;

  void Trace(const AnsiString& line) override { Trace_.push_back(line); }
  bool Terminated() override { return Stopping; }
  void ReportProgress(const AnsiString&, int64_t position, int64_t) override {
    Positions.push_back(position);
  }
  bool DirectoryExists(const AnsiString& path) override {
    return Dirs.count(ExcludeTrailingPathDelimiter(path)) > 0;
  }
  // Records the given folder alone, not its parents, so a parent counts as existing only if it was
  // added itself.
  bool ForceDirectories(const AnsiString& path, uint32_t& code) override {
    Dirs.insert(ExcludeTrailingPathDelimiter(path));
    return true;
  }
  // A missing file returns the default facts, and only a found one sets exists. The date text is
  // derived from the number, so 100 gives "date100".
  TFileFacts FileFacts(const AnsiString& path) override {
    TFileFacts f;
    auto it = Files.find(path);
    if (it == Files.end()) return f;
    f.exists = true;
    for (int i = 0; i < 4; ++i) f.version[i] = it->second.version[i];
    f.modified = it->second.modified;
    f.dateText = "date" + IntToStr(f.modified);
    return f;
  }
  // The question is kept before the prepared answer goes back, so a test can check both the
  // wording and how often the user was asked.
  TNativeAnswer AskOverwrite(const AnsiString& text) override {
    OverwriteQuestions.push_back(text);
    return OverwriteAnswer;
  }
  const std::vector<AnsiString>& InstallFileTable() override { return Table; }
  AnsiString DataDir() override { return "C:\\data"; }
  bool FileExists(const AnsiString& path) override { return Files.count(path) > 0; }
  int64_t FileSize(const AnsiString& path) override {
    auto it = Files.find(path);
    return it == Files.end() ? 0 : it->second.size;
  }
  bool CopyWithProgress(const AnsiString& source, const AnsiString& destination,
                        TCopyProgress& progress, uint32_t& code) override {
    // A planned failure returns before the progress object hears anything, so such a call adds no
    // bytes and leaves the destination untouched.
    if (Fail(ExFaults, destination, code)) return false;
    // The stop has to be raised before Transferred is called, because the progress object is
    // expected to notice it during that call and return false.
    if (RoutineStops) Stopping = true;
    // With 1000 bytes and 40 percent the routine reports 400 once, and nothing reports the
    // remaining 600. A false return aborts the copy before Put, so no destination appears.
    if (RoutinePercent && !progress.Transferred(Files[source].size * RoutinePercent / 100)) {
      code = 1235;
      return false;
    }
    return Put(source, destination, code);
  }
  bool PlainCopy(const AnsiString& source, const AnsiString& destination,
                 uint32_t& code) override {
    if (Fail(PlainFaults, destination, code)) return false;
    // Models a copy whose result contradicts the disk: the destination is there, yet the caller
    // gets false and an error code.
    if (WriteThenFail) {
      Put(source, destination, code);
      code = 5;
      return false;
    }
    return Put(source, destination, code);
  }
  bool MoveWithProgress(const AnsiString& source, const AnsiString& destination,
                        TCopyProgress& progress, uint32_t& code) override {
    // A move is a copy followed by removing the source, so it shares the copy's planned failures
    // and stops, and a failed move leaves the source where it was.
    if (!CopyWithProgress(source, destination, progress, code)) return false;
    Files.erase(source);
    return true;
  }
  bool PlainMove(const AnsiString& source, const AnsiString& destination,
                 uint32_t& code) override {
    if (!PlainCopy(source, destination, code)) return false;
    Files.erase(source);
    return true;
  }
  uint32_t RemoveFile(const AnsiString& path) override {
    Files.erase(path);
    return 0;
  }
  uint32_t SetAttributes(const AnsiString& path, uint32_t attributes) override {
    // The check comes first because indexing the map with an unknown path would create that file.
    if (!Files.count(path)) return 2;
    Files[path].attributes = attributes;
    return 0;
  }
  // Returns true only for a locked target. An unlocked one is erased here, before the new bytes
  // arrive, so a target that a test still finds with its old version was not cleared for a copy.
  bool ClearTargetFile(const AnsiString& file, bool, bool& movedAside) override {
    movedAside = false;
    auto it = Files.find(file);
    if (it == Files.end()) return false;
    if (it->second.locked) return true;
    Files.erase(it);
    return false;
  }
  AnsiString NewMovePlaceholder() override {
    // Numbering starts at 0 and follows the order of requests, which lets tests name move.0 and
    // move.1 in advance.
    const AnsiString path = "C:\\cache\\move." + IntToStr(Placeholders++);
    // The placeholder exists as an empty file from the start; a later copy onto it replaces the
    // whole entry, attributes included.
    Files[path] = TFakeFile{};
    return path;
  }
  bool MoveFileAtReboot(const AnsiString& source, const AnsiString& destination) override {
    // Only the request is noted. The bytes stay under the placeholder's name, and the locked
    // target keeps its old entry.
    Reboot.push_back(source + ">" + destination);
    return true;
  }
  bool ReadSharedCount(const AnsiString& file, uint32_t& count) override {
    auto it = Shared.find(file);
    // Returning false leaves count untouched, so the caller has to test the result before using
    // the number.
    if (it == Shared.end()) return false;
    count = it->second;
    return true;
  }
  uint32_t WriteSharedCount(const AnsiString& file, uint32_t count) override {
    Shared[file] = count;
    return 0;
  }
  AnsiString ImagePlatform(const AnsiString& file) override {
    // The platform is read from the path text, folders included: b64.dll gives x64, and so would
    // any file below a folder with 64 in its name.
    return file.find("64") != AnsiString::npos ? "x64" : "Win32";
  }
  void RegisterServerExe(const AnsiString& file) override { Registered.push_back("exe " + file); }
  void RunRegsvr32(const AnsiString& file, const AnsiString& folder,
                   const AnsiString& platform) override {
    Registered.push_back("regsvr32 " + file + " in " + folder + " as " + platform);
  }
  void AddRunOnceRegistration(const AnsiString& registrar, const AnsiString& file) override {
    RunOnce.push_back(registrar + "|" + file);
  }
  // The calls are kept in the host and not here, so they can still be checked after the action has
  // released its cache object. The host must outlive the cache, which holds only a reference.
  class TCache : public TAssemblyCache {
   public:
    explicit TCache(TFileHost& host) : host_(host) {}
    bool InstallAssembly(const AnsiString& source, const AnsiString& reference,
                         bool force) override {
      host_.AssemblyCalls.push_back(source + "|" + reference + (force ? "|force" : ""));
      return host_.AssemblyResult;
    }

   private:
    TFileHost& host_;
  };
  std::unique_ptr<TAssemblyCache> CreateAssemblyCache() override {
    return std::make_unique<TCache>(*this);
  }
  AnsiString ProductCode() override { return "{PRODUCT}"; }
  std::vector<AnsiString> FindAllFiles(const AnsiString& pathAndMask, bool recurse) override {
    // Masks here are "*" or "*.ext" on the folder of pathAndMask.
    const AnsiString folder = ExtractFilePath(pathAndMask), mask = ExtractFileName(pathAndMask);
    const AnsiString ext = mask.size() > 1 ? mask.substr(1) : AnsiString();
    std::vector<AnsiString> out;
    for (const auto& f : Files) {
      const AnsiString& path = f.first;
      if (path.compare(0, folder.size(), folder) != 0) continue;
      if (!recurse && ExtractFilePath(path) != folder) continue;
      // The length test must come first: with a path shorter than the ending, the unsigned
      // subtraction would wrap and compare would throw.
      if (mask != "*" && (path.size() < ext.size() ||
                          path.compare(path.size() - ext.size(), ext.size(), ext) != 0))
        continue;
      out.push_back(path);
    }
    return out;
  }
  uint64_t AddUndoEntry(const AnsiString& action, const AnsiString& data) override {
    Undo.emplace_back(action, data);
    // The ticket is the size after adding, so the first entry gets 1 and no entry gets 0.
    return Undo.size();
  }
  // Dropping is only noted and Undo keeps the entry. A test about failed copies therefore has to
  // look at Dropped, since Undo alone still lists the file.
  void DropUndoEntry(uint64_t ticket) override { Dropped.push_back(ticket); }

 private:
  // The count says how many more calls fail: 1 fails once and then lets the copy through, 0 or a
  // missing key does not fail, and a negative count is not decremented, so -1 fails every time.
  bool Fail(std::map<AnsiString, int>& faults, const AnsiString& destination, uint32_t& code) {
    auto it = faults.find(destination);
    if (it == faults.end() || it->second == 0) return false;
    if (it->second > 0) --it->second;
    code = 5;
    return true;
  }
  // Writes the destination as a full copy of the source, replacing whatever was there. A missing
  // source gives false and creates nothing.
  bool Put(const AnsiString& source, const AnsiString& destination, uint32_t& code) {
    auto it = Files.find(source);
    if (it == Files.end()) {
      code = 2;
      return false;
    }
    TFakeFile copy = it->second;
    // The lock belongs to the file in use at the old place, not to its bytes, so it does not
    // travel with the copy.
    copy.locked = false;
    Files[destination] = copy;
    return true;
  }
};

// Each test gets a new fixture and so a new host, but the variables live outside it and are
// cleared in SetUp. Tests that loop over cases share one host and must reset by hand what the
// previous case left.
class NativeFileActions : public ::testing::Test {
 protected:
  TFileHost host;
  void SetUp() override {
    ClearVariables();
    SetVariable("NATIVE_PROGRESS", "0", "test");
    // With IGNORE a failed file does not fail the run by itself; tests that need another outcome
    // set a flag or change this variable.
    SetVariable("NATIVE_ERROR", "IGNORE", "test");
    // C:\App is left out on purpose of the setup's folders: a test that does not add it will see a
    // Create Folder record and its trace lines.
    host.Dirs = {"C:\\data", "C:\\cache"};
  }
  // Puts a source file below DataDir. Its date of 100 is later than the 50 that Existing uses by
  // default, so with equal versions the source is the newer one.
  void Media(const AnsiString& name, int64_t size, uint16_t major = 0) {
    TFakeFile f;
    f.size = size;
    f.version[0] = major;
    f.modified = 100;
    host.Files["C:\\data\\" + name] = f;
  }
  // Places a file on the target side and registers the folder that holds it, so that folder is not
  // created again. Its 7 bytes are what the queued progress test counts.
  void Existing(const AnsiString& path, uint16_t major = 0, int64_t modified = 50) {
    TFakeFile f;
    f.size = 7;
    f.version[0] = major;
    f.modified = modified;
    host.Files[path] = f;
    host.Dirs.insert(ExcludeTrailingPathDelimiter(ExtractFilePath(path)));
  }
  // An Install Files line: header 0000000A, target C:\App; flags by position 2..9.
  TNativeRun Install(std::map<int, bool> flags = {}, const AnsiString& folder = "C:\\App") {
    TLines p = {"0000000A", folder};
    // Asking count first keeps the lookup from adding absent positions to the map; a position not
    // given becomes FALSE.
    for (int i = 2; i <= 9; ++i) p.push_back(flags.count(i) && flags[i] ? "TRUE" : "FALSE");
    return Run("Install Files", p);
  }
  // Runs one action either directly or as the single item of a DELAYEDINSTALL queue. The
  // parameters travel as CommaText, which quotes entries where needed, so empty ones and names
  // with spaces keep their positions. The returned run does nothing until Execute is called.
  TNativeRun Run(const AnsiString& action, const TLines& params, bool queued = false) {
    TStringList list;
    for (const AnsiString& s : params) list.Add(s);
    if (!queued) return TNativeRun(host, action, list.CommaText(), 7, 1 << 20, {}, 0);
    return TNativeRun(host, "DELAYEDINSTALL", "", 0, 0, {{action, 7, list.CommaText(), "Win32"}},
                      1 << 20);
  }
  // Needs at least one trace line, so call it after a run. With a single line both ends meet and
  // the result is empty; with more, the first and last are cut off. It treats the whole trace as
  // one run, so clear Trace_ between runs.
  TLines Body() const {
    // The trace between the frame lines of an immediate run.
    return TLines(host.Trace_.begin() + 1, host.Trace_.end() - (host.Trace_.size() > 1 ? 1 : 0));
  }
};

TEST(InstallFileGroup, WalkEdgeCases) {
  // Entries go in twos. A header sits at an even index with NEWHEADER after it, and its pairs run
  // until the next such header. Group 0000000B starts at index 6, so its pairs are at 8 and 10,
  // and the header at 12 ends it. The repeated 0000000C at 14 leaves the group at 12 without
  // pairs.
  const TLines table = {"0000000A", "NEWHEADER", "a.dll",     "",          "sub\\b.dll", "bin",
                        "0000000B", "NEWHEADER", "c.dll",     "0000000A", "d.dll",      "lib",
                        "0000000C", "NEWHEADER", "0000000C",  "NEWHEADER"};
  using P = std::vector<TInstallFilePair>;
  const struct {
    const char* name;
    TLines table;
    AnsiString header;
    P pairs;
  } kCases[] = {
      {"first group", table, "0000000A", P{{"a.dll", ""}, {"sub\\b.dll", "bin"}}},
      // A second entry that reads like a header is not one: it stands at an odd index.
      {"middle group", table, "0000000B", P{{"c.dll", "0000000A"}, {"d.dll", "lib"}}},
      {"group with no pairs", table, "0000000C", P{}},
      {"unknown header", table, "0000000F", P{}},
      {"empty table", {}, "0000000A", P{}},
      {"header last, no marker", {"x.dll", "y", "0000000A"}, "0000000A", P{}},
      {"odd line at the end", {"0000000A", "NEWHEADER", "a.dll", "", "b.dll"}, "0000000A",
       P{{"a.dll", ""}}},
      {"header only at an odd index", {"x.dll", "0000000A", "NEWHEADER", "z"}, "0000000A", P{}},
  };
  // The walk must also stop cleanly at the end of the table: a last file name with no partner,
  // such as b.dll, is left out instead of being paired with nothing.
  for (const auto& c : kCases) EXPECT_EQ(InstallFileGroup(c.table, c.header), c.pairs) << c.name;
}

TEST(NativeFolders, EmptyAndRootFolders) {
  // Dots are resolved before the decision: C:\App\.. ends at the drive and is refused, while
  // C:\a\..\b ends at C:\b and is accepted. A share counts as a root until a folder follows it,
  // and a relative name is accepted.
  const struct {
    const char* folder;
    bool refused;
  } kCases[] = {
      {"", true},           {"C:", true},          {"C:\\", true},        {"c:/", true},
      {"\\", true},         {"C:\\App\\..", true}, {"C:\\.\\", true},     {"\\\\srv\\share", true},
      {"\\\\srv\\share\\", true}, {"\\\\srv", true}, {"C:\\App", false},  {"C:\\App\\", false},
      {"C:\\a\\..\\b", false},    {"\\\\srv\\share\\x", false},  {"sub", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsEmptyOrRootFolder(c.folder), c.refused) << c.folder;
}

TEST_F(NativeFileActions, InstallsAGroupWithNestedFolders) {
  // The second entry of a pair is a folder below the target, or empty for the target itself. The
  // group 0000000B is there to show that the walk stops before it.
  host.Table = {"0000000A", "NEWHEADER", "a.dll", "", "b.txt", "doc", "0000000B", "NEWHEADER",
                "other.dll", ""};
  Media("a.dll", 1000);
  Media("b.txt", 300);
  Media("other.dll", 5);
  TNativeRun run = Install();
  run.Execute();
  EXPECT_EQ(run.Result, 1);
  EXPECT_TRUE(host.Files.count("C:\\App\\a.dll"));
  EXPECT_TRUE(host.Files.count("C:\\App\\doc\\b.txt"));
  EXPECT_FALSE(host.Files.count("C:\\App\\other.dll"));
  EXPECT_EQ(Body(), (TLines{"        <Install Files>", "        <Create Folder>",
                            "        < C:\\App\\ >", "        </Create Folder>",
                            "        < C:\\App\\a.dll >", "        <Create Folder>",
                            "        < C:\\App\\doc\\ >", "        </Create Folder>",
                            "        < C:\\App\\doc\\b.txt >", "        </Install Files>"}));
  // A folder's record comes before those of the files in it, and doc is recorded only when the
  // first file needs it.
  EXPECT_EQ(host.Undo, (std::vector<std::pair<AnsiString, AnsiString>>{
                           {"Create Folder", "C:\\App\\"},
                           {"Create File", "C:\\App\\a.dll"},
                           {"Create Folder", "C:\\App\\doc\\"},
                           {"Create File", "C:\\App\\doc\\b.txt"}}));
  // Nested folders add nothing; the files add their bytes once.
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "1300");
}

// However the copy goes, a file's bytes count once.
TEST_F(NativeFileActions, ProgressCountsEachFileOnce) {
  // The fault columns are counts for the host: 1 fails once and -1 fails every time. In the row
  // where the routine saw 40 percent, 400 bytes are already reported, so the end must bring the
  // total to 1000 and not to 1400.
  const struct {
    const char* name;
    int routinePercent;
    int exFaults, plainFaults;
    bool writeThenFail;
    bool copied;
    const char* progress;
  } kCases[] = {
      {"routine never called", 0, 0, 0, false, true, "1000"},
      {"routine saw part of it", 40, 0, 0, false, true, "1000"},
      {"copy with progress fails, plain copy works", 40, 1, 0, false, true, "1000"},
      // A copy that reports failure but left the destination in place counts as done.
      {"plain copy reports failure after writing", 40, 1, 0, true, true, "1000"},
      // The bar's maximum holds the file's bytes, so a file given up still counts.
      {"both fail (ignored)", 40, -1, -1, false, false, "1000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    host.Files.clear();
    // C:\App exists from the start, so the only undo entry at stake is the file's own.
    host.Dirs = {"C:\\data", "C:\\App"};
    host.Table = {"0000000A", "NEWHEADER", "a.dll", ""};
    Media("a.dll", 1000);
    host.RoutinePercent = c.routinePercent;
    host.ExFaults = {{"C:\\App\\a.dll", c.exFaults}};
    host.PlainFaults = {{"C:\\App\\a.dll", c.plainFaults}};
    host.WriteThenFail = c.writeThenFail;
    host.Undo.clear();
    host.Dropped.clear();
    SetVariable("NATIVE_PROGRESS", "0", "test");
    TNativeRun run = Install();
    run.Execute();
    EXPECT_EQ(run.Result, 1);
    EXPECT_EQ(host.Files.count("C:\\App\\a.dll") > 0, c.copied);
    EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), c.progress);
    // Dropped is empty exactly when the file was copied. The plain copy that wrote and then
    // reported failure also keeps its entry, since there is a file to undo.
    EXPECT_EQ(host.Dropped.empty(), c.copied) << "a failed copy drops its undo entry";
  }
}

TEST_F(NativeFileActions, CancelDuringACopyEndsTheBlockWithoutAQuestion) {
  host.Table = {"0000000A", "NEWHEADER", "a.dll", "", "b.dll", ""};
  host.Dirs.insert("C:\\App");
  Media("a.dll", 1000);
  Media("b.dll", 1000);
  host.RoutinePercent = 50;
  host.RoutineStops = true;
  // PROMPT makes the test strict: if the stop were handled as an ordinary copy error, it would
  // show up as a NATIVE ERROR line in the trace.
  SetVariable("NATIVE_ERROR", "PROMPT", "test");
  TNativeRun run = Install();
  run.Execute();
  EXPECT_EQ(run.Result, 0);
  EXPECT_FALSE(host.Files.count("C:\\App\\a.dll")) << "no plain copy after a stop";
  EXPECT_FALSE(host.Files.count("C:\\App\\b.dll"));
  EXPECT_EQ(std::count(host.Trace_.begin(), host.Trace_.end(), "        <NATIVE ERROR>"), 0);
  // Because C:\App already exists, ticket 1 is the Create File entry of a.dll. A second ticket
  // would mean that b.dll had been started.
  EXPECT_EQ(host.Dropped, (std::vector<uint64_t>{1}));
}

TEST_F(NativeFileActions, InstallFilesDecisions) {
  // Position 9 skips files that exist and position 5 turns a kept or failed file into a failed
  // run. A failed copy that is ignored still gets its trace line, while a kept target gets none.
  const struct {
    const char* name;
    std::map<int, bool> flags;
    bool existing;  // the target exists, newer than the source
    int plainFaults;
    int result;
    bool traced;    // the per-file trace line
  } kCases[] = {
      {"skip existing", {{9, true}}, true, 0, 1, false},
      {"kept by the overwrite policy", {}, true, 0, 1, false},
      {"kept, fail flag", {{5, true}}, true, 0, 0, false},
      {"failed copy ignored", {}, false, -1, 1, true},
      {"failed copy, fail flag", {{5, true}}, false, -1, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    host.Files.clear();
    host.Trace_.clear();
    host.Dirs = {"C:\\data", "C:\\App"};
    host.Table = {"0000000A", "NEWHEADER", "a.dll", ""};
    Media("a.dll", 10, 1);
    if (c.existing) Existing("C:\\App\\a.dll", 2);
    // Both copy routes get the same count, because a failure of the first alone would be made good
    // by the plain copy.
    host.ExFaults = {{"C:\\App\\a.dll", c.plainFaults}};
    host.PlainFaults = {{"C:\\App\\a.dll", c.plainFaults}};
    TNativeRun run = Install(c.flags);
    run.Execute();
    EXPECT_EQ(run.Result, c.result);
    EXPECT_EQ(std::count(host.Trace_.begin(), host.Trace_.end(), "        < C:\\App\\a.dll >"),
              c.traced ? 1 : 0);
    if (c.existing) {
      EXPECT_EQ(host.Files["C:\\App\\a.dll"].version[0], 2) << "left in place";
    }
    // The questions are not cleared between cases, so this covers all cases run so far.
    EXPECT_TRUE(host.OverwriteQuestions.empty()) << "an older source is never asked about";
  }
}

// A newer source over an existing target asks (not silent); the answer decides.
TEST_F(NativeFileActions, OverwriteQuestionAnswers) {
  // A version of 3 afterwards means the target was replaced, 1 that it was kept. No keeps the file
  // and still succeeds; only Cancel fails the run and sets the cancelled variable. The two answers
  // for all files are stored as the policy.
  const struct {
    TNativeAnswer answer;
    int result;
    int major;  // of the target afterwards
    const char* policyAfter;
    const char* cancelled;
  } kCases[] = {
      {TNativeAnswer::Yes, 1, 3, "", "FALSE"},
      {TNativeAnswer::No, 1, 1, "", "FALSE"},
      {TNativeAnswer::YesToAll, 1, 3, "ALWAYS", "FALSE"},
      {TNativeAnswer::NoToAll, 1, 1, "NEVER", "FALSE"},
      {TNativeAnswer::Cancel, 0, 1, "", "TRUE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // The policy has to be emptied for each case, otherwise the ALWAYS left by YesToAll would
    // answer the next case without a question.
    SetVariable("NATIVE_OVERWRITE", "", "test");
    SetVariable("QORV_IsCancelled", "FALSE", "test");
    host.Files.clear();
    host.OverwriteQuestions.clear();
    host.Table = {"0000000A", "NEWHEADER", "a.dll", ""};
    Media("a.dll", 10, 3);
    Existing("C:\\App\\a.dll", 1);
    host.OverwriteAnswer = c.answer;
    TNativeRun run = Install();
    run.Execute();
    EXPECT_EQ(run.Result, c.result);
    EXPECT_EQ(host.Files["C:\\App\\a.dll"].version[0], c.major);
    // This must stop the test when it fails, since the next check reads the first question.
    ASSERT_EQ(host.OverwriteQuestions.size(), 1u);
    // The target path takes 12 characters and the two carriage returns 2, which gives the 14
    // compared here.
    EXPECT_EQ(host.OverwriteQuestions[0].substr(0, 14), "C:\\App\\a.dll\r\r");
    EXPECT_EQ(GetVariable("NATIVE_OVERWRITE"), c.policyAfter);
    EXPECT_EQ(GetVariable("QORV_IsCancelled"), c.cancelled);
  }
}

TEST_F(NativeFileActions, SharedCountsAndTheirUndo) {
  // A file that was present without a count is taken as one earlier user, so installing it gives
  // 2, while a new file gives 1 and a stored 3 becomes 4. A permanent file is counted too but
  // leaves no undo entry.
  const struct {
    const char* name;
    bool existed;
    int stored;  // -1: no value
    bool selfRegister, permanent;
    uint32_t count;
    TLines undo;
  } kCases[] = {
      {"new file", false, -1, false, false, 1, {"Share File"}},
      {"existed without a count", true, -1, false, false, 2, {"Share File"}},
      {"count 3", true, 3, false, false, 4, {"Share File"}},
      {"self-registering", false, -1, true, false, 1, {"Share Self Registering File"}},
      {"permanent", false, -1, false, true, 1, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    host.Files.clear();
    host.Undo.clear();
    host.Shared.clear();
    host.Trace_.clear();
    host.Dirs = {"C:\\data", "C:\\App"};
    host.Table = {"0000000A", "NEWHEADER", "a.dll", ""};
    Media("a.dll", 10, 3);
    if (c.existed) Existing("C:\\App\\a.dll", 1);
    // For -1 the key must stay absent; storing any number would test a different case.
    if (c.stored >= 0) host.Shared["C:\\App\\a.dll"] = c.stored;
    TNativeRun run = Install({{6, c.selfRegister}, {7, true}, {8, c.permanent}});
    // Without this the newer source would lead to a question, and the host's default answer of No
    // would keep the old file.
    SetVariable("NATIVE_OVERWRITE", "ALWAYS", "test");
    run.Execute();
    EXPECT_EQ(run.Result, 1);
    EXPECT_EQ(host.Shared["C:\\App\\a.dll"], c.count);
    TLines undo;
    for (const auto& u : host.Undo) undo.push_back(u.first);
    EXPECT_EQ(undo, c.undo) << "a shared file gets no Create File or Register File";
    EXPECT_NE(std::find(host.Trace_.begin(), host.Trace_.end(),
                        "          < share C:\\App\\a.dll >"),
              host.Trace_.end());
  }
}

TEST_F(NativeFileActions, SelfRegistrationAndAttributes) {
  host.Table = {"0000000A", "NEWHEADER", "a.dll", "", "b64.dll", "", "c.exe", "",
                "locked.dll", "", "locked.exe", ""};
  for (const char* f : {"a.dll", "b64.dll", "c.exe", "locked.dll", "locked.exe"}) Media(f, 10);
  Existing("C:\\App\\locked.dll");
  Existing("C:\\App\\locked.exe");
  // The lock is set after Existing, which replaces the whole entry and would clear it.
  host.Files["C:\\App\\locked.dll"].locked = true;
  host.Files["C:\\App\\locked.exe"].locked = true;
  SetVariable("NATIVE_OVERWRITE", "ALWAYS", "test");
  SetVariable("NATIVE_OVERWRITE_OLDER", "TRUE", "test");
  // Positions 2 and 3 set the attribute bits 1 and 2, and position 6 asks for self-registration.
  TNativeRun run = Install({{2, true}, {3, true}, {6, true}});
  run.Execute();
  EXPECT_EQ(run.Result, 1);
  // Libraries go through regsvr32 with their folder and platform, the exe is registered by itself.
  // The two locked files must be missing here, since their new bytes are not in place yet.
  EXPECT_EQ(host.Registered,
            (TLines{"regsvr32 C:\\App\\a.dll in C:\\App\\ as Win32",
                    "regsvr32 C:\\App\\b64.dll in C:\\App\\ as x64", "exe C:\\App\\c.exe"}));
  // Locked targets go through placeholders and register at the next start.
  EXPECT_EQ(host.Reboot, (TLines{"C:\\cache\\move.0>C:\\App\\locked.dll",
                                 "C:\\cache\\move.1>C:\\App\\locked.exe"}));
  // An empty part before the bar means that the exe is its own registrar.
  EXPECT_EQ(host.RunOnce, (TLines{"C:\\Windows\\System32\\regsvr32.exe|C:\\App\\locked.dll",
                                  "|C:\\App\\locked.exe"}));
  EXPECT_TRUE(run.RebootNeeded);
  EXPECT_EQ(host.Files["C:\\cache\\move.0"].attributes, 0x80u | 1 | 2)
      << "attributes go on the bytes, which wait in the placeholder";
  EXPECT_EQ(host.Files["C:\\App\\a.dll"].attributes, 0x80u | 1 | 2);
  int registerUndo = 0;
  for (const auto& u : host.Undo) registerUndo += u.first == "Register File";
  // All five files get an undo record for registration, including the two whose registration waits
  // for the restart.
  EXPECT_EQ(registerUndo, 5);
  EXPECT_NE(std::find(host.Trace_.begin(), host.Trace_.end(),
                      "          < attributes C:\\App\\a.dll >"),
            host.Trace_.end());
}

TEST_F(NativeFileActions, InstallAssemblyFolderAndCache) {
  // For this action the second entry of a pair is the assembly's name, not a folder, and the asm
  // part of the source path is dropped at the target: asm\x.dll lands as C:\App\x.dll.
  host.Table = {"0000000A", "NEWHEADER", "asm\\x.dll", "X, Version=1.0", "y.dll", "Y"};
  Media("asm\\x.dll", 100);
  Media("y.dll", 50);
  TNativeRun folder = Run("Install Assembly", {"0000000A", "C:\\App", "FALSE"});
  folder.Execute();
  EXPECT_EQ(folder.Result, 1);
  EXPECT_TRUE(host.Files.count("C:\\App\\x.dll"));
  EXPECT_TRUE(host.Files.count("C:\\App\\y.dll"));
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "150");

  host.Trace_.clear();
  host.Undo.clear();
  // The force mark in the expected calls goes with this setting being on, here written in lower
  // case.
  SetVariable("NATIVE_OVERWRITE_OLDER", "true", "test");
  host.AssemblyResult = true;
  TNativeRun cache = Run("Install Assembly", {"0000000A", "", "TRUE"});
  cache.Execute();
  EXPECT_EQ(cache.Result, 1);
  EXPECT_EQ(host.AssemblyCalls, (TLines{"C:\\data\\asm\\x.dll|{PRODUCT}|force",
                                        "C:\\data\\y.dll|{PRODUCT}|force"}));
  // In the cache the undo data is the assembly name from the table, while in a folder the file
  // path would identify the target.
  EXPECT_EQ(host.Undo, (std::vector<std::pair<AnsiString, AnsiString>>{
                           {"Install Assembly", "X, Version=1.0"}, {"Install Assembly", "Y"}}));
  EXPECT_EQ(Body(), (TLines{"        <Install Assembly>", "        < GAC: x.dll >",
                            "        < GAC: y.dll >", "        </Install Assembly>"}));

  // Cache failures are silent.
  host.Trace_.clear();
  host.Undo.clear();
  host.AssemblyResult = false;
  TNativeRun failing = Run("Install Assembly", {"0000000A", "", "TRUE"});
  failing.Execute();
  // The run still succeeds, so the missing undo entries and GAC lines are the only signs that
  // nothing was installed.
  EXPECT_EQ(failing.Result, 1);
  EXPECT_TRUE(host.Undo.empty());
  EXPECT_EQ(Body(), (TLines{"        <Install Assembly>", "        </Install Assembly>"}));
}

TEST_F(NativeFileActions, CopyAndMoveLocalFiles) {
  // With recursion the subfolder is rebuilt below the target. A new name only applies when the
  // mask names a single file, because several matches would otherwise end up under one name.
  const struct {
    const char* name;
    const char* copy;
    const char* mask;
    const char* newName;
    bool recurse;
    TLines targets;
    bool sourcesLeft;
    size_t undo;
  } kCases[] = {
      {"copy, recursive", "TRUE", "*.txt", "", true,
       {"C:\\To\\a.txt", "C:\\To\\sub\\b.txt"}, true, 2},
      {"move: no undo entry that could lose the file", "FALSE", "*.txt", "", false,
       {"C:\\To\\a.txt"}, false, 0},
      {"new name dropped for a mask", "TRUE", "*.txt", "new.txt", false, {"C:\\To\\a.txt"}, true,
       1},
      {"new name for one file", "TRUE", "a.txt", "new.txt", false, {"C:\\To\\new.txt"}, true, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    host.Files.clear();
    host.Undo.clear();
    host.Dirs = {"C:\\From", "C:\\From\\sub"};
    Existing("C:\\From\\a.txt");
    Existing("C:\\From\\sub\\b.txt");
    Existing("C:\\From\\c.log");
    TNativeRun run = Run("Copy/Move Local Files", {"C:\\From", c.mask, "C:\\To", c.copy,
                                                   c.recurse ? "TRUE" : "FALSE", c.newName});
    run.Execute();
    EXPECT_EQ(run.Result, 1);
    TLines targets;
    // The map is sorted by path, so the expected targets must be listed in that order.
    for (const auto& f : host.Files)
      if (f.first.rfind("C:\\To\\", 0) == 0) targets.push_back(f.first);
    EXPECT_EQ(targets, c.targets);
    EXPECT_EQ(host.Files.count("C:\\From\\a.txt") > 0, c.sourcesLeft);
    // Only Create File is counted, because C:\To does not exist beforehand and creating it may
    // leave records of its own.
    size_t fileUndo = 0;
    for (const auto& u : host.Undo) fileUndo += u.first == "Create File";
    EXPECT_EQ(fileUndo, c.undo);
  }
}

TEST_F(NativeFileActions, CopyMoveProgressImmediateAndQueued) {
  host.Dirs = {"C:\\From", "C:\\To"};
  Existing("C:\\From\\a.txt");  // 7 bytes
  TNativeRun immediate = Run("Copy/Move Local Files", {"C:\\From", "*", "C:\\To", "TRUE", "FALSE", ""});
  immediate.Execute();
  // This is the 1 << 20 that Run passes for an immediate run, so it does not depend on the 7 bytes
  // copied.
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "1048576") << "once, whatever the files";
  SetVariable("NATIVE_PROGRESS", "0", "test");
  // The first run's copy is removed so that the queued run copies to a free target instead of
  // deciding about an existing one.
  host.Files.erase("C:\\To\\a.txt");
  TNativeRun queued =
      Run("Copy/Move Local Files", {"C:\\From", "*", "C:\\To", "TRUE", "FALSE", ""}, true);
  queued.Execute();
  EXPECT_EQ(queued.Result, 1);
  EXPECT_EQ(GetVariable("NATIVE_PROGRESS"), "7") << "queued: the bytes moved";
}

TEST_F(NativeFileActions, RootAndEmptyFoldersAreRefused) {
  Existing("C:\\boot.ini");
  Existing("C:\\From\\a.txt");
  // The folder C:\From is acceptable by itself, but joined with the mask ..\* it reaches C:\, so
  // the check has to look at the combined path.
  const struct {
    const char* name;
    const char* action;
    TLines params;
  } kCases[] = {
      {"install into a root", "Install Files", {"0000000A", "C:\\", "FALSE"}},
      {"install into nothing", "Install Files", {"0000000A", "", "FALSE"}},
      {"assembly into a root", "Install Assembly", {"0000000A", "D:\\", "FALSE"}},
      {"copy from a root", "Copy/Move Local Files", {"C:\\", "*", "C:\\To", "TRUE", "TRUE", ""}},
      {"move from a root through the mask",
       "Copy/Move Local Files", {"C:\\From", "..\\*", "C:\\To", "FALSE", "TRUE", ""}},
      {"copy into a root", "Copy/Move Local Files", {"C:\\From", "*", "C:\\", "TRUE", "FALSE", ""}},
      {"delete in a root", "Delete Files", {"C:\\", "*.*"}},
      {"delete with no folder", "Delete Files", {"", "*.*"}},
  };
  host.Table = {"0000000A", "NEWHEADER", "a.dll", ""};
  Media("a.dll", 10);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto before = host.Files.size();
    host.Trace_.clear();
    TNativeRun run = Run(c.action, c.params);
    run.Execute();
    // SetUp chose IGNORE, yet the run fails: a refused folder is not an error that the setting can
    // pass over.
    EXPECT_EQ(run.Result, 0);
    EXPECT_NE(run.ErrorText.find("is empty or the root of a drive"), AnsiString::npos);
    // An unchanged number of files rules out a copy or a deletion. A move could keep the number
    // the same, which is why boot.ini is checked as well.
    EXPECT_EQ(host.Files.size(), before);
    EXPECT_TRUE(host.Files.count("C:\\boot.ini"));
    ASSERT_GE(host.Trace_.size(), 3u);
    // Index 0 is the run's frame line and 1 the action's opening line, so the error comes directly
    // after them, before any file or folder is traced.
    EXPECT_EQ(host.Trace_[2], "        <NATIVE ERROR>");
  }
}

}  // namespace
