// The caption table: the designed text of every control of every dialog file (or its
// translation), kept from the first preparation so that each preparation expands variables
// afresh from the design and not from an earlier expansion. Platform-neutral.
#pragma once

#include <vector>

#include "base/SysUtils.h"
#include "core/Collections.h"

namespace ui {
class TComponent;
}

// Translation lists of the selected language, row k of each describing one text: the dialog
// file, the component and the translated text. Filled by the interpreter; empty without a
// language.
extern std::vector<AnsiString> TranslationDialogFiles;
extern std::vector<AnsiString> TranslationComponents;
extern std::vector<AnsiString> TranslatedTexts;

// Keys "<dialog file>.<component>", compared without case.
TStringHashTable& CaptionTable();

// Stores the text once: the first registration wins. With a language selected and a
// translation found, the translation is stored instead of the design text.
void RegisterCaption(const AnsiString& dialogFile, const AnsiString& component,
                     const AnsiString& designText);
// The stored text, empty when none.
AnsiString LookupCaption(const AnsiString& dialogFile, const AnsiString& component);
// The translated text of the first row naming this dialog file and component (without case);
// a row that a shorter list lacks has no translation. No row: the stored text.
AnsiString FindTranslation(const AnsiString& dialogFile, const AnsiString& component);
// Sets a component's Caption to its stored text, expanded, when it has one and it differs; a
// component without a stored text is left alone.
void ApplyTranslatedCaption(ui::TComponent& c, const AnsiString& dialogFile);
void ClearCaptionTable();

// The dialog form's caption with the wizard-title suffix: appended when missing, or its first
// occurrence removed when captions are title-only.
AnsiString WithWizardTitleSuffix(const AnsiString& caption, const AnsiString& suffix,
                                 bool titleOnly);
