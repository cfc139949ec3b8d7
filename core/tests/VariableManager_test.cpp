/*
 * Exercises a store of named text variables through the ScriptVariables object and the free
 * functions around it: expansion of $NAME$ references, export and import as comma text, guarded
 * setting in silent mode, and helpers for references, truth texts, line breaks and paths. The
 * store, SilentMode and CommandLineProperties are globals, so the fixture resets them around every
 * test, and a test that needs a second starting state clears the store itself. Expected results
 * are literal texts, except for the large export, which is compared with a small model that works
 * out the store's order independently.
 */
#include "core/VariableManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

class Variables : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // All three globals are reset together: a name left in CommandLineProperties with SilentMode
  // still on would make SetVariable refuse values in a later test.
  static void Reset() {
    ClearVariables();
    SilentMode = false;
    CommandLineProperties.Clear();
  }
  // Stores the pairs in the order given. The export test depends on that, because within one
  // bucket the newer entry comes first.
  static void Set(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (auto& v : vars) ScriptVariables.SetValue(v.first, v.second);
  }
};

// One input with the results of both expanders. The quoted form puts quotes around each inserted
// value but does not double quotes inside the value, as the $Q$ row shows.
struct ExpandCase {
  const char* text;
  const char* plain;
  const char* quoted;
};

// An inserted value is scanned again from its start: $B$ becomes $A$2 and then 12. With quotes, B
// first gives "$A$2" including its quotes, then A adds its own pair inside, hence ""1"2". A $ that
// opens no known name is copied and the scan goes on behind it, so in $$X$ the second $ still
// opens X.
TEST_F(Variables, ExpandRescansAndLeavesUnknownNamesInPlace) {
  Set({{"A", "1"}, {"B", "$A$2"}, {"X", "7"}, {"Q", "say \"hi\""}, {"E", ""}, {"Lower", "l"}});
  const ExpandCase cases[] = {
      {"no refs", "no refs", "no refs"},
      {"$B$", "12", "\"\"1\"2\""},
      {"cost $5 or $X$", "cost $5 or 7", "cost $5 or \"7\""},
      {"$NOPE$B$", "$NOPE12", "$NOPE\"\"1\"2\""},
      {"$$", "$$", "$$"},
      {"$$X$", "$7", "$\"7\""},
      {"$", "$", "$"},
      {"end $X", "end $X", "end $X"},
      {"$E$|", "|", "\"\"|"},
      {"$lower$$LOWER$", "ll", "\"l\"\"l\""},
      {"$Q$", "say \"hi\"", "\"say \"hi\"\""},
      {"$A$$A$$X$", "117", "\"1\"\"1\"\"7\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExpandVariables(c.text), c.plain) << c.text;
    EXPECT_EQ(ExpandVariablesQuoted(c.text), c.quoted) << c.text;
  }
  ScriptVariables.SetValue("B", "x");
  EXPECT_EQ(ExpandVariables("$A$B$"), "1B$") << "A is stored, its closing $ is consumed";
  EXPECT_EQ(ExpandVariables("$Z$B$"), "$Zx") << "Z is not stored, B's $ stays to open B";
}

TEST_F(Variables, ExpansionOfSelfReferencesIsBounded) {
  const size_t kSubs = TVariableManager::kMaxSubstitutions;
  ScriptVariables.SetValue("A", "x$A$");
  // Every substitution turns $A$ into x$A$, so the limit leaves one x per substitution and the
  // last reference unexpanded.
  EXPECT_EQ(ExpandVariables("$A$"), AnsiString(kSubs, 'x') + "$A$");

  ClearVariables();
  Set({{"A", "$B$"}, {"B", "$A$"}});
  EXPECT_EQ(ExpandVariables("<$A$>"), "<$A$>") << "an even number of substitutions, then stop";
  // Each substitution swaps one three-character reference for the other and adds a pair of quotes,
  // which makes two characters per step around the final reference.
  EXPECT_EQ(ExpandVariablesQuoted("$A$").size(), 2 * kSubs + 3);

  // Each level doubles: 2^40 bytes if nothing stopped it.
  ClearVariables();
  for (int i = 1; i < 40; ++i)
    ScriptVariables.SetValue(Format("L%d", i), Format("$L%d$$L%d$", i + 1, i + 1));
  ScriptVariables.SetValue("L40", "yy");
  // The leftmost reference is expanded first, so the work runs down the left edge to L40 and the
  // result starts with finished y characters while later references still wait.
  AnsiString r = ExpandVariables("$L1$");
  EXPECT_EQ(r.compare(0, 4, "yyyy"), 0);
  EXPECT_NE(r.find("$L"), AnsiString::npos) << "stopped with references left";
  // A substitution yields at most two y characters, and at most one sibling reference per level is
  // pending. Such a reference has up to five characters, like $L39$, so eight for each of 40
  // levels is ample.
  EXPECT_LT(r.size(), 2 * kSubs + 40 * 8);

  // Few substitutions of a large value: the length bound stops it.
  ClearVariables();
  const size_t kMiB = 1024 * 1024;
  ScriptVariables.SetValue("BIG", AnsiString(kMiB, 'y') + "$BIG$");
  r = ExpandVariables("$BIG$");
  EXPECT_LE(r.size(), TVariableManager::kMaxExpandedLength);
  // Each round adds one MiB, so a stop caused by the length limit leaves less than two MiB unused.
  // The lower bound catches an expansion that gives up much too early.
  EXPECT_GT(r.size(), TVariableManager::kMaxExpandedLength - 2 * kMiB);
  EXPECT_EQ(r.substr(r.size() - 5), "$BIG$");
}

TEST_F(Variables, StoreBasics) {
  EXPECT_FALSE(VariableExists("A"));
  // A missing variable reads as empty text, so only VariableExists can tell it from one that holds
  // an empty value.
  EXPECT_EQ(GetVariable("A"), "");
  ScriptVariables.SetValue("A", "");
  EXPECT_TRUE(VariableExists("a")) << "an empty value is still a variable";
  ScriptVariables.SetValue("", "ignored");
  EXPECT_FALSE(VariableExists(""));
  ScriptVariables.SetValue("Path", "1");
  ScriptVariables.SetValue("PATH", "2");
  TStringList list;
  list.Add("stale");
  // The count is of list items, a name and a value per variable: A and Path make four. The list is
  // emptied first, so earlier content does not survive.
  EXPECT_EQ(ScriptVariables.ToList(list), 4);
  EXPECT_EQ(list.IndexOf("stale"), -1);
  EXPECT_NE(list.ToVector(), std::vector<AnsiString>());
  int i = list.IndexOf("Path");
  ASSERT_GE(i, 0);
  EXPECT_EQ(list[i], "Path") << "the name keeps the case it was first stored with";
  EXPECT_EQ(list[i + 1], "2");
}

TEST_F(Variables, ExportHasTheStoreOrderAndQuotesItems) {
  // "a!" and "A" share bucket 1 (hashes 0xC01 and 0x61), the newer first; "b" is in bucket 2.
  Set({{"b", "2"}, {"A", "x y"}, {"a!", "q\"z"}});
  // Bucket order beats insertion order, so b comes last although it was stored first. Items with a
  // blank or a quote are enclosed in quotes and inner quotes are doubled; the others stay bare.
  EXPECT_EQ(GetVariablesAsCommaText(), "a!,\"q\"\"z\",A,\"x y\",b,2");
  ScriptVariables.SetValue("a", "1");
  EXPECT_EQ(GetVariablesAsCommaText(), "a!,\"q\"\"z\",A,1,b,2") << "the first spelling stays";
  ClearVariables();
  EXPECT_EQ(GetVariablesAsCommaText(), "");
}

// The store's order as the hash table defines it, built without the table: rotate-xor hash with
// A to Z folded, 32 buckets at the first name, twice as many once the count reaches twice the
// bucket count, each chain newest first, growth re-linking old buckets in order from each head.
class StoreOrderModel {
 public:
  // The size check comes before the look-up, so even a call that only replaces a value can trigger
  // growth. With 32 buckets that is the first call after 64 names are stored.
  void Set(const std::string& name, const std::string& value) {
    if (buckets_.empty()) buckets_.resize(32);
    else if (count_ >= 2 * buckets_.size()) Grow();
    auto& chain = buckets_[Hash(name) % buckets_.size()];
    for (auto& e : chain)
      if (Fold(e.first) == Fold(name)) {
        e.second = value;
        return;
      }
    chain.push_front({name, value});
    ++count_;
  }
  std::string CommaText() const {  // the names and values used here need no quotes
    std::string out;
    for (const auto& chain : buckets_)
      for (const auto& e : chain) {
        if (!out.empty()) out.push_back(',');
        out.append(e.first).push_back(',');
        out.append(e.second);
      }
    return out;
  }
  size_t Buckets() const { return buckets_.size(); }

 private:
  using Chain = std::deque<std::pair<std::string, std::string>>;
  static std::string Fold(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  }
  // Bytes are taken as unsigned so that values above 0x7F are not sign-extended into the upper
  // bits. For "a!", 0x61 shifted by five gives 0xC20, and xor with 0x21 gives 0xC01.
  static uint32_t Hash(const std::string& s) {
    uint32_t h = 0;
    for (unsigned char c : Fold(s)) h = ((h << 5) | (h >> 27)) ^ c;
    return h;
  }
  // Walking from the head while pushing to the front reverses entries that land in the same new
  // bucket: a chain x, y that stays together becomes y, x. The export order after growth depends
  // on this reversal.
  void Grow() {
    std::vector<Chain> next(buckets_.size() * 2);
    for (const auto& chain : buckets_)
      for (const auto& e : chain) next[Hash(e.first) % next.size()].push_front(e);
    buckets_.swap(next);
  }
  std::vector<Chain> buckets_;
  size_t count_ = 0;
};

TEST_F(Variables, ExportOrderSurvivesGrowthAndReplacedValues) {
  StoreOrderModel model;
  for (int i = 0; i < 300; ++i) {
    // 7919 shares no factor with 1000, so the 300 names are all different and come in scattered
    // order.
    std::string n = "VAR" + std::to_string(i * 7919 % 1000);
    ScriptVariables.SetValue(n.c_str(), std::to_string(i).c_str());
    model.Set(n, std::to_string(i));
  }
  for (int i = 0; i < 300; i += 7) {  // other spellings replace values and keep the names
    std::string n = "var" + std::to_string(i * 7919 % 1000);
    const std::string value = std::to_string(i) + "r";
    ScriptVariables.SetValue(n.c_str(), value.c_str());
    model.Set(n, value);
  }
  // Growth happens at 64, 128 and 256 names, giving 64, 128 and 256 buckets; the next step would
  // need 512 names. This confirms that the comparison covers three re-linkings.
  ASSERT_EQ(model.Buckets(), 256u);
  EXPECT_EQ(GetVariablesAsCommaText(), model.CommaText());
}

TEST_F(Variables, SetVariableTurnsOwnReferenceIntoEmpty) {
  // Only a value that is exactly the variable's own reference, in any case, becomes empty. With
  // more text around it, as in $A$x below, it is stored unchanged.
  SetVariable("A", "$a$", "Set Variable Action");
  EXPECT_TRUE(VariableExists("A"));
  EXPECT_EQ(GetVariable("A"), "");
  SetVariable("A", "v", "Set Variable Action");
  SetVariable("A", "$A$", "Set Variable Action");
  EXPECT_EQ(GetVariable("A"), "") << "also for an existing variable";
  SetVariable("A", "$A$x", "Set Variable Action");
  EXPECT_EQ(GetVariable("A"), "$A$x");
  SetVariable("", "x", "Set Variable Action");
  EXPECT_FALSE(VariableExists(""));
}

TEST_F(Variables, SilentModeProtectsCommandLineProperties) {
  // The list is flat, names at even positions and their values behind them: TARGETDIR=C:\cmd, A=B,
  // B=C. B is therefore both a value and a name, while C is only a value.
  for (const char* s : {"TARGETDIR", "C:\\cmd", "A", "B", "B", "C"}) CommandLineProperties.Add(s);
  Set({{"TARGETDIR", "C:\\cmd"}, {"A", "a0"}, {"B", "b0"}, {"C", "c0"}});

  SetVariable("TargetDir", "C:\\script", "Set Variable Action");
  EXPECT_EQ(GetVariable("TARGETDIR"), "C:\\script") << "silent off: no protection";
  ScriptVariables.SetValue("TARGETDIR", "C:\\cmd");

  SilentMode = true;
  struct {
    const char* name;
    const char* source;
    const char* expect;
  } cases[] = {
      {"TargetDir", "Set Variable Action", "C:\\cmd"},
      {"TargetDir", "Inject Override Command Line", "new"},
      {"A", "Set Variable Action", "a0"},   // a NAME entry
      {"B", "Set Variable Action", "b0"},   // first found as a VALUE, then a later NAME
      {"C", "Set Variable Action", "new"},  // only a VALUE
  };
  // The rows share one store, so the refused write to TargetDir has to come before the override
  // that replaces its value.
  for (const auto& c : cases) {
    SetVariable(c.name, "new", c.source);
    EXPECT_EQ(GetVariable(c.name), c.expect) << c.name << " / " << c.source;
  }

  // In silent mode a variable created through the checked setter carries an upper-case name.
  SetVariableChecked("fresh", "1", "Set Variable Action");
  TStringList list;
  ScriptVariables.ToList(list);
  EXPECT_GE(list.IndexOf("FRESH"), 0);
  EXPECT_EQ(list[list.IndexOf("FRESH")], "FRESH");
  // Protection holds for the checked setter as well; unprotected names are set.
  SetVariableChecked("a", "x", "Set Variable Action");
  EXPECT_EQ(GetVariable("A"), "a0");
  SetVariableChecked("C", "$c$", "Set Variable Action");
  EXPECT_EQ(GetVariable("C"), "");
}

TEST_F(Variables, CommaTextImportAndRoundTrip) {
  ScriptVariables.SetValue("OLD", "gone");
  // The import replaces the whole store, and a last name without a value is dropped.
  SetVariablesFromCommaText("A,1,B");
  EXPECT_EQ(GetVariable("A"), "1");
  EXPECT_FALSE(VariableExists("B"));
  EXPECT_FALSE(VariableExists("OLD"));

  const std::pair<const char*, const char*> awkward[] = {
      {"EMPTY", ""},          {"BLANKS", "  a b  "},   {"QUOTES", "\"q\"\"\""},
      {"COMMAS", ",,x,"},     {"CRLF", "l1\r\nl2\r\n"}, {"DOLLAR", "$A$"},
      {"PATH", "C:\\a b\\"},  {"HIGH", "\xe4\xff"},     {"SEMI", "a;b=c"},
  };
  ClearVariables();
  for (auto& v : awkward) ScriptVariables.SetValue(v.first, v.second);
  AnsiString text = GetVariablesAsCommaText();
  ClearVariables();
  // The values must return byte for byte, including line breaks, outer blanks and bytes above
  // 0x7F, and $A$ must come back as plain text without being expanded.
  SetVariablesFromCommaText(text);
  for (auto& v : awkward) {
    EXPECT_TRUE(VariableExists(v.first)) << v.first;
    EXPECT_EQ(GetVariable(v.first), v.second) << v.first;
  }

  SilentMode = true;
  CommandLineProperties.Add("A");
  CommandLineProperties.Add("cmd");
  SetVariablesFromCommaText("A,plugin");
  EXPECT_EQ(GetVariable("A"), "plugin") << "the import bypasses the silent-mode rule";
}

TEST_F(Variables, ReferenceHelpers) {
  // The marks are removed only when the text is one non-empty name between exactly two of them;
  // everything else gives empty text.
  struct {
    const char* text;
    const char* stripped;
  } strip[] = {{"$A$", "A"}, {"$A$B$", ""}, {"$A", ""}, {"A", ""}, {"$$", ""}, {"", ""},
               {"x$A$", ""}, {"$LONG NAME$", "LONG NAME"}};
  for (auto& c : strip) EXPECT_EQ(StripVariableMarks(c.text), c.stripped) << c.text;

  Set({{"A", "$B$!"}, {"B", "b"}, {"EMPTY", ""}});
  EXPECT_EQ(ExpandVariableRef("$A$"), "b!");
  EXPECT_EQ(ExpandVariableRef("A"), "b!");
  EXPECT_EQ(ExpandVariableRef("$NONE$"), "");
  // Only a name that is not stored gives the marker text; a stored empty value still gives empty
  // text.
  EXPECT_EQ(ExpandVariableRefOrMissing("$NONE$"), "$QORVNX$");
  EXPECT_EQ(ExpandVariableRefOrMissing("EMPTY"), "");

  // The second argument decides only for text that is neither a reference nor a stored name. An
  // unknown $NONE$ is undefined even with true, and the bare name B is found even with false.
  EXPECT_TRUE(IsVariableDefined("$a$", false));
  EXPECT_FALSE(IsVariableDefined("$NONE$", true));
  EXPECT_TRUE(IsVariableDefined("literal text", true));
  EXPECT_FALSE(IsVariableDefined("literal text", false));
  EXPECT_TRUE(IsVariableDefined("B", false));
}

TEST_F(Variables, TruthTextsAndNewLines) {
  // Only TRUE in any case and exactly -1 count as true; blanks are not trimmed and other numbers
  // are false.
  struct {
    const char* text;
    bool value;
  } truth[] = {{"TRUE", true}, {"true", true}, {"TrUe", true}, {"-1", true},
               {" TRUE", false}, {"TRUE ", false}, {"1", false}, {"yes", false},
               {"", false}, {"FALSE", false}, {"-01", false}};
  for (auto& c : truth) EXPECT_EQ(TextToBool(c.text), c.value) << "'" << c.text << "'";
  EXPECT_EQ(BoolToText(true), "TRUE");
  EXPECT_EQ(BoolToText(false), "FALSE");

  EXPECT_EQ(DecodeNewLines("a$NEWLINE$b$newline$$NewLine$"), "a\r\nb\r\n\r\n");
  // Only the pair CR LF is encoded. A lone LF or CR passes through unchanged.
  EXPECT_EQ(EncodeNewLines("a\r\nb\nc\r"), "a$NEWLINE$b\nc\r");
  EXPECT_EQ(DecodeNewLines(EncodeNewLines("x\r\n\r\ny")), "x\r\n\r\ny");
}

TEST_F(Variables, NormalizePath) {
  Set({{"SUB", "\\sub"}, {"ROOT", "C:\\"}, {"UNC", "\\\\server\\share"}});
  // References are expanded first, so the doubled backslash where ROOT meets SUB is collapsed as
  // well. Pairs are replaced in one pass from the left, and a pair at the very start is kept for
  // network paths.
  struct {
    const char* text;
    const char* path;
  } cases[] = {
      {"$ROOT$$SUB$", "C:\\sub"},
      {"$UNC$\\dir", "\\\\server\\share\\dir"},
      {"\\\\srv\\\\x", "\\\\srv\\x"},
      {"C:\\a\\\\\\b", "C:\\a\\\\b"},  // three in a row become two
      {"C:\\a\\\\\\\\b", "C:\\a\\\\b"},
      {"\\\\\\x", "\\\\\\x"},  // leading three: pair collapsed, then the UNC pair restored
      {"", ""},
      {"plain", "plain"},
  };
  for (auto& c : cases) EXPECT_EQ(NormalizePath(c.text), c.path) << c.text;
}

}  // namespace
