// The native engine: the queue of deferred actions with their progress weights, the positional
// parameter lists of script lines, and the run of one start (one action, the whole queue, or the
// undo log) with its trace frame, retry loop, error policy and progress.
//
// The run is platform-neutral: the operating system and the interpreter's state are reached
// through TNativeHost. On Windows the run sits on the native worker (NativeEngine_w32.h); the
// host tests drive it in-process with a fake host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/SysUtils.h"

// Progress of one copy with progress: the bytes transferred so far; false asks the copy to stop.
class TCopyProgress {
 public:
  virtual bool Transferred(int64_t total) = 0;

 protected:
  ~TCopyProgress() = default;
};

// The global assembly cache as the engine installs into it.
class TAssemblyCache {
 public:
  virtual ~TAssemblyCache() = default;
  // reference is the installing product; force replaces an assembly of the same version.
  virtual bool InstallAssembly(const AnsiString& source, const AnsiString& reference,
                               bool force) = 0;
};

// Until a cache is wired in, every install into it fails (quietly, as cache failures do).
class TNullAssemblyCache : public TAssemblyCache {
 public:
  bool InstallAssembly(const AnsiString&, const AnsiString&, bool) override { return false; }
};

// Answers of the five-button question.
enum class TNativeAnswer { Yes, No, Cancel, NoToAll, YesToAll };

class TNativeHost {
 public:
  virtual ~TNativeHost() = default;
  virtual void Trace(const AnsiString& line) {}
  virtual AnsiString PackagePlatform() { return "Win32"; }
  virtual void SetPackagePlatform(const AnsiString& platform) {}
  // The start was asked to stop (the worker's Terminated).
  virtual bool Terminated() { return false; }
  virtual bool Silent() { return false; }
  // The error question, on the main thread; text is the whole question.
  virtual TNativeAnswer AskRetry(const AnsiString& text) { return TNativeAnswer::No; }
  virtual void ReportProgress(const AnsiString& text, int64_t position, int64_t maximum) {}
  // File-system redirection off for a platform, and back.
  virtual void RedirectionOff(const AnsiString& platform) {}
  virtual void RestoreRedirection() {}
  virtual bool DirectoryExists(const AnsiString& path) { return false; }
  // The folder and its missing parents; on failure code is the system's error code.
  virtual bool ForceDirectories(const AnsiString& path, uint32_t& code) {
    code = 5;
    return false;
  }
  // Removes a folder that holds nothing; false otherwise.
  virtual bool RemoveEmptyFolder(const AnsiString& path) { return false; }
  // Files (no folders) matching a path with a mask, not recursive.
  virtual std::vector<AnsiString> FindFiles(const AnsiString& pathAndMask) { return {}; }
  // Attributes set to normal, then deleted; 0 or a system error code.
  virtual uint32_t RemoveFile(const AnsiString& path) { return 2; }
  virtual AnsiString ErrorText(uint32_t code) { return "Error " + IntToStr(code); }
  // What the overwrite decision reads of a file: version (all 0 when it has none), modification
  // time and its text ("<unknown date>" when unreadable).
  struct TFileFacts {
    bool exists = false;
    uint16_t version[4] = {0, 0, 0, 0};
    int64_t modified = 0;
    AnsiString dateText;
  };
  virtual TFileFacts FileFacts(const AnsiString& path) { return {}; }
  // The overwrite question, on the main thread.
  virtual TNativeAnswer AskOverwrite(const AnsiString& text) { return TNativeAnswer::No; }

  // The payload's InstallFileTable and the folder its media files were unpacked to.
  virtual const std::vector<AnsiString>& InstallFileTable();
  virtual AnsiString DataDir() { return AnsiString(); }
  virtual bool FileExists(const AnsiString& path) { return false; }
  virtual int64_t FileSize(const AnsiString& path) { return 0; }
  virtual bool WindowsNT() { return true; }
  // Copies and moves; each replaces an existing destination. The progress forms report through
  // progress (which may never be called) and fail when it asks to stop.
  virtual bool CopyWithProgress(const AnsiString& source, const AnsiString& destination,
                                TCopyProgress& progress, uint32_t& code) {
    code = 5;
    return false;
  }
  virtual bool PlainCopy(const AnsiString& source, const AnsiString& destination,
                         uint32_t& code) {
    code = 5;
    return false;
  }
  virtual bool MoveWithProgress(const AnsiString& source, const AnsiString& destination,
                                TCopyProgress& progress, uint32_t& code) {
    code = 5;
    return false;
  }
  virtual bool PlainMove(const AnsiString& source, const AnsiString& destination,
                         uint32_t& code) {
    code = 5;
    return false;
  }
  virtual uint32_t SetAttributes(const AnsiString& path, uint32_t attributes) { return 0; }
  // Locked targets (LockedFiles_w32.h): true when the file stays locked.
  virtual bool ClearTargetFile(const AnsiString& file, bool allowRename, bool& movedAside) {
    movedAside = false;
    return false;
  }
  // A new empty placeholder in the support cache folder; empty when none could be made.
  virtual AnsiString NewMovePlaceholder() { return AnsiString(); }
  virtual bool MoveFileAtReboot(const AnsiString& source, const AnsiString& destination) {
    return false;
  }
  // The SharedDlls count of a file (HKEY_LOCAL_MACHINE, in the current view).
  virtual bool ReadSharedCount(const AnsiString& file, uint32_t& count) { return false; }
  virtual uint32_t WriteSharedCount(const AnsiString& file, uint32_t count) { return 5; }
  // Self-registration: "x64" when the image's machine is not i386, else "Win32".
  virtual AnsiString ImagePlatform(const AnsiString& file) { return "Win32"; }
  // Starts file with "/regserver", not waiting.
  virtual void RegisterServerExe(const AnsiString& file) {}
  // regsvr32 of the system folder on file, silent, in folder, under platform's redirection,
  // waiting for it; the outcome is not examined.
  virtual void RunRegsvr32(const AnsiString& file, const AnsiString& folder,
                           const AnsiString& platform) {}
  virtual AnsiString SystemFolder() { return "C:\\Windows\\System32\\"; }
  virtual void AddRunOnceRegistration(const AnsiString& registrar, const AnsiString& file) {}
  virtual std::unique_ptr<TAssemblyCache> CreateAssemblyCache() {
    return std::make_unique<TNullAssemblyCache>();
  }
  virtual AnsiString ProductCode() { return AnsiString(); }
  // Files (no folders) matching a path with a mask, in sub-folders too when recurse.
  virtual std::vector<AnsiString> FindAllFiles(const AnsiString& pathAndMask, bool recurse) {
    return FindFiles(pathAndMask);
  }

  // The undo log (ReplayUndoLog, AddUndoEntry, DropLastUndoEntry by default). AddUndoItems
  // gives an action's several items one by one.
  virtual bool ReplayUndoLog(bool uninstall);
  virtual uint64_t AddUndoEntry(const AnsiString& action, const AnsiString& data);
  virtual uint64_t AddUndoItems(const AnsiString& action, const std::vector<AnsiString>& items);
  virtual void DropUndoEntry(uint64_t ticket);

  // Services, through the service control manager (full access); 0 or a system error code.
  struct TServiceConfig {
    AnsiString name, displayName;
    uint32_t serviceType = 0x10, startType = 3, errorControl = 1;
    AnsiString programPath;
    AnsiString dependencies;  // double-zero-terminated list; empty for none
    AnsiString account, password;  // empty for none
  };
  virtual uint32_t ServiceCreate(const TServiceConfig& config) { return 5; }
  virtual uint32_t ServiceStart(const AnsiString& name, const AnsiString& argument) {
    return 1060;
  }
  virtual uint32_t ServiceStop(const AnsiString& name) { return 1060; }
  virtual uint32_t ServiceDelete(const AnsiString& name) { return 1060; }
  // The service's current state (1 stopped, 2 start pending, 3 stop pending, 4 running, ...);
  // false when it cannot be asked.
  virtual bool ServiceState(const AnsiString& name, uint32_t& state) { return false; }
  virtual void Sleep(uint32_t milliseconds) {}
  // SQLConfigDataSource without a window; attributes is a block of backends/odbc/OdbcAttributes.h.
  virtual bool ConfigOdbcDataSource(uint16_t request, const AnsiString& driver,
                                    const AnsiString& attributes) {
    return false;
  }
  // Registry, roots by number 0..3 (classes root, current user, local machine, users), in the
  // view chosen by SetPackageView (the package platform's) until ResetRegistryView (32-bit).
  // Writes create missing keys; results are system error codes, 0 for success.
  virtual void SetPackageView() {}
  virtual void ResetRegistryView() {}
  virtual bool RegKeyExists(int root, const AnsiString& key) { return false; }
  // False when the value cannot be read; type and the stored bytes otherwise.
  virtual bool RegReadValue(int root, const AnsiString& key, const AnsiString& name,
                            uint32_t& type, AnsiString& data) {
    return false;
  }
  virtual uint32_t RegWriteValue(int root, const AnsiString& key, const AnsiString& name,
                                 uint32_t type, const AnsiString& data) {
    return 5;
  }
  virtual uint32_t RegDeleteValue(int root, const AnsiString& key, const AnsiString& name) {
    return 2;
  }

  struct TShellLink {
    AnsiString target, workingFolder, linkFile, arguments, description, iconFile;
    int showCommand = 1, iconIndex = 0;
  };
  // Saves a shell link; false with the system's text (or empty) in errorText.
  virtual bool CreateShellLink(const TShellLink& link, AnsiString& errorText) {
    errorText.clear();
    return false;
  }
  // Private profile files; reads give at most 266,240 bytes.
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
  // Tells every top-level window that the environment changed, without waiting.
  virtual void BroadcastEnvironmentChange() {}
};

// Registry value types as the system numbers them.
enum : uint32_t {
  kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7
};
// "HKEY_CLASSES_ROOT" .. "HKEY_USERS" for root numbers 0..3, else empty.
AnsiString RegistryRootName(int root);
// One pair of an InstallFileTable group: the media file (relative to DataDir) and the entry the
// action reads with it (target subfolder, assembly name, setup library).
struct TInstallFilePair {
  AnsiString media, second;
  bool operator==(const TInstallFilePair&) const = default;
};
// The pairs of the group whose header is header: the group starts at an even index with the
// header and "NEWHEADER", and ends at the next such marker or at the end of the table.
std::vector<TInstallFilePair> InstallFileGroup(const std::vector<AnsiString>& table,
                                               const AnsiString& header);
// The same group as indexes of the table: its pairs start at first, first + 2, ... before end
// (first == end when it has none).
struct TInstallFileRange {
  size_t first = 0, end = 0;
};
TInstallFileRange InstallFileGroupRange(const std::vector<AnsiString>& table,
                                        const AnsiString& header);

// True for an empty folder or a drive or share root (after "." and ".." are taken out): the
// file actions refuse to copy into, move from or delete in such a folder.
bool IsEmptyOrRootFolder(const AnsiString& folder);

// One queued action: four lines of the queue.
struct TNativeQueueEntry {
  AnsiString action;
  int lineNumber = 0;
  AnsiString params;    // comma text of the positional parameters
  AnsiString platform;  // package platform when queued
};

// The fixed progress weight of a queued action; 0 for the file actions (their bytes are in the
// payload's total) and for names the queue does not weigh. Copy/Move Local Files is weighed by
// the sizes of its files, which the caller adds.
int64_t NativeQueueWeight(const AnsiString& action);

// The module's queue: append-only, replayed whole by every DELAYEDINSTALL; the total only grows.
void AppendNativeQueue(const TNativeQueueEntry& entry, int64_t weight);
std::vector<TNativeQueueEntry> NativeQueueEntries();
// The queue as its four-lines-per-entry text list.
std::vector<AnsiString> NativeQueueLines();
int64_t NativeQueueTotal();
// Tests only: a fresh queue.
void ResetNativeQueue();

// Values the interpreter has worked out for a line (the "prepared" positions); copied to the
// front of the list by BuildNativeParams for the actions that take them.
extern std::vector<AnsiString> NativeCommandParams;

// A script line's parameters as BuildNativeParams reads them (n = 1 is the first); a position
// past the line's list is an empty text.
class TNativeLineParams {
 public:
  virtual ~TNativeLineParams() = default;
  virtual AnsiString Raw(int n) = 0;
  virtual AnsiString Expanded(int n);  // ExpandVariables
  virtual AnsiString Path(int n);      // NormalizePath
};

// A line's parameters from a list (n = 1 is the first): tools and tests that hand lines over.
class TLineParamList : public TNativeLineParams {
 public:
  explicit TLineParamList(std::vector<AnsiString> params) : params_(std::move(params)) {}
  AnsiString Raw(int n) override {
    return n >= 1 && n <= static_cast<int>(params_.size()) ? params_[n - 1] : AnsiString();
  }

 private:
  std::vector<AnsiString> params_;
};

// The comma text of an action's positional parameters; empty for the engine's own commands.
AnsiString BuildNativeParams(const AnsiString& action, TNativeLineParams* line);

bool IsNativeEngine();
bool IsDelayUntilApplyChanges();
bool IsNativeRollbackEnabled();

// Error policy.
enum class TErrorPolicy { Abort, Retry, Ignore, Prompt };
TErrorPolicy GetErrorPolicy();

// Overwrite policy: NATIVE_OVERWRITE "ALWAYS", "NEVER", else ask; older from
// NATIVE_OVERWRITE_OLDER "TRUE".
struct TOverwritePolicy {
  bool older = false, never = false, always = false, prompt = false;
};
TOverwritePolicy GetOverwritePolicy();
// True when the first file is newer: by version when both have one, else (unless only the
// second has one) by modification time. The texts are "a.b.c.d" or "<no version information>".
bool CompareFileVersions(const TNativeHost::TFileFacts& first, const TNativeHost::TFileFacts& second,
                         AnsiString& firstVersion, AnsiString& secondVersion);

// One start of the engine: an action, "DELAYEDINSTALL", "UNINSTALL" or "ROLLBACK". Inputs are
// copied in at the start, so a start that was given up and a later one share nothing but the
// variable store and the undo log (which lock).
class TNativeRun {
 public:
  TNativeRun(TNativeHost& host, const AnsiString& action, const AnsiString& params,
             int lineNumber, int64_t progressTotal, std::vector<TNativeQueueEntry> queue,
             int64_t queueTotal);

  void Execute();

  // Results: 1 success, 0 failure, -1 exception.
  int Result = 1;
  AnsiString ErrorText;
  bool RebootNeeded = false;

  // Exposed for the action blocks and the tests.
  bool ApplyAction(bool nested);
  bool StepProgress(const AnsiString& text, int64_t bytes);
  // The error policy for one failed operation: true to abort; retry asks for another try.
  bool HandleError(const AnsiString& text, bool& retry, uint32_t code);
  // Whether source may replace an existing target; true to cancel the run.
  bool CheckOverwrite(const AnsiString& source, const AnsiString& target, bool& overwrite);
  // Runs another action inside the current one (no progress of its own); false aborts the
  // outer block. The outer action's name and parameters are back in place afterwards.
  bool RunNested(const AnsiString& action, const std::vector<AnsiString>& params);
  // Nested "Write Registry" of type "STRING" or "INTEGER"; root numbers 0..3.
  bool WriteRegistryString(int root, const AnsiString& key, const AnsiString& name,
                           const AnsiString& data, bool permanent);
  bool WriteRegistryInteger(int root, const AnsiString& key, const AnsiString& name,
                            int64_t number, bool permanent);

 private:
  // Runs op until it succeeds, the policy gives up, or the start is stopped; true on success.
  // aborted is set when the policy (or a stop) ends the block.
  template <class Op>
  bool RetryLoop(Op op, const AnsiString& object, bool& aborted);
  bool CreateFolder();
  bool DeleteFiles();
  bool ControlService();
  bool CreateOdbcDsn();
  bool InstallService();
  bool InstallOdbcDriver();
  // The ODBC installer's keys of the driver (the action's position 1) after its file is in place.
  bool RegisterOdbcDriver(const AnsiString& driverFile, const AnsiString& setupFile);
  bool WriteRegistry();
  bool CreateShortcut();
  bool CreateFileType();
  bool SetEnvironment();
  bool EditIniFile();
  bool InstallFiles();
  bool InstallAssembly();
  bool CopyMoveLocalFiles();
  void RedirectionOff();
  // Clears an existing target; one that stays locked is replaced through a placeholder at the
  // next start, which is then the returned destination.
  AnsiString ClearTarget(const AnsiString& target, bool& placeholder);
  enum class TCopyOutcome { Copied, Skipped, Failed, Aborted };
  // The file copy of the service and driver actions: each file of the action's group (header
  // at position 0) into folder, told to done with its outcome; false when the block ends.
  using TGroupFileDone = std::function<bool(const TInstallFilePair& pair, const AnsiString& target,
                                            TCopyOutcome outcome)>;
  bool CopyGroupFiles(const AnsiString& folder, const AnsiString& undoName,
                      const TGroupFileDone& done);
  // The copy the file actions share: overwrite decision, locked target, missing folder, undo
  // entry (undoName, none when empty), copy with progress then plain copy. destination is where
  // the bytes went (a placeholder when the target is locked).
  TCopyOutcome CopyOneFile(const AnsiString& source, const AnsiString& target,
                        const AnsiString& undoName, AnsiString& destination, bool& placeholder);
  // One transfer in the retry loop: with progress first (Windows NT), then plain; a failure
  // that leaves the destination in place counts as done.
  bool Transfer(const AnsiString& source, const AnsiString& destination, bool move,
                int64_t fallbackBytes, uint32_t& code);
  bool CopyProgress(int64_t transferred);
  void BackupProgress();
  void RestoreProgress();
  bool FolderRefused(const AnsiString& folder, const AnsiString& what);
  class TRunCopyProgress : public TCopyProgress {
   public:
    explicit TRunCopyProgress(TNativeRun& run) : run_(run) {}
    bool Transferred(int64_t total) override { return run_.CopyProgress(total); }

   private:
    TNativeRun& run_;
  };

  TNativeHost& host_;
  AnsiString actionName_, paramText_;
  int lineNumber_;
  int64_t progressTotal_;
  std::vector<TNativeQueueEntry> queue_;
  int64_t queueTotal_;
  std::vector<AnsiString> params_;
  bool queueReplay_ = false, countCopiedBytes_ = false, nested_ = false, rollback_ = false;
  bool redirectionOff_ = false, copyStopped_ = false;
  int64_t copyLast_ = 0, copyDelta_ = 0;

  AnsiString Param(size_t i) const { return i < params_.size() ? params_[i] : AnsiString(); }
};

// Tests only: asked as each action (nested ones too) has done its work; true makes that action
// fail there, as an abort would, with everything it changed left in place. Null otherwise.
using TActionFaultHook = bool (*)(const AnsiString& action);
extern TActionFaultHook ActionFaultHook;

// Module state of the immediate road, read by the interpreter after a start has ended.
extern int NativeResult;
extern AnsiString NativeErrorText;
extern bool NativeRebootNeeded;
extern int64_t NativeProgressTotal;
// The payload's InstallFileTable, as the file actions walk it (filled with the payload).
extern std::vector<AnsiString> NativeInstallFileTable;
