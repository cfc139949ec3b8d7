// Dialog rule files: one rule a line, "IF (Obj.Prop = Value)  THEN  Obj2.Prop2 := Value2;" (or
// " <> "), evaluated against the form's components through their text property interface.
// Platform-neutral: the wizard form runs them after every event and before showing.
#pragma once

#include <string>
#include <string_view>

#include "base/SysUtils.h"

namespace ui {
class TComponent;
}

struct TDialogRule {
  bool negated = false;  // " <> " rule
  std::string obj, prop, value, obj2, prop2, value2;
  bool operator==(const TDialogRule&) const = default;
};

// Parses one line of a rule file. The first four characters (the "IF (") are skipped unread;
// each part runs up to its delimiter, a missing delimiter gives an empty part and drops as many
// characters as the delimiter is long. Never fails.
TDialogRule ParseDialogRule(std::string_view line);
// The line of a rule in the file's shape; ParseDialogRule gives the rule back as long as no part
// holds its own delimiter.
std::string FormatDialogRule(const TDialogRule& rule);

// Property text of an owned component of `form`, names compared without case; empty when the
// component or property is missing (traced).
std::string GetComponentProperty(ui::TComponent& form, std::string_view component,
                                 std::string_view property);
// Sets the property from text; nothing but a trace line when it is missing. A text the
// property cannot take raises the component model's EPropertyError.
void SetComponentProperty(ui::TComponent& form, std::string_view component,
                          std::string_view property, std::string_view text);
// "Comp.Prop" naming an existing property becomes that property's text; anything else
// (such as 1.5) stays as written.
void ResolveComponentReference(ui::TComponent& form, std::string& value);

// Evaluates the rules of `ruleText` (the rule file as comma text) in order. A property change
// that runs the rules again nests; past kMaxDialogRuleNesting levels the inner evaluation is
// skipped with a trace line.
constexpr int kMaxDialogRuleNesting = 8;
void EvaluateDialogRules(ui::TComponent& form, const AnsiString& ruleText);

// Where the rules' trace lines go; the trace log unless a test catches them.
extern void (*DialogRuleTrace)(const std::string& line);
