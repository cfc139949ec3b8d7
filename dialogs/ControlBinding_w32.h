// Binding a wizard page's controls to script variables before it is shown, the handlers that
// write what the user changes back into them, and undoing the binding of a page that stays on
// screen while the next one is prepared. Main thread only.
#pragma once

#include "base/SysUtils.h"
#include "dialogs/uPool_w32.h"
#include "ui/StdCtrls_w32.h"

// By the dialog's key; nothing in silent mode or for a key that is not loaded.
void PrepareDialog(const AnsiString& key);
void DetachDialogHandlers(const AnsiString& key);

void PrepareDialogForm(TPoolTemplate& form);
// Forgets the designed texts kept for repeated preparations (when the dialogs are freed).
void ClearDesignTexts();
void DetachDialogForm(TPoolTemplate& form);

// Publishes the control handlers on the form, so that the binding and dialog files can name them.
void PublishControlHandlers(TPoolTemplate& form);

// Evaluates the dialog's rules (its RuleText) after every change and before showing.
void ApplyDialogRules(TPoolTemplate& form);
// Copies the Hint variables into the controls with Tag 100 (folder edits and views).
void SyncFolderControls(TPoolTemplate& form);
// The texts computed from the component model (static texts and glow labels with Tag 2 to 6)
// for the page's selected component.
void RefreshComputedLabels(TPoolTemplate& form);
// The checks of a component check list into the component model; the checks of fixed
// components return to their stored state.
void ApplyCheckListToComponents(ui::win::TCheckListBoxControl& list);
// Puts a browsed folder into every Tag 2 edit and writes their variables.
void SetFolderEdits(TPoolTemplate& form, const AnsiString& folder);

// The existing TARGETDIR folder and the part of TARGETDIR below it, as the last preparation
// saw them (the base of browsing).
extern AnsiString TargetDirForBrowse;
extern AnsiString TargetDirRemainder;
