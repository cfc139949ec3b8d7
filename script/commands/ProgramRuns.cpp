/*
 * Turns script lines into run, extract and find requests, passes them to the current TProgramRuns
 * and writes the outcome back to the script. Each handler checks the outcome's leave flag before
 * it stores anything, so a cancel that ends the script changes no variable. The progress helpers
 * at the top are shared with the platform's extraction worker.
 */
#include "script/commands/ProgramRuns.h"

#include "core/EngineMessages.h"
#include "core/FindAllFiles.h"
#include "core/VariableManager.h"
#include "script/ScriptResults.h"

namespace {

// Null means the platform's own object; a replacement stays the caller's to keep alive while it is
// set.
TProgramRuns* g_override = nullptr;

// A cancel that leaves writes nothing; otherwise the exit code goes to the result parameter.
TFlow StoreExitCode(TCommandContext& ctx, const TRunOutcome& out, int resultParam) {
  if (out.leave) return TFlow::Leave;
  ctx.SetPlainResult(resultParam, IntToStr(out.exitCode));
  return TFlow::Next;
}

}  // namespace

TProgramRuns& ProgramRuns() {
  if (g_override) return *g_override;
  static TProgramRuns* platform = CreatePlatformProgramRuns();
  return *platform;
}

void SetProgramRuns(TProgramRuns* seam) { g_override = seam; }

#ifndef _WIN32
TProgramRuns* CreatePlatformProgramRuns() {
  static TProgramRuns seam;
  return &seam;
}
#endif

// With 50 of 200 bytes done the result is 25 + 1 = 26, and 0 of 200 already shows 1. The final cap
// matters for the floating-point branch, where rounding can reach 100 before the 1 is added.
int DirectExtractPercent(uint64_t done, uint64_t total) {
  if (total == 0 || done >= total) return 100;
  // done * 100 / total without overflow: below total, done times 100 fits while total is small
  // enough; beyond that a percent needs no exact integer arithmetic.
  uint64_t percent = total <= UINT64_MAX / 100
                         ? done * 100 / total + 1
                         : static_cast<uint64_t>(static_cast<long double>(done) * 100 / total) + 1;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

AnsiString DirectExtractText(const AnsiString& fileName, int percent) {
  return ExtractFileName(fileName) + ", " + IntToStr(percent) + EngineMessage(21);
}

// The line's order differs from the call's: parameter 3 holds the arguments, 2 the hidden flag and
// 4 the wait flag.
TFlow DoRunProgram(TCommandContext& ctx) {
  TRunOutcome out =
      ProgramRuns().RunProgram(ctx.Path(1), ctx.Path(3), ctx.Flag(2), ctx.Flag(4));
  return StoreExitCode(ctx, out, 5);
}

TFlow DoRunLightModeSetup(TCommandContext& ctx) {
  TRunOutcome out = ProgramRuns().RunLightModeSetup(ctx.Path(1), ctx.Path(3), ctx.Flag(4));
  return StoreExitCode(ctx, out, 2);
}

TFlow DoRunProgramAs(TCommandContext& ctx) {
  TRunAsRequest r;
  r.program = ctx.Path(1);
  r.folder = ctx.Path(2);
  r.arguments = ctx.Path(3);
  r.showMode = StrToInt(ctx.Raw(4));  // a show mode that is no number ends the statement
  r.user = ctx.Path(5);
  r.password = ctx.Path(6);
  r.domain = ctx.Path(7);
  r.wait = ctx.Flag(9);
  r.environment = ctx.Path(10);
  TRunOutcome out = ProgramRuns().RunProgramAs(r);
  return StoreExitCode(ctx, out, 8);
}

TFlow DoExtract7ZipArchive(TCommandContext& ctx) {
  TExtractRequest r;
  r.archive = ctx.Path(1);
  r.target = ctx.Path(2);
  r.password = ctx.Expanded(4);
  r.overwriteAll = ctx.Flag(5);
  r.modeFlag = ctx.Flag(6);
  TExtractOutcome out = ProgramRuns().ExtractArchive(r);
  if (out.leave) return TFlow::Leave;
  // On failure the script receives the error text itself, which is empty when the extraction ended
  // without handing one over.
  ctx.SetPlainResult(3, out.success ? AnsiString("SUCCESS") : out.errorText);
  return TFlow::Next;
}

TFlow DoFindAllFiles(TCommandContext& ctx) {
  // The search runs even without a result name; its list is then dropped.
  const AnsiString name = NamedResultName(ctx.Raw(4));
  TFindOutcome out = ProgramRuns().FindFiles(ctx.Path(1), ctx.Flag(2), ctx.Flag(3));
  if (out.leave) return TFlow::Leave;
  if (name.empty()) return TFlow::Next;
  // An unknown variable is created empty first, so that the checked assignment below finds it.
  if (!VariableExists(name)) SetVariable(name, "", ctx.Source());
  SetVariableChecked(name, out.list ? FindFilesResultText(*out.list) : AnsiString(),
                     ctx.Source());
  return TFlow::Next;
}
