/*
 * Keeps one text per dialog control and hands it out again for each display. RegisterCaption
 * stores the design text or its translation under a "file.component" key, and
 * ApplyTranslatedCaption later expands the variables in it and sets it on the control. The
 * translation lists must be filled before registration, because a stored text is not replaced
 * until ClearCaptionTable.
 */
#include "dialogs/Captions.h"

#include <algorithm>

#include "core/VariableManager.h"
#include "dialogs/uDlgAPI.h"
#include "ui/Components.h"

std::vector<AnsiString> TranslationDialogFiles;
std::vector<AnsiString> TranslationComponents;
std::vector<AnsiString> TranslatedTexts;

namespace {

AnsiString CaptionKey(const AnsiString& dialogFile, const AnsiString& component) {
  return dialogFile + "." + component;
}

}  // namespace

TStringHashTable& CaptionTable() {
  static TStringHashTable table(false, 0, 2.0);
  return table;
}

void RegisterCaption(const AnsiString& dialogFile, const AnsiString& component,
                     const AnsiString& designText) {
  AnsiString key = CaptionKey(dialogFile, component);
  // A key of "." means that both names are empty.
  if (key == "." || CaptionTable().ContainsKey(key)) return;
  AnsiString text = designText;
  if (!CurrentLanguage.empty()) {
    // The key is not in the table yet, so the fallback inside FindTranslation gives an empty text
    // and the design text stays.
    AnsiString translated = FindTranslation(dialogFile, component);
    if (!translated.empty()) text = translated;
  }
  CaptionTable().Put(key, text);
}

AnsiString LookupCaption(const AnsiString& dialogFile, const AnsiString& component) {
  AnsiString value;
  CaptionTable().TryGetValue(CaptionKey(dialogFile, component), value);
  return value;
}

AnsiString FindTranslation(const AnsiString& dialogFile, const AnsiString& component) {
  size_t rows = std::min({TranslationDialogFiles.size(), TranslationComponents.size(),
                          TranslatedTexts.size()});
  for (size_t k = 0; k < rows; ++k) {
    if (SameText(TranslationDialogFiles[k], dialogFile) &&
        SameText(TranslationComponents[k], component))
      return TranslatedTexts[k];
  }
  return LookupCaption(dialogFile, component);
}

void ApplyTranslatedCaption(ui::TComponent& c, const AnsiString& dialogFile) {
  const ui::TPropInfo* p = c.FindProp("Caption");
  if (p == nullptr || !p->published) return;
  // A control the preparation never registered keeps the text it has; the empty lookup would
  // blank it.
  AnsiString text;
  if (!CaptionTable().TryGetValue(CaptionKey(dialogFile, c.Name()), text)) return;
  text = ExpandVariables(text);
  if (c.GetPropText("Caption") != text) c.SetPropText("Caption", text);
}

void ClearCaptionTable() {
  CaptionTable().Clear();
}

AnsiString WithWizardTitleSuffix(const AnsiString& caption, const AnsiString& suffix,
                                 bool titleOnly) {
  if (suffix.empty()) return caption;
  // The suffix counts wherever it stands: with " - X", the caption "Setup - X" is left as it is,
  // or becomes "Setup" when titleOnly is set.
  size_t at = caption.find(suffix);
  if (titleOnly) {
    if (at == AnsiString::npos) return caption;
    return caption.substr(0, at) + caption.substr(at + suffix.size());
  }
  return at == AnsiString::npos ? caption + suffix : caption;
}
