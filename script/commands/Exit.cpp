#include "script/commands/Exit.h"

#include "core/VariableManager.h"
#include "script/commands/CommandContext.h"
#include "script/mscriptexec.h"

namespace {

TFlow DoTerminateInstall(TCommandContext&) { return TFlow::Leave; }

// Parameter 1, expanded, is the code; a text that is no number gives 0.
TFlow DoTerminateWithExitCode(TCommandContext& ctx) {
  int32_t code = 0;
  ExitCode = TryStrToInt(ctx.Expanded(1), code) ? code : 0;
  return TFlow::Leave;
}

const TCommandRow kRows[] = {
    {"Terminate Install", DoTerminateInstall, {}},
    {"Terminate with Exit Code", DoTerminateWithExitCode, {}},
};

}  // namespace

TCommandRows ExitCommands() { return kRows; }
