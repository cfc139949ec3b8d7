#include "script/commands/InstallType.h"

#include "backends/native/NativeEngine.h"
#include "backends/native/UndoLog.h"
#include "core/VariableManager.h"
#include "backends/msi/MsiDriver.h"
#include "script/MediaAcquire.h"
#include "script/ScriptState.h"
#include "script/commands/NativeHandover.h"

TStringList ShortcutRenameList;
TStringList ProgIdRenameList;

namespace {

// Their header names the component of their files, so they carry one on the native road too.
bool NeedsHeaderOnNativeRoad(const AnsiString& command) {
  return command == "Install Files" || command == "Install Assembly" ||
         command == "Install Service" || command == "Install ODBC Driver";
}

void RecordProperty(const AnsiString& name, const AnsiString& value) {
  QueueMsiProperty(name, value);
  AppendRunProperty(name);
  AppendRunProperty(NormalizePath(value));
}

}  // namespace

AnsiString GetCommandHeader(const TScriptLines& lines, int lineIndex) {
  AnsiString header;
  if (IsNativeEngine() && !NeedsHeaderOnNativeRoad(lines.Command(lineIndex))) return header;
  if (CommandHeaders != nullptr) {
    const AnsiString index = IntToStr(lineIndex);
    // Pairs of header and line index: only the index entries are compared, so a header that
    // reads like a number never matches.
    for (int i = 1; i < CommandHeaders->Count(); i += 2) {
      if ((*CommandHeaders)[i] != index) continue;
      header = (*CommandHeaders)[i - 1];
      break;
    }
  }
  if (header.empty() && !HeaderScanMode) throw ECommandHeaderError(kRebuildProjectMessage);
  return header;
}

void RecordInstallerLine(TCommandContext& ctx, const std::vector<AnsiString>& values) {
  const AnsiString header = GetCommandHeader(ctx.Lines(), ctx.Line());
  // The package keeps the last value written, so "TRUE" follows the run start's "FALSE".
  QueueMsiProperty("A" + header, "TRUE");
  AppendRunProperty("A" + header);
  AppendRunProperty("TRUE");
  for (size_t i = 0; i < values.size(); ++i)
    RecordProperty("P" + header + "_" + IntToStr(static_cast<int>(i) + 1), values[i]);
}

TFlow RunInstallTypeLine(TCommandContext& ctx, std::initializer_list<int> recordedParams) {
  if (IsNativeEngine()) return RunNativeScriptCommand(ctx);
  std::vector<AnsiString> values;
  for (int n : recordedParams) values.push_back(ctx.Path(n));
  RecordInstallerLine(ctx, values);
  return TFlow::Next;
}

TFlow RunNativeScriptCommand(TCommandContext& ctx) {
  const bool deferred = IsDelayUntilApplyChanges();
  // Applied at once, the file commands read the setup's media: without them nothing is done.
  if (!deferred && NeedsHeaderOnNativeRoad(ctx.Command()) && !EnsureOriginalSources())
    return TFlow::Leave;
  TContextLineParams line(ctx);
  const bool ok = NativeHandover().Run(ctx.Command(), line, ctx.Line() + 1, deferred);
  if (ok) return TFlow::Next;
  if (IsNativeRollbackEnabled()) NativeHandover().RunCommand("ROLLBACK");
  return TFlow::Leave;
}

bool RunDelayedInstall() {
  const bool ok = NativeHandover().RunCommand("DELAYEDINSTALL");
  // A replay that failed part way answers true (only a cancel with ABORTONERROR answers false),
  // yet what it did apply must not stay behind.
  if ((!ok || NativeResult <= 0) && IsNativeRollbackEnabled())
    NativeHandover().RunCommand("ROLLBACK");
  return ok;
}

namespace {

// The commands that install files: the header is the engine's prepared value, and the package
// records the target folder (parameter targetParam).
TFlow InstallFileSet(TCommandContext& ctx, int targetParam) {
  const AnsiString header = GetCommandHeader(ctx.Lines(), ctx.Line());
  if (AcquireLineMedia(ctx.Media())) return TFlow::Leave;
  if (IsNativeEngine()) {
    NativeCommandParams = {header};
    return RunNativeScriptCommand(ctx);
  }
  RecordInstallerLine(ctx, {ctx.Path(targetParam)});
  return TFlow::Next;
}

}  // namespace

TFlow InstallFilesLine(TCommandContext& ctx) { return InstallFileSet(ctx, 3); }
TFlow InstallOdbcDriverLine(TCommandContext& ctx) { return InstallFileSet(ctx, 4); }

TFlow CreateOdbcDsnLine(TCommandContext& ctx) { return RunInstallTypeLine(ctx); }
