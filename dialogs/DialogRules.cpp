/*
 * Runs a dialog's textual rules, each one a condition on a component's property and an assignment
 * made when it holds. The evaluation splits the rule text into lines, parses each, replaces
 * references to other properties by their current text, compares and assigns. Rules run in order
 * against the live components, so a later rule sees what an earlier one set. An assignment may
 * fire a control's handler that evaluates the rules again, which is why a shared depth counter
 * limits the nesting.
 */
#include "dialogs/DialogRules.h"

#include "base/Classes.h"
#include "core/TraceLog.h"
#include "ui/Components.h"

void (*DialogRuleTrace)(const std::string& line) = WriteTraceLine;

namespace {

constexpr std::string_view kThen = ")  THEN  ";
constexpr std::string_view kAssign = " := ";

// Takes `rest` up to the first `delim` and removes both; without the delimiter the part is
// empty and as many characters as the delimiter is long are dropped.
std::string TakePart(std::string_view& rest, std::string_view delim) {
  size_t at = rest.find(delim);
  if (at == std::string_view::npos) {
    rest.remove_prefix(std::min(delim.size(), rest.size()));
    return std::string();
  }
  std::string part(rest.substr(0, at));
  rest.remove_prefix(at + delim.size());
  return part;
}

// The property `property` of the first owned component named `component` that has it.
ui::TComponent* FindWithProperty(ui::TComponent& form, std::string_view component,
                                 std::string_view property, const ui::TPropInfo*& found) {
  // Names are compared without regard to case. A component with the right name but without the
  // property does not end the search, and found is set only on a match.
  AnsiString name = UpperCase(AnsiString(component));
  AnsiString prop = UpperCase(AnsiString(property));
  for (ui::TComponent* c : form.Components()) {
    if (UpperCase(c->Name()) != name) continue;
    for (const ui::TPropInfo* p : c->PublishedProps()) {
      if (UpperCase(p->name) == prop) {
        found = p;
        return c;
      }
    }
  }
  return nullptr;
}

// One counter serves all forms, so rules of one form that set off those of another count towards
// the same limit.
int& Nesting() {
  static int depth = 0;
  return depth;
}

// Being a destructor, the decrement also happens when a property setter throws, so the depth
// cannot stay raised.
struct TNestingGuard {
  TNestingGuard() { ++Nesting(); }
  ~TNestingGuard() { --Nesting(); }
};

}  // namespace

TDialogRule ParseDialogRule(std::string_view line) {
  TDialogRule r;
  // Drops the four characters of "IF (" without checking them. From "IF (Box.Checked = True)  THEN
  // Edit.Enabled := False;" the parts come out as Box, Checked, True, Edit, Enabled and False.
  // They must be taken in this order, as each call shortens rest.
  std::string_view rest = line.substr(std::min<size_t>(4, line.size()));
  r.negated = rest.find(" <> ") != std::string_view::npos;
  std::string_view op = r.negated ? " <> " : " = ";
  r.obj = TakePart(rest, ".");
  r.prop = TakePart(rest, op);
  r.value = TakePart(rest, kThen);
  r.obj2 = TakePart(rest, ".");
  r.prop2 = TakePart(rest, kAssign);
  r.value2 = TakePart(rest, ";");
  return r;
}

// Writes the same spacing and delimiters that ParseDialogRule searches for; the two must change
// together.
std::string FormatDialogRule(const TDialogRule& r) {
  return "IF (" + r.obj + "." + r.prop + (r.negated ? " <> " : " = ") + r.value +
         std::string(kThen) + r.obj2 + "." + r.prop2 + std::string(kAssign) + r.value2 + ";";
}

std::string GetComponentProperty(ui::TComponent& form, std::string_view component,
                                 std::string_view property) {
  const ui::TPropInfo* p = nullptr;
  ui::TComponent* c = FindWithProperty(form, component, property, p);
  if (c == nullptr) {
    DialogRuleTrace("Dialog rule: no property " + std::string(component) + "." +
                    std::string(property) + " to read");
    return std::string();
  }
  return c->GetPropText(p->name);
}

void SetComponentProperty(ui::TComponent& form, std::string_view component,
                          std::string_view property, std::string_view text) {
  const ui::TPropInfo* p = nullptr;
  ui::TComponent* c = FindWithProperty(form, component, property, p);
  if (c == nullptr) {
    DialogRuleTrace("Dialog rule: no property " + std::string(component) + "." +
                    std::string(property) + " to set");
    return;
  }
  c->SetPropText(p->name, text);
}

void ResolveComponentReference(ui::TComponent& form, std::string& value) {
  // The first dot separates component and property, so Edit1.Text becomes that edit's text, while
  // 1.20 finds no component named 1 and stays as written.
  size_t dot = value.find('.');
  if (dot == std::string::npos) return;
  const ui::TPropInfo* p = nullptr;
  ui::TComponent* c =
      FindWithProperty(form, std::string_view(value).substr(0, dot), value.substr(dot + 1), p);
  if (c == nullptr) return;  // a plain text such as a version number
  try {
    value = c->GetPropText(p->name);
  } catch (const Exception&) {
    // A property that cannot be read as text leaves the value as written.
  }
}

void EvaluateDialogRules(ui::TComponent& form, const AnsiString& ruleText) {
  if (ruleText.empty()) return;
  if (Nesting() >= kMaxDialogRuleNesting) {
    DialogRuleTrace("Dialog rules of " + form.Name() + " nested deeper than " +
                    std::to_string(kMaxDialogRuleNesting) + " levels: skipped");
    return;
  }
  TNestingGuard guard;
  TStringList lines;
  lines.SetCommaText(ruleText);
  for (int i = 0; i < lines.Count(); ++i) {
    TDialogRule r = ParseDialogRule(lines[i]);
    ResolveComponentReference(form, r.value);
    bool equal = GetComponentProperty(form, r.obj, r.prop) == r.value;
    // A missing property reads as empty text: against the value X, equal is false, so a "=" rule
    // is skipped and a "<>" rule goes on to assign.
    if (equal == r.negated) continue;
    // Resolved only once the condition holds, right before use, so it reads the property's current
    // state.
    ResolveComponentReference(form, r.value2);
    SetComponentProperty(form, r.obj2, r.prop2, r.value2);
  }
}
