/*
 * Checks the numbered engine messages, the language files that replace them, the language name
 * table and the wizard title. A language file is a run of blocks with one message per line; the
 * first block has no header, and each later one follows a line naming its language. Loading
 * applies complete blocks in turn until the header of the user's language has been met, so the
 * last block applied wins. Messages and caption settings are global, and the fixture therefore
 * resets them around each test.
 */
#include "core/EngineMessages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// A language block whose every line reads "<tag> <line number>".
std::string Block(const std::string& tag, int lines = kLanguageBlockLines) {
  // The number in each line is its message number, so a text that lands one line off shows at
  // once.
  std::string b;
  for (int i = 1; i <= lines; ++i) b += tag + " " + std::to_string(i) + "\r\n";
  return b;
}

class EngineMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngineMessages(); }
  void TearDown() override {
    ResetEngineMessages();
    CaptionTitle.clear();
    CaptionTitleOnly = false;
  }
};

TEST_F(EngineMessagesTest, EnglishDefaults) {
  EXPECT_EQ(EngineMessage(2), "Setup resource not found");
  EXPECT_EQ(EngineMessage(3), "Setup resource decompression failure");
  EXPECT_EQ(EngineMessage(5), "Runtime error in install: ");
  EXPECT_EQ(EngineMessage(23), "Brambleworks Wizard");
  EXPECT_EQ(EngineMessage(24), "Brambleworks is preparing the Brambleworks Wizard which will install this "
                               "application. Please wait.");
  EXPECT_EQ(EngineMessage(27), " Proxy Information (optional) ");
  EXPECT_EQ(EngineMessage(126), "<no version information>");
  int lines = 0, withText = 0;
  for (int i = 0; i <= 130; ++i) {
    if (IsEngineMessageLine(i)) ++lines;
    if (!EngineMessage(i).empty()) ++withText;
  }
  EXPECT_EQ(lines, 105);
  EXPECT_EQ(withText, 104);  // line 54 has an empty default
  EXPECT_EQ(EngineMessage(54), "");
  EXPECT_EQ(EngineMessage(100), "");
}

TEST_F(EngineMessagesTest, UnheadedBlockAloneSetsEveryMessage) {
  // The result is the number of blocks applied. The user's language does not matter here, since a
  // block without a header is applied unconditionally.
  EXPECT_EQ(LoadLanguageText(Block("X"), "French"), 1);
  for (int i = 1; i <= kLanguageBlockLines; ++i) {
    if (IsEngineMessageLine(i))
      EXPECT_EQ(EngineMessage(i), "X " + std::to_string(i));
    else
      EXPECT_EQ(EngineMessage(i), "");  // lines 91 to 111 are skipped
  }
}

TEST_F(EngineMessagesTest, BlockSelectionByUserLanguage) {
  // For "French" the blocks EN, DE and FR are applied one over the other, and reading stops before
  // IT. Headers match without case.
  const std::string file = Block("EN") + "German\r\n" + Block("DE") + "french\r\n" + Block("FR") +
                           "Italian\r\n" + Block("IT");
  struct Case {
    const char* user;
    const char* expect;
  } cases[] = {
      {"French", "FR 2"},   // stops at its (lower-case) header
      {"GERMAN", "DE 2"},
      {"Japanese", "IT 2"},  // no header matches: the last block stays
      {"English", "IT 2"},   // the first block has no header to match
  };
  for (const auto& c : cases) {
    ResetEngineMessages();
    LoadLanguageText(file, c.user);
    EXPECT_EQ(EngineMessage(2), c.expect) << c.user;
  }
}

TEST_F(EngineMessagesTest, BlockCutShortIsNotApplied) {
  // A stray blank line at the end reads as a header with no block behind it.
  EXPECT_EQ(LoadLanguageText(Block("EN") + "French\r\n" + Block("FR") + "\r\n", "German"), 2);
  EXPECT_EQ(EngineMessage(2), "FR 2");
  ResetEngineMessages();
  // One line short of a full block, so only the first block counts.
  EXPECT_EQ(LoadLanguageText(Block("EN") + "French\r\n" + Block("FR", 125), "French"), 1);
  EXPECT_EQ(EngineMessage(126), "EN 126");
  ResetEngineMessages();
  // With no complete block the result is 0 and the English defaults stay.
  EXPECT_EQ(LoadLanguageText(Block("EN", 10), "French"), 0);
  EXPECT_EQ(EngineMessage(2), "Setup resource not found");
}

TEST_F(EngineMessagesTest, LoadsAFileAndKeepsTextsWhenItIsMissing) {
  auto path = std::filesystem::temp_directory_path() / "engine_messages_test.loc";
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is loaded. Binary mode keeps the line ends as written.
  std::ofstream(path, std::ios::binary) << Block("ALL");
  EXPECT_TRUE(LoadLanguageFile(path.string()));
  EXPECT_EQ(EngineMessage(3), "ALL 3");
  std::filesystem::remove(path);
  EXPECT_FALSE(LoadLanguageFile(path.string()));
  EXPECT_EQ(EngineMessage(3), "ALL 3");
  // Clearing empties the texts, while resetting brings back the English defaults.
  ClearEngineMessages();
  EXPECT_EQ(EngineMessage(3), "");
}

// Names match without case but must be spelled as in the table, which has "Portugese"; any other
// name, the empty one included, falls back to 1033, English.
TEST_F(EngineMessagesTest, LanguageTable) {
  struct Case {
    const char* name;
    const char* lcid;
  } cases[] = {
      {"French", "1036"},           {"portugese (brazil)", "1046"},
      {"Portuguese (Brazil)", "1033"}, {"CHINESE (PRC)", "2052"},
      {"", "1033"},                 {"Klingon", "1033"},
      {"Spanish", "3082"},          {"Basque", "1069"},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageNameToLcid(c.name), c.lcid) << c.name;
  EXPECT_EQ(LcidToLanguageName(3082), "Spanish");
  EXPECT_EQ(LcidToLanguageName(2070), "Portugese (Portugal)");
  // This look-up knows only the table's own entries and gives an empty text for other identifiers,
  // with no fallback language.
  EXPECT_EQ(LcidTableName(2058), "");
}

// The suffix is joined on only when there is a title and the title-only flag is off. With the flag
// on, an empty title stays empty instead of falling back to the default name, and the suffix can
// still be read by itself.
TEST_F(EngineMessagesTest, WizardTitle) {
  EXPECT_EQ(GetWizardTitle(), "Brambleworks Wizard");
  CaptionTitle = "Acme Tools";
  EXPECT_EQ(GetWizardTitle(), "Acme Tools - Brambleworks Wizard");
  CaptionTitleOnly = true;
  EXPECT_EQ(GetWizardTitle(), "Acme Tools");
  CaptionTitle.clear();
  EXPECT_EQ(GetWizardTitle(), "");
  EXPECT_EQ(GetWizardTitleSuffix(), " - Brambleworks Wizard");
}

}  // namespace
