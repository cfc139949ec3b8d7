#include "script/Plugins.h"

#include "base/Classes.h"
#include "core/EngineMessages.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/MediaAcquire.h"
#include "script/ScriptState.h"
#include "script/commands/Commit.h"
#include "script/mscriptexec.h"

namespace {

TPluginSystem* g_system = nullptr;

const char kMissingLibrary[] =
    "Unable to load plug-in library. Please rebuild your project and make sure all required "
    "plug-ins are installed.\r\n\r\nAction skipped";

}  // namespace

TPluginSystem& PluginSystem() {
  if (g_system == nullptr) g_system = CreatePlatformPluginSystem();
  return *g_system;
}

void SetPluginSystem(TPluginSystem* system) {
  g_system = system ? system : CreatePlatformPluginSystem();
}

#ifndef _WIN32
TPluginSystem* CreatePlatformPluginSystem() {
  static TPluginSystem none;
  return &none;
}
#endif

bool UsablePluginLength(int32_t length) { return length >= 0 && length <= kMaxPluginAnswer; }

bool IsPluginAnswer(const AnsiString& answer) {
  TStringList list;
  list.SetCommaText(answer);
  return list.Count() % 2 == 0;
}

AnsiString PluginDllPath(TCommandContext& ctx) {
  const AnsiString media = ctx.Media();
  if (media.empty()) return SupportDir + ExtractFileName(ctx.Raw(2));
  return SourceDataDir + media + ctx.Raw(2);
}

namespace {

// Where the setup's sources are now: the installed product's setup folder, the "/p=" folder
// instead when one was given, the data folder instead when it holds the marker. Empty when
// none is known.
AnsiString SearchSetupSources(TPluginSystem& sys) {
  AnsiString folder;
  try {
    const bool localMachine = TextToBool(GetVariable("ALLUSERS")) || CacheSystem().IsWin9x();
    folder = ExtractFilePath(
        UnquoteProgram(CacheSystem().ReadUninstallString(GetVariable("TITLE"), localMachine)));
  } catch (...) {
    // Not installed, or the entry cannot be read: no earlier sources to name.
    folder.clear();
  }
  if (!MediaPathArg.empty()) folder = IncludeTrailingPathDelimiter(MediaPathArg);
  if (sys.FileExists(DataDir + DataMarkerName)) folder = DataDir;
  return folder;
}

// The folder chooser until a folder holding the marker, directly or in its "data" folder, is
// chosen; false when cancelled.
bool AskForSetupSources(TPluginSystem& sys) {
  for (;;) {
    AnsiString chosen;
    if (!sys.BrowseForFolder(EngineMessage(17), chosen)) return false;
    chosen = IncludeTrailingPathDelimiter(chosen);
    AnsiString data;
    if (sys.FileExists(chosen + DataMarkerName)) data = chosen;
    else if (sys.FileExists(chosen + "data\\" + DataMarkerName)) data = chosen + "data\\";
    if (!data.empty()) {
      DataDir = data;
      SourceDataDir = data;
      return true;
    }
  }
}

}  // namespace

AnsiString FindPluginAtSources(TCommandContext& ctx, const AnsiString& dll) {
  TPluginSystem& sys = PluginSystem();
  if (CacheMode != 3 || ctx.Media().empty() || sys.FileExists(dll)) return dll;
  // A search that names no folder keeps the folders the run has: an empty data folder would
  // send every later media path to the working folder.
  const AnsiString found = SearchSetupSources(sys);
  if (!found.empty()) {
    SetupSourceDir = found;
    DataDir = found;
    SourceDataDir = found;
  }
  AnsiString path = PluginDllPath(ctx);
  if (sys.FileExists(path)) return path;
  if (!SilentMode && AskForSetupSources(sys)) return PluginDllPath(ctx);
  if (TextToBool(GetVariable("ABORTONERROR"))) throw Exception(EngineMessage(18));
  return path;
}

TFlow RunPluginCommand(TCommandContext& ctx) {
  TPluginSystem& sys = PluginSystem();
  if (AcquireLineMedia(ctx.Media())) return TFlow::Leave;
  const AnsiString dll = FindPluginAtSources(ctx, PluginDllPath(ctx));
  const AnsiString variables = GetVariablesAsCommaText();
  if (!sys.FileExists(dll)) {
    if (!SilentMode) sys.ShowError(kMissingLibrary);
    return TFlow::Next;
  }
  const TPluginSystem::TCall call = sys.Call(dll, variables, ctx.Raw(1));
  // The answer first, then the cancel: the plug-in's copy of the store was taken before the
  // cancel, and must not undo it.
  if (!call.answer.empty() && IsPluginAnswer(call.answer))
    SetVariablesFromCommaText(call.answer);
  if (call.cancelled) {
    SetVariable("QORV_IsCancelled", "TRUE", "Cancel at Plug-In Time");
    if (sys.CancelTail() == TPluginSystem::TTail::Leave) return TFlow::Leave;
  }
  if (call.answer.empty() && TextToBool(GetVariable("ABORTONERROR")))
    throw Exception(EngineMessage(19));
  return TFlow::Next;
}
