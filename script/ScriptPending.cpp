#include "script/ScriptPending.h"

#include "script/ScriptHost.h"
#include "script/mscriptexec.h"
#include "core/EngineMessages.h"

AnsiString DefaultTargetDir;
AnsiString InstalledRevisionFolder;
AnsiString CurrentLanguage;

void Bootstrap() {}
bool GetDefaultAllUsers() { return false; }
AnsiString GetCacheRoot(bool) { return AnsiString(); }
bool IsStateFileMissing(const AnsiString&) { return true; }
void SaveStateFile(const AnsiString&, bool, bool) {}
void StartMaintenanceOrPatch() {}

void ClearComponents() {}
void DefineReservedComponent() {}

AnsiString GetCommandHeader(int) { return AnsiString(); }
void QueuePackageProperty(const AnsiString&, const AnsiString&) {}

AnsiString LocalizeParameter(const AnsiString& text, const AnsiString&, int) { return text; }
bool SelectStartLanguage() { return true; }
void RefreshLanguage() {}

bool RunPluginCommand(const AnsiString&, int) { return false; }

void CloseScriptTextFile() {}
void FreeAllDialogs() { ScriptHost().FreeDialogs(); }
void HideTrayIconIfVisible() {}
void ClearCommitState() {}

void ReportDialogProgress(const AnsiString&, int, int, int) {}

AnsiString EngineMessageRuntimeError() { return EngineMessage(20); }
