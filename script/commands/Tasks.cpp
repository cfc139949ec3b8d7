#include "script/commands/Tasks.h"

#include "base/Classes.h"
#include "core/VariableManager.h"
#include "script/commands/CommandContext.h"

namespace {

TTaskSeam* g_override = nullptr;

using TRead = AnsiString (TCommandContext::*)(int) const;

// A line written with fewer parameters reads the missing ones as empty.
AnsiString Param(const TCommandContext& ctx, int n, TRead read) {
  try {
    return (ctx.*read)(n);
  } catch (const EStringListError&) {
    return AnsiString();
  }
}

AnsiString TaskName(const TCommandContext& ctx) {
  try {
    return NormalizePath(ctx.Localized(1, 1));
  } catch (const EStringListError&) {
    return AnsiString();
  }
}

TFlow DoDeleteScheduledTask(TCommandContext& ctx) {
  try {
    TaskSeam().Delete(TaskName(ctx), Param(ctx, 2, &TCommandContext::Path));
  } catch (const Exception&) {
    // The task commands never stop the script.
  }
  return TFlow::Next;
}

TFlow DoScheduleTask(TCommandContext& ctx) {
  TScheduleParams p;
  p[1] = TaskName(ctx);
  for (int n = 2; n <= 11; ++n) p[n] = Param(ctx, n, &TCommandContext::Path);
  // Program parameters and the password keep their backslashes; a password is used exactly
  // as written, dollar signs included.
  p[12] = Param(ctx, 12, &TCommandContext::Expanded);
  p[13] = Param(ctx, 13, &TCommandContext::Path);
  p[14] = Param(ctx, 14, &TCommandContext::Raw);
  try {
    TaskSeam().Schedule(BuildTaskRequest(p));
  } catch (const Exception&) {
    // The task commands never stop the script.
  }
  return TFlow::Next;
}

const TCommandRow kRows[] = {
    {"Delete Scheduled Task", DoDeleteScheduledTask, {}},
    {"Schedule Task", DoScheduleTask, {}},
};

}  // namespace

TCommandRows TasksCommands() { return kRows; }

TTaskSeam& TaskSeam() {
  if (g_override != nullptr) return *g_override;
  static TTaskSeam* platform = CreatePlatformTaskSeam();
  return *platform;
}

void SetTaskSeam(TTaskSeam* seam) { g_override = seam; }

#ifndef _WIN32
TTaskSeam* CreatePlatformTaskSeam() {
  static TTaskSeam seam;
  return &seam;
}
#endif
