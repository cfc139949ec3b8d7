/*
 * Holds the command table for services, shares and access rights with its handlers, plus the
 * process and window handlers that the programs table registers. Service installation and control
 * go to the native engine or into an installer line, queries and terminations go through the
 * replaceable process seam, and share and access changes go to the security layer. Share commands
 * keep a scope object alive around the change, so that what the seam switches on entry is switched
 * back on exit.
 */
#include "script/commands/Services.h"

#include "backends/native/NativeEngine.h"
#include "base/Classes.h"
#include "core/AccessControl.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/MediaAcquire.h"
#include "script/commands/InstallType.h"

namespace {

// The native action turns "$NULL$" back into "~", which its lists use as a separator.
AnsiString DependencyList(TCommandContext& ctx, int n, int slot) {
  // A list A~B leaves here as A$NULL$B.
  return StringReplace(ctx.Localized(n, slot), "~", "$NULL$", rfReplaceAll);
}

// The localized texts are fetched first because both engines use them, each parameter with its own
// slot from 1 to 5. If AcquireLineMedia returns true, the command leaves before anything is run or
// recorded. The native path must fill NativeCommandParams before it calls RunNativeScriptCommand;
// the other path records an installer line.
TFlow DoInstallService(TCommandContext& ctx) {
  const AnsiString name = ctx.Localized(4, 1), display = ctx.Localized(5, 2),
                   description = ctx.Localized(6, 3);
  const AnsiString groups = DependencyList(ctx, 9, 4), dependencies = DependencyList(ctx, 10, 5);
  const AnsiString header = GetCommandHeader(ctx.Lines(), ctx.Line());
  if (AcquireLineMedia(ctx.Media())) return TFlow::Leave;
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
  // Emptied for both engines; the installer path would otherwise keep the parameters of an earlier
  // command.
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
{"Create Share", DoCreateShare, {}},
    {"Set Access Control", DoSetAccessControl, {}},
    {"Delete Share", DoDeleteShare, {}},
    {"Check Service", DoCheckService, {.declares = {DeclaresIfGiven(3)}}},
    {"Control Service", DoControlService, {}},
    {"Install Service", DoInstallService, {}},
};

TProcessSeam* g_override = nullptr;

// Ties EnterShare and LeaveShare to its lifetime, so an exception in a share command still undoes
// the switch. Copying is off because a copy would call LeaveShare a second time.
class TShareScope {
 public:
  explicit TShareScope(TProcessSeam& seam) : seam_(seam) { seam_.EnterShare(); }
  ~TShareScope() { seam_.LeaveShare(); }
  TShareScope(const TShareScope&) = delete;
  TShareScope& operator=(const TShareScope&) = delete;

 private:
  TProcessSeam& seam_;
};

// Splits at the first bar: C:\Data|SRV gives C:\Data and SRV. Without a bar the whole text is the
// part before it and the part after is empty.
void SplitAtBar(const AnsiString& text, AnsiString& before, AnsiString& after) {
  size_t bar = text.find('|');
  before = text.substr(0, bar);
  after = bar == AnsiString::npos ? "" : text.substr(bar + 1);
}

// One grant: the account's older entries go, the new ones come, the list is written. The layer
// keeps its own error state; a failed step leaves the rest of the line to run.
void Grant(TSecurityObject& object, const TAccount& account, bool full, bool printer) {
  object.RemoveEntries(account);
  if (printer) {
    if (full) {
      object.AddAllowEntry(account, kPrinterFullAccess, 0);
      // The second entry, marked inherit-only, is meant for the print jobs below the printer and
      // not for the printer itself.
      object.AddAllowEntry(account, kPrinterJobFullAccess, kObjectInheritOnly);
    } else {
      object.AddAllowEntry(account, kPrinterUseAccess, 0);
    }
  } else {
    object.AddAllowEntry(account, full ? kFullAccess : kReadExecuteAccess, kObjectAndContainerInherit);
  }
  object.WriteDacl();
}

}  // namespace

TCommandRows ServicesCommands() { return kRows; }

TProcessSeam& ProcessSeam() {
  if (g_override != nullptr) return *g_override;
  static TProcessSeam* platform = CreatePlatformProcessSeam();
  return *platform;
}

void SetProcessSeam(TProcessSeam* seam) { g_override = seam; }

#ifndef _WIN32
TProcessSeam* CreatePlatformProcessSeam() {
  static TProcessSeam seam;
  return &seam;
}
#endif

// Codes count from 1 and the table from 0, so 4 gives RUNNING; 0, -1 and whatever else lies
// outside 1 to 7 give NOTINSTALLED.
AnsiString ServiceStateText(int state) {
  static const char* const kTexts[] = {"STOPPED", "STARTING", "STOPPING", "RUNNING",
                                       "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  return state >= 1 && state <= 7 ? kTexts[state - 1] : "NOTINSTALLED";
}

TFlow DoCheckProcess(TCommandContext& ctx) {
  AnsiString name = ctx.Expanded(1);
  ctx.SetPlainResult(2, BoolToText(ProcessSeam().FindProcess(name) != 0));
  return TFlow::Next;
}

TFlow DoTerminateProcess(TCommandContext& ctx) {
  TProcessSeam& seam = ProcessSeam();
  AnsiString name = ctx.Expanded(1);
  uint32_t id = seam.FindProcess(name);
  // A process that is not running counts as ended. Otherwise the call must succeed and a second
  // search must find no process of that name, so another running instance makes the result
  // negative.
  bool ended = id == 0 || (seam.EndProcess(id) && seam.FindProcess(name) == 0);
  ctx.SetPlainResult(2, BoolToText(ended));
  return TFlow::Next;
}

TFlow DoTerminateProgram(TCommandContext& ctx) {
  AnsiString title = ctx.Path(1), cls = ctx.Path(2);
  TProcessSeam& seam = ProcessSeam();
  // Each call goes for one matching window, so the loop repeats to reach further ones, ten at
  // most. The results are ignored: finding no window is no failure.
  for (int i = 0; i < 10; ++i) seam.CloseWindow(cls, title);
  return TFlow::Next;
}

TFlow DoCheckService(TCommandContext& ctx) {
  AnsiString service = ctx.Expanded(1), machine = ctx.Expanded(2);
  ctx.SetPlainResult(3, ServiceStateText(ProcessSeam().ServiceState(machine, service)));
  return TFlow::Next;
}

TFlow DoCreateShare(TCommandContext& ctx) {
  TShareScope scope(ProcessSeam());
  AnsiString name = NormalizePath(ctx.Translated(2, 1)), remark = NormalizePath(ctx.Translated(3, 2));
  AnsiString folder, server;
  // One parameter carries both the folder and the server, divided by a bar; without a bar the
  // server is empty.
  SplitAtBar(ctx.Raw(1), folder, server);
  SecurityLayer().CreateShare(NormalizePath(folder), name, remark, NormalizePath(server));
  return TFlow::Next;
}

TFlow DoDeleteShare(TCommandContext& ctx) {
  TShareScope scope(ProcessSeam());
  AnsiString name, server;
  SplitAtBar(ctx.Translated(1, 1), name, server);
  SecurityLayer().DeleteShare(NormalizePath(name), NormalizePath(server));
  return TFlow::Next;
}

TFlow DoSetAccessControl(TCommandContext& ctx) {
  const AnsiString objectName = NormalizePath(ctx.Translated(1, 1));
  const AnsiString accountName = NormalizePath(ctx.Translated(6, 2));
  static const TSecurityKind kKinds[] = {TSecurityKind::File, TSecurityKind::Share,
                                         TSecurityKind::RegistryKey, TSecurityKind::Service,
                                         TSecurityKind::Printer};
  bool chosen = false;
  TSecurityKind kind = TSecurityKind::File;
  // Flags 12 to 16 choose the kind and the last one set wins: 12 and 14 together give RegistryKey.
  for (int i = 0; i < 5; ++i)
    if (ctx.Flag(12 + i)) {
      kind = kKinds[i];
      chosen = true;
    }
  if (!chosen) return TFlow::Next;
  // A list written on a drive or registry root would reach everything below it.
  if (!AccessTargetAllowed(kind, objectName)) return TFlow::Next;
  // Flag 16 is the last one tested above, so whenever it is set the kind is Printer and the two
  // agree.
  const bool printer = ctx.Flag(16);
  const bool grant = ctx.Flag(9), noAccess = ctx.Flag(10), everyone = ctx.Flag(11);
  if (!grant && !noAccess && !everyone) return TFlow::Next;
  std::unique_ptr<TSecurityObject> object = SecurityLayer().Open(kind, objectName);
  if (!object) return TFlow::Next;
  // The modes exclude each other in this order: grant, noAccess, everyone. A line with several of
  // them set follows the first.
  if (grant) {
    // The rows stand in the order of flags 2 to 5, so flag 4 selects authenticated users;
    // accountName serves only the last row.
    const TAccount accounts[] = {{TAccountKind::Everyone, ""},
                                 {TAccountKind::CurrentUser, ""},
                                 {TAccountKind::AuthenticatedUsers, ""},
                                 {TAccountKind::Named, accountName}};
    for (int i = 0; i < 4; ++i) {
      if (!ctx.Flag(2 + i)) continue;
      if (ctx.Flag(7)) Grant(*object, accounts[i], false, printer);
      // With flags 7 and 8 both set, the full grant replaces the read grant, since Grant first
      // removes the account's entries.
      if (ctx.Flag(8)) Grant(*object, accounts[i], true, printer);
    }
  } else if (noAccess) {
    object->CreateEmptyDaclIfMissing();
    object->WriteDacl();
    object->DropDacl();
    object->WriteDacl();
    object->CreateEmptyDaclIfMissing();
    object->WriteDacl();
    // On Windows an empty access list admits nobody, while a missing list admits everybody, so
    // this branch has to end with the empty one written.
    object->ReplaceByEmptyDacl();
    object->WriteDacl();
  } else {
    object->CreateEmptyDaclIfMissing();
    object->WriteDacl();
    object->DropDacl();
    object->WriteDacl();
  }
  return TFlow::Next;
}
