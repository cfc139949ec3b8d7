#include "script/ScriptPending.h"

#include "script/ScriptHost.h"
#include "script/mscriptexec.h"
#include "core/EngineMessages.h"

AnsiString CurrentLanguage;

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

void PrepareDialog(const AnsiString&) {}
void DetachDialogHandlers(const AnsiString&) {}
void ReportDialogProgress(const AnsiString&, int, int, int) {}

AnsiString EngineMessageRuntimeError() { return EngineMessage(20); }
