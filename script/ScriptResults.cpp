/*
 * Writes command results into script variables through the checked set, labelling each write with
 * the command that made it.
 */
#include "script/ScriptResults.h"

#include "core/VariableManager.h"

AnsiString ActionSource(const AnsiString& command) { return command + " Action"; }

AnsiString NamedResultName(const AnsiString& parameter) {
  AnsiString name = StripVariableMarks(parameter);
  // A parameter that strips to nothing falls back to its raw text.
  return UpperCase(name.empty() ? parameter : name);
}

void SetNamedResult(const AnsiString& parameter, const AnsiString& value,
                    const AnsiString& command) {
  AnsiString name = NamedResultName(parameter);
  // Reached with an empty name only when the parameter itself was empty; the result is then
  // dropped silently.
  if (name.empty()) return;
  SetVariableChecked(name, value, ActionSource(command));
}

void SetPlainResult(const AnsiString& parameter, const AnsiString& value,
                    const AnsiString& command) {
  if (parameter.empty()) return;
  if (!VariableExists(parameter)) SetVariable(UpperCase(parameter), "", ActionSource(command));
  SetVariableChecked(parameter, value, ActionSource(command));
}
