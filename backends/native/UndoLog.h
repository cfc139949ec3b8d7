// Undo log of the native engine: records made while actions run (pending, in memory), appended
// to the four files of a base path, replayed last to first to roll a run back or to remove the
// product, and the questions the interpreter asks about an installed native product.
//
// Two seams keep this unit free of the interpreter and of the operating system:
// TUndoContext gives the interpreter's state (package platform, product identity, cache root,
// progress, the error policy, the folder chooser); TUndoSystem does the file, registry, service,
// INI and environment work. The Windows build installs the real system (UndoSystem_w32.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "backends/native/UndoLogFormat.h"
#include "base/SysUtils.h"

class TUndoSystem {
 public:
  virtual ~TUndoSystem() = default;
  // Roots are the handle values 0x80000000..0x80000003 (see UndoLogFormat.h); error results are
  // system error codes, 0 for success.

  // Chooses the registry view and switches file-system redirection off for one record's
  // platform ("Win32", "x64"); EndPlatform returns to the 32-bit view and restores redirection.
  virtual void BeginPlatform(const AnsiString& platform) {}
  virtual void EndPlatform() {}

  virtual bool FileExists(const AnsiString& path) { return false; }
  virtual bool DirectoryExists(const AnsiString& path) { return false; }
  virtual bool ForceDirectories(const AnsiString& path) { return false; }
  // Whole-file reads and writes of bytes; Append creates a missing file.
  virtual bool ReadFile(const AnsiString& path, AnsiString& bytes) { return false; }
  virtual bool WriteFile(const AnsiString& path, const AnsiString& bytes) { return false; }
  virtual bool AppendFile(const AnsiString& path, const AnsiString& bytes) { return false; }
  // Attributes set to normal, then deleted.
  virtual uint32_t DeleteFile(const AnsiString& path) { return 2; }
  // A file that stays locked: renamed aside (then movedAside) or reported still locked.
  virtual bool ClearLockedFile(const AnsiString& path, bool& movedAside) { return true; }
  virtual void DeleteAtReboot(const AnsiString& path) {}
  // The folder can be listed and holds nothing.
  virtual bool IsFolderEmpty(const AnsiString& path) { return false; }
  virtual uint32_t RemoveFolder(const AnsiString& path) { return 2; }

  virtual bool RegKeyExists(int32_t root, const AnsiString& key) { return false; }
  virtual bool RegValueExists(int32_t root, const AnsiString& key, const AnsiString& name) {
    return false;
  }
  // No subkeys, no named values, no default value.
  virtual bool RegKeyEmpty(int32_t root, const AnsiString& key) { return false; }
  virtual uint32_t RegDeleteValue(int32_t root, const AnsiString& key, const AnsiString& name) {
    return 2;
  }
  virtual uint32_t RegDeleteKey(int32_t root, const AnsiString& key) { return 2; }
  virtual bool RegReadDword(int32_t root, const AnsiString& key, const AnsiString& name,
                            uint32_t& value) {
    return false;
  }
  virtual uint32_t RegWriteDword(int32_t root, const AnsiString& key, const AnsiString& name,
                                 uint32_t value) {
    return 5;
  }
  // Text values: REG_SZ, or REG_EXPAND_SZ read unexpanded when `expand`.
  virtual bool RegReadText(int32_t root, const AnsiString& key, const AnsiString& name,
                           bool expand, AnsiString& text) {
    return false;
  }
  virtual uint32_t RegWriteText(int32_t root, const AnsiString& key, const AnsiString& name,
                                const AnsiString& text, bool expand) {
    return 5;
  }

  virtual uint32_t DeleteService(const AnsiString& name) { return 1060; }
  virtual AnsiString IniRead(const AnsiString& file, const AnsiString& section,
                             const AnsiString& key) {
    return AnsiString();
  }
  virtual uint32_t IniWrite(const AnsiString& file, const AnsiString& section,
                            const AnsiString& key, const AnsiString& value) {
    return 5;
  }
  virtual uint32_t IniDeleteKey(const AnsiString& file, const AnsiString& section,
                                const AnsiString& key) {
    return 5;
  }
  // Removes a section that holds no keys any more (after the replay took its last one).
  virtual void IniDropEmptySection(const AnsiString& file, const AnsiString& section) {}
  virtual void BroadcastEnvironmentChange() {}
  // ".EXE" files with "/unregserver", others through regsvr32 "/u /s"; outcome not examined.
  virtual void UnregisterFile(const AnsiString& path) {}
  virtual bool RemoveAssembly(const AnsiString& name, const AnsiString& reference) { return false; }
  virtual bool RemoveOdbcDsn(bool system, const AnsiString& driver, const AnsiString& name) {
    return false;
  }
  // The installer's state of a product code (INSTALLSTATE_UNKNOWN -1 when it knows none).
  virtual int QueryProductState(const AnsiString& productCode) { return -1; }
  virtual AnsiString ErrorText(uint32_t code) { return "Error " + IntToStr(code); }
};

class TUndoContext {
 public:
  virtual ~TUndoContext() = default;
  virtual AnsiString PackagePlatform() { return "Win32"; }
  virtual void SetPackagePlatform(const AnsiString& platform) {}
  virtual AnsiString ProductCode() { return AnsiString(); }
  virtual AnsiString RevisionCode() { return AnsiString(); }
  // Cache root chosen for the log when NATIVE_LOGGING names none (with a trailing backslash).
  virtual AnsiString LogCacheRoot() { return AnsiString(); }
  // The cache root of the support folder (the native engine's move placeholders): the
  // all-users root when ALLUSERS is true, else the user's.
  virtual AnsiString SupportCacheRoot() { return LogCacheRoot(); }
  // The interpreter's view of the file system for the base-path questions.
  virtual bool FileExists(const AnsiString& path);
  virtual bool DirectoryExists(const AnsiString& path);
  // Default value of the product's identity-cache key (local machine, else current user);
  // false when neither can be read.
  virtual bool ReadIdentCacheFolder(const AnsiString& productCode, AnsiString& folder);

  virtual void Trace(const AnsiString& line) {}
  // The error policy: true to abort; `retry` asks for another attempt.
  virtual bool HandleError(const AnsiString& text, uint32_t code, bool& retry) {
    retry = false;
    return false;
  }
  // Shows a progress position; false when the worker is being terminated.
  virtual bool ReportProgress(const AnsiString& text, int64_t position, int64_t maximum) {
    return true;
  }
  virtual int64_t ProgressTotal() { return 0; }
  virtual void SetProgressTotal(int64_t total) {}
  virtual void SetRebootNeeded() {}

  // Original sources of a maintenance run.
  virtual AnsiString DataMarkerName() { return AnsiString(); }
  virtual int CacheMode() { return 0; }
  virtual bool Silent() { return false; }
  // The folder chooser; false when cancelled.
  virtual bool ChooseFolder(const AnsiString& title, AnsiString& folder) { return false; }
  virtual void SetDataDir(const AnsiString& dataDir) {}
};

// Seams; null restores the defaults (the platform's system, a context that knows nothing).
void SetUndoSystem(TUndoSystem* system);
TUndoSystem& UndoSystem();
TUndoSystem* CreatePlatformUndoSystem();
void SetUndoContext(TUndoContext* context);
TUndoContext& UndoContext();

// Identifies one pending record; 0 when nothing was recorded.
using TUndoTicket = uint64_t;

// Records how to undo an action's change (the action names of UndoLogFormat.h's table); nothing
// when NATIVE_LOGGING is "FALSE", for an unknown name, for a folder that exists already, or for
// data the log cannot hold. Several items of a multi-item action are given one by one.
TUndoTicket AddUndoEntry(const AnsiString& actionName, const std::vector<AnsiString>& items);
TUndoTicket AddUndoEntry(const AnsiString& actionName, const AnsiString& data);
// Removes the record the ticket names while it is still pending; other records stay.
void DropLastUndoEntry(TUndoTicket ticket);
std::vector<undolog::TUndoRecord> PendingUndoRecords();
void ClearPendingUndoEntries();

bool UndoLogExists(const AnsiString& base);
AnsiString GetUndoLogBase();
// Appends the pending records to the four files of base; createdFolder is the log folder when
// this flush made it (with a trailing backslash), else empty. Raises EInOutError when a file
// cannot be written (the records then stay pending).
void FlushUndoEntries(const AnsiString& base, AnsiString& createdFolder);
void FlushUndoEntries(const AnsiString& base);

// Marks the start of a run: a rollback replays only what was recorded after this point.
void BeginUndoRun();
// Carries a log across the rebuild of its folder.
void LoadUndoLog();
void SaveUndoLog();

// Replays the log at GetUndoLogBase, last record first: all of it (uninstall) or only this
// run's records (rollback). True when every record to replay was replayed. The records not
// replayed stay in the log; a log fully replayed is removed (a rollback keeps earlier runs').
bool ReplayUndoLog(bool uninstall);

bool IsNativeLogInstalled();
// 5 (installed) from the native log for this product's own code; any other code, and a product
// without a native log, is asked of the installer.
int GetProductInstallState(const AnsiString& productCode);
bool EnsureOriginalSources();
