// The command table against the language: every built-in name has exactly one row, the rows
// without a handler are the README's "not built yet" list, and the handler context reads
// parameters and writes results by the rules handlers rely on.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/VariableManager.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandTable.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

// The built-in commands of the script language, in its dispatch order ("Label" has no handler
// and is not one of them).
const char* const kLanguage[] = {
    "Web Media Block", "GoTo Label", "Create Share", "Set Access Control", "Delete Share",
    "Check Process", "Terminate Process", "Check Service", "Delete Registry",
    "Is MSI Setup Installed", "Write Registry", "Create File Type", "Advertised File Type",
    "Terminate Program", "Create Folder", "Create Shortcut", "Advertised Shortcut",
    "Copy/Move Local Files", "Delete Files", "Edit INI File", "Set Environment",
    "Delete Scheduled Task", "Schedule Task", "Install Files", "Install Assembly",
    "Control Service", "Create ODBC DSN", "Install ODBC Driver", "Install Service",
    "Generate Native Images", "Run .NET Installer Class", "Register Assembly", "Set 64 Bit Mode",
    "Transform Instance", "Save Feature Selections", "Load Feature Selections", "Apply Changes",
    "Apply Patch", "Comment", "Ignore", "Get Environment", "Get IIS Site List",
    "Get IIS Site Index", "Get File Version", "Get IIS Property", "Set IIS Property",
    "Get Temporary File", "Set Variable", "Localization Variable", "Does File/Folder Exist",
    "Run Program As", "Extract 7Zip Archive", "Run Light Mode Setup", "Run Program",
    "Convert Path", "Convert Case", "Replace String", "Check Disk Space", "Delete Files Recursive",
    "Find All Files", "Extract Path", "Get INI File Settings", "Create IIS Site",
    "Create Virtual Folder", "Delete IIS Site", "Delete Virtual Folder", "Control IIS Site",
    "Read Registry", "Check Registry", "Get OS or SP Level", "Get System Settings",
    "Check File Version", "Parse String", "Read from Text File", "Write to Text File",
    "Mathematics", "Get Folder Location", "End", "Else", "Else If", "Get Component Space",
    "Get Component State", "IIS Anonymous User", "Set Component State", "Set Component Space",
    "Set Component Choice", "Set Component Visibility", "Delete Component", "Define Component",
    "If", "While", "Until", "Wend", "Repeat", "Break", "Continue", "Wizard Loop",
    "Evaluate Expression", "Register Library", "System Tray", "MessageBox", "MessageBalloon",
    "Terminate Install", "Remove Assemblies", "Terminate with Exit Code", "Reboot Computer",
    "Reboot and Resume", "Reboot and Login", "Display Dialog", "Hide Dialog",
};

// Checks both directions, since either alone would miss something: a language name without a row,
// and a row whose name the language lacks. Rows marked kNotBuilt count as rows here.
TEST(CommandTable, EveryBuiltinNameHasOneRowAndNoRowIsForeign) {
  // The set drops repeats, so a size of 110 shows that kLanguage has no name twice as well as none
  // too few. The assertion comes first because the two loops below would pass over a repeated name
  // unnoticed.
  std::set<std::string> language(std::begin(kLanguage), std::end(kLanguage));
  ASSERT_EQ(language.size(), 110u);
  for (const std::string& name : language)
    EXPECT_NE(FindCommand(name), nullptr) << "no row (neither handler nor kNotBuilt): " << name;
  for (const std::string& name : BuiltinCommandNames())
    EXPECT_EQ(language.count(name), 1u) << "row for a name the language does not have: " << name;
  // Looking names up cannot reveal a second row, because a lookup yields one row for a name. The
  // index therefore has to report duplicates itself.
  EXPECT_EQ(TCommandIndex(CommandFamilies()).DuplicateNames(), std::vector<std::string>{});
  EXPECT_EQ(FindCommand("Label"), nullptr);
  EXPECT_EQ(FindCommand("set variable"), nullptr);  // names are compared with case
}

// Two distinct handlers to fill the rows of the next test, which looks rows up and never calls
// them.
TFlow First(TCommandContext&) { return TFlow::Next; }
TFlow Second(TCommandContext&) { return TFlow::Leave; }

// "Twice" stands once in family a and twice in family b, so the name is shared both across
// families and within one. It is still reported a single time.
TEST(CommandTable, SharedNamesAreReportedAndTheFirstRowWins) {
  const TCommandRow a[] = {{"Alpha", First, {}}, {"Twice", First, {}}};
  const TCommandRow b[] = {{"Twice", Second, {}}, {"Beta", kNotBuilt, {}}, {"Twice", kNotBuilt, {}}};
  const TCommandFamily families[] = {{"a", a}, {"b", b}};
  TCommandIndex index(families);
  EXPECT_EQ(index.DuplicateNames(), std::vector<std::string>{"Twice"});
  ASSERT_NE(index.Find("Twice"), nullptr);
  // Compares row addresses, because all three rows carry the same name and only the address tells
  // which one was found.
  EXPECT_EQ(index.Find("Twice"), &a[1]);
  // A row without a handler is found like any other, so a caller must check the handler before
  // calling it, as CommandLineRunner::Run does.
  EXPECT_EQ(index.Find("Beta"), &b[1]);
  EXPECT_EQ(index.Find("Gamma"), nullptr);
}

// The README's list as the table would write it, so that a failure shows what to paste.
std::string ExpectedReadmeList() {
  std::string text;
  for (const TCommandFamily& family : CommandFamilies()) {
    std::vector<std::string> items;
    for (const TCommandRow& row : family.rows)
      if (row.handler == kNotBuilt) items.push_back("\"" + std::string(row.name) + "\"");
    // A family whose commands all have handlers gets no line.
    if (items.empty()) continue;
    std::string line = "  - " + std::string(family.title) + ":";
    for (size_t i = 0; i < items.size(); ++i) {
      std::string item = items[i] + (i + 1 < items.size() ? "," : ".");
      // The 1 is the space put before the item, and the item already includes its comma or full
      // stop. With 80 characters on the line, an item of 17 still fits (80 + 1 + 17 = 98), while
      // one of 18 starts a new line.
      if (line.size() + 1 + item.size() > 98) {
        text += line + "\n";
        // Three spaces plus the space added before each item make four, which lines the
        // continuation up with the text after "  - ".
        line = "   ";
      }
      line += " " + item;
    }
    // The loop stores a line only when it wraps, so the last one is still pending here.
    text += line + "\n";
  }
  return text;
}

TEST(CommandTable, ReadmeListsExactlyTheCommandsWithoutHandler) {
  std::ifstream file(ENGINE_SOURCE_DIR "/README.md", std::ios::binary);
  ASSERT_TRUE(file) << ENGINE_SOURCE_DIR "/README.md";
  std::stringstream content;
  content << file.rdbuf();
  const std::string readme = content.str();
  // Both markers are only the start of the README's comment, so more text may follow on the same
  // line.
  const std::string begin = "<!-- commands without handler: begin";
  const std::string end = "<!-- commands without handler: end";
  size_t from = readme.find(begin);
  ASSERT_NE(from, std::string::npos) << "README.md lacks the marker " << begin;
  // Skips the rest of the marker's line, so that quoted words in it are not read as commands. If
  // no line break follows, from becomes npos, the search for the end marker fails too, and the
  // assertion stops the test before substr.
  from = readme.find('\n', from);
  size_t to = readme.find(end, from);
  ASSERT_NE(to, std::string::npos) << "README.md lacks the marker " << end;
  const std::string block = readme.substr(from, to - from);

  // A multiset ignores order but keeps repeats, so a command listed twice in the README fails the
  // comparison.
  std::multiset<std::string> listed;
  // A name must stay on one line: the pattern also matches across a line break, and the captured
  // text would then differ from the command's name.
  static const std::regex quoted("\"([^\"]+)\"");
  for (std::sregex_iterator it(block.begin(), block.end(), quoted), last; it != last; ++it)
    listed.insert((*it)[1]);
  // Held in a variable so that begin() and end() below come from the same vector.
  std::vector<std::string> pendingList = CommandsWithoutHandler();
  std::multiset<std::string> pending(pendingList.begin(), pendingList.end());
  EXPECT_EQ(listed, pending) << "README.md should list, between its markers:\n"
                             << ExpectedReadmeList();
}

// A one-line script and a context for its line.
struct OneLine {
  TestScript script;
  std::unique_ptr<TScriptLines> lines;
  TRunState state;
  FakeHost host;

  OneLine(const std::string& command, const std::vector<std::string>& params) {
    script.Add(command, params);
    // Built after Add, from pointers into script's own members, so script must stay in place as
    // long as lines is used.
    lines = std::make_unique<TScriptLines>(&script.commands, &script.keys, &script.flags,
                                           &script.media, &script.params);
  }
  // The context works on this object's lines, state and host, so keep the OneLine in a named
  // variable while using the context.
  TCommandContext Context() { return TCommandContext(*lines, 0, state, host); }
};

class CommandContextTest : public ::testing::Test {
 protected:
  // Variables outlive a single test. Leftovers could define NOPE or ANSWER, which the tests below
  // expect to be absent.
  void SetUp() override { ClearVariables(); }
};

TEST_F(CommandContextTest, ParameterForms) {
  SetVariable("DIR", "C:\\\\App", "test");
  SetVariable("ON", "true", "test");
  // Script text doubles its backslashes. Expansion keeps them doubled and Path halves them:
  // $DIR$\\bin expands to C:\\App\\bin and becomes the path C:\App\bin. The leading pair of a
  // server path stays, and an unknown variable is left as written.
  struct Case {
    std::string raw, expanded, path;
    bool flag;
  } cases[] = {
      {"$DIR$\\\\bin", "C:\\\\App\\\\bin", "C:\\App\\bin", false},
      {"\\\\server\\\\share", "\\\\server\\\\share", "\\\\server\\share", false},
      {"$NOPE$ stays", "$NOPE$ stays", "$NOPE$ stays", false},
      {"$ON$", "true", "true", false},  // a flag is read as written, before expansion
      {"TRUE", "TRUE", "TRUE", true},
      {"-1", "-1", "-1", true},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    // Parameters count from 1, so the filler puts the tested text at 2, while the line index
    // checked below counts from 0.
    OneLine line("Comment", {"unused", c.raw});
    TCommandContext ctx = line.Context();
    EXPECT_EQ(ctx.Raw(2), c.raw);
    EXPECT_EQ(ctx.Expanded(2), c.expanded) << c.raw;
    EXPECT_EQ(ctx.Path(2), c.path) << c.raw;
    EXPECT_EQ(ctx.Flag(2), c.flag) << c.raw;
    EXPECT_EQ(ctx.Localized(2, 1), c.expanded) << c.raw;  // no language active
    // Unlike Localized, Translated leaves variables unexpanded.
    EXPECT_EQ(ctx.Translated(2, 1), c.raw) << c.raw;
    EXPECT_EQ(ctx.Line(), 0);
    EXPECT_EQ(ctx.Command(), "Comment");
  }
}

TEST_F(CommandContextTest, NamedAndPlainResults) {
  OneLine namedLine("Get Environment", {"PATH", "$Result$"});
  TCommandContext named = namedLine.Context();
  // A named result drops the dollar signs: "$Result$" writes the variable read back as RESULT.
  named.SetNamedResult(2, "one");
  EXPECT_EQ(GetVariable("RESULT"), "one");
  EXPECT_EQ(named.Source(), "Get Environment Action");
  EXPECT_FALSE(VariableExists("$Result$"));

  OneLine plainLine("Display Dialog", {"Welcome", "$Answer$"});
  TCommandContext plain = plainLine.Context();
  plain.SetPlainResult(2, "two");
  EXPECT_EQ(GetVariable("$ANSWER$"), "two");  // a plain result is the name as written
  EXPECT_FALSE(VariableExists("ANSWER"));

  // With an empty result parameter both setters write nothing, rather than creating a variable
  // with an empty name.
  OneLine noneLine("Get Environment", {"PATH", ""});
  TCommandContext none = noneLine.Context();
  none.SetNamedResult(2, "x");
  none.SetPlainResult(2, "x");
  EXPECT_FALSE(VariableExists(""));
}

TEST_F(CommandContextTest, AParameterPastTheLineIsAListIndexError) {
  OneLine line("Comment", {});
  TCommandContext ctx = line.Context();
  // Accepts any type derived from std::exception, so the exact class is not pinned down.
  EXPECT_THROW(ctx.Raw(40), std::exception);
}

}  // namespace
