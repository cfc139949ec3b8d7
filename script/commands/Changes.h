// Handlers of the registry, shortcut, file-type, INI and environment commands. All but "Delete
// Registry" are install-type lines: the native engine applies them (prepared values in
// NativeCommandParams where the engine takes them), or the setup's package is told that the
// line ran. "Delete Registry" acts at once, through a seam the tests replace.
#pragma once

#include "base/SysUtils.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

class TChangesSeam {
 public:
  virtual ~TChangesSeam() = default;
  // Root numbers 0..4 (4: HKEY_CURRENT_CONFIG); view64 selects the 64-bit view of a 64-bit
  // package under WOW64, else the package's own view is used. A key is deleted with everything
  // below it; a value only when its key opens. Failures change nothing and are not reported.
  virtual void DeleteRegistryKey(int root, const AnsiString& key) {}
  virtual void DeleteRegistryValue(int root, const AnsiString& key, const AnsiString& name) {}
  virtual bool Windows7OrLater() { return true; }
};

TChangesSeam& ChangesSeam();
// Replaces the seam (tests); null restores the platform's own.
void SetChangesSeam(TChangesSeam* seam);
TChangesSeam* CreatePlatformChangesSeam();

// The shortcut's name as the package's Shortcut table knows it: the first six characters with
// blanks trimmed, "~1|", the whole name.
AnsiString PackageShortcutName(const AnsiString& name);

TFlow DeleteRegistryLine(TCommandContext& ctx);
TFlow WriteRegistryLine(TCommandContext& ctx);
TFlow CreateShortcutLine(TCommandContext& ctx);  // also "Advertised Shortcut"
TFlow CreateFileTypeLine(TCommandContext& ctx);
TFlow AdvertisedFileTypeLine(TCommandContext& ctx);
TFlow CreateFolderLine(TCommandContext& ctx);
TFlow DeleteFilesLine(TCommandContext& ctx);
TFlow EditIniFileLine(TCommandContext& ctx);
TFlow SetEnvironmentLine(TCommandContext& ctx);
