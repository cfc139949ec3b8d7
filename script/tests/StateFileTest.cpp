// The state file and its companions as bytes.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "script/StateFile.h"

namespace {

// The names and states lists run in parallel, one state for each name, while sizes alternates name
// and size in a single list. The EMPTY entry is there to show that a pair with an empty value
// survives.
TStateFileData FullSample() {
  TStateFileData d;
  d.names = {"QORV-PREDEF-COMPONENT", "App", "App\\Docs"};
  d.states = {"TRUE", "FALSE", "TRUE"};
  d.hidden = {"App\\Docs"};
  d.hiddenTrees = {"Extras", "Tools"};
  d.fixed = {"App"};
  d.sizes = {"QORV-PREDEF-COMPONENT", "0", "App", "1048576"};
  d.targetDir = "C:\\Program Files\\Demo\\";
  d.allUsers = "TRUE";
  d.startMenu = "Demo";
  d.cacheLine = "C:\\PROGRA~1\\DEMO\\DATA\\";
  d.persisted = {{"SERIAL", "1234"}, {"NOTE", "a$NEWLINE$b"}, {"EMPTY", ""}};
  d.platform = "x64";
  d.trailer = {{"OVERRIDECACHE", "D:\\Cache\\"}, {"NATIVE_ENGINE", "TRUE"}};
  return d;
}

// Six lists come first, each closed by a line holding only "$", then four single lines from the
// target folder to the cache line. The persisted pairs follow without a count; the QORV64WOW line
// ends them and the platform comes next, then the trailer pairs. A value such as a$NEWLINE$b
// closes nothing, because it is not "$" alone.
const char* const kFullSampleBytes =
    "QORV-PREDEF-COMPONENT\r\nApp\r\nApp\\Docs\r\n$\r\n"
    "TRUE\r\nFALSE\r\nTRUE\r\n$\r\n"
    "App\\Docs\r\n$\r\n"
    "Extras\r\nTools\r\n$\r\n"
    "App\r\n$\r\n"
    "QORV-PREDEF-COMPONENT\r\n0\r\nApp\r\n1048576\r\n$\r\n"
    "C:\\Program Files\\Demo\\\r\nTRUE\r\nDemo\r\nC:\\PROGRA~1\\DEMO\\DATA\\\r\n"
    "SERIAL\r\n1234\r\nNOTE\r\na$NEWLINE$b\r\nEMPTY\r\n\r\n"
    "QORV64WOW\r\nx64\r\n"
    "OVERRIDECACHE\r\nD:\\Cache\\\r\nNATIVE_ENGINE\r\nTRUE\r\n";

// Every complete line of a text ended by CR LF.
std::set<std::string> LinesOf(const std::string& bytes) {
  std::vector<AnsiString> lines = SplitFileLines(bytes);
  return {lines.begin(), lines.end()};
}

// Every name the read would set as a variable must be a whole line of the file.
void ExpectNamesFromLines(const TStateFileData& d, const std::string& bytes) {
  // Compares whole lines, so a name pieced together from part of a line, or from two lines, fails
  // here.
  std::set<std::string> lines = LinesOf(bytes);
  for (const auto& [name, value] : d.persisted) EXPECT_TRUE(lines.count(name)) << name;
  for (const auto& [name, value] : d.trailer) EXPECT_TRUE(lines.count(name)) << name;
  EXPECT_LE(d.trailer.size(), 2u);
}

TEST(StateFile, WritesTheLayoutAndReadsEverySectionBack) {
  const TStateFileData d = FullSample();
  const std::string bytes = WriteStateFile(d);
  EXPECT_EQ(bytes, kFullSampleBytes);
  EXPECT_EQ(ReadStateFile(bytes), d);
}

TEST(StateFile, EmptyListsAndNoPairs) {
  TStateFileData d;
  d.platform = "Win32";
  const std::string bytes = WriteStateFile(d);
  // Six closed empty lists, four empty head lines, then the marker directly, as there are no
  // pairs. The empty head lines are still written because the reader finds those fields by
  // position.
  EXPECT_EQ(bytes, "$\r\n$\r\n$\r\n$\r\n$\r\n$\r\n\r\n\r\n\r\n\r\nQORV64WOW\r\nWin32\r\n");
  EXPECT_EQ(ReadStateFile(bytes), d);
}

// CR LF counts as one break and becomes one $NEWLINE$, as does a lone CR or LF; "\n\r" is two
// breaks and becomes two.
TEST(StateFile, LineBreaksInsideTextsNeverAddLines) {
  struct Case {
    const char* value;
    const char* written;
  } cases[] = {
      {"a\r\nb", "a$NEWLINE$b"},   {"a\rb", "a$NEWLINE$b"},         {"a\nb", "a$NEWLINE$b"},
      {"\n\r", "$NEWLINE$$NEWLINE$"}, {"x\r", "x$NEWLINE$"},       {"\r\n\r\n", "$NEWLINE$$NEWLINE$"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    TStateFileData d;
    // A value that could hold the next pair's name must stay inside its own line.
    d.persisted = {{"USERINPUT", std::string(c.value) + "INJECTED\r\nEVIL"}, {"AFTER", "1"}};
    d.targetDir = c.value;
    // Written raw, the "plain" row would put EVIL on a line of its own, where it would be read as
    // a name with AFTER as its value, and every later pair would shift by one line.
    TStateFileData back = ReadStateFile(WriteStateFile(d));
    ASSERT_EQ(back.persisted.size(), 2u) << c.value;
    EXPECT_EQ(back.persisted[0].first, "USERINPUT");
    EXPECT_EQ(back.persisted[0].second, std::string(c.written) + "INJECTED$NEWLINE$EVIL");
    EXPECT_EQ(back.persisted[1], (std::pair<AnsiString, AnsiString>{"AFTER", "1"}));
    EXPECT_EQ(back.targetDir, c.written);
    EXPECT_EQ(back.headLinesRead, 4);
  }
}

TEST(StateFile, ReaderSplitsOnCrLfOnly) {
  // Lone CR and LF written by another tool stay inside their line.
  std::string bytes = "$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nT\nX\r\nA\rY\r\nS\r\n\r\nNAME\nOTHER\r\nv\r\n";
  // After six empty lists, the four head lines are "T\nX", "A\rY", "S" and an empty one, so
  // "NAME\nOTHER" and "v" form the only pair. It is accepted although the file ends without the
  // marker.
  TStateFileData d = ReadStateFile(bytes);
  EXPECT_EQ(d.targetDir, "T\nX");
  EXPECT_EQ(d.allUsers, "A\rY");
  ASSERT_EQ(d.persisted.size(), 1u);
  EXPECT_EQ(d.persisted[0].first, "NAME\nOTHER");
}

TEST(StateFile, TruncatedAtEveryByteSetsOnlyWholeLines) {
  const std::string full = kFullSampleBytes;
  const TStateFileData whole = ReadStateFile(full);
  // The loop includes cut == full.size(), so the complete file goes through the same checks as the
  // shortened ones.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    const std::string part = full.substr(0, cut);
    TStateFileData d = ReadStateFile(part);
    ExpectNamesFromLines(d, part);
    // What was read is a prefix of the whole file's contents, never something else.
    ASSERT_LE(d.persisted.size(), whole.persisted.size()) << cut;
    for (size_t i = 0; i < d.persisted.size(); ++i) EXPECT_EQ(d.persisted[i], whole.persisted[i]);
    for (size_t i = 0; i < d.trailer.size(); ++i) EXPECT_EQ(d.trailer[i], whole.trailer[i]);
    // The platform is either absent or complete; a cut after "x6" must not yield "x6".
    if (d.hasPlatform) {
      EXPECT_EQ(d.platform, "x64") << cut;
    }
    // The target folder is the first head line, so one head line read is enough for it to be
    // whole.
    if (d.headLinesRead >= 1) {
      EXPECT_EQ(d.targetDir, whole.targetDir) << cut;
    }
    // Head lines count only after all six lists are closed; otherwise list entries could be taken
    // for the target folder.
    if (d.sectionsRead < 6) {
      EXPECT_EQ(d.headLinesRead, 0) << cut;
    }
    // Only the full file may look complete. With just the final LF missing, the value of
    // NATIVE_ENGINE is not a whole line, so the trailer must hold one pair instead of two.
    EXPECT_EQ(d.sectionsRead == 6 && d.headLinesRead == 4 && d.hasPlatform &&
                  d.trailer.size() == 2,
              cut == full.size())
        << cut;
  }
}

TEST(StateFile, ArbitraryLinesSetOnlyNamesTheyHold) {
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  const char alphabet[] = {'$', '\r', '\n', 'A', 'Q', '\0', '\xff', '9', '\\'};
  const std::string markers[] = {"$\r\n", "QORV64WOW\r\n", "\r\n", "NAME\r\n"};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
      // About a third of the pieces are whole marker lines. Single characters alone would rarely
      // form a closed list or the platform marker, and the later parts of the reader would hardly
      // be reached.
      if (random() % 3 == 0) bytes += markers[random() % 4];
      else bytes += alphabet[random() % sizeof alphabet];
    }
    TStateFileData d = ReadStateFile(bytes);
    ExpectNamesFromLines(d, bytes);
  }
}

TEST(StateFile, UpdateKeepsTheSavedHeadByteForByte) {
  const std::string old = kFullSampleBytes;
  std::string out;
  ASSERT_TRUE(UpdateStateFile(old, {{"SERIAL", "99"}, {"NEW", "a\nb"}}, "Win32",
                              {{"OVERRIDECACHE", ""}, {"NATIVE_ENGINE", "FALSE"}}, out));
  // The head ends where the first persisted pair starts. Everything from there on is replaced, not
  // merged: SERIAL goes from 1234 to 99, and NOTE and EMPTY vanish because the new list does not
  // name them.
  const std::string head = old.substr(0, old.find("SERIAL\r\n"));
  EXPECT_EQ(out, head + "SERIAL\r\n99\r\nNEW\r\na$NEWLINE$b\r\nQORV64WOW\r\nWin32\r\n"
                        "OVERRIDECACHE\r\n\r\nNATIVE_ENGINE\r\nFALSE\r\n");
  TStateFileData d = ReadStateFile(out);
  TStateFileData want = FullSample();
  EXPECT_EQ(d.names, want.names);
  EXPECT_EQ(d.sizes, want.sizes);
  EXPECT_EQ(d.cacheLine, want.cacheLine);
  EXPECT_EQ(d.platform, "Win32");
}

TEST(StateFile, UpdateRefusesAFileWithoutItsWholeHead) {
  const std::string full = kFullSampleBytes;
  const size_t headEnd = full.find("SERIAL\r\n");
  // Starts non-empty so that the first refusal shows the output being cleared.
  std::string out = "x";
  // The cuts give an empty file, a piece of the first line, six closed lists with no head line,
  // and a fourth head line lacking only its LF.
  for (size_t cut : {size_t{0}, size_t{3}, full.find("C:\\Program"), headEnd - 1}) {
    EXPECT_FALSE(UpdateStateFile(full.substr(0, cut), {}, "Win32", {}, out)) << cut;
    EXPECT_TRUE(out.empty());
  }
  // One byte more than the last refused cut completes the head, and that is enough: neither pairs
  // nor a platform marker need to be present.
  EXPECT_TRUE(UpdateStateFile(full.substr(0, headEnd), {}, "Win32", {}, out));
}

TEST(StateFileCompanions, InstanceFile) {
  EXPECT_EQ(WriteInstanceFile({"{P}", "{R}", "Demo"}), "{P}\r\n{R}\r\nDemo\r\n");
  struct Case {
    const char* bytes;
    const char* product;
    const char* revision;
    const char* title;
  } cases[] = {
      {"{P}\r\n{R}\r\nDemo\r\n", "{P}", "{R}", "Demo"},
      {"{P}\r\n", "{P}", "", ""},
      {"{P}\r\n{R}", "{P}", "", ""},  // a revision cut short is no revision
      {"", "", "", ""},
      {"\r\n\r\nT\r\n", "", "", "T"},
  };
  // Fields are found by position, so empty lines hold their place: in the last row the title is
  // still the third line.
  for (const Case& c : cases) {
    TInstanceData d = ReadInstanceFile(c.bytes);
    EXPECT_EQ(d.productCode, c.product) << c.bytes;
    EXPECT_EQ(d.revisionCode, c.revision) << c.bytes;
    EXPECT_EQ(d.title, c.title) << c.bytes;
  }
}

TEST(StateFileCompanions, RunPropertiesKeepSecretsOut) {
  // Names and values alternate. The secret's value is written as an empty line, not left out, so
  // the pairs after it stay aligned and 8 entries come back. Names match by exact case, which is
  // why "svcpassword" keeps its value.
  std::vector<AnsiString> entries = {"SVCPASSWORD", "s3cret", "USER", "bob",
                                     "NOTE",        "x\r\ny", "svcpassword", "kept"};
  const std::string bytes = WriteRunPropertyFile(entries, {"SVCPASSWORD"});
  EXPECT_EQ(bytes, "SVCPASSWORD\r\n\r\nUSER\r\nbob\r\nNOTE\r\nx$NEWLINE$y\r\nsvcpassword\r\nkept\r\n");
  std::vector<AnsiString> back = ReadEntryFile(bytes);
  EXPECT_EQ(back.size(), entries.size());
  // A name in a value position is not a name: "s3cret" is a value and stays one line.
  EXPECT_EQ(WriteRunPropertyFile({"A", "SVCPASSWORD", "SVCPASSWORD", "p"}, {"SVCPASSWORD"}),
            "A\r\nSVCPASSWORD\r\nSVCPASSWORD\r\n\r\n");
}

TEST(StateFileCompanions, EntryAndLanguageFiles) {
  // The empty middle entry must come back as an entry of its own, not be skipped.
  EXPECT_EQ(ReadEntryFile(WriteEntryFile({"a", "", "c\\d"})), (std::vector<AnsiString>{"a", "", "c\\d"}));
  EXPECT_EQ(WriteLanguageFile("French"), "French\r\n");
  EXPECT_EQ(ReadLanguageFile("French\r\nrest\r\n"), "French");
  // Unlike the instance file, the language file accepts a last line without CR LF.
  EXPECT_EQ(ReadLanguageFile("German"), "German");
  EXPECT_EQ(ReadLanguageFile(""), "");
}

}  // namespace
