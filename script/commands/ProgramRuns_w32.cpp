// Each command runs with file-system redirection off; its worker switches it off for its own
// thread as well (the switch is per thread).
#include "script/commands/ProgramRuns_w32.h"

#include <windows.h>

#include "base/OSError_w32.h"
#include "core/FileUtils_w32.h"
#include "core/FindAllFiles_w32.h"
#include "core/ProcessLaunch_w32.h"
#include "core/SetupPayload_w32.h"
#include "core/SevenZipWrap_w32.h"
#include "core/uRegEx_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/Workers_w32.h"
#include "dialogs/uDlgAPI.h"
#include "script/RedirectionOff_w32.h"
#include "script/commands/ProgramRuns.h"

namespace {

// Declared first in each Work(), so redirection is reverted on every way out, an exception
// included, after the other locals are gone.
struct WorkerRedirectionOff {
  WorkerRedirectionOff() { DisableFsRedirection(true); }
  ~WorkerRedirectionOff() { RevertFsRedirection(true); }
  WorkerRedirectionOff(const WorkerRedirectionOff&) = delete;
  WorkerRedirectionOff& operator=(const WorkerRedirectionOff&) = delete;
};

// Makes folder current for the guard's life (an empty folder: no change); a failure to change
// is ignored, the program then starts where the engine is.
class CurrentFolderFor {
 public:
  explicit CurrentFolderFor(const std::string& folder) {
    if (folder.empty()) return;
    char old[MAX_PATH + 1] = {};
    DWORD n = GetCurrentDirectoryA(sizeof old, old);
    // On success the return value is the length without the closing zero; a larger value means the
    // buffer was too small. Without the old folder there would be nothing to return to, so the
    // current one is left alone.
    if (n == 0 || n > MAX_PATH) return;
    remembered_ = old;
    SetCurrentDirectoryA(folder.c_str());
  }
  ~CurrentFolderFor() {
    // An empty text means that the constructor changed nothing.
    if (!remembered_.empty()) SetCurrentDirectoryA(remembered_.c_str());
  }
  CurrentFolderFor(const CurrentFolderFor&) = delete;
  CurrentFolderFor& operator=(const CurrentFolderFor&) = delete;

 private:
  std::string remembered_;
};

// Both run-program workers: the exit code arrives with the done signal; a cancel stands for it.
class TRunWorker : public TWorkerThread {
 public:
  // A cancel wins over an exit code that was handed over as well. Without a done signal or a
  // cancel the result is 0.
  int32_t Result() const { return cancelled_ ? kLaunchCancelled : handed_; }

 protected:
  int32_t exitCode_ = 0;

 private:
  // Work() writes exitCode_, while readers see this copy, so a run that has not signalled shows no
  // half-finished value.
  void SignalDone() override { handed_ = exitCode_; }
  void CancelRequested() override { cancelled_ = true; }
  int32_t handed_ = 0;
  bool cancelled_ = false;
};

class TRunApp : public TRunWorker {
 public:
  std::string program, arguments;
  bool hidden = false, wait = false;

 protected:
  void Work() override {
    WorkerRedirectionOff off;
    // The program starts in its own folder. The launch function expects a "show" flag, hence the
    // negated hidden.
    exitCode_ = ShellExecuteAndWait(program, arguments,
                                    EnsureTrailingBackslash(ExtractFilePath(program)), !hidden,
                                    wait);
  }
};

class TRunAs : public TRunWorker {
 public:
  TRunAsRequest request;

 protected:
  void Work() override {
    WorkerRedirectionOff off;
    const TRunAsRequest& r = request;
    const std::string line = QuotedCommandLine(r.program, r.arguments);
    // With the shell token's name as user, the domain and password are not used, since no other
    // account logs on.
    exitCode_ = r.user == kShellTokenUser
                    ? RunDeElevated(line, r.folder, r.environment, r.wait, r.showMode)
                    : RunProcess(r.domain, r.user, r.password, line, r.folder, r.environment,
                                 r.wait, r.showMode);
  }
};

class TDirectExtractMedia;
// The archive library's progress callback carries no context: the extraction running on this
// thread (a given-up extraction may still run beside the next one).
thread_local TDirectExtractMedia* g_extracting = nullptr;

// Unpacks one archive on its own thread. Results are gathered in private members and copied to the
// public ones by the done signal, so the waiting side must read them only after that signal.
class TDirectExtractMedia : public TWorkerThread {
 public:
  TExtractRequest request;
  bool success = false;      // handed over by the done signal
  AnsiString errorText;

  // Static because the library takes a plain function pointer; the running object comes from
  // g_extracting. Returning 0 once termination is requested tells the library to stop, and 1 lets
  // it go on.
  static int ZIM_CALL Progress(const char* fileName, uint64_t done, uint64_t total) {
    TDirectExtractMedia* self = g_extracting;
    const int percent = DirectExtractPercent(done, total);
    ReportProgress(DirectExtractText(fileName ? fileName : "", percent), percent, 100, 0);
    // SendMessageA returns only after the window's thread has handled the message, so the
    // extraction cannot run ahead of the window. IsWindow skips a window that has been closed
    // meanwhile.
    if (self && self->ProgressWindow && IsWindow(self->ProgressWindow))
      SendMessageA(self->ProgressWindow, WM_NULL, 0, 0);
    return self && self->Terminated() ? 0 : 1;
  }

 protected:
  void Work() override {
    WorkerRedirectionOff off;
    // Must be set before the extraction starts, because the first progress call already needs it.
    g_extracting = this;
    ForceDirectoriesAnsi(request.target);
    try {
      extracted_ = ExtractArchiveFiles(request.archive, request.password, request.target,
                                       request.modeFlag, request.overwriteAll, workError_,
                                       nullptr, Progress);
    } catch (const Exception& e) {
      workError_ = e.Message();
    }
    g_extracting = nullptr;
  }
  void SignalDone() override {
    success = extracted_;
    errorText = workError_;
  }

 private:
  bool extracted_ = false;
  AnsiString workError_;
};

// Searches on its own thread and hands the list over by moving it. The reader gets either the
// complete list or none.
class TFindAllFilesThread : public TWorkerThread {
 public:
  std::string pathWithMask;
  bool recurse = false, includeFolders = false;
  std::unique_ptr<TStringList> FindFilesResult;  // handed over by the done signal

 protected:
  void Work() override {
    WorkerRedirectionOff off;
    found_ = FindAllFilesReporting(pathWithMask, recurse, includeFolders, this);
  }
  void SignalDone() override { FindFilesResult = std::move(found_); }

 private:
  std::unique_ptr<TStringList> found_;
};

// One slot per kind of worker for the whole run.
template <const TWorkerKind& kind>
TWorkerSlot& SlotOf() {
  // Each worker kind makes its own instance of this template and so its own static slot, built on
  // first use.
  static TWorkerSlot slot(kind);
  return slot;
}

template <class Worker>
TWaitResult StartAndWait(TWorkerSlot& slot, std::unique_ptr<Worker> worker, Worker*& running,
                         const char* cancelSource = nullptr) {
  // The raw pointer is taken before the move empties the unique_ptr. Callers read their results
  // through it after Wait(), so the slot has to keep the worker alive until then.
  running = worker.get();
  slot.Start(std::move(worker));
  return slot.Wait(cancelSource);
}

// Shared by normal programs and light-mode setups. All fields are filled before the slot starts
// the worker, because its thread may read them at once.
TRunOutcome RunAppAndWait(const std::string& program, const std::string& arguments, bool hidden,
                          bool wait, const char* cancelSource) {
  auto worker = std::make_unique<TRunApp>();
  worker->program = program;
  worker->arguments = arguments;
  worker->hidden = hidden;
  worker->wait = wait;
  TRunApp* running = nullptr;
  TWaitResult w = StartAndWait(SlotOf<kRunAppWorker>(), std::move(worker), running, cancelSource);
  return {running->Result(), w.tail == TCancelTail::Leave};
}

// Where the light-mode setup's copy of the archive library goes, and whether it is ours.
class LightModeFiles {
 public:
  // For C:\a\setup.exe the library goes to C:\a\zim.lib. An object may be built only after
  // PrependStub has succeeded: the destructor deletes the setup file and relies on the .nox copy
  // to replace it.
  explicit LightModeFiles(const std::string& setupFile) : setupFile_(setupFile) {
    char self[MAX_PATH + 1] = {};
    GetModuleFileNameSafe(nullptr, self, sizeof self);
    library_ = ExtractFilePath(setupFile) + "zim.lib";
    // A library that is already there belongs to someone else: use it and leave it.
    if (!FileExistsAnsi(library_))
      copied_ = CopyFileA((ExtractFilePath(self) + "zim.lib").c_str(), library_.c_str(), TRUE);
  }
  ~LightModeFiles() {
    if (copied_) DeleteFileA(library_.c_str());
    // The joined file must go first, since MoveFileA does not overwrite. If it cannot be deleted,
    // for example because it is still running, the original stays under its .nox name.
    if (DeleteFileA(setupFile_.c_str()))
      MoveFileA((setupFile_ + ".nox").c_str(), setupFile_.c_str());
  }
  LightModeFiles(const LightModeFiles&) = delete;
  LightModeFiles& operator=(const LightModeFiles&) = delete;

 private:
  std::string setupFile_, library_;
  bool copied_ = false;
};

class TWin32ProgramRuns : public TProgramRuns {
 public:
  TRunOutcome RunProgram(const AnsiString& program, const AnsiString& arguments, bool hidden,
                         bool wait) override {
    RedirectionOff off;
    // Guards end in reverse order once the wait is over: the old folder comes back first, then
    // redirection.
    CurrentFolderFor folder(ExtractFilePath(program));
    return RunAppAndWait(program, arguments, hidden, wait, nullptr);
  }

  TRunOutcome RunLightModeSetup(const AnsiString& setupFile, const AnsiString& arguments,
                                bool wait) override {
    RedirectionOff off;
    // Returning before LightModeFiles exists matters: its clean-up would otherwise delete a setup
    // file that was never replaced.
    if (!PrependStub(setupFile)) return {kLaunchShellFailed, false};
    LightModeFiles files(setupFile);
    return RunAppAndWait(setupFile, arguments, false, wait, "Cancel at Light-Mode Time");
  }

  TRunOutcome RunProgramAs(const TRunAsRequest& request) override {
    RedirectionOff off;
    // Here the script names the start folder; an empty one leaves the engine's current folder in
    // place.
    CurrentFolderFor folder(request.folder);
    auto worker = std::make_unique<TRunAs>();
    worker->request = request;
    TRunAs* running = nullptr;
    TWaitResult w = StartAndWait(SlotOf<kRunAsWorker>(), std::move(worker), running);
    return {running->Result(), w.tail == TCancelTail::Leave};
  }

  TExtractOutcome ExtractArchive(const TExtractRequest& request) override {
    RedirectionOff off;
    auto worker = std::make_unique<TDirectExtractMedia>();
    worker->ProgressWindow = reinterpret_cast<HWND>(ParentWindow);
    worker->request = request;
    TDirectExtractMedia* running = nullptr;
    TWaitResult w = StartAndWait(SlotOf<kDirectExtractWorker>(), std::move(worker), running);
    TExtractOutcome out;
    out.leave = w.tail == TCancelTail::Leave;
    // A worker that was given up may still be extracting, so its fields are read only after its
    // signal. In the other case the outcome keeps success false and an empty error text.
    if (w.end == TWorkerEnd::Signalled) {
      out.success = running->success;
      out.errorText = running->errorText;
    }
    return out;
  }

  TFindOutcome FindFiles(const AnsiString& pathWithMask, bool recurse,
                         bool includeFolders) override {
    RedirectionOff off;
    auto worker = std::make_unique<TFindAllFilesThread>();
    worker->pathWithMask = pathWithMask;
    worker->recurse = recurse;
    worker->includeFolders = includeFolders;
    TFindAllFilesThread* running = nullptr;
    TWaitResult w = StartAndWait(SlotOf<kFindFilesWorker>(), std::move(worker), running);
    TFindOutcome out;
    out.leave = w.tail == TCancelTail::Leave;
    if (w.end == TWorkerEnd::Signalled) {
      // An exception caught on the worker's thread continues here on the caller's thread, where
      // the script can react to it.
      if (running->WorkError()) std::rethrow_exception(running->WorkError());
      out.list = std::move(running->FindFilesResult);
    }
    // A search that was given up yields an empty list, so callers of this form never receive null.
    if (!out.list) out.list = std::make_unique<TStringList>();
    return out;
  }
};

}  // namespace

TProgramRuns* CreatePlatformProgramRuns() {
  static TWin32ProgramRuns seam;
  return &seam;
}

// Replaces the setup file by this program's own image followed by the file's old content, and
// keeps the original as .nox. With an image end of 40000 and a setup of 2000000 bytes, the new
// file has 2040000. On failure it tries to leave the original in place under its own name and to
// delete the .to file.
bool PrependStub(const std::string& file) {
  const std::string joined = file + ".to", aside = file + ".nox";
  try {
    char self[MAX_PATH + 1] = {};
    GetModuleFileNameSafe(nullptr, self, sizeof self);
    const uint32_t end = GetImageEndOffset(GetModuleHandleA(nullptr));
    AnsiString stub = ReadFileBytes(self);
    // An end of 0 or one beyond the file gives no usable image. Nothing has been written yet, so
    // there is nothing to delete.
    if (end == 0 || end > stub.size()) return false;
    AnsiString payload = ReadFileBytes(file);
    // Cuts off whatever follows the image in the running file, so that the setup's content comes
    // directly after the image.
    stub.resize(end);
    WriteFileBytes(joined, stub + payload);
  } catch (const Exception&) {
    DeleteFileA(joined.c_str());
    return false;
  }
  // The joined file is complete on disk before the original is touched, so a failed read or write
  // cannot harm the original.
  if (!MoveFileA(file.c_str(), aside.c_str())) {
    DeleteFileA(joined.c_str());
    return false;
  }
  // The original has already left its name at this point, so a failure has to move it back before
  // giving up.
  if (!MoveFileA(joined.c_str(), file.c_str())) {
    MoveFileA(aside.c_str(), file.c_str());
    DeleteFileA(joined.c_str());
    return false;
  }
  return true;
}

// Runs the search on the calling thread and reports each visited folder and found file as it goes.
// A null worker leaves stopRequested unset, so such a search has no stop request to follow.
std::unique_ptr<TStringList> FindAllFilesReporting(const std::string& pathWithMask, bool recurse,
                                                   bool includeFolders, const TThread* worker) {
  TFindReporting r;
  r.folderVisited = [](int position) { ReportProgress("$IGNORE$", position, 100, 0); };
  // A found file changes the text but has no position of its own, hence -1; folder visits carry
  // the position out of 100.
  r.fileFound = [](const std::string& path) { ReportProgress(path, -1, 0, 0); };
  if (worker) r.stopRequested = [worker] { return worker->Terminated(); };
  TSystemFindListing listing;
  return FindAllFilesWith(listing, pathWithMask, recurse, includeFolders, &r);
}
