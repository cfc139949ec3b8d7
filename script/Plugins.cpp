#include "script/Plugins.h"

#include "base/Classes.h"
#include "core/EngineMessages.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/MediaAcquire.h"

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

TFlow RunPluginCommand(TCommandContext& ctx) {
  TPluginSystem& sys = PluginSystem();
  if (AcquireLineMedia(ctx.Media())) return TFlow::Leave;
  const AnsiString dll = PluginDllPath(ctx);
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
