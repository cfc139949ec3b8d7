/*
 * Runs the script commands that set, convert, split and compute variables. A handler reads its
 * parameters through the command context, which offers them raw or already expanded, lets a text
 * or math helper do the work, and stores the answer under the variable named by one of the
 * parameters. The table at the end ties each command name to its handler and to what the compile
 * step must declare or check beforehand. Setting a variable can also reach state outside the
 * variable store: the persisted names, the undo log, the download timeout and the progress
 * display.
 */
#include "script/commands/Variables.h"

#include <cstring>

#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "core/mEval.h"
#include "script/ScriptPending.h"
#include "script/ScriptResults.h"
#include "script/ScriptState.h"
#include "script/commands/CommandContext.h"

TMathGenerator MathGenerator;

namespace {

// Parameter 1 is the target, possibly followed by the persistence marker and its flag.
bool DeclareSetVariableTarget(TCompileLine& line) {
  AnsiString name = line.Param(1);
  // The marker is cut off as DoSetVariable does at run time, so both speak of the same variable:
  // NAME$QORV$QORV$TRUE declares NAME.
  size_t at = name.find(kPersistMarker);
  if (at != AnsiString::npos) name.erase(at);
  line.Declare(name);
  return true;
}

// Judges the expression as the line has it; DoEvaluateExpression puts the variables' values in
// only at run time.
bool CheckExpression(TCompileLine& line) {
  if (!CheckExpressionSyntax(line.Param(1)))
    return line.Fail(
        "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for "
        "the correct syntax.");
  return true;
}

// ---- Handlers

AnsiString HostUpper(const AnsiString& s) { return ScriptHost().UpperCaseText(s); }
AnsiString HostLower(const AnsiString& s) { return ScriptHost().LowerCaseText(s); }

// Set while the progress display is refreshed; cleared on every way out, a raise included.
struct BusyWhileRefreshing {
  BusyWhileRefreshing() { WorkerBusy = true; }
  // Sets false rather than an earlier value, so two of these must not be nested: the inner one
  // would clear the flag for the outer.
  ~BusyWhileRefreshing() { WorkerBusy = false; }
  BusyWhileRefreshing(const BusyWhileRefreshing&) = delete;
  BusyWhileRefreshing& operator=(const BusyWhileRefreshing&) = delete;
};

// A change of NATIVE_LOGGING: pending undo records go to the log the old value selects; a
// value naming no complete log set is dropped.
AnsiString NewUndoLogSetting(const AnsiString& name, const AnsiString& value) {
  // Must be called before the new value is stored, since both the comparison and the flush depend
  // on the old one. Setting the same value again flushes nothing.
  if (!SameText(name, "NATIVE_LOGGING") || value == GetVariable(name)) return value;
  if (value.empty()) {
    FlushUndoEntries(GetUndoLogBase());
  } else if (!SameText(value, "FALSE")) {
    // The check comes before the flush, so a value that names no log leaves the pending records
    // where they are.
    if (!UndoLogExists(value)) return AnsiString();
    FlushUndoEntries(GetUndoLogBase());
  }
  return value;
}

TFlow DoSetVariable(TCommandContext& ctx) {
  const AnsiString source = ctx.Source();
  AnsiString value = ctx.Localized(2, 1);
  AnsiString target = ctx.Raw(1);
  bool persist = false;
  size_t marker = target.find(kPersistMarker);
  if (marker != AnsiString::npos) {
    // Only the exact text TRUE after the marker persists the name. In NAME$QORV$QORV$TRUE the
    // marker starts at 4 and is 11 long, so the flag is read from 15, before erase cuts it away.
    persist = target.substr(marker + strlen(kPersistMarker)) == "TRUE";
    target.erase(marker);
  }
  const AnsiString name = NamedResultName(target);
  // A missing variable is made empty first, so that the steps below work on one that exists.
  if (!VariableExists(name)) SetVariable(name, "", source);
  value = NewUndoLogSetting(name, value);
  SetVariableChecked(name, value, source);
  if (persist && !name.empty()) {
    bool listed = false;
    // The search keeps a name from being listed twice when its line runs again, as in a loop.
    for (int i = 0; i < PersistedVariableNames.Count() && !listed; ++i)
      listed = PersistedVariableNames.Get(i) == name;
    if (!listed) PersistedVariableNames.Add(name);
  }
  if (SameText(name, "ABORT")) SetVariableChecked("QORV_IsCancelled", value, "Set Variable Tricke");
  if (SameText(name, "QORV_TIMEOUT")) {
    int32_t seconds;
    // Text that is no number gives 10, so "30" sets 30 and "soon" sets 10; seconds is read only
    // after a successful conversion.
    UrlMonReceiveTimeout = TryStrToInt(value, seconds) ? seconds : 10;
  }
  BusyWhileRefreshing busy;
  // Both variables are read back because a change of either one reports the pair. A PROGRESS that
  // is no number raises here, after the new value has been stored.
  if (SameText(name, "PROGRESS") || SameText(name, "PROGRESSTEXT"))
    ReportDialogProgress(GetVariable("PROGRESSTEXT"), StrToInt(GetVariable("PROGRESS")), 0, 100);
  return TFlow::Next;
}

TFlow DoLocalizationVariable(TCommandContext& ctx) {
  AnsiString target = ctx.Raw(1);
  AnsiString bare = StripVariableMarks(target);
  // A target that consists of nothing but marks is used as written, so the name does not become
  // empty.
  if (bare.empty()) bare = target;
  const AnsiString name = UpperCase(bare);
  if (!VariableExists(name)) SetVariable(name, "", ctx.Source());
  AnsiString value = ctx.Raw(2);
  // The translation is looked up before variables are expanded, and its key keeps the spelling of
  // the line: Title gives QUILLPEN$Title$QUILLPEN, though the variable is TITLE. Without a current
  // language the line's own text is used.
  if (!CurrentLanguage.empty())
    value = LocalizeParameter(value, "QUILLPEN$" + bare + "$QUILLPEN", 1);
  SetVariableChecked(name, ExpandVariables(value), ctx.Source());
  return TFlow::Next;
}

TFlow DoConvertCase(TCommandContext& ctx) {
  AnsiString value = NormalizePath(GetVariable(ctx.Raw(1)));
  ctx.SetPlainResult(1, ctx.Flag(2) ? HostUpper(value) : HostLower(value));
  return TFlow::Next;
}

TFlow DoReplaceString(TCommandContext& ctx) {
  AnsiString source = GetVariable(NamedResultName(ctx.Raw(1)));
  ctx.SetNamedResult(1, ReplaceText(source, ctx.Expanded(2), ctx.Expanded(3), ctx.Flag(4),
                                    ctx.Flag(5), HostUpper));
  return TFlow::Next;
}

TFlow DoExtractPath(TCommandContext& ctx) {
  AnsiString path = NormalizePath(GetVariable(ctx.Raw(1)));
  ctx.SetPlainResult(1, ExtractPathPart(path, ctx.Raw(2)));
  return TFlow::Next;
}

TFlow DoParseString(TCommandContext& ctx) {
  // Both parts are worked out before the first is stored, so a target that also occurs in the
  // source text cannot change the split.
  TParsedParts parts =
      ParseStringParts(ctx.Path(1), ctx.Path(2), ctx.Raw(5), ctx.Flag(6), ctx.Flag(7), HostLower);
  ctx.SetNamedResult(3, parts.first);
  ctx.SetNamedResult(4, parts.second);
  return TFlow::Next;
}

TFlow DoMathematics(TCommandContext& ctx) {
  ctx.SetPlainResult(4, MathematicsResult(ctx.Expanded(1), ctx.Expanded(2), ctx.Raw(3),
                                          MathGenerator));
  return TFlow::Next;
}

TFlow DoEvaluateExpression(TCommandContext& ctx) {
  // The parameter is taken raw because ExpandVariablesQuoted has to see the variable marks itself.
  ctx.SetPlainResult(2, EvaluateExpression(ExpandVariablesQuoted(ctx.Raw(1))));
  return TFlow::Next;
}

TFlow DoGetEnvironment(TCommandContext& ctx) {
  AnsiString name = ctx.Expanded(1);
  TScriptHost& host = ctx.Host();
  // A name that is empty after expansion asks for the whole environment as one text.
  ctx.SetNamedResult(2, name.empty() ? host.EnvironmentText() : host.EnvironmentVariable(name));
  return TFlow::Next;
}

TFlow DoGetTemporaryFile(TCommandContext& ctx) {
  ctx.SetNamedResult(1, ctx.Host().CreateTempFile(SetupTempDir, "zim"));
  return TFlow::Next;
}

// The numbers are parameter positions. Commands that only write a result declare its variable; the
// three with .defined = 1 read the variable and write it back, so it has to exist already. "Set
// Variable" declares through its check because its target may carry the persistence marker.
const TCommandRow kRows[] = {
    {"Get Environment", DoGetEnvironment, {.declares = {Declares(2)}}},
    {"Get Temporary File", DoGetTemporaryFile, {.declares = {Declares(1)}}},
    {"Set Variable", DoSetVariable, {.check = DeclareSetVariableTarget}},
    {"Localization Variable", DoLocalizationVariable, {.declares = {Declares(1)}}},
    {"Convert Case", DoConvertCase, {.defined = 1}},
    {"Replace String", DoReplaceString, {.defined = 1}},
    {"Extract Path", DoExtractPath, {.defined = 1}},
    {"Parse String", DoParseString, {.declares = {Declares(3), Declares(4)}}},
    {"Mathematics", DoMathematics, {.declares = {Declares(4)}}},
    {"Evaluate Expression", DoEvaluateExpression, {.declares = {Declares(2)}, .check = CheckExpression}},
};

}  // namespace

TCommandRows VariablesCommands() { return kRows; }
