/*
 * Runs native install actions on Windows and decides whether the setup may go on afterwards.
 * RunNativeCommand handles pin steps itself, puts deferred actions on the queue, and gives
 * everything else to a worker thread which it then waits for. The worker executes a TNativeRun,
 * whose requests to the machine go through a host object that turns them into Win32 calls and
 * sends questions to the user back to the main thread. The outcome returns through the globals
 * NativeResult, NativeErrorText and NativeRebootNeeded, so they are preset before the worker
 * starts and read after the wait. A failed single action may start a rollback through the same
 * path.
 */
#include "backends/native/NativeEngine_w32.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "backends/pin/Pinning.h"
#include "backends/gac/AssemblyCache_w32.h"
#include "backends/native/LockedFiles_w32.h"
#include "backends/native/UndoLog.h"
#include "core/SetupEntry.h"

#include "backends/native/NativeServices_w32.h"
#include "backends/odbc/OdbcDataSource_w32.h"
#include "backends/native/SettingsFiles_w32.h"
#include "base/OSError_w32.h"
#include "core/EngineMessages.h"
#include "core/FindAllFiles_w32.h"
#include "core/ProcessLaunch_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/TraceLog.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"
#include "dialogs/DialogTemplate_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/Workers_w32.h"
#include "dialogs/uDlgAPI.h"

namespace {

const char kSpooler[] = "Native Spooler";

// Declared ahead because the host keeps a reference to the thread while the thread contains the
// host. Host methods that call into the thread are therefore defined after both classes.
class TNativeThread;
AnsiString DateText(const FILETIME& utc);

const char kSharedDllsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";

// Keeps the watchdog's heartbeat going while a copy runs: the system's copy routine may never
// be called (Wine's is not), and one large file would otherwise look like a hung engine. One
// thread per start, idle between copies.
class TCopyHeartbeat {
 public:
  // The flag is set under the lock, so Beat either sees it in its loop test or is already waiting
  // and gets the notification. The join is required: destroying a std::thread that is still
  // joinable ends the process.
  ~TCopyHeartbeat() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void Begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    copying_ = true;
    // The thread starts with the first copy, so a run that copies nothing never creates one. Beat
    // takes the same mutex first and so cannot look at the flags before Begin has returned.
    if (!thread_.joinable()) thread_ = std::thread([this] { Beat(); });
  }
  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    copying_ = false;
  }

 private:
  void Beat() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      // The wait gives the mutex up, which is what lets Begin and End in. The thread goes on
      // waking twice a second between copies, so the first beat of a later copy comes at some
      // point within its first 500 ms, and a copy of two seconds gets about four.
      wake_.wait_for(lock, std::chrono::milliseconds(500));
      if (quit_ || !copying_) continue;
      // The report is made without the lock, so that a slow one does not hold up Begin, End or the
      // destructor. As a result a beat already under way can still finish shortly after End has
      // returned.
      lock.unlock();
      ::ReportProgress("$IGNORE$", -1, 0, 0);
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool copying_ = false, quit_ = false;
};

// Shared by CopyWithProgress and MoveWithProgress, which pass their TCopyProgress as the data
// pointer. The system hands over the total transferred so far, not the increment since the last
// call. When Transferred answers false, the copy stops, the system deletes the partial
// destination, and the copy or move call reports failure.
DWORD CALLBACK CopyRoutine(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER,
                           LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID data) {
  return static_cast<TCopyProgress*>(data)->Transferred(transferred.QuadPart) ? PROGRESS_CONTINUE
                                                                              : PROGRESS_CANCEL;
}

bool IsFile(const AnsiString& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// "x64" unless the image's machine field says i386 (a file that is no image counts as Win32).
AnsiString ImageMachinePlatform(const AnsiString& path) {
  // Sharing for both read and write lets the header be read while another process has the file
  // open for writing.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "Win32";
  unsigned char dos[64] = {0};
  DWORD got = 0;
  AnsiString platform = "Win32";
  if (ReadFile(h, dos, sizeof dos, &got, nullptr) && got == sizeof dos && dos[0] == 'M' &&
      dos[1] == 'Z') {
    LONG pe = 0;
    // Offset 60 of the DOS header holds the file position of the PE header. The bytes are copied
    // out rather than read through a cast pointer, which avoids alignment and aliasing trouble.
    std::memcpy(&pe, dos + 60, sizeof pe);
    unsigned char head[6] = {0};
    if (SetFilePointer(h, pe, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        ReadFile(h, head, sizeof head, &got, nullptr) && got == sizeof head && head[0] == 'P' &&
        head[1] == 'E') {
      // The machine field follows the four signature bytes, low byte first. Bytes 0x64 0x86 give
      // 0x8664 and so "x64"; bytes 0x4C 0x01 give 0x014C, which is i386, and the answer stays
      // "Win32".
      const WORD machine = static_cast<WORD>(head[4] | (head[5] << 8));
      if (machine != IMAGE_FILE_MACHINE_I386) platform = "x64";
    }
  }
  CloseHandle(h);
  return platform;
}

// The worker's view of the machine and of the main thread.
class TW32NativeHost : public TNativeHost {
 public:
  explicit TW32NativeHost(TNativeThread& thread) : thread_(thread) {}
  void Trace(const AnsiString& line) override { WriteTraceLine(line); }
  AnsiString PackagePlatform() override { return ::PackagePlatform; }
  void SetPackagePlatform(const AnsiString& p) override { ::PackagePlatform = p; }
  std::unique_ptr<TAssemblyCache> CreateAssemblyCache() override {
    return std::make_unique<TGacAssemblyCache>();
  }
  bool Terminated() override;
  bool Silent() override { return SilentMode; }
  TNativeAnswer AskRetry(const AnsiString& text) override;
  void ReportProgress(const AnsiString& text, int64_t position, int64_t maximum) override {
    ::ReportProgress(text, position, maximum, 1);
  }
  void RedirectionOff(const AnsiString&) override {
    // A second switch-off would keep the system's "off" answer as the value to restore.
    if (off_) return;
    DisableFsRedirection(true);
    off_ = true;
  }
  void RestoreRedirection() override {
    if (off_) RevertFsRedirection(true);
    off_ = false;
  }
  bool DirectoryExists(const AnsiString& path) override { return DirectoryExistsAnsi(path); }
  bool ForceDirectories(const AnsiString& path, uint32_t& code) override {
    // Clears any older error, so that the code handed back after a failure belongs to this call,
    // or is 0 if the call set none.
    SetLastError(0);
    if (ForceDirectoriesAnsi(path)) return true;
    code = GetLastError();
    return false;
  }
  bool RemoveEmptyFolder(const AnsiString& path) override {
    // The system refuses to remove a folder that still has contents, so callers can try this
    // without checking first; a refusal is simply false.
    return RemoveDirectoryA(path.c_str()) != FALSE;
  }
  std::vector<AnsiString> FindFiles(const AnsiString& pathAndMask) override {
    std::vector<AnsiString> out;
    // The search yields bare names, so the folder part of the mask is put in front of each:
    // "C:\App\*.txt" finding "a.txt" gives "C:\App\a.txt". Subfolders are neither listed nor
    // entered, and no match gives an empty list.
    const AnsiString folder = ExtractFilePath(pathAndMask);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pathAndMask.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(folder + fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
  }
  uint32_t RemoveFile(const AnsiString& path) override {
    // DeleteFileA fails on a read-only file, so the attributes are reset first. The result of the
    // reset is not needed, because the deletion reports its own error.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileA(path.c_str()) ? 0 : GetLastError();
  }
  AnsiString ErrorText(uint32_t code) override { return SysErrorMessage(code); }
  // A missing path and a folder both return the facts as constructed, with exists not set here. A
  // file without readable version information still gets its time and date text; its version parts
  // keep their initial values.
  TFileFacts FileFacts(const AnsiString& path) override {
    TFileFacts f;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return f;
    f.exists = true;
    TFileVersion v;
    if (GetFileVersionParts(path, v)) {
      f.version[0] = static_cast<uint16_t>(v.Major);
      f.version[1] = static_cast<uint16_t>(v.Minor);
      f.version[2] = static_cast<uint16_t>(v.Release);
      f.version[3] = static_cast<uint16_t>(v.Build);
    }
    // Joins the two halves into one count of 100 ns steps in UTC, so two files compare correctly
    // whatever the time zone. The text made below is in local time and meant for display.
    f.modified = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                 data.ftLastWriteTime.dwLowDateTime;
    f.dateText = DateText(data.ftLastWriteTime);
    return f;
  }
  TNativeAnswer AskOverwrite(const AnsiString& text) override;
  uint32_t ServiceCreate(const TServiceConfig& config) override {
    return CreateServiceEntry(config);
  }
  uint32_t ServiceStart(const AnsiString& name, const AnsiString& argument) override {
    return StartServiceByName(name, argument);
  }
  uint32_t ServiceStop(const AnsiString& name) override { return StopServiceByName(name); }
  uint32_t ServiceDelete(const AnsiString& name) override { return DeleteServiceByName(name); }
  bool ServiceState(const AnsiString& name, uint32_t& state) override {
    return QueryServiceStateByName(name, state);
  }
  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
  bool ConfigOdbcDataSource(uint16_t request, const AnsiString& driver,
                            const AnsiString& attributes) override {
    return ::ConfigOdbcDataSource(nullptr, request, driver, attributes);
  }

  void SetPackageView() override { UpdateRegistryViewFlag(); }
  void ResetRegistryView() override { SetRegistryView32(); }
  bool RegKeyExists(int root, const AnsiString& key) override {
    return RegistryKeyExists(RootKey(root), key);
  }
  bool RegReadValue(int root, const AnsiString& key, const AnsiString& name, uint32_t& type,
                    AnsiString& data) override {
    DWORD t = 0, error = 0;
    std::vector<uint8_t> bytes;
    // The type has to be found first because the read is given it. If either step fails, the
    // caller's type and data are left as they were.
    if (!RegistryGetValueType(RootKey(root), key, name, t) ||
        !RegistryReadValue(RootKey(root), key, name, t, bytes, error))
      return false;
    type = t;
    data.assign(bytes.begin(), bytes.end());
    return true;
  }
  uint32_t RegWriteValue(int root, const AnsiString& key, const AnsiString& name, uint32_t type,
                         const AnsiString& data) override {
    DWORD error = 0;
    if (RegistryWriteValue(RootKey(root), key, name, data.data(), static_cast<DWORD>(data.size()),
                           type, error))
      return 0;
    // A helper that fails without giving a code must not look like success, since 0 means success
    // here; access denied stands in for it. The delete below substitutes a nonzero code for the
    // same reason.
    return error ? error : ERROR_ACCESS_DENIED;
  }
  uint32_t RegDeleteValue(int root, const AnsiString& key, const AnsiString& name) override {
    DWORD error = 0;
    return RegistryDeleteValue(RootKey(root), key, name, error) ? 0 : (error ? error : 2);
  }
  bool CreateShellLink(const TShellLink& link, AnsiString& errorText) override;
  AnsiString IniRead(const AnsiString& file, const AnsiString& section,
                     const AnsiString& key) override {
    return ReadIniText(file, section, key);
  }
  uint32_t IniWrite(const AnsiString& file, const AnsiString& section, const AnsiString& key,
                    const AnsiString& value) override {
    return WriteIniText(file, section, key, value);
  }
  uint32_t IniDeleteKey(const AnsiString& file, const AnsiString& section,
                        const AnsiString& key) override {
    return DeleteIniKey(file, section, key);
  }
  void BroadcastEnvironmentChange() override { ::BroadcastEnvironmentChange(); }

  const std::vector<AnsiString>& InstallFileTable() override { return NativeInstallFileTable; }
  AnsiString DataDir() override { return ::DataDir; }
  bool FileExists(const AnsiString& path) override { return IsFile(path); }
  int64_t FileSize(const AnsiString& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296 bytes.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  bool CopyWithProgress(const AnsiString& source, const AnsiString& destination,
                        TCopyProgress& progress, uint32_t& code) override {
    heartbeat_.Begin();
    // Stays FALSE throughout; cancelling goes through the return value of CopyRoutine instead.
    BOOL cancel = FALSE;
    const bool ok = CopyFileExA(source.c_str(), destination.c_str(), CopyRoutine, &progress,
                                &cancel, COPY_FILE_RESTARTABLE) != FALSE;
    // The error code is fetched before the heartbeat is stopped, because the locking in End could
    // overwrite the thread's last error. The other copy and move methods keep the same order.
    code = ok ? 0 : GetLastError();
    heartbeat_.End();
    return ok;
  }
  bool PlainCopy(const AnsiString& source, const AnsiString& destination,
                 uint32_t& code) override {
    heartbeat_.Begin();
    // FALSE lets the copy replace an existing destination. There is no progress callback here, so
    // the heartbeat is the one sign of life while the call blocks.
    const bool ok = CopyFileA(source.c_str(), destination.c_str(), FALSE) != FALSE;
    code = ok ? 0 : GetLastError();
    heartbeat_.End();
    return ok;
  }
  bool MoveWithProgress(const AnsiString& source, const AnsiString& destination,
                        TCopyProgress& progress, uint32_t& code) override {
    heartbeat_.Begin();
    // Within a volume this is a rename; to another volume the flag allows a copy followed by
    // deletion of the source. Without the replace flag the move fails if the destination exists,
    // so the target has to be out of the way beforehand.
    const bool ok = MoveFileWithProgressA(source.c_str(), destination.c_str(), CopyRoutine,
                                          &progress, MOVEFILE_COPY_ALLOWED) != FALSE;
    code = ok ? 0 : GetLastError();
    heartbeat_.End();
    return ok;
  }
  bool PlainMove(const AnsiString& source, const AnsiString& destination,
                 uint32_t& code) override {
    heartbeat_.Begin();
    const bool ok = MoveFileA(source.c_str(), destination.c_str()) != FALSE;
    code = ok ? 0 : GetLastError();
    heartbeat_.End();
    return ok;
  }
  uint32_t SetAttributes(const AnsiString& path, uint32_t attributes) override {
    return SetFileAttributesA(path.c_str(), attributes) ? 0 : GetLastError();
  }
  bool ClearTargetFile(const AnsiString& file, bool allowRename, bool& movedAside) override {
    return ::ClearTargetFile(file, allowRename, movedAside);
  }
  AnsiString NewMovePlaceholder() override {
    // The placeholder goes into the revision's own folder below the support cache root: root
    // "C:\Cache" and revision "R1" give "C:\Cache\R1\".
    return ::NewMovePlaceholder(IncludeTrailingPathDelimiter(UndoContext().SupportCacheRoot()) +
                                UndoContext().RevisionCode() + "\\");
  }
  bool MoveFileAtReboot(const AnsiString& source, const AnsiString& destination) override {
    return ::MoveFileAtReboot(source, destination);
  }
  // Each value in the SharedDlls key is named after the file's path and holds its use count. A
  // false result covers every kind of failure, as the error code is dropped.
  bool ReadSharedCount(const AnsiString& file, uint32_t& count) override {
    DWORD error = 0;
    return RegistryReadDword(HKEY_LOCAL_MACHINE, kSharedDllsKey, file, count, error);
  }
  uint32_t WriteSharedCount(const AnsiString& file, uint32_t count) override {
    DWORD error = 0;
    if (RegistryWriteDword(HKEY_LOCAL_MACHINE, kSharedDllsKey, file, count, error)) return 0;
    return error ? error : ERROR_INVALID_DATA;
  }
  AnsiString ImagePlatform(const AnsiString& file) override { return ImageMachinePlatform(file); }
  void RegisterServerExe(const AnsiString& file) override {
    try {
      ::RegisterServerExe(file, true);
    } catch (const Exception&) {
      // The outcome of self-registration is not examined.
    }
  }
  void RunRegsvr32(const AnsiString& file, const AnsiString& folder,
                   const AnsiString& platform) override;
  AnsiString SystemFolder() override {
    char path[MAX_PATH] = {0};
    GetSystemDirectoryA(path, MAX_PATH);
    return IncludeTrailingPathDelimiter(path);
  }
  void AddRunOnceRegistration(const AnsiString& registrar, const AnsiString& file) override {
    try {
      ::AddRunOnceRegistration(registrar, file);
    } catch (...) {
      // Swallowed: the file stays unregistered, the install goes on.
    }
  }
  AnsiString ProductCode() override { return UndoContext().ProductCode(); }
  std::vector<AnsiString> FindAllFiles(const AnsiString& pathAndMask, bool recurse) override {
    std::vector<AnsiString> out;
    const std::unique_ptr<TStringList> found = ::FindAllFiles(pathAndMask, recurse, false);
    for (int i = 0; i < found->Count(); ++i) out.push_back((*found)[i]);
    return out;
  }

 private:
  // The predefined root handles are numbered upward from 0x80000000, so root 2 becomes 0x80000002,
  // which is HKEY_LOCAL_MACHINE.
  static HKEY RootKey(int root) {
    return reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u + static_cast<uint32_t>(root)));
  }
  TNativeThread& thread_;
  // True between RedirectionOff and RestoreRedirection. It makes a repeated call of either do
  // nothing, and tells RunRegsvr32 which state to come back to.
  bool off_ = false;
  TCopyHeartbeat heartbeat_;
};

// The image's own platform chooses the registrar: redirection is switched for it while
// registering and given back afterwards.
void TW32NativeHost::RunRegsvr32(const AnsiString& file, const AnsiString& folder,
                                 const AnsiString& platform) {
  const std::string saved = ::PackagePlatform;
  // Redirection that is already off is restored first, because switching it off twice would lose
  // the value to restore. It is then switched again under the image's platform. Afterwards the
  // package platform must be put back before the last switch-off, so that this one again applies
  // to the package. off_ is left alone, since the state at the end equals the state at the start.
  const bool wasOff = off_;
  if (wasOff) RevertFsRedirection(true);
  ::PackagePlatform = platform;
  DisableFsRedirection(true);
  // Waits with the heartbeat going, as a long copy does.
  heartbeat_.Begin();
  // The quotes keep a path with spaces together as one argument, and /s stops regsvr32 from
  // showing message boxes that would block an unattended install.
  ShellExecuteAndWait(SystemFolder() + "regsvr32.exe", "\"" + file + "\" /s", folder, false, true);
  heartbeat_.End();
  RevertFsRedirection(true);
  ::PackagePlatform = saved;
  if (wasOff) DisableFsRedirection(true);
}

// Joins the host and the run on one worker thread. host_ is declared before run_ because members
// are constructed in that order and the run is given the host; the host merely stores its
// reference to the thread, which is not fully built at that moment.
class TNativeThread : public TWorkerThread {
 public:
  TNativeThread(const AnsiString& action, const AnsiString& params, int lineNumber)
      : host_(*this),
        run_(host_, action, params, lineNumber, NativeProgressTotal, NativeQueueEntries(),
             NativeQueueTotal()) {}
  // Opens the thread's termination flag to the host, which passes it on to the run as the sign to
  // stop.
  bool Stopping() const { return Terminated(); }
  using TThread::Synchronize;

 protected:
  void Work() override { run_.Execute(); }
  // Copies the outcome into the globals that RunNativeCommand reads after its wait. The reboot
  // flag is raised but never lowered here, so a reboot asked for by an earlier action is kept.
  void SignalDone() override {
    NativeResult = run_.Result;
    NativeErrorText = run_.ErrorText;
    if (run_.RebootNeeded) NativeRebootNeeded = true;
  }

 private:
  TW32NativeHost host_;
  TNativeRun run_;
};

// Short date and long time of the system default locale; "<unknown date>" on any failure.
AnsiString DateText(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME st;
  char date[128], time[128];
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st) ||
      !GetDateFormatA(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date) ||
      !GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, 0, &st, nullptr, time, sizeof time))
    return EngineMessage(125);
  return AnsiString(date) + " " + time;
}

bool TW32NativeHost::CreateShellLink(const TShellLink& link, AnsiString& errorText) {
  errorText.clear();
  // The result is kept for the balancing call at the end and does not stop the method: if the
  // thread already uses COM in another mode this fails, yet objects can still be created.
  const HRESULT init = CoInitialize(nullptr);
  IShellLinkA* shell = nullptr;
  IPersistFile* file = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&shell));
  if (SUCCEEDED(hr)) {
    shell->SetPath(link.target.c_str());
    shell->SetWorkingDirectory(link.workingFolder.c_str());
    shell->SetArguments(link.arguments.c_str());
    shell->SetDescription(link.description.c_str());
    shell->SetShowCmd(link.showCommand);
    shell->SetIconLocation(link.iconFile.c_str(), link.iconIndex);
    // The results of the setters above are not looked at; success depends on creating the object,
    // on this query and on the save. IPersistFile is the interface that writes the link to disk,
    // and it takes a wide path.
    hr = shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  }
  if (SUCCEEDED(hr)) hr = file->Save(AnsiToWide(link.linkFile).c_str(), FALSE);
  // Both interfaces are released before COM is closed. Either pointer is still null if its step
  // failed or was never reached.
  if (file) file->Release();
  if (shell) shell->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  if (SUCCEEDED(hr)) return true;
  errorText = SysErrorMessage(static_cast<uint32_t>(hr));
  return false;
}

TNativeAnswer TW32NativeHost::AskOverwrite(const AnsiString& text) {
  TNativeAnswer answer = TNativeAnswer::No;
  // The dialog runs on the main thread and the worker blocks until it is closed, which is why
  // capturing a local by reference works.
  thread_.Synchronize([&] {
    answer = AskFiveButtons(reinterpret_cast<HWND>(ParentWindow), text, EngineMessage(123), false);
  });
  return answer;
}

bool TW32NativeHost::Terminated() { return thread_.Stopping(); }

TNativeAnswer TW32NativeHost::AskRetry(const AnsiString& text) {
  TNativeAnswer answer = TNativeAnswer::No;
  thread_.Synchronize([&] {
    // The taskbar state is changed while the question is open and set back once it is answered,
    // all within one call on the main thread.
    SetTaskbarProgressState(true, true, false);
    answer = AskFiveButtons(reinterpret_cast<HWND>(ParentWindow), text, EngineMessage(44), true);
    SetTaskbarProgressState(false, false, false);
  });
  return answer;
}

// A queued Copy/Move Local Files weighs the sizes of the files it finds now.
int64_t LocalFilesWeight(const AnsiString& params) {
  TStringList p;
  p.SetCommaText(params);
  // Needs five fields: folder, mask and, as the fifth, the flag for searching subfolders. Shorter
  // parameters weigh 0. Two files of 300 and 700 bytes give 1000, and a file whose attributes
  // cannot be read adds nothing.
  if (p.Count() < 5) return 0;
  int64_t total = 0;
  const std::unique_ptr<TStringList> files =
      FindAllFiles(IncludeTrailingPathDelimiter(p[0]) + p[1], TextToBool(p[4]), false);
  for (int i = 0; i < files->Count(); ++i) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA((*files)[i].c_str(), GetFileExInfoStandard, &data))
      total += (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return total;
}

// A single slot, built on first use, serves every native worker. It keeps the latest one
// reachable, which WaitForGivenUpWorker depends on.
TWorkerSlot& NativeSlot() {
  static TWorkerSlot slot(kNativeWorker);
  return slot;
}

// Set while RollbackNativeChanges is at work. A further call in that time, for instance through
// the cancel hook, returns at once instead of starting a second rollback inside the first.
bool RollingBack = false;

// A worker given up by the watchdog may still be running on the shared state: wait for it.
void WaitForGivenUpWorker() {
  TWorkerThread* last = NativeSlot().Current();
  // Serves its synchronised calls and sent messages (it may be inside a question) until it has
  // ended; a pumping wait could block for a message that no longer comes.
  if (last && !last->Finished()) WaitForThreadServing(last->Handle());
}

// Installs the rollback as the cancel hook during static initialisation, before main runs. The
// variable has no other use than to give the assignment a place at namespace scope.
const bool CancelRollbackInstalled = (CancelRollback = &RollbackNativeChanges, true);

// Five-button dialog built from an in-memory template.
enum { kIdText = 100, kIdIcon = 101, kIdNoToAll = 10, kIdYesToAll = 11 };

// Lives on the stack of AskFiveButtons; that is enough because the dialog is modal and ends before
// the function returns.
struct TDialogData {
  bool error;
};

INT_PTR CALLBACK FiveButtonProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* data = reinterpret_cast<TDialogData*>(lp);
      HICON icon = LoadIconA(nullptr, data->error ? IDI_HAND : IDI_QUESTION);
      SendDlgItemMessageA(dlg, kIdIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      MessageBeep(data->error ? MB_ICONHAND : MB_ICONQUESTION);
      // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab stop,
      // the Yes button.
      return TRUE;
    }
    case WM_COMMAND: {
      const WORD id = LOWORD(wp);
      // Escape and the close box arrive here as IDCANCEL. Other controls also send commands, so
      // the ids are checked before the dialog is ended.
      if (id == IDYES || id == IDNO || id == IDCANCEL || id == kIdNoToAll || id == kIdYesToAll)
        EndDialog(dlg, id);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

// Shows the question and blocks until it is answered. Worker code reaches it through Synchronize,
// so that the window belongs to the main thread.
TNativeAnswer AskFiveButtons(HWND owner, const AnsiString& text, const AnsiString& caption,
                             bool error) {
  // Rough layout in dialog units: the text wraps at 250 units, about 45 characters a line.
  int lines = 0;
  size_t start = 0;
  for (;;) {
    // Splits at a carriage return, with or without a line feed after it. "Error", a line break and
    // 100 more characters count 1 + 0 and 1 + 2, so 4 lines: the text is 38 units high, the
    // buttons start at 52 and the dialog is 74 high.
    size_t end = text.find('\r', start);
    const size_t len = (end == AnsiString::npos ? text.size() : end) - start;
    lines += 1 + static_cast<int>(len / 45);
    if (end == AnsiString::npos) break;
    start = end + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  const short textHeight = static_cast<short>(lines * 9 + 2);
  // The minimum of 24 keeps the buttons clear of the icon when the text is short: one line needs
  // 11 units, yet the buttons still start at 38.
  const short buttonsTop = static_cast<short>(std::max<int>(textHeight, 24) + 14);
  // Five buttons of 50 units, each followed by a gap of 4, plus a margin of 7 on both sides make
  // 284.
  const short width = 5 * 54 + 14;
  TDialogTemplate t(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 7, width,
                    static_cast<short>(buttonsTop + 22), AnsiToWide(caption), 8, L"MS Shell Dlg");
  t.Item(SS_ICON, 7, 7, 21, 20, kIdIcon, TDialogTemplate::kStatic, L"");
  // SS_NOPREFIX shows an ampersand in a file name as it is, rather than turning it into an
  // underline.
  t.Item(SS_LEFT | SS_NOPREFIX, 36, 7, width - 43, textHeight, kIdText, TDialogTemplate::kStatic,
         AnsiToWide(text));
  const struct {
    WORD id;
    const wchar_t* caption;
  } kButtons[] = {{IDYES, L"Yes"},
                  {IDNO, L"No"},
                  {IDCANCEL, L"Cancel"},
                  {kIdNoToAll, L"No to All"},
                  {kIdYesToAll, L"Yes to All"}};
  short x = 7;
  for (const auto& b : kButtons) {
    t.Item(WS_TABSTOP | (b.id == IDYES ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x, buttonsTop, 50,
           14, b.id, TDialogTemplate::kButton, b.caption);
    x = static_cast<short>(x + 54);
  }
  TDialogData data{error};
  const INT_PTR id =
      DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                              t.Data(), owner,
                              FiveButtonProc, reinterpret_cast<LPARAM>(&data));
  // If the dialog cannot be created the call returns 0 or -1, which also ends up as Cancel.
  switch (id) {
    case IDYES: return TNativeAnswer::Yes;
    case IDNO: return TNativeAnswer::No;
    case kIdNoToAll: return TNativeAnswer::NoToAll;
    case kIdYesToAll: return TNativeAnswer::YesToAll;
    default: return TNativeAnswer::Cancel;  // Cancel, the close box, Escape
  }
}

// Returns whether the setup should carry on, not whether the action worked; that is in
// NativeResult, where 0 or less means failure. A queued action returns true without having run.
bool RunNativeCommand(const AnsiString& action, TNativeLineParams* line, int lineNumber,
                      bool deferred) {
  NativeErrorText.clear();
  // The pin steps run here on the main thread, where the shell's verbs may be invoked; no
  // worker is started for them.
  if (action == "PIN" || action == "UNPIN") {
    RunNativePinStep(action == "PIN");
    return true;
  }
  if (deferred) {
    // The parameters are built now and stored with the current package platform, so later changes
    // to either do not affect the queued entry.
    const AnsiString params = BuildNativeParams(action, line);
    AppendNativeQueue({action, lineNumber, params, ::PackagePlatform},
                      action == "Copy/Move Local Files" ? LocalFilesWeight(params)
                                                        : NativeQueueWeight(action));
    return true;
  }
  const bool rollback = action == "ROLLBACK";
  // Rollback, uninstall and the delayed install are left out of the failure handling below. For a
  // rollback this also prevents its own failure from asking for another rollback.
  const bool single = action != "ROLLBACK" && action != "UNINSTALL" && action != "DELAYEDINSTALL";
  bool restoreCancel = false;
  if (rollback && TextToBool(GetVariable("QORV_IsCancelled"))) {
    // The cancel flag is lowered while the rollback runs and raised again before returning, so the
    // rest of the setup still sees the cancel.
    SetVariable("QORV_IsCancelled", "FALSE", kSpooler);
    restoreCancel = true;
  }
  // Must come before the result is preset and a new worker starts; otherwise the old worker could
  // overwrite that result and both would work on the shared state at once.
  if (rollback) WaitForGivenUpWorker();
  // An immediate action that never reports back has not succeeded.
  NativeResult = 1;
  const AnsiString params = BuildNativeParams(action, line);
  auto worker = std::make_unique<TNativeThread>(action, params, lineNumber);
  NativeSlot().Start(std::move(worker));
  TWaitResult wait = NativeSlot().Wait();
  // A worker that was given up may never have reached SignalDone, which would leave the preset 1
  // looking like success. Setting 0 makes the test below treat it as a failure.
  if (single && wait.end == TWorkerEnd::GivenUp) NativeResult = 0;
  bool result = wait.tail != TCancelTail::Leave;
  // A cancel that already chose its own tail is not handled a second time. With no cancel and
  // NativeResult 0, ABORTONERROR set to TRUE rolls back and returns false; otherwise
  // ABORTEDONERROR is set and true is returned.
  if (single && wait.tail == TCancelTail::None && NativeResult <= 0) {
    // A failed action counts as a cancel: roll back and leave, or go on marked as aborted.
    if (TextToBool(GetVariable("ABORTONERROR"))) {
      RollbackNativeChanges();
      result = false;
    } else {
      SetVariable("ABORTEDONERROR", "TRUE", kNativeWorker.cancelSource);
    }
  }
  if (restoreCancel) SetVariable("QORV_IsCancelled", "TRUE", kSpooler);
  return result;
}

// Does nothing unless the native engine is in use with rollback enabled. It runs as an immediate
// action, so it returns after the wait for the rollback worker has ended.
void RollbackNativeChanges() {
  if (RollingBack || !IsNativeEngine() || !IsNativeRollbackEnabled()) return;
  RollingBack = true;
  try {
    RunNativeCommand("ROLLBACK", nullptr, 0, false);
  } catch (...) {
    // Without this reset an exception would leave the flag raised, and every later rollback would
    // be skipped.
    RollingBack = false;
    throw;  // cleans up and passes it on
  }
  RollingBack = false;
}
