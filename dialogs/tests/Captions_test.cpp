// The caption table: first registration wins, translations only with a language, expansion from
// the stored design text, and the wizard-title suffix.
#include "dialogs/Captions.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/VariableManager.h"
#include "dialogs/uDlgAPI.h"
#include "ui/Components.h"

namespace {

// Fixture for the caption table tests. The three translation lists are parallel: one index gives
// the dialog file, the component and its text, so row 1 is Welcome.dfm, Title, Willkommen and row
// 3 is Other.dfm, Subtitle, Andere. The language starts empty, so a test that wants
// RegisterCaption to store a translation must set it first.
class CaptionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is global and keeps the first text of a key, so an entry left by another test
    // would beat the one registered here.
    ClearCaptionTable();
    CurrentLanguage.clear();
    TranslationDialogFiles = {"Welcome.dfm", "Welcome.dfm", "Other.dfm"};
    TranslationComponents = {"Title", "Form", "Subtitle"};
    TranslatedTexts = {"Willkommen", "Formular", "Andere"};
  }
  void TearDown() override {
    ClearCaptionTable();
    CurrentLanguage.clear();
    TranslationDialogFiles.clear();
    TranslationComponents.clear();
    TranslatedTexts.clear();
  }
};

TEST_F(CaptionTableTest, FirstRegistrationWinsAndKeysIgnoreCase) {
  RegisterCaption("Welcome.dfm", "Title", "Install $PRODUCT$");
  // Same key as the line above when case is ignored, so this text is dropped and the $PRODUCT$
  // reference survives.
  RegisterCaption("WELCOME.DFM", "title", "Install Widget");  // an expanded text later
  EXPECT_EQ(LookupCaption("welcome.dfm", "TITLE"), "Install $PRODUCT$");
  EXPECT_EQ(LookupCaption("Welcome.dfm", "Missing"), "");
  ClearCaptionTable();
  EXPECT_EQ(LookupCaption("Welcome.dfm", "Title"), "");
}

TEST_F(CaptionTableTest, TranslationIsStoredOnlyWithALanguageAndARow) {
  struct {
    const char* language;
    const char* file;
    const char* component;
    const char* stored;
  } cases[] = {
      {"", "Welcome.dfm", "Title", "design"},              // no language: the design text
      {"German", "Welcome.dfm", "Title", "Willkommen"},    // a row for the control
      {"German", "welcome.DFM", "TITLE", "Willkommen"},    // matched without case
      {"German", "Welcome.dfm", "Subtitle", "design"},     // its row belongs to another file
      {"German", "Welcome.dfm", "Nothing", "design"},      // no row at all
  };
  for (const auto& c : cases) {
    // Three rows use the Welcome.dfm/Title key. Without this, the "design" stored by the first row
    // would win over both German rows.
    ClearCaptionTable();
    CurrentLanguage = c.language;
    RegisterCaption(c.file, c.component, "design");
    EXPECT_EQ(LookupCaption(c.file, c.component), c.stored) << c.language << " " << c.component;
  }
}

TEST_F(CaptionTableTest, ShorterListsGiveNoTranslation) {
  CurrentLanguage = "German";
  // The lists now have 3 files, 2 components and 1 text. Form still matches at row 2 but has no
  // text there, and Subtitle's row has lost its component, so neither gives a translation.
  TranslatedTexts.resize(1);  // rows 2 and 3 have no translated text
  TranslationComponents.resize(2);
  RegisterCaption("Welcome.dfm", "Form", "design");
  EXPECT_EQ(LookupCaption("Welcome.dfm", "Form"), "design");
  EXPECT_EQ(FindTranslation("Other.dfm", "Subtitle"), "");
  EXPECT_EQ(FindTranslation("Welcome.dfm", "Title"), "Willkommen");
}

TEST_F(CaptionTableTest, FindTranslationFallsBackToTheStoredText) {
  RegisterCaption("Welcome.dfm", "Subtitle", "stored");
  EXPECT_EQ(FindTranslation("Welcome.dfm", "Subtitle"), "stored");
  // Title was never registered and no language is set, yet its row is found: the language check
  // belongs to RegisterCaption, not to FindTranslation.
  EXPECT_EQ(FindTranslation("Welcome.dfm", "Title"), "Willkommen");
}

TEST_F(CaptionTableTest, AppliedCaptionsExpandTheStoredDesignEachTime) {
  ui::RegisterModelClasses();
  std::unique_ptr<ui::TComponent> form(
      static_cast<ui::TComponent*>(ui::CreateObject("TForm", nullptr)));
  auto* label = static_cast<ui::TComponent*>(ui::CreateObject("TLabel", form.get()));
  label->SetName("Title");
  auto* edit = static_cast<ui::TComponent*>(ui::CreateObject("TEdit", form.get()));
  edit->SetName("Title2");
  RegisterCaption("Welcome.dfm", "Title", "Into $TARGETDIR$");
  SetVariable("TARGETDIR", "C:\\One", "");
  ApplyTranslatedCaption(*label, "Welcome.dfm");
  EXPECT_EQ(label->GetPropText("Caption"), "Into C:\\One");
  // The label now reads "Into C:\One" and holds no reference any more. The second pass can only
  // show C:\Two by expanding the table's text again.
  SetVariable("TARGETDIR", "C:\\Two", "");
  ApplyTranslatedCaption(*label, "Welcome.dfm");
  EXPECT_EQ(label->GetPropText("Caption"), "Into C:\\Two");
  EXPECT_EQ(LookupCaption("Welcome.dfm", "Title"), "Into $TARGETDIR$");
  ApplyTranslatedCaption(*edit, "Welcome.dfm");  // no Caption property: left alone
  EXPECT_EQ(edit->GetPropText("Text"), "");
  // TearDown does not clear variables, so TARGETDIR would reach later tests.
  ClearVariables();
}

// With titleOnly one suffix is taken off the end, so a doubled suffix leaves one behind. Without
// it the suffix is added unless the caption already ends with it, and an empty caption becomes the
// suffix alone.
TEST(WizardTitleSuffix, AppendedOnceOrRemovedForTitleOnly) {
  const char* suffix = " - Brambleworks Wizard";
  struct {
    const char* caption;
    bool titleOnly;
    const char* want;
  } cases[] = {
      {"Acme Setup", false, "Acme Setup - Brambleworks Wizard"},
      {"Acme Setup - Brambleworks Wizard", false, "Acme Setup - Brambleworks Wizard"},
      {"Acme Setup - Brambleworks Wizard", true, "Acme Setup"},
      {"A - Brambleworks Wizard - Brambleworks Wizard", true, "A - Brambleworks Wizard"},
      {"Acme Setup", true, "Acme Setup"},
      {"", false, " - Brambleworks Wizard"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithWizardTitleSuffix(c.caption, suffix, c.titleOnly), c.want) << c.caption;
}

}  // namespace
