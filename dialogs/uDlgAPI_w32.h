// The dialog runtime: the registry of pre-loaded wizard forms keyed by the index text of their
// "Display Dialog" line, showing and hiding them, and the position shared by consecutive pages.
// Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/Classes.h"
#include "base/SysUtils.h"
#include "dialogs/uDlgAPI.h"
#include "dialogs/uPool_w32.h"

class TImageListPool;

extern AnsiString DialogFolder;
extern AnsiString DialogFolderPrefix;
// Upper-cased key, form as the entry's object (owned by the registry).
extern TStringList* DialogRegistry;
extern TDialogPlacement DialogPlacement;
// The placement's fields under their own names: the next page is centred; position of the last
// page shown or hidden; size of the last centred page.
extern bool& RecenterNextDialog;
extern int32_t& LastDialogLeft;
extern int32_t& LastDialogTop;
extern int32_t& LastDialogWidth;
extern int32_t& LastDialogHeight;
extern AnsiString CurrentDialogName;
extern TPoolTemplate* ShownDialog;
extern HWND ShownDialogHandle;
extern HWND DetachedDialogHandle;
extern TPoolTemplate* PendingTrayDialog;
extern TImageListPool* ImageListPool;
extern bool PreparingDialog;

// Start-up: the folder of the dialog files (the support folder); before any LoadDialog.
void InitDialogs(const AnsiString& folder);
// The start-up's pre-load: LoadDialogWindow, true when the form has its window.
bool LoadDialog(const AnsiString& key, const AnsiString& dialogFile);
// Loads the dialog file hidden into a new form kept under key (replacing an earlier one) and
// returns its window. A missing or unreadable dialog or rule file raises.
HWND LoadDialogWindow(const AnsiString& key, const AnsiString& dialogFile);
// Shows the dialog modally (the result code: 6 Next, 7 Back, 2 Cancel, 8 the control in
// pressedName) or modeless (the window handle). In silent mode nothing is shown and the result
// is 6.
intptr_t ShowDialog(const AnsiString& key, AnsiString& pressedName, bool modal);
// Hides the current dialog, then the dialog key when it is registered.
void HideDialogs(const AnsiString& key);
void FreeDialogs();
TPoolTemplate* FindDialog(const AnsiString& key);
AnsiString GetCurrentDialogName();

// Version tests of the running system.
bool IsOlderThanVista();
bool IsWindowsXPOrLater();
bool IsWindows7OrLater();
bool IsGlassUsable(TPoolTemplate& form, bool ignoreComposition);
