#include "script/commands/Changes.h"

#include "backends/msi/MsiDriver.h"
#include "backends/native/NativeEngine.h"
#include "base/Classes.h"
#include "core/VariableManager.h"
#include "script/ScriptState.h"
#include "script/commands/InstallType.h"

namespace {

TChangesSeam* g_override = nullptr;

// Optional trailing parameters: a line written before they existed reads them as empty.
AnsiString RawOr(TCommandContext& ctx, int n) {
  try {
    return ctx.Raw(n);
  } catch (const EStringListError&) {
    // The parameter is not on the line: it reads as empty, as the engine reads it.
    return AnsiString();
  }
}

void SplitAtBar(const AnsiString& text, AnsiString& before, AnsiString& after) {
  const size_t bar = text.find('|');
  before = text.substr(0, bar);
  after = bar == AnsiString::npos ? AnsiString() : text.substr(bar + 1);
}

}  // namespace

TChangesSeam& ChangesSeam() {
  if (g_override != nullptr) return *g_override;
  static TChangesSeam* platform = CreatePlatformChangesSeam();
  return *platform;
}

void SetChangesSeam(TChangesSeam* seam) { g_override = seam; }

#ifndef _WIN32
TChangesSeam* CreatePlatformChangesSeam() { return new TChangesSeam; }
#endif

AnsiString PackageShortcutName(const AnsiString& name) {
  return Trim(name.substr(0, 6)) + "~1|" + name;
}

TFlow DeleteRegistryLine(TCommandContext& ctx) {
  // A root that is not a whole number raises, and the run ends through the outer handler.
  int root = StrToInt(ctx.Expanded(1));
  if (root < 0 || root > 4) root = 1;
  const AnsiString key = ctx.Path(2);
  if (ctx.Flag(4)) {
    // An unset key variable leaves "" or "\": that would be the whole root.
    bool named = false;
    for (char c : key) named = named || c != '\\';
    if (named) ChangesSeam().DeleteRegistryKey(root, key);
  } else {
    ChangesSeam().DeleteRegistryValue(root, key, ctx.Path(3));
  }
  return TFlow::Next;
}

TFlow WriteRegistryLine(TCommandContext& ctx) {
  if (IsNativeEngine()) return RunNativeScriptCommand(ctx);
  RecordInstallerLine(ctx);
  // Key, value name and data are in the package already unless they hold variables; a value
  // not recorded keeps its number free.
  const AnsiString header = GetCommandHeader(ctx.Lines(), ctx.Line());
  for (int n : {3, 4, 5}) {
    if (ctx.Raw(n).find('$') == AnsiString::npos) continue;
    const AnsiString name = "P" + header + "_" + IntToStr(n - 2), value = ctx.Path(n);
    QueueMsiProperty(name, value);
    AppendRunProperty(name);
    AppendRunProperty(NormalizePath(value));
  }
  return TFlow::Next;
}

TFlow CreateShortcutLine(TCommandContext& ctx) {
  NativeCommandParams.clear();
  const AnsiString name = ctx.Localized(2, 1), description = ctx.Localized(4, 2);
  AnsiString iconIndex, appId, show, pins;
  SplitAtBar(RawOr(ctx, 8), iconIndex, appId);
  SplitAtBar(RawOr(ctx, 9), show, pins);
  const AnsiString link = IncludeTrailingPathDelimiter(ctx.Path(3)) + name + ".lnk";
  if (!appId.empty() && ChangesSeam().Windows7OrLater()) {
    AppUserModelIdList.Add(link);
    AppUserModelIdList.Add(appId);
  }
  if (!pins.empty()) ShortcutPinList.Add(link + "|" + pins + "|" + ctx.Path(1));
  const std::vector<AnsiString> values = {ctx.Path(3), ctx.Path(1), ctx.Path(5), ctx.Path(6)};
  if (IsNativeEngine()) {
    NativeCommandParams = {name, description};
    NativeCommandParams.insert(NativeCommandParams.end(), values.begin(), values.end());
    return RunNativeScriptCommand(ctx);
  }
  const AnsiString header = GetCommandHeader(ctx.Lines(), ctx.Line());
  ShortcutRenameList.Add("P" + header + "_1");
  ShortcutRenameList.Add(PackageShortcutName(name));
  ShortcutRenameList.Add(description);
  RecordInstallerLine(ctx, values);
  return TFlow::Next;
}

TFlow CreateFileTypeLine(TCommandContext& ctx) {
  NativeCommandParams.clear();
  const std::vector<AnsiString> values = {NormalizePath(ctx.Localized(1, 1)), ctx.Path(2),
                                          NormalizePath(ctx.Localized(3, 2)), ctx.Path(4),
                                          ctx.Path(5)};
  if (!IsNativeEngine()) {
    RecordInstallerLine(ctx, values);
    return TFlow::Next;
  }
  NativeCommandParams = values;
  return RunNativeScriptCommand(ctx);
}

TFlow AdvertisedFileTypeLine(TCommandContext& ctx) {
  // Always a package record: with the native engine on its header is empty and the record
  // reaches no installation.
  const AnsiString progId = ctx.Localized(1, 1), description = ctx.Localized(3, 2);
  GetCommandHeader(ctx.Lines(), ctx.Line());  // a missing header raises before anything is listed
  ProgIdRenameList.Add(ctx.Raw(1));
  ProgIdRenameList.Add(progId);
  ProgIdRenameList.Add(description);
  RecordInstallerLine(ctx);
  return TFlow::Next;
}

TFlow CreateFolderLine(TCommandContext& ctx) { return RunInstallTypeLine(ctx, {1}); }
TFlow DeleteFilesLine(TCommandContext& ctx) { return RunInstallTypeLine(ctx, {1}); }
TFlow EditIniFileLine(TCommandContext& ctx) { return RunInstallTypeLine(ctx, {1, 4, 5, 6}); }
TFlow SetEnvironmentLine(TCommandContext& ctx) { return RunInstallTypeLine(ctx, {2}); }
