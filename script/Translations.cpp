/*
 * Chooses the language of a run and looks up translated texts for script lines.
 * SelectStartLanguage lists the translation files in the support folder, picks one language and
 * stores it in the LANGUAGE variable. RefreshLanguage compares that variable with LoadedLanguage
 * and, on a change, reads four tables whose rows belong together. LocalizeParameter then finds a
 * key's row in one table and uses the same row number in the others. Files and the language form
 * are reached through the object behind LanguageSystem, so the logic here has no platform calls.
 */
#include "script/Translations.h"

#include <algorithm>

#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "dialogs/Captions.h"
#include "dialogs/uDlgAPI.h"
#include "script/EngineCache.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"

AnsiString LoadedLanguage = "ZILCH";
std::vector<AnsiString> TranslationOriginals;

namespace {

const char kInitialization[] = "Initialization";

TLanguageSystem* g_system = nullptr;

bool StartsWithText(const AnsiString& text, const AnsiString& prefix) {
  // The size test comes first so that a text shorter than the prefix cannot match.
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Row of the first key equal to `key` without case, or -1.
int KeyRow(const AnsiString& key) {
  // A key with several texts fills consecutive rows, so the first match is the row of text 1 and
  // LocalizeParameter counts on from there.
  for (size_t r = 0; r < TranslationComponents.size(); ++r)
    if (SameText(TranslationComponents[r], key)) return int(r);
  return -1;
}

// The line or, past the end of a shorter table, nothing.
const AnsiString* LineAt(const std::vector<AnsiString>& table, size_t index) {
  return index < table.size() ? &table[index] : nullptr;
}

AnsiString LocalizationMode() {
  AnsiString mode = ExpandCompilerConstants("#LOCMODE#");
  // If the constant comes back unexpanded, the build set no mode and NEWONLY applies.
  return mode == "#LOCMODE#" ? AnsiString("NEWONLY") : mode;
}

bool CommandLineNamesLanguage() {
  // The list alternates names and values. Stepping by two keeps a value that reads "LANGUAGE" from
  // being taken for a name, and a last name without a value is not considered.
  for (int i = 0; i + 1 < CommandLineProperties.Count(); i += 2)
    if (SameText(CommandLineProperties.Get(i), "LANGUAGE")) return true;
  return false;
}

// The language the installation kept: the first line of the state file's ".lan" companion.
bool InstalledLanguage(AnsiString& language) {
  const AnsiString& revision = CacheMode == 3 ? InstalledRevisionFolder : RevisionCode;
  const AnsiString file = GetCacheRoot(IsStateFileMissing(ScriptMsiPath)) + revision + "\\" +
                          SetupBaseName(ScriptMsiPath) + ".lan";
  // When the companion is absent, `language` is left untouched and the caller keeps the choice it
  // already had.
  if (!CacheSystem().FileExists(file)) return false;
  language = LoadLanguageCompanion(file);
  return true;
}

}  // namespace

TLanguageSystem& LanguageSystem() {
  if (g_system == nullptr) g_system = CreatePlatformLanguageSystem();
  return *g_system;
}

void SetLanguageSystem(TLanguageSystem* system) {
  // The pointer is stored, not owned: nothing here deletes it, so a replacement must outlive its
  // use.
  g_system = system ? system : CreatePlatformLanguageSystem();
}

#ifndef _WIN32
TLanguageSystem* CreatePlatformLanguageSystem() {
  // The base class finds no files, so start-up offers no languages and LANGUAGE stays empty.
  static TLanguageSystem none;
  return &none;
}
#endif

AnsiString LocalizeParameter(const AnsiString& text, const AnsiString& key, int n) {
  const AnsiString mode = LocalizationMode();
  // In VARSONLY mode, only keys holding both marks are translated. RunLocalizationVariable builds
  // such keys; ordinary line keys return the text unchanged.
  if (SameText(mode, "VARSONLY") &&
      !(key.find("QUILLPEN$") != AnsiString::npos && key.find("$QUILLPEN") != AnsiString::npos))
    return text;
  const int row = KeyRow(key);
  if (row < 0 || n < 1) return text;
  // Text n of a key lies n - 1 rows below its first row: with the key at row 10, text 3 is row 12.
  const size_t at = size_t(row) + size_t(n) - 1;
  if (SameText(mode, "NEWONLY")) {
    // A text edited after it was translated stays as the author now has it.
    const AnsiString* original = LineAt(TranslationOriginals, at);
    if (original == nullptr || *original != text) return text;
  }
  const AnsiString* translated = LineAt(TranslatedTexts, at);
  return translated ? AnsiString(ExpandCompilerConstants(*translated)) : text;
}

bool SelectStartLanguage() {
  TLanguageSystem& sys = LanguageSystem();
  CurrentLanguage.clear();
  LoadedLanguage = "ZILCH";
  SetVariableChecked("LANGUAGE", "", kInitialization);

  std::vector<AnsiString> languages;
  // Without the key table no translation could be found, so the language files are not even
  // listed.
  if (sys.FileExists(SupportDir + OriginalTitle + ".mtx")) {
    const std::vector<AnsiString> files = sys.FilesMatching(SupportDir + "translations.*");
    // Walking backwards while inserting at the front keeps the list in the system's order.
    for (size_t i = files.size(); i-- > 0;) {
      const AnsiString name = ExtractFileName(files[i]);
      // The engine's own language files are "shared.translations.<language>"; the folder they
      // lie in may be called anything.
      if (SameText(name, "translations.Map") || SameText(name, "translations.Original") ||
          StartsWithText(name, "shared."))
        continue;
      if (SameText(files[i], SupportDir + "translations." + DefaultLanguage))
        CurrentLanguage = DefaultLanguage;
      AnsiString ext = ExtractFileExt(name);
      // The extension is the language name: "translations.French" gives ".French", and the dot is
      // cut off.
      languages.insert(languages.begin(), ext.empty() ? ext : ext.substr(1));
    }
  }

  if (!languages.empty()) {
    const bool maintenance = TextToBool(GetVariable("MAINTENANCE"));
    const bool patch =
        sys.FileExists(ExtractFilePath(ScriptMsiPath) + SetupBaseName(ScriptMsiPath) + ".msp");
    if (AskSetupLanguage && !maintenance && !patch) {
      auto find = [&](const AnsiString& wanted) {
        auto it = std::find_if(languages.begin(), languages.end(),
                               [&](const AnsiString& l) { return SameText(l, wanted); });
        return it == languages.end() ? -1 : int(it - languages.begin());
      };
      int selected = find(sys.UserLanguageName());
      // Preference is the user's language, then the default, then the first in the list. The list
      // is not empty here, so row 0 exists.
      if (selected < 0) selected = std::max(find(DefaultLanguage), 0);
      // A language given on the command line replaces any answer: the form is not asked.
      if (!SilentMode && !CommandLineNamesLanguage() && !sys.AskLanguage(languages, selected))
        return false;
      if (selected >= 0 && size_t(selected) < languages.size())
        CurrentLanguage = languages[size_t(selected)];
    }
    AnsiString kept;
    // Maintenance and patch runs follow the language kept by the installation; with no companion
    // file, CurrentLanguage remains the default if its file was found, otherwise empty.
    if ((maintenance || patch) && InstalledLanguage(kept)) CurrentLanguage = kept;
  }
  SetVariableChecked("LANGUAGE", CurrentLanguage, kInitialization);
  return true;
}

void RefreshLanguage() {
  CurrentLanguage = GetVariable("LANGUAGE");
  if (CurrentLanguage.empty() || CurrentLanguage == LoadedLanguage) return;
  LoadedLanguage = CurrentLanguage;
  TLanguageSystem& sys = LanguageSystem();
  // Read into locals and moved over only after all four succeed. Replacing the tables one at a
  // time could pair rows of different languages.
  std::vector<AnsiString> map, texts, originals, keys;
  // All four or none: a language with a missing file keeps the previous tables.
  if (!sys.ReadLines(SupportDir + "translations.Map", map) ||
      !sys.ReadLines(SupportDir + "translations." + CurrentLanguage, texts) ||
      !sys.ReadLines(SupportDir + "translations.Original", originals) ||
      !sys.ReadLines(SupportDir + OriginalTitle + ".mtx", keys)) {
    CurrentLanguage.clear();
    return;
  }
  TranslationDialogFiles = std::move(map);
  TranslatedTexts = std::move(texts);
  TranslationOriginals = std::move(originals);
  TranslationComponents = std::move(keys);
  const AnsiString shared = SupportDir + "shared.translations." + CurrentLanguage;
  if (sys.FileExists(shared)) sys.LoadEngineMessages(shared);
}
