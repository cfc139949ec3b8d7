/*
 * Shows a wizard dialog through the script host and turns its answer into a result text and, in a
 * wizard loop, a direction. A dialog is known to the host by the number of its script line. Its
 * handlers are not detached when it closes: dialogToDetach remembers it, and the next dialog shown
 * does the detaching. ParentWindow and the variable WINDOWHANDLE are changed together and hold a
 * window only while a non-modal dialog is up.
 */
#include "script/commands/Dialogs.h"

#include "core/VariableManager.h"
#include "script/ScriptPending.h"
#include "script/ScriptState.h"
#include "script/commands/CommandContext.h"

namespace {

// Parameters: 1 dialog name, 2 result variable (plain), 3 modal, 4 condition variable, 6 the
// condition value that skips the dialog.
TFlow DoDisplayDialog(TCommandContext& ctx) {
  TRunState& run = ctx.State();
  AnsiString condition = ctx.Raw(4);
  if (!condition.empty()) {
    // The variable may be written with or without its marks; when stripping leaves nothing, the
    // text is used as given.
    AnsiString name = StripVariableMarks(condition);
    if (name.empty()) name = condition;
    // Both sides are compared as booleans, so different spellings of the same truth value match.
    if (TextToBool(GetVariable(name)) == TextToBool(ctx.Raw(6))) return TFlow::Next;
  }
  AnsiString index = IntToStr(ctx.Line());
  run.lastDialog = index;
  if (!run.dialogToDetach.empty()) {
    ctx.Host().DetachDialogHandlers(run.dialogToDetach);
    run.dialogToDetach.clear();
  }
  TScriptHost& host = ctx.Host();
  host.FreezeParentWindow(true);
  host.PrepareDialog(index);
  host.FreezeParentWindow(false);

  AnsiString control;
  AnsiString resultText;
  intptr_t result;
  // Tested before the modal flag, so inside a wizard loop parameter 3 has no effect and the dialog
  // is shown modally.
  if (run.wizardActive) {
    result = host.ShowDialog(index, true, control);
    run.dialogToDetach = index;
  } else if (!ctx.Flag(3)) {
    result = host.ShowDialog(index, false, control);
    // A silent run shows nothing: its answer is no window handle.
    if (SilentMode) result = 0;
    ParentWindow = static_cast<uintptr_t>(result);
    SetVariableChecked("WINDOWHANDLE", IntToStr(static_cast<int64_t>(result)), "Display Dialog");
    // Set here so that the switch below does not take a window handle for a button code.
    resultText = "NOTMODAL";
  } else {
    result = host.ShowDialog(index, true, control);
    ParentWindow = 0;
    SetVariableChecked("WINDOWHANDLE", "0", "Display Dialog");
    run.dialogToDetach = index;
  }
  if (resultText.empty()) {
    switch (result) {
      case kDialogNext: resultText = "NEXT"; break;
      case kDialogBack: resultText = "BACK"; break;
      case kDialogCancel: resultText = "CANCEL"; break;
      case kDialogOtherControl: resultText = UpperCase(control); break;
      // Another code leaves the result text empty.
      default: break;
    }
  }
  ctx.SetPlainResult(2, resultText);
  // A control other than these three leaves the direction as it was.
  if (run.wizardActive) {
    if (result == kDialogNext) run.direction = 1;
    else if (result == kDialogBack) run.direction = -1;
    else if (result == kDialogCancel) run.direction = 0;
  }
  return TFlow::Next;
}

TFlow DoHideDialog(TCommandContext& ctx) {
  ctx.Host().HideDialogs();
  // The handlers stay attached for now; the next "Display Dialog" detaches them.
  ctx.State().dialogToDetach = ctx.State().lastDialog;
  ParentWindow = 0;
  SetVariableChecked("WINDOWHANDLE", "0", "Hide Dialog");
  return TFlow::Next;
}

const TCommandRow kRows[] = {
    {"Display Dialog", DoDisplayDialog,
     {.required = 1, .requiredMessage = "Dialog name not specified",
      .declares = {DeclaresIfGiven(2)}, .defined = 4, .definedWhenGiven = true}},
    {"Hide Dialog", DoHideDialog, {}},
};

}  // namespace

TCommandRows DialogsCommands() { return kRows; }
