/*
 * Checks how setup settles its start language, loads that language's texts and puts them in place
 * of script parameters. The fixture keeps a support folder in memory and gives it to the engine
 * through the global language system, beside a cache that holds an installed product's companion
 * file. SelectStartLanguage settles the name in CurrentLanguage and the LANGUAGE variable.
 * RefreshLanguage reads the tables for that variable and LocalizeParameter looks texts up in them,
 * so a test has to refresh before it localizes. The tables and settings are globals, hence the
 * clearing in SetUp and TearDown.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/SetupEntry.h"
#include "dialogs/Captions.h"
#include "dialogs/uDlgAPI.h"
#include "script/EngineCache.h"
#include "script/StateFile.h"
#include "script/Translations.h"
#include "ScriptTestSupport.h"

namespace {

const char kSupport[] = "C:\\Users\\shared\\Temp\\S\\";

// A support folder in memory, and the language form's answer.
class FakeLanguages : public TLanguageSystem {
 public:
  // FileExists and ReadLines look only here, FilesMatching only in the listing, so erasing an
  // entry from one leaves the other as it was.
  std::map<std::string, std::vector<std::string>> files;  // full path -> lines
  std::vector<std::string> listing;                        // file names in listing order
  std::string user = "English";
  bool cancel = false;
  int answer = -1;  // the item the user picks; -1 keeps the preselection
  bool asked = false;
  std::vector<std::string> names;
  int preselected = -1;
  std::vector<std::string> engineLoads;

  void Add(const std::string& name, std::vector<std::string> lines = {}) {
    files[kSupport + name] = std::move(lines);
    listing.push_back(name);
  }
  bool FileExists(const AnsiString& path) override { return files.count(path) != 0; }
  // The prefix "translations." is 13 characters long, so a name needs at least one more character
  // to count. "shared.translations.French" starts differently and is left out.
  std::vector<AnsiString> FilesMatching(const AnsiString& mask) override {
    EXPECT_EQ(mask, std::string(kSupport) + "translations.*");
    std::vector<AnsiString> out;
    for (const std::string& n : listing)
      if (n.size() > 13 && SameText(n.substr(0, 13), "translations.")) out.push_back(kSupport + n);
    return out;
  }
  bool ReadLines(const AnsiString& path, std::vector<AnsiString>& lines) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    lines = it->second;
    return true;
  }
  void LoadEngineMessages(const AnsiString& path) override { engineLoads.push_back(path); }
  AnsiString UserLanguageName() override { return user; }
  // The selected argument works both ways: it arrives as the preselection and leaves as the
  // choice. What was offered is recorded before the cancel check, so it can be examined after a
  // cancelled form too.
  bool AskLanguage(const std::vector<AnsiString>& offered, int& selected) override {
    asked = true;
    names = offered;
    preselected = selected;
    if (cancel) return false;
    if (answer >= 0) selected = answer;
    return true;
  }
};

// The state file's ".lan" companion of an installed product.
class InstalledCache : public TCacheSystem {
 public:
  std::map<std::string, std::string> files;
  bool FileExists(const AnsiString& path) override { return files.count(path) != 0; }
  bool ReadFile(const AnsiString& path, std::string& bytes) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  }
};

class Translations : public ::testing::Test, public ScriptRunFixture {
 protected:
  FakeLanguages fake;
  InstalledCache cache;
  // Member initialisers run before SetUp, so this catches the folder before SetUp replaces it.
  std::string savedSupport = SupportDir;

  void SetUp() override {
    SetLanguageSystem(&fake);
    SetCacheSystem(&cache);
    SupportDir = kSupport;
    OriginalTitle = "Demo";
    DefaultLanguage = "English";
    AskSetupLanguage = true;
    ScriptMsiPath = "C:\\Temp\\zim1\\setup.msi";
    ClearVariables();
    CurrentLanguage.clear();
    // The tables are parallel, line by line: the second {K1} belongs to Welcome.dfm, its original
    // text is "Goodbye" and its French text "Au revoir". A line added to one of them has to be
    // added at the same place in the others.
    fake.Add("Demo.mtx", {"{K1}", "{K1}", "QUILLPEN$GREETING$QUILLPEN"});
    fake.Add("translations.Map", {"Welcome.dfm", "Welcome.dfm", ""});
    fake.Add("translations.English", {"Hello", "Goodbye", "Hi"});
    fake.Add("translations.Original", {"Hello", "Goodbye", "Hi"});
    fake.Add("translations.French", {"Bonjour #WHO#", "Au revoir", "Salut"});
    fake.Add("translations.German", {"Hallo", "Auf Wiedersehen"});  // one line short
    fake.Add("shared.translations.French", {});
  }
  // The fake dies with the fixture, so the global pointer to it must go first. The tables are
  // emptied because they would otherwise carry over into the next test.
  void TearDown() override {
    SetLanguageSystem(nullptr);
    SupportDir = savedSupport;
    AskSetupLanguage = false;
    TranslationDialogFiles.clear();
    TranslationComponents.clear();
    TranslatedTexts.clear();
    TranslationOriginals.clear();
    CurrentLanguage.clear();
    ClearVariables();
  }
  // The path follows the engine's current state, so call this after ScriptMsiPath and the other
  // settings of a case are in place.
  AnsiString Lan() {
    return GetCacheRoot(IsStateFileMissing(ScriptMsiPath)) + RevisionCode + "\\setup.lan";
  }
};

TEST_F(Translations, StartLanguageIsAskedKeptOrDefaulted) {
  struct Case {
    const char* what;
    std::string user, defaultLanguage;
    bool ask, silent, maintenance, commandLine;
    const char* installed;  // the .lan companion's language, or null
    bool asked;
    int preselected;
    std::string language;
  } cases[] = {
      {"the user's language preselected, German picked", "French", "English", true, false, false,
       false, nullptr, true, 1, "German"},
      {"user language not offered: the default's item", "Dutch", "German", true, false, false,
       false, nullptr, true, 2, "German"},
      {"neither offered: the first item", "Dutch", "Klingon", true, false, false, false, nullptr,
       true, 0, "German"},
      {"not asked: the default language when it has a file", "French", "French", false, false,
       false, false, nullptr, false, -1, "French"},
      {"silent: what the form would preselect", "French", "English", true, true, false, false,
       nullptr, false, -1, "French"},
      {"on the command line: no form", "French", "English", true, false, false, true, nullptr,
       false, -1, "French"},
      {"maintenance keeps the installed language", "French", "English", true, false, true, false,
       "German", false, -1, "German"},
      {"maintenance without a companion: the default", "French", "English", true, false, true,
       false, nullptr, false, -1, "English"},
  };
  for (const Case& c : cases) {
    fake.user = c.user;
    fake.asked = false;
    // Item 2 is German in the offered list. The rows that expect no form get their language from
    // elsewhere, so this answer must not show up in them.
    fake.answer = 2;
    fake.preselected = -1;
    DefaultLanguage = c.defaultLanguage;
    AskSetupLanguage = c.ask;
    SilentMode = c.silent;
    SetVariable("MAINTENANCE", c.maintenance ? "TRUE" : "FALSE", "test");
    CommandLineProperties.Clear();
    // The property says German, yet its row expects French: here the property's presence keeps the
    // form away, while the language is still the one the form would have preselected.
    if (c.commandLine) Property("language", "German");
    // The row with a companion comes directly before the one without, which would find the old
    // file if it stayed.
    cache.files.clear();
    if (c.installed) cache.files[Lan()] = WriteLanguageFile(c.installed);
    ASSERT_TRUE(SelectStartLanguage()) << c.what;
    EXPECT_EQ(fake.asked, c.asked) << c.what;
    if (c.asked) {
      // Map and Original match the mask as well, but they are not languages and must not be
      // offered. The preselected numbers count in this shortened list, so French is 1.
      EXPECT_EQ(fake.names, (std::vector<std::string>{"English", "French", "German"})) << c.what;
      EXPECT_EQ(fake.preselected, c.preselected) << c.what;
    }
    EXPECT_EQ(CurrentLanguage, c.language) << c.what;
    EXPECT_EQ(GetVariable("LANGUAGE"), c.language) << c.what;
    // The language is chosen here but its tables are not marked as loaded; after a refresh this
    // would hold the language's name.
    EXPECT_EQ(LoadedLanguage, "ZILCH") << c.what;
  }
  // TearDown of this class does not touch SilentMode, so the test resets it.
  SilentMode = false;
}

// The translations files are still listed, but without the key file there is nothing to tie their
// lines to. That is no failure: the call returns true and LANGUAGE stays empty.
TEST_F(Translations, NoKeyFileMeansNoLanguage) {
  fake.files.erase(std::string(kSupport) + "Demo.mtx");
  ASSERT_TRUE(SelectStartLanguage());
  EXPECT_FALSE(fake.asked);
  EXPECT_EQ(GetVariable("LANGUAGE"), "");
}

TEST_F(Translations, CancelledFormEndsTheRunAsCancelled) {
  fake.cancel = true;
  EXPECT_FALSE(SelectStartLanguage());
  TestScript s;
  s.Add("Terminate with Exit Code", {"5"});
  // 1602 is the Windows Installer code for an installation the user cancelled. A 5 would mean that
  // the script's own line had run.
  EXPECT_EQ(RunTest(s), 1602);
  EXPECT_TRUE(ran.empty());
}

TEST_F(Translations, RefreshLoadsTheLanguageOnceAndKeepsTablesOfAFailedOne) {
  SetVariable("LANGUAGE", "French", "test");
  RefreshLanguage();
  EXPECT_EQ(CurrentLanguage, "French");
  EXPECT_EQ(LoadedLanguage, "French");
  EXPECT_EQ(TranslatedTexts[1], "Au revoir");
  EXPECT_EQ(TranslationDialogFiles[0], "Welcome.dfm");
  // The engine's own messages come from a second file per language, which is loaded along with the
  // tables.
  EXPECT_EQ(fake.engineLoads, std::vector<std::string>{std::string(kSupport) + "shared.translations.French"});
  RefreshLanguage();
  EXPECT_EQ(fake.engineLoads.size(), 1u) << "an unchanged language is not loaded again";

  // No translations file exists for Italian. CurrentLanguage becomes empty, while LoadedLanguage
  // still takes the name that was tried.
  SetVariable("LANGUAGE", "Italian", "test");
  RefreshLanguage();
  EXPECT_EQ(CurrentLanguage, "");
  EXPECT_EQ(LoadedLanguage, "Italian");
  EXPECT_EQ(TranslatedTexts[1], "Au revoir") << "the French tables stay";
}

TEST_F(Translations, LocalizeParameterFollowsTheMode) {
  SetVariable("LANGUAGE", "French", "test");
  RefreshLanguage();
  // Constants lie in the list as name, value, name, value. The pair WHO and Marie fills the #WHO#
  // in the French text, and anything from index 2 on is a case's LOCMODE.
  CompilerConstants->Add("WHO");
  CompilerConstants->Add("Marie");
  struct Case {
    const char* mode;  // null: #LOCMODE# not defined
    std::string text, key;
    // Counts the occurrences of the key from 1, so {K1} with 2 means the second line of the
    // tables.
    int n;
    std::string want;
  } cases[] = {
      {nullptr, "Hello", "{K1}", 1, "Bonjour Marie"},
      {nullptr, "Goodbye", "{k1}", 2, "Au revoir"},
      {nullptr, "Goodbye, friend", "{K1}", 2, "Goodbye, friend"},  // edited after translation
      {nullptr, "Unknown", "{K9}", 1, "Unknown"},
      {"NEWONLY", "Hi", "QUILLPEN$GREETING$QUILLPEN", 1, "Salut"},
      {"varsonly", "Hello", "{K1}", 1, "Hello"},
      {"VARSONLY", "edited", "QUILLPEN$GREETING$QUILLPEN", 1, "Salut"},
      {"", "Goodbye, friend", "{K1}", 2, "Au revoir"},
      {"ALL", "x", "{K1}", 9, "x"},  // past the tables' end
  };
  for (const Case& c : cases) {
    while (CompilerConstants->Count() > 2) CompilerConstants->Delete(2);
    // An empty mode differs from none at all: "Goodbye, friend" no longer matches its original and
    // stays without LOCMODE, but becomes "Au revoir" when LOCMODE is defined as empty.
    if (c.mode) {
      CompilerConstants->Add("LOCMODE");
      CompilerConstants->Add(c.mode);
    }
    EXPECT_EQ(LocalizeParameter(c.text, c.key, c.n), c.want) << (c.mode ? c.mode : "-") << " "
                                                               << c.text;
  }
  // A translation file shorter than the key file leaves the text as it is.
  while (CompilerConstants->Count() > 2) CompilerConstants->Delete(2);
  SetVariable("LANGUAGE", "German", "test");
  RefreshLanguage();
  // The greeting is the third line of the key file and the German file has two, so the text stays;
  // the first line still translates.
  EXPECT_EQ(LocalizeParameter("Hi", "QUILLPEN$GREETING$QUILLPEN", 1), "Hi");
  EXPECT_EQ(LocalizeParameter("Hello", "{K1}", 1), "Hallo");
}

}  // namespace
