// Install-type lines: the road each line takes (native engine, at once or queued, or a record
// for the setup's Windows Installer package), command headers, and the replay of the native
// queue. Every install-type handler goes through here.
//
// A handler of a plain install-type command is one call:
//     return RunInstallTypeLine(ctx, {1, 3});   // records parameters 1 and 3 as _1 and _2
// A handler that prepares values or records values of its own does the two roads itself:
//     if (IsNativeEngine()) { NativeCommandParams = {...}; return RunNativeScriptCommand(ctx); }
//     RecordInstallerLine(ctx, {value1, value2});
//     return TFlow::Next;
#pragma once

#include <initializer_list>
#include <vector>

#include "base/Classes.h"
#include "base/SysUtils.h"
#include "script/ScriptModel.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

ENGINE_DECLARE_EXCEPTION(ECommandHeaderError, Exception);

inline constexpr const char* kRebuildProjectMessage =
    "Unable to obtain command headers. Please rebuild your project.";

// Triples (key, new name, new description) that the shortcut and file-type commands add on the
// Windows Installer road; "Apply Changes" applies them to the package. They live for the whole
// process.
extern TStringList ShortcutRenameList;
extern TStringList ProgIdRenameList;

// The 8-hex-digit header of the line (0-based index), from CommandHeaders. With the native
// engine on, only "Install Files", "Install Assembly", "Install Service" and "Install ODBC Driver"
// have one (the component key of their files); the others get an empty text. A missing header
// raises ECommandHeaderError with kRebuildProjectMessage unless HeaderScanMode is set.
AnsiString GetCommandHeader(const TScriptLines& lines, int lineIndex);

// The Windows Installer road's recording steps for the context's line, H its header:
// "A"+H := "TRUE", then value i (1-based) as "P"+H+"_"+i, each queued as a package property and
// appended to RunPropertyList (name, then value). Values are used as given: pass
// ctx.Path(n) for a parameter recorded as written on the line. Nothing is applied.
void RecordInstallerLine(TCommandContext& ctx, const std::vector<AnsiString>& values = {});

// The whole dispatch of an install-type line whose recorded values are plain parameters:
// native road -> RunNativeScriptCommand; Windows Installer road -> RecordInstallerLine with
// ctx.Path(p) for each p of recordedParams, numbered 1, 2, ... in that order.
TFlow RunInstallTypeLine(TCommandContext& ctx, std::initializer_list<int> recordedParams = {});

// Hands the context's line to the native engine (queued while DELAYUNTIL_APPLYCHANGES is
// "TRUE", else at once); NativeCommandParams are taken as the handler left them. At once, the
// four file commands first make sure the setup sources are there. A failure rolls back unless
// NATIVE_ROLLBACK is "FALSE", and leaves the statement loop.
TFlow RunNativeScriptCommand(TCommandContext& ctx);

// Replays the native queue ("Apply Changes"); a replay that failed (false, or NativeResult 0 or
// -1) rolls back unless NATIVE_ROLLBACK is "FALSE". False only when the engine refused (a cancel
// with ABORTONERROR).
bool RunDelayedInstall();

// Handlers of "Install Files", "Install Assembly", "Install ODBC Driver", "Create ODBC DSN".
TFlow InstallFilesLine(TCommandContext& ctx);  // also "Install Assembly"
TFlow InstallOdbcDriverLine(TCommandContext& ctx);
TFlow CreateOdbcDsnLine(TCommandContext& ctx);
