// The commit step: "Apply Changes" applies the recorded install-type lines (native engine or
// the setup's Windows Installer package), reports the outcome, and records the installed product
// (engine cache folder, Uninstall entry, identity-cache key, "instance.dat"); "Apply Patch" runs
// the setup's patch. Platform-neutral: the system is reached through TCommitSystem.
#pragma once

#include <cstdint>

#include "base/Classes.h"
#include "base/SysUtils.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

class TCommitSystem {
 public:
  virtual ~TCommitSystem() = default;

  virtual bool FileExists(const AnsiString& path) { return false; }
  virtual bool DirectoryExists(const AnsiString& path) { return false; }
  virtual bool ForceDirectories(const AnsiString& path) { return false; }
  virtual void SetCompression(const AnsiString& path, bool on) {}
  virtual void CreateEmptyFile(const AnsiString& path) {}
  // The target is given normal attributes and overwritten; a missing source copies nothing.
  virtual void CopyFileOver(const AnsiString& from, const AnsiString& to) {}
  virtual void DeleteFile(const AnsiString& path) {}
  // The folder's contents, recursively, in three passes, then the folder; failures leave items.
  virtual void DeleteFolderTree(const AnsiString& path) {}
  // Removes the folder only when it is empty.
  virtual void RemoveEmptyFolder(const AnsiString& path) {}
  virtual bool MoveFolder(const AnsiString& from, const AnsiString& to) { return false; }
  virtual void DeleteAtReboot(const AnsiString& path) {}
  // The folder chooser owned by the pages' window, with the taskbar button paused meanwhile;
  // false when cancelled.
  virtual bool BrowseForFolder(const AnsiString& title, AnsiString& folder) { return false; }

  // Registry of the default view; localMachine picks HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER.
  // Keys are created when missing; failures are silent.
  virtual void WriteText(bool localMachine, const AnsiString& key, const AnsiString& name,
                         const AnsiString& value) {}
  virtual void WriteDword(bool localMachine, const AnsiString& key, const AnsiString& name,
                          uint32_t value) {}
  virtual void DeleteKey(bool localMachine, const AnsiString& key) {}
  virtual int WindowsMajorVersion() { return 6; }

  // The Windows Installer road: the package run (result 1, 2, 0 or -1; errorText filled on
  // failure), the package property queue and the fix-ups before the run.
  struct TPackageRun {
    bool patch = false;
    AnsiString packagePath, dialogFile, targetDir;
    bool install = false, advertise = false;
    AnsiString productCode, properties, variables;
  };
  virtual int ApplyPackage(const TPackageRun& run, AnsiString& errorText);
  virtual void QueuePackageProperty(const AnsiString& name, const AnsiString& value);
  virtual void AddPackageProperty(const AnsiString& name, const AnsiString& value);
  virtual void RenamePackageShortcuts(const AnsiString& packagePath, const TStringList& list) {}
  virtual void RenamePackageProgIds(const AnsiString& packagePath, const TStringList& list) {}
};

TCommitSystem& CommitSystem();
// Replaces the seam (tests); null restores the platform's own.
void SetCommitSystem(TCommitSystem* system);
TCommitSystem* CreatePlatformCommitSystem();

inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The folder of the setup's sources found by the last commit step (with a trailing backslash).
extern AnsiString SetupSourceDir;

// VersionMajor and VersionMinor of a version text: its first and second dotted number, 0 for a
// part that is missing or not a number.
void UninstallVersionNumbers(const AnsiString& version, uint32_t& major, uint32_t& minor);

TFlow ApplyChangesLine(TCommandContext& ctx);
TFlow ApplyPatchLine(TCommandContext& ctx);
