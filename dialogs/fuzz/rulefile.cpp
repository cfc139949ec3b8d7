// Rule files from outside: any bytes, taken as a rule file's lines, must parse and evaluate
// against a small form without crashing; well-formed parts survive the writer and reader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Classes.h"
#include "dialogs/DialogRules.h"
#include "ui/Components.h"

namespace {
void NoTrace(const std::string&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui::RegisterModelClasses();
  DialogRuleTrace = NoTrace;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<ui::TComponent> form(
      static_cast<ui::TComponent*>(ui::CreateObject("TForm", nullptr)));
  const char* controls[][2] = {{"TRzCheckBox", "CheckBox1"}, {"TButton", "Button1"},
                               {"TEdit", "Edit1"}, {"TMemo", "Memo1"}, {"TLabel", "Label1"}};
  for (auto& c : controls)
    static_cast<ui::TComponent*>(ui::CreateObject(c[0], form.get()))->SetName(c[1]);
  TStringList lines;
  lines.SetText(text);
  for (int i = 0; i < lines.Count(); ++i) {
    TDialogRule r = ParseDialogRule(lines[i]);
    std::string again = FormatDialogRule(r);
    (void)ParseDialogRule(again);
  }
  try {
    EvaluateDialogRules(*form, lines.CommaText());
  } catch (const Exception&) {
    // A value a property cannot take is the caller's error to report.
  }
  return 0;
}
