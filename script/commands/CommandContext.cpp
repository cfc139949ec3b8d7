/*
 * Gives handlers a line's parameters raw, expanded, as a path, translated or as a flag, and writes
 * their result variables with the command's source text.
 */
#include "script/commands/CommandContext.h"

#include "core/VariableManager.h"
#include "script/ScriptPending.h"
#include "script/ScriptResults.h"

// Clears only the block and wizard-loop state; position, remembered progress and dialog indexes
// keep their values.
void TRunState::ResetControlFlow() {
  loopDepth = 0;
  skipAfterFalse = skipToEnd = endBySkip = elseIfToEvaluate = jumpedHere = false;
  wizardActive = false;
  direction = 0;
}

AnsiString TCommandContext::Expanded(int n) const { return ExpandVariables(Raw(n)); }

AnsiString TCommandContext::Path(int n) const { return NormalizePath(Raw(n)); }

AnsiString TCommandContext::Translated(int n, int slot) const {
  AnsiString text = Raw(n);
  if (CurrentLanguage.empty()) return text;
  return LocalizeParameter(text, Key(), slot);
}

// Translation comes first so that variable references inside the translated text are expanded too.
AnsiString TCommandContext::Localized(int n, int slot) const {
  return ExpandVariables(Translated(n, slot));
}

bool TCommandContext::Flag(int n) const { return TextToBool(Raw(n)); }

void TCommandContext::SetNamedResult(int n, const AnsiString& value) const {
  ::SetNamedResult(Raw(n), value, Command());
}

void TCommandContext::SetPlainResult(int n, const AnsiString& value) const {
  ::SetPlainResult(Raw(n), value, Command());
}

AnsiString TCommandContext::Source() const { return ActionSource(Command()); }
