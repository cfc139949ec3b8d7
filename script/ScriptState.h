// Module state of the interpreter that outlives one statement: labels, loop stack and the
// lists a run resets.
#pragma once

#include "base/Classes.h"
#include "base/SysUtils.h"
// ParentWindow and HiddenToTray belong to the dialog runtime; the interpreter reads and resets them.
#include "dialogs/Progress.h"  // WorkerBusy
#include "dialogs/uDlgAPI.h"

// During the compile check: upper-cased label names. During a run: name, line index, ...
extern TStringList ScriptLabels;
// "While" or "Repeat" for every loop being run, innermost last.
extern TStringList LoopStack;
extern TStringList ShortcutPinList;
extern TStringList SavedShortcutPinList;
extern TStringList AppUserModelIdList;
extern TStringList AdvertisedShortcutList;
extern TStringList AdvertisedFileTypeList;

extern AnsiString PackagePlatform;
extern AnsiString DataMarkerName;
extern AnsiString RootDir;
extern AnsiString ScriptMsiPath;
extern AnsiString AppliedOverrideCache;
extern bool SkipFinalStateSave;
extern bool FullStateSave;
extern bool HeaderScanMode;
extern AnsiString SingleInstanceMarker;

// Variable names the script marked to keep in the state file.
extern TStringList PersistedVariableNames;

// Receive time-out of web downloads in seconds ("Set Variable" QORV_TIMEOUT); 10 until set.
extern int32_t UrlMonReceiveTimeout;

// Run state that command handlers of other modules share; created by a run, freed by FinishRun.
extern TStringList* RunPropertyList;    // property name, value, ... for the installer package
extern TStringList* AcquiredMediaList;  // media folders already acquired in this run
void AppendRunProperty(const AnsiString& text);  // CR LF travels as "$NEWLINE$"
