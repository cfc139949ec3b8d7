#include "script/ScriptPending.h"

#include "script/EngineCache.h"
#include "script/ScriptHost.h"
#include "script/mscriptexec.h"
#include "core/EngineMessages.h"
#include "core/VariableManager.h"
#include "script/ScriptState.h"

AnsiString GetCommandHeader(int) { return AnsiString(); }
void QueuePackageProperty(const AnsiString&, const AnsiString&) {}

AnsiString LocalizeParameter(const AnsiString& text, const AnsiString&, int) { return text; }
bool SelectStartLanguage() { return true; }
void RefreshLanguage() {}

bool UndoLogExists(const AnsiString& base) {
  const char* const suffixes[] = {".native.elements.log", ".native.data.log",
                                  ".native.weight.log", ".native.bitness.log"};
  for (const char* suffix : suffixes)
    if (!ScriptHost().FileExists(base + suffix)) return false;
  return true;
}

AnsiString GetUndoLogBase() {
  AnsiString logging = GetVariable("NATIVE_LOGGING");
  if (!logging.empty() && !SameText(logging, "FALSE") &&
      ScriptHost().DirectoryExists(ExtractFilePath(logging)) && UndoLogExists(logging))
    return logging;
  return GetCacheRoot(IsStateFileMissing(ScriptMsiPath)) + RevisionCode + "\\" + ProductCode;
}

void FlushUndoEntries(const AnsiString&) {}

bool RunPluginCommand(const AnsiString&, int) { return false; }

void CloseScriptTextFile() {}
void FreeAllDialogs() { ScriptHost().FreeDialogs(); }
void HideTrayIconIfVisible() {}
void ClearCommitState() {}


AnsiString EngineMessageRuntimeError() { return EngineMessage(20); }
