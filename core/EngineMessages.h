// The engine's own translatable texts, the language file that replaces them, the language names
// with their locale identifiers, and the wizard title used as the caption of the engine's boxes.
// Platform-neutral; the user's locale and the system's language names come from the _w32 part.
#pragma once

#include <cstdint>
#include <string>

// A language block has one line per message; lines 91 to 111 are read and ignored.
constexpr int kLanguageBlockLines = 126;

// Message of block line `line` (1..126); the English default until a language block replaces it.
// Lines 91 to 111 and numbers outside 1..126 give an empty text.
const std::string& EngineMessage(int line);
// The English default of a line (empty for line 54 and the ignored lines).
const char* EngineMessageDefault(int line);
// True for the 105 lines that carry a message.
bool IsEngineMessageLine(int line);
// Back to the English defaults / all texts empty (the end of the process).
void ResetEngineMessages();
void ClearEngineMessages();

// Applies a language file's text: the unheaded first block, then pairs (header, block) until the
// block whose header names `userLanguage` (compared in upper case). A block cut short by the end
// of the text is not applied. Returns the number of blocks applied.
int LoadLanguageText(const std::string& text, const std::string& userLanguage);
// Reads a language file and applies it for the user's language (LcidToLanguageName of the user's
// default locale language). False when the file cannot be read (the texts stay as they were).
bool LoadLanguageFile(const std::string& path);

// Locale identifier of the user's (user true) or the system's default locale: its language, or
// with defaultLanguage its default language. 0 when the query fails.
uint32_t GetDefaultLangId(bool user, bool defaultLanguage);
// "1033" style text of the table row whose name equals `name` without case; "1033" when none does.
std::string LanguageNameToLcid(const std::string& name);
// Table name of a locale identifier; for identifiers outside the table, the row of the system's
// English language name for it, else "English".
std::string LcidToLanguageName(uint32_t lcid);
// The table row for exactly this identifier, empty when there is none.
std::string LcidTableName(uint32_t lcid);
// The system's English name of the identifier's language (LOCALE_SENGLANGUAGE); empty off Windows.
std::string SystemEnglishLanguageName(uint32_t lcid);

// Wizard title globals, written by the interpreter.
extern std::string CaptionTitle;
extern bool CaptionTitleOnly;
// Caption of the engine's boxes and windows.
std::string GetWizardTitle();
// " - Brambleworks Wizard".
std::string GetWizardTitleSuffix();

// Virtual-machine tests answered to the system-settings query (Windows only; false elsewhere).
bool IsRunningInVMware();
bool IsRunningInVirtualPC();
