/*
 * Runs script commands that set, transform or compute variables. Each function takes its
 * parameters from one script line by position, calls a helper for the actual work and stores the
 * outcome under a variable name. Set Variable does more than the rest: it can mark a name for
 * persistence, and certain names also change the undo log, the download timeout, the cancel flag
 * or the progress display. MathGenerator carries values from one Mathematics line to the next.
 */
#include "script/VariableCommands.h"

#include <cstring>

#include "core/VariableManager.h"
#include "core/mEval.h"
#include "script/ScriptHost.h"
#include "script/ScriptPending.h"
#include "script/ScriptResults.h"
#include "script/ScriptState.h"

TMathGenerator MathGenerator;

namespace {

const char* const kPersistMarker = "$QORV$QORV$";

// Translated (when a language is active) as text k of the line, then expanded.
AnsiString Localized(const TScriptLines& lines, int line, int n, int k) {
  AnsiString text = lines.Param(line, n);
  // Translation comes before expansion because NEWONLY mode compares the raw text with the
  // author's original; an expanded text would no longer match. `n` is the parameter's position on
  // the line, `k` its number among the key's translatable texts.
  if (!CurrentLanguage.empty()) text = LocalizeParameter(text, lines.Key(line), k);
  return ExpandVariables(text);
}

bool Flag(const TScriptLines& lines, int line, int n) { return TextToBool(lines.Param(line, n)); }

AnsiString HostUpper(const AnsiString& s) { return ScriptHost().UpperCaseText(s); }
AnsiString HostLower(const AnsiString& s) { return ScriptHost().LowerCaseText(s); }

// Set while the progress display is refreshed; cleared on every way out, a raise included.
struct BusyWhileRefreshing {
  BusyWhileRefreshing() { WorkerBusy = true; }
  ~BusyWhileRefreshing() { WorkerBusy = false; }
  // A copy would clear WorkerBusy when it was destroyed, while the first object still needed it
  // set.
  BusyWhileRefreshing(const BusyWhileRefreshing&) = delete;
  BusyWhileRefreshing& operator=(const BusyWhileRefreshing&) = delete;
};

// A change of NATIVE_LOGGING: pending undo records go to the log the old value selects; a
// value naming no complete log set is dropped.
AnsiString NewUndoLogSetting(const AnsiString& name, const AnsiString& value) {
  // Other variables, and a NATIVE_LOGGING value that does not change, pass straight through.
  if (!SameText(name, "NATIVE_LOGGING") || value == GetVariable(name)) return value;
  if (value.empty()) {
    FlushUndoEntries(GetUndoLogBase());
  } else if (!SameText(value, "FALSE")) {
    if (!UndoLogExists(value)) return AnsiString();
    // Must run before the caller stores the new value, since the log base still follows the old
    // one here.
    FlushUndoEntries(GetUndoLogBase());
  }
  return value;
}

}  // namespace

void RunSetVariable(const TScriptLines& lines, int line) {
  const AnsiString source = ActionSource("Set Variable");
  AnsiString value = Localized(lines, line, 2, 1);
  AnsiString target = lines.Param(line, 1);
  bool persist = false;
  size_t marker = target.find(kPersistMarker);
  // The target may carry a suffix: "NAME$QORV$QORV$TRUE" gives the name "NAME" with persist on.
  // Any other text after the marker leaves persist off, and the marker is cut away in both cases.
  if (marker != AnsiString::npos) {
    persist = target.substr(marker + strlen(kPersistMarker)) == "TRUE";
    target.erase(marker);
  }
  const AnsiString name = NamedResultName(target);
  // A new variable is first created empty, so the checked assignment below finds it existing.
  if (!VariableExists(name)) SetVariable(name, "", source);
  value = NewUndoLogSetting(name, value);
  SetVariableChecked(name, value, source);
  if (persist && !name.empty()) {
    bool listed = false;
    // Each name is listed once, however often a script sets it with persist on.
    for (int i = 0; i < PersistedVariableNames.Count() && !listed; ++i)
      listed = PersistedVariableNames.Get(i) == name;
    if (!listed) PersistedVariableNames.Add(name);
  }
  if (SameText(name, "ABORT")) SetVariableChecked("QORV_IsCancelled", value, "Set Variable Tricke");
  if (SameText(name, "QORV_TIMEOUT")) {
    int32_t seconds;
    // A value that is not a number falls back to 10.
    UrlMonReceiveTimeout = TryStrToInt(value, seconds) ? seconds : 10;
  }
  BusyWhileRefreshing busy;
  // Setting either variable redraws with the current values of both, which is why they are read
  // back and not taken from `value`.
  if (SameText(name, "PROGRESS") || SameText(name, "PROGRESSTEXT"))
    ReportDialogProgress(GetVariable("PROGRESSTEXT"), StrToInt(GetVariable("PROGRESS")), 0, 100);
}

void RunLocalizationVariable(const TScriptLines& lines, int line) {
  const AnsiString source = ActionSource("Localization Variable");
  AnsiString target = lines.Param(line, 1);
  AnsiString bare = StripVariableMarks(target);
  // If stripping the marks leaves nothing, the target is used as it stands.
  if (bare.empty()) bare = target;
  const AnsiString name = UpperCase(bare);
  if (!VariableExists(name)) SetVariable(name, "", source);
  AnsiString value = lines.Param(line, 2);
  if (!CurrentLanguage.empty())
    value = LocalizeParameter(value, "QUILLPEN$" + bare + "$QUILLPEN", 1);
  SetVariableChecked(name, ExpandVariables(value), source);
}

void RunConvertCase(const TScriptLines& lines, int line) {
  AnsiString name = lines.Param(line, 1);
  // Reads and writes the same variable, so the conversion happens in place. Parameter 2 selects
  // upper case when true, lower case otherwise.
  AnsiString value = NormalizePath(GetVariable(name));
  value = Flag(lines, line, 2) ? HostUpper(value) : HostLower(value);
  SetPlainResult(name, value, "Convert Case");
}

void RunReplaceString(const TScriptLines& lines, int line) {
  AnsiString target = lines.Param(line, 1);
  // The target supplies the source text and also receives the result. Flags 4 and 5 are ignore
  // case and replace all.
  AnsiString result = ReplaceText(GetVariable(NamedResultName(target)),
                                  ExpandVariables(lines.Param(line, 2)),
                                  ExpandVariables(lines.Param(line, 3)), Flag(lines, line, 4),
                                  Flag(lines, line, 5), HostUpper);
  SetNamedResult(target, result, "Replace String");
}

void RunExtractPath(const TScriptLines& lines, int line) {
  AnsiString name = lines.Param(line, 1);
  AnsiString path = NormalizePath(GetVariable(name));
  SetPlainResult(name, ExtractPathPart(path, lines.Param(line, 2)), "Extract Path");
}

void RunParseString(const TScriptLines& lines, int line) {
  // Both parts are computed before either is stored, so a result variable that also occurs in the
  // input cannot disturb the second part.
  TParsedParts parts = ParseStringParts(
      NormalizePath(lines.Param(line, 1)), NormalizePath(lines.Param(line, 2)),
      lines.Param(line, 5), Flag(lines, line, 6), Flag(lines, line, 7), HostLower);
  SetNamedResult(lines.Param(line, 3), parts.first, "Parse String");
  SetNamedResult(lines.Param(line, 4), parts.second, "Parse String");
}

void RunMathematics(const TScriptLines& lines, int line) {
  // Operations 13 and 14 set up MathGenerator and 15 draws from it, so lines using these depend on
  // the order in which they run.
  AnsiString result = MathematicsResult(ExpandVariables(lines.Param(line, 1)),
                                        ExpandVariables(lines.Param(line, 2)),
                                        lines.Param(line, 3), MathGenerator);
  SetPlainResult(lines.Param(line, 4), result, "Mathematics");
}

void RunEvaluateExpression(const TScriptLines& lines, int line) {
  AnsiString result = EvaluateExpression(ExpandVariablesQuoted(lines.Param(line, 1)));
  SetPlainResult(lines.Param(line, 2), result, "Evaluate Expression");
}

void RunGetEnvironment(const TScriptLines& lines, int line) {
  AnsiString name = ExpandVariables(lines.Param(line, 1));
  TScriptHost& host = ScriptHost();
  // A name that is empty after expansion asks for the whole environment instead of one variable.
  AnsiString value = name.empty() ? host.EnvironmentText() : host.EnvironmentVariable(name);
  SetNamedResult(lines.Param(line, 2), value, "Get Environment");
}

void RunGetTemporaryFile(const TScriptLines& lines, int line) {
  SetNamedResult(lines.Param(line, 1), ScriptHost().CreateTempFile(SetupTempDir, "zim"),
                 "Get Temporary File");
}
