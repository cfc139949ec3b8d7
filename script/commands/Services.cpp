#include "script/commands/Services.h"

#include "backends/native/NativeEngine.h"
#include "base/Classes.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/commands/InstallType.h"

namespace {

// The native action turns "$NULL$" back into "~", which its lists use as a separator.
AnsiString DependencyList(TCommandContext& ctx, int n, int slot) {
  return StringReplace(ctx.Localized(n, slot), "~", "$NULL$", rfReplaceAll);
}

TFlow DoInstallService(TCommandContext& ctx) {
  const AnsiString name = ctx.Localized(4, 1), display = ctx.Localized(5, 2),
                   description = ctx.Localized(6, 3);
  const AnsiString groups = DependencyList(ctx, 9, 4), dependencies = DependencyList(ctx, 10, 5);
  const AnsiString header = GetCommandHeader(ctx.Lines(), ctx.Line());
  if (IsNativeEngine()) {
    NativeCommandParams = {header, name, display, description, groups, dependencies};
    return RunNativeScriptCommand(ctx);
  }
  // The account's password reaches the package, never the saved companion of the run.
  MarkSecretProperty("P" + header + "_7");
  RecordInstallerLine(ctx, {ctx.Path(2), NormalizePath(name), NormalizePath(display),
                            NormalizePath(groups), NormalizePath(dependencies), ctx.Path(13),
                            ctx.Path(14), ctx.Path(15), NormalizePath(description)});
  return TFlow::Next;
}

TFlow DoControlService(TCommandContext& ctx) {
  NativeCommandParams.clear();
  const AnsiString name = ctx.Localized(1, 1);
  if (IsNativeEngine()) {
    NativeCommandParams = {name};
    return RunNativeScriptCommand(ctx);
  }
  RecordInstallerLine(ctx, {NormalizePath(name), ctx.Path(2)});
  return TFlow::Next;
}

const TCommandRow kRows[] = {
    {"Create Share", kNotBuilt, {}},
    {"Set Access Control", kNotBuilt, {}},
    {"Delete Share", kNotBuilt, {}},
    {"Check Service", kNotBuilt, {.declares = {DeclaresIfGiven(3)}}},
    {"Control Service", DoControlService, {}},
    {"Install Service", DoInstallService, {}},
};

}  // namespace

TCommandRows ServicesCommands() { return kRows; }
