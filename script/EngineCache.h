// Product identity, the engine cache and the setup state file: the cache root, Bootstrap, the
// maintenance and patch start of a run, and loading and saving the state file with its
// companions. Platform-neutral: the system is reached through TCacheSystem, and the two
// questions about an installed product through TUndoLogQuestions and TInstallerQuestions.
#pragma once

#include <vector>

#include "base/Classes.h"
#include "base/SysUtils.h"

// Files, folders, special folders, rights and the identity-cache key.
class TCacheSystem {
 public:
  enum class TFolder { ProgramFiles, Documents, CommonAppData, LocalAppData, RoamingAppData,
                       Desktop, CommonFiles };

  virtual ~TCacheSystem() = default;

  virtual bool FileExists(const AnsiString& path) { return false; }
  virtual bool DirectoryExists(const AnsiString& path) { return false; }
  virtual bool ReadFile(const AnsiString& path, std::string& bytes) { return false; }
  // Creates or overwrites the file with the bytes; false when it could not be written whole.
  virtual bool WriteFile(const AnsiString& path, const std::string& bytes) { return false; }
  // Puts `from` in the place of `to` in one call; `to` may exist. False leaves both as they were.
  virtual bool ReplaceFile(const AnsiString& from, const AnsiString& to) { return false; }
  virtual void DeleteFile(const AnsiString& path) {}
  // File names (without folder) in the folder, in no particular order.
  virtual std::vector<AnsiString> ListFiles(const AnsiString& folder) { return {}; }
  // The 8.3 form of an existing path, else the path as given.
  virtual AnsiString ShortPath(const AnsiString& path) { return path; }

  virtual bool IsWin9x() { return false; }
  // An administrator, elevated on Vista and later.
  virtual bool IsAdminElevated() { return false; }
  // The folder without a trailing backslash, empty when the system knows none.
  virtual AnsiString SpecialFolder(TFolder folder) { return AnsiString(); }
  // Default value of the identity-cache key of the product (local machine, else current user).
  // False when neither can be read.
  virtual bool ReadIdentCacheFolder(const AnsiString& productCode, AnsiString& folder) {
    return false;
  }
  // UninstallString of the product's Uninstall key under the local machine or the current
  // user; raises when it cannot be read.
  virtual AnsiString ReadUninstallString(const AnsiString& title, bool localMachine);
};

// Whether the native engine's undo log says the product is installed.
class TUndoLogQuestions {
 public:
  virtual ~TUndoLogQuestions() = default;
  // All four files of the log at `base` exist.
  virtual bool IsCompleteLog(const AnsiString& base);
  // A complete log at the log base, and the identity-cache key names a folder of this revision.
  virtual bool IsNativeLogInstalled();
};

// What Windows Installer reports for the product.
class TInstallerQuestions {
 public:
  virtual ~TInstallerQuestions() = default;
  // The installer's product state (5: installed); raises when it cannot be asked.
  virtual int ProductState(const AnsiString& productCode) { return -1; }
  // The package code of the installed product; raises when it cannot be read.
  virtual AnsiString InstalledPackageCode(const AnsiString& productCode) { return AnsiString(); }
};

TCacheSystem& CacheSystem();
TUndoLogQuestions& UndoLogQuestions();
TInstallerQuestions& InstallerQuestions();
// Replace the seams (tests); null restores the platform's own.
void SetCacheSystem(TCacheSystem* system);
void SetUndoLogQuestions(TUndoLogQuestions* questions);
void SetInstallerQuestions(TInstallerQuestions* questions);
// The platform's own (defined by the Windows build, neutral elsewhere).
TCacheSystem* CreatePlatformCacheSystem();
TInstallerQuestions* CreatePlatformInstallerQuestions();

inline constexpr const char* kIdentCacheKey = "SOFTWARE\\Harrowgate\\Brambleworks\\Ident.Cache\\";

extern AnsiString DefaultTargetDir;
extern AnsiString InstalledRevisionFolder;
extern AnsiString SourceDataDir;

AnsiString GetDefaultProgramFolder();
bool GetDefaultAllUsers();
AnsiString GetCacheRoot(bool allUsers);
bool IsStateFileMissing(const AnsiString& packagePath);
// The package path's file name without its extension.
AnsiString SetupBaseName(const AnsiString& packagePath);

// The engine cache folder root + revision + "\" when it is safe to write or delete there: the
// root absolute ("X:\..." or "\\server\share\..."), the revision one plain folder name. Empty
// otherwise, with the reason in `why`.
AnsiString SafeCacheFolder(const AnsiString& root, const AnsiString& revision, AnsiString& why);
// The program of an UninstallString: its first double quote and everything from the next one
// removed.
AnsiString UnquoteProgram(AnsiString link);
// "X:\..." or "\\server\share\...": a folder that cannot resolve against the working folder.
bool IsAbsoluteFolder(const AnsiString& path);

void LoadStateFile(const AnsiString& file, bool merge, bool skipSizes);
// False when nothing was written (update mode without an old file, or a write that failed:
// the old file is then left whole).
bool SaveStateFile(const AnsiString& file, bool emptyCacheLine, bool full);

// Companions. Loads replace the list (the .par load keeps entries already queued).
void LoadShortcutPinFile(const AnsiString& file, TStringList& list);
void LoadRunPropertyFile(const AnsiString& file);
bool SaveRunPropertyFile(const AnsiString& file);
bool SaveShortcutPinFile(const AnsiString& file, const TStringList& list);
bool SaveLanguageCompanion(const AnsiString& file, const AnsiString& language);
AnsiString LoadLanguageCompanion(const AnsiString& file);
bool SaveInstanceFile(const AnsiString& folder);

// A run property whose value is a secret (a service account's password): the .par companion
// gets an empty value for it, while this run's own list keeps the value.
void MarkSecretProperty(const AnsiString& name);
void ClearSecretProperties();

void Bootstrap();
// Phase 8 of a run: the patch start when the package's folder holds the setup's ".msp".
void StartMaintenanceOrPatch();
