/*
 * Gives the undo log its view of the interpreter: the context's methods forward to module globals
 * and to the script host, cache and commit services, so the log sees their current values. One
 * static context object is registered during start-up.
 */
#include "script/ScriptPending.h"

#include "script/EngineCache.h"
#include "script/commands/Commit.h"
#include "script/ScriptHost.h"
#include "script/mscriptexec.h"
#include "core/EngineMessages.h"
#include "core/VariableManager.h"
#include "script/ScriptState.h"



// The interpreter's state as the undo log sees it.
class TScriptUndoContext : public TUndoContext {
 public:
  // The leading :: is needed: the method hides the global of the same name inside this class.
  AnsiString PackagePlatform() override { return ::PackagePlatform; }
  void SetPackagePlatform(const AnsiString& platform) override { ::PackagePlatform = platform; }
  AnsiString ProductCode() override { return ::ProductCode; }
  AnsiString RevisionCode() override { return ::RevisionCode; }
  // The log root depends on whether the state file of ScriptMsiPath is missing, while the support
  // root below follows ALLUSERS, so the two can differ within one run.
  AnsiString LogCacheRoot() override { return GetCacheRoot(IsStateFileMissing(ScriptMsiPath)); }
  AnsiString SupportCacheRoot() override {
    return GetCacheRoot(TextToBool(GetVariable("ALLUSERS")));
  }
  bool FileExists(const AnsiString& path) override { return CacheSystem().FileExists(path); }
  bool DirectoryExists(const AnsiString& path) override {
    return CacheSystem().DirectoryExists(path);
  }
  bool ReadIdentCacheFolder(const AnsiString& productCode, AnsiString& folder) override {
    return CacheSystem().ReadIdentCacheFolder(productCode, folder);
  }
  bool ChooseFolder(const AnsiString& title, AnsiString& folder) override {
    return CommitSystem().BrowseForFolder(title, folder);
  }
  void SetDataDir(const AnsiString& dataDir) override { SourceDataDir = dataDir; }
  void Trace(const AnsiString& line) override { ScriptHost().Trace(line); }
  AnsiString DataMarkerName() override { return ::DataMarkerName; }
  int CacheMode() override { return ::CacheMode; }
  bool Silent() override { return SilentMode; }
};

namespace {
// It has static lifetime and is defined before the line that hands out its address.
TScriptUndoContext ScriptUndoContext;
// The pointer it sets is constant-initialised, so this may run at any point of start-up.
const bool ScriptUndoContextInstalled = (SetUndoContext(&ScriptUndoContext), true);
}  // namespace

void FreeAllDialogs() { ScriptHost().FreeDialogs(); }

AnsiString EngineMessageRuntimeError() { return EngineMessage(20); }
