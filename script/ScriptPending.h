// Calls from the interpreter into parts of the engine that are not built yet. Each one does the
// least that keeps a run honest (nothing, or the value an absent feature implies); the file goes
// away piece by piece as those parts land.
#pragma once

#include "base/SysUtils.h"
#include "dialogs/uDlgAPI.h"  // CurrentLanguage

// Installer properties.
void QueuePackageProperty(const AnsiString& name, const AnsiString& value);

// Translations.
AnsiString LocalizeParameter(const AnsiString& text, const AnsiString& key, int n);
bool SelectStartLanguage();  // false: the user cancelled the language form
void RefreshLanguage();

// Undo log of the native engine (UndoLogExists, GetUndoLogBase, FlushUndoEntries ...); this
// unit gives it the interpreter's state.
#include "backends/native/UndoLog.h"

// Plug-in commands: true when the command was served.
bool RunPluginCommand(const AnsiString& command, int line);

// Run-end pieces of other subsystems.
void CloseScriptTextFile();
void FreeAllDialogs();
void HideTrayIconIfVisible();
void ClearCommitState();

// Dialog runtime.
// Refreshes the shown dialog's progress display (ScriptHost.cpp).
void ReportDialogProgress(const AnsiString& text, int position, int minimum, int maximum);

// Engine messages and the wizard caption.
AnsiString EngineMessageRuntimeError();

// The program entry's globals the interpreter reads (SupportDir, SetupTempDir, ...).
#include "core/SetupEntry.h"
#include "core/EngineMessages.h"
