// The run's language and the translations of script texts: the language decided before the
// first statement (asked, kept from the installation, or the setup's default), the four
// line-parallel translation tables reloaded when LANGUAGE changes, and the translated text of a
// line's parameter. Platform-neutral: files and the language form are reached through
// TLanguageSystem.
#pragma once

#include <vector>

#include "base/SysUtils.h"

class TLanguageSystem {
 public:
  virtual ~TLanguageSystem() = default;
  virtual bool FileExists(const AnsiString& path) { return false; }
  // Full paths of the files matching a path with a mask, in the system's listing order.
  virtual std::vector<AnsiString> FilesMatching(const AnsiString& pathAndMask) { return {}; }
  // The file's lines; false when it cannot be read.
  virtual bool ReadLines(const AnsiString& path, std::vector<AnsiString>& lines) { return false; }
  // Replaces the engine's messages from a language file.
  virtual void LoadEngineMessages(const AnsiString& path) {}
  // The table name of the user's default language ("English", "French", ...).
  virtual AnsiString UserLanguageName() { return "English"; }
  // The language form with these names and one preselected; false when the user cancelled.
  // Not called in silent runs.
  virtual bool AskLanguage(const std::vector<AnsiString>& names, int& selected) { return true; }
};

TLanguageSystem& LanguageSystem();
// Replaces the seam (tests); null restores the platform's own.
void SetLanguageSystem(TLanguageSystem* system);
TLanguageSystem* CreatePlatformLanguageSystem();

// The language whose tables are loaded ("ZILCH" before any) and the authors' texts.
extern AnsiString LoadedLanguage;
extern std::vector<AnsiString> TranslationOriginals;

// Text n (1 = first) of the script line or localisation key `key` in the loaded language, by the
// build-time mode #LOCMODE#; the text unchanged when there is no translation for it.
AnsiString LocalizeParameter(const AnsiString& text, const AnsiString& key, int n);
// Decides the run's language before the first statement; false when the user cancelled the
// language form.
bool SelectStartLanguage();
// Follows LANGUAGE before a statement: a new language loads its tables and engine messages; a
// language whose files are missing clears CurrentLanguage.
void RefreshLanguage();
