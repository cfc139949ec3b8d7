// The files, the three media workers and the retry questions of media acquisition on Windows.
#include <windows.h>

#include <memory>
#include <vector>

#include "base/OSError_w32.h"
#include "core/EngineMessages.h"
#include "core/FileUtils_w32.h"
#include "core/SetupEntry.h"
#include "core/SevenZipWrap_w32.h"
#include "core/VariableManager.h"
#include "core/untfscomp_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/Workers_w32.h"
#include "dialogs/uDlgAPI.h"
#include "script/MediaAcquire.h"
#include "script/MediaAcquireFiles.h"
#include "script/RetryForms_w32.h"
#include "script/WebDownload_w32.h"
#include "script/mscriptexec.h"

namespace {

// Read from the variable store at each call, so a change of the variable applies to folders made
// afterwards.
bool CompressCache() { return TextToBool(GetVariable("QORV_COMPRESS_INSTALLER_CACHE")); }

AnsiString Slash(const AnsiString& s) { return s.empty() || s.back() == '\\' ? s : s + "\\"; }

void CreateCompressedFolder(const AnsiString& folder) {
  ForceDirectoriesAnsi(folder);
  SetNtfsCompression(folder, CompressCache());
}

// Reset, delete, move: a read-only target must not keep the old file.
bool MoveOver(const AnsiString& source, const AnsiString& target) {
  // MoveFileA refuses an existing target, so the results of the two clearing calls need no check:
  // a file that could not be removed shows up as a failed move.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(target.c_str());
  return MoveFileA(source.c_str(), target.c_str()) != 0;
}

// Every file below source to the same place below target; after a whole move the source goes.
bool MoveOrCopyTree(const AnsiString& source, const AnsiString& target, bool move) {
  // Tries one rename of the whole folder first and falls back to going file by file. In the
  // fallback the first failure ends the run with false; files already moved stay at the target and
  // the source tree is kept.
  const AnsiString from = Slash(source), to = Slash(target);
  // A target that is not there yet, or is still empty (acquisition creates the media folder
  // before extracting), takes the whole folder in one rename (same volume); each file costs the
  // system several round trips otherwise. RemoveDirectory refuses a folder that holds anything.
  if (move) {
    const AnsiString toFolder = ExcludeTrailingBackslash(to);
    const bool existed = DirectoryExistsAnsi(to);
    if (!existed || RemoveDirectoryA(toFolder.c_str())) {
      // The rename creates only the last folder of the path, so its parents must exist beforehand.
      ForceDirectoriesAnsi(ExtractFilePath(toFolder));
      if (MoveFileA(ExcludeTrailingBackslash(from).c_str(), toFolder.c_str())) return true;
      // The empty target was removed to make room for the rename. When that fails, as it does for
      // a folder going to another volume, the target is made again with its compression setting
      // before the files go in one by one.
      if (existed) CreateCompressedFolder(to);
    }
  }
  std::unique_ptr<TStringList> files = FindFiles(from + "*", true);
  for (int i = 0; i < files->Count(); ++i) {
    const AnsiString file = (*files)[i];
    // The part after the prefix becomes the place below the target, so a listed path must really
    // start with the source: with from "C:\m\", "C:\m\a\b.txt" gives "a\b.txt". Anything else
    // stops the run before a wrong target can be built.
    if (file.size() <= from.size() || !SameText(file.substr(0, from.size()), from)) return false;
    const AnsiString dest = to + file.substr(from.size());
    ForceDirectoriesAnsi(ExtractFilePath(dest));
    const bool ok = move ? MoveOver(file, dest) : CopyFileA(file.c_str(), dest.c_str(), FALSE) != 0;
    if (!ok) return false;
  }
  // Reached only when every listed file has been moved; deleting earlier would lose files that are
  // still waiting.
  if (move) DeleteFolderTree(from);
  return true;
}

// Refreshes a copy on a path with a drive letter; other targets, such as "\\server\share", are
// passed over. Size alone decides, and a missing file counts as 0, so nothing is copied when both
// are missing. The outcome is not reported, so callers carry on whether or not the copy worked.
void CopyMediaFileIfChanged(const AnsiString& source, const AnsiString& target) {
  if (target.size() < 2 || target[1] != ':') return;
  const auto size = [](const AnsiString& f) {
    return FileExistsAnsi(f) ? GetFileSize64(f) : int64_t{0};
  };
  if (size(source) == size(target)) return;
  const AnsiString folder = ExtractFilePath(target);
  ForceDirectoriesAnsi(folder);
  SetNtfsCompression(folder, CompressCache());
  if (DirectoryExistsAnsi(folder)) CopyFileA(source.c_str(), target.c_str(), FALSE);
}

// Creates the folder with its missing parents, from the top down. For "C:\a\b" the last backslash
// is at 4, so "C:\a" is made first; there it is at 2, which ends the recursion before the drive
// itself. A failure in a parent is not checked at once, but makes the final CreateDirectoryW fail
// too. An existing path counts as success only if it is a folder.
bool ForceFoldersWide(const std::wstring& folder) {
  // Trailing backslashes would make the last part empty; the size limit of 3 keeps the one in
  // "C:\".
  std::wstring f = folder;
  while (f.size() > 3 && f.back() == L'\\') f.pop_back();
  const DWORD a = GetFileAttributesW(f.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const size_t cut = f.find_last_of(L'\\');
  if (cut != std::wstring::npos && cut > 2) ForceFoldersWide(f.substr(0, cut));
  return CreateDirectoryW(f.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::vector<AnsiString> ListOf(std::unique_ptr<TStringList> list) {
  std::vector<AnsiString> out;
  for (int i = 0; i < list->Count(); ++i) out.push_back((*list)[i]);
  return out;
}

// Puts TMediaFiles on the Windows calls: the plain methods use the 8-bit functions, those ending
// in W the wide ones. It holds no state, so each worker creates its own on the stack.
class TWin32MediaFiles : public TMediaFiles {
 public:
  bool FileExists(const AnsiString& f) override { return FileExistsAnsi(f); }
  void ForceFolder(const AnsiString& f) override { ForceDirectoriesAnsi(f); }
  void ResetAndDelete(const AnsiString& f) override {
    SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(f.c_str());
  }
  bool Copy(const AnsiString& from, const AnsiString& to, bool overwrite) override {
    // The system's last parameter means "fail if the target exists", the opposite of overwrite,
    // hence the negation.
    return CopyFileA(from.c_str(), to.c_str(), !overwrite) != 0;
  }
  bool Move(const AnsiString& from, const AnsiString& to) override {
    return MoveFileA(from.c_str(), to.c_str()) != 0;
  }
  std::vector<AnsiString> FindFiles(const AnsiString& folder) override {
    // The global scope is needed because the member of the same name hides the free function.
    return ListOf(::FindFiles(folder + "*", true));
  }
  TWideName Widen(const AnsiString& text, unsigned codePage) override {
    return AnsiToWideCP(text, codePage ? codePage : CP_ACP);
  }
  bool FileExistsW(const TWideName& f) override { return WideFileExists(f); }
  void ResetAndDeleteW(const TWideName& f) override {
    SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(f.c_str());
  }
  bool CopyW(const TWideName& from, const TWideName& to, bool overwrite) override {
    return CopyFileW(from.c_str(), to.c_str(), !overwrite) != 0;
  }
  bool MoveW(const TWideName& from, const TWideName& to) override {
    return MoveFileW(from.c_str(), to.c_str()) != 0;
  }
  std::vector<AnsiString> FindFilesWide(const AnsiString& folder) override {
    return ListOf(::FindFilesWide(folder + "*", true));
  }
  TWideName LongPath(const AnsiString& path) override {
    std::wstring out;
    GetLongPathNameWide(AnsiToWide(path), false, out);
    // An empty result tells ListMediaCopyItems that there is no long form, and it then places the
    // file by its name alone.
    return out;
  }
};

AnsiString WithPercent(const AnsiString& text, int percent) {
  return text + ", " + std::to_string(percent) + EngineMessage(21);
}

// ---- the workers

class TCopyMedia : public TWorkerThread {
 public:
  TCopyMediaJob job;
  // Set only at the end of Work, so a cancel or a file that did not arrive leaves it false.
  bool copied = false;

 protected:
  // Lists the whole media first, then handles one file at a time, checking for a cancel before
  // each. Files placed before a cancel or a failure stay where they are, and a later run accepts
  // them as already present.
  void Work() override {
    ReportProgress("$IGNORE$", 0, 100, 0);
    AnsiString source = Slash(job.source);
    // A source with neither tree is taken to be a folder beside them, and the search goes one
    // level up: "D:\setup\data\" becomes "D:\setup\".
    if (!DirectoryExistsAnsi(source + "offline") && !DirectoryExistsAnsi(source + "mergemod"))
      source = ExtractFilePath(ExcludeTrailingBackslash(source));
    TWin32MediaFiles fs;
    const std::vector<TMediaCopyItem> items = ListMediaCopyItems(fs, source, job.target);
    const bool keep = SameText(ExpandCompilerConstants("#CACHESOURCES#"), "TRUE");
    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
      // With n = 4 the files show 1, 26, 51 and 76 percent. An empty list never enters the loop,
      // so n is not zero in the division.
      int percent = static_cast<int>(i * 100 / n + 1);
      if (percent > 100) percent = 100;
      ReportProgress("$IGNORE$", percent, 100, 0);
      if (Terminated()) return;
      const TMediaCopyItem& it = items[i];
      ReportProgress(WithPercent(ExtractFileName(it.file), percent), percent, 100, 0);
      if (it.wide ? !CopyWide(it, keep) : !Copy(it, keep)) return;
      // WM_NULL does nothing in the window, but SendMessageA returns only once the window's thread
      // has handled it, which keeps the worker from running ahead of the display.
      if (ProgressWindow && IsWindow(ProgressWindow)) SendMessageA(ProgressWindow, WM_NULL, 0, 0);
    }
    const AnsiString copyTo = GetVariable("COPYZEDEVEV");
    if (!copyTo.empty()) {
      const AnsiString self = Slash(GetVariable("SFXPATH")) + GetVariable("SFXFILE");
      CopyMediaFileIfChanged(self, Slash(copyTo) + ExtractFileName(self));
    }
    copied = true;
  }

 private:
  // Moved, or copied when the move fails or the sources stay (never over an existing file);
  // the target must be there afterwards.
  bool Copy(const TMediaCopyItem& it, bool keep) {
    ForceDirectoriesAnsi(ExtractFilePath(it.target));
    // A file already at the target is left untouched, compression included, and counts as done.
    if (!FileExistsAnsi(it.target)) {
      // With keep set the condition is true before the move is tried, so the source stays and only
      // the copy runs.
      if (keep || !MoveFileA(it.file.c_str(), it.target.c_str()))
        CopyFileA(it.file.c_str(), it.target.c_str(), TRUE);
      if (job.compress) SetNtfsCompression(it.target, true);
    }
    // Success is judged by the target being there, not by the return values of the move or the
    // copy.
    return FileExistsAnsi(it.target);
  }
  // Follows the same steps as Copy, but works only from the item's wide names; its 8-bit target is
  // not used here.
  bool CopyWide(const TMediaCopyItem& it, bool keep) {
    const size_t cut = it.wideTarget.find_last_of(L'\\');
    if (cut != std::wstring::npos) ForceFoldersWide(it.wideTarget.substr(0, cut));
    if (!WideFileExists(it.wideTarget)) {
      if (keep || !MoveFileW(it.wideFile.c_str(), it.wideTarget.c_str()))
        CopyFileW(it.wideFile.c_str(), it.wideTarget.c_str(), TRUE);
      // The compression call takes 8-bit names: the short form reaches the file.
      if (job.compress) SetNtfsCompression(WideShortPath(it.wideTarget), true);
    }
    return WideFileExists(it.wideTarget);
  }
};

class TExtractMedia;
// The archive library's progress callback carries no context.
thread_local TExtractMedia* g_extracting = nullptr;

class TExtractMedia : public TWorkerThread {
 public:
  TExtractMediaJob job;
  TExtractMediaResult result;

  // Finds its worker through g_extracting, which Work sets on the extracting thread. On a thread
  // where it is null, nothing is reported and the extraction goes on. A cancelled worker answers 0
  // instead of 1.
  static int ZIM_CALL Progress(const char* fileName, uint64_t done, uint64_t total) {
    TExtractMedia* self = g_extracting;
    if (!self) return 1;
    const int percent = ExtractMediaPercent(done, total);
    ReportProgress(self->job.caption + "\r" +
                       WithPercent(ExtractFileName(fileName ? fileName : ""), percent),
                   percent, 100, 0);
    if (self->ProgressWindow && IsWindow(self->ProgressWindow))
      SendMessageA(self->ProgressWindow, WM_NULL, 0, 0);
    return self->Terminated() ? 0 : 1;
  }

 protected:
  // Unpacks into a temporary folder and distributes from there only after a full success, so a
  // failed or cancelled extraction puts no files in the target. An Exception from the library is
  // turned into error text, so that it ends as a result and not as an escape from the worker.
  void Work() override {
    const AnsiString extraction = Slash(AnsiString(TempDir)) + "qorv\\";
    ForceDirectoriesAnsi(job.target);
    CreateCompressedFolder(extraction);
    g_extracting = this;
    AnsiString error;
    bool ok = false;
    try {
      ok = ExtractArchiveFiles(job.archive, job.password, extraction, true, true, error, nullptr,
                               Progress);
    } catch (const Exception& e) {
      error = e.Message();
    }
    g_extracting = nullptr;
    // The library reports failures as text, so this one is recognised by comparing with the text
    // for its code.
    result.cannotOpen = error == ArchiveErrorText(1003);
    if (ok) result.extracted = Distribute(extraction);
    // Removes the folder only if it is empty, so whatever was not distributed stays in it.
    RemoveDirectoryA(extraction.c_str());
  }

 private:
  bool Distribute(const AnsiString& extraction) {
    const AnsiString copyTo = GetVariable("COPYZEDEVEV");
    if (!copyTo.empty())
      CopyMediaFileIfChanged(job.archive, Slash(copyTo) + ExtractFileName(job.archive));
    // Must follow the copy above, which still reads the archive.
    if (!job.keepArchive) DeleteFileA(job.archive.c_str());
    const AnsiString name = ExtractFileNameNoExt(job.archive);
    // The files are expected in a top folder named like the archive: "disk1.7z" is distributed
    // from "disk1\" below the extraction folder.
    const AnsiString root = extraction + name + "\\";
    TWin32MediaFiles fs;
    // The mapped files have to leave first, since the tree move below takes everything still under
    // root to the media's own folder. Without a file map the whole tree goes there.
    if (MediaFileMap &&
        !DistributeMediaFiles(fs, *MediaFileMap, name, root, job.target,
                              static_cast<unsigned>(MediaCodePage & 0xFFFFFFFFu)))
      return false;
    return MoveOrCopyTree(root, Slash(job.target) + name, true);
  }
};

class TGrabMedia : public TWorkerThread {
 public:
  TGrabMediaJob job;
  bool downloaded = false;

 protected:
  void Work() override {
    if (job.target.empty()) return;
    ForceDirectoriesAnsi(ExtractFilePath(job.target));
    const AnsiString caption = job.caption;
    // The return value carries a cancel into the running download: false once the worker is
    // terminated.
    auto progress = [this, caption](int percent, const AnsiString& text) {
      ReportProgress(caption + "\r" + text, percent, 100, 0);
      return !Terminated();
    };
    // Mirrors are tried in list order and the first that delivers ends the loop. With no mirrors,
    // or none that works, downloaded stays false.
    for (const AnsiString& url : job.mirrors) {
      if (DownloadUrlToFile(url, job.target, job.settings, progress, ProgressWindow)) {
        downloaded = true;
        return;
      }
      // Without this check a cancelled download would look like a failed mirror, and the next one
      // would be tried.
      if (Terminated()) return;
    }
  }
};

template <const TWorkerKind& kind>
TWorkerSlot& SlotOf() {
  // Each worker kind instantiates its own function and so has its own slot, created at first use
  // and kept until the process ends.
  static TWorkerSlot slot(kind);
  return slot;
}

// Runs the worker and waits; the worker's own cancel stays with acquisition (no "Setup
// cancelled" box here: the calling line shows the media error).
template <const TWorkerKind& kind, class Worker>
Worker* RunWorker(std::unique_ptr<Worker> worker) {
  // Has to be set before Start, as the worker may report progress as soon as it runs.
  worker->ProgressWindow = reinterpret_cast<HWND>(ParentWindow);
  // Taken before ownership passes to the slot. The pointer returned below is only borrowed, so
  // callers read their results from it at once and do not delete it.
  Worker* running = worker.get();
  TWorkerSlot& slot = SlotOf<kind>();
  slot.Start(std::move(worker));
  const TWaitResult w = slot.Wait();
  // Any other end of the wait gives null, which the callers turn into a plain failure.
  return w.end == TWorkerEnd::Signalled || w.end == TWorkerEnd::Ended ? running : nullptr;
}

class TWin32MediaSystem : public TMediaSystem {
 public:
  bool FolderExists(const AnsiString& f) override { return DirectoryExistsAnsi(f); }
  bool FileExists(const AnsiString& f) override { return FileExistsAnsi(f); }
  void CreateFolder(const AnsiString& f) override { CreateCompressedFolder(f); }
  void EmptyFolder(const AnsiString& f) override {
    for (int i = 0; i < 3; ++i) DeleteFolderContents(f, true);
  }
  void RemoveFolder(const AnsiString& f) override {
    // Succeeds only on an empty folder; one that still holds something stays.
    RemoveDirectoryA(ExcludeTrailingBackslash(f).c_str());
  }
  // windows.h makes this member DeleteFileA too: the system's function must be named from the
  // global scope, or the call finds the member again (and recurses until the stack ends).
  void DeleteFile(const AnsiString& f) override { ::DeleteFileA(f.c_str()); }
  void WriteEmptyFile(const AnsiString& f) override {
    // CREATE_ALWAYS empties a file that already exists, so the marker has no content in either
    // case.
    HANDLE h = CreateFileA(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) RaiseLastOSError("Create marker " + f);
    CloseHandle(h);
  }
  // Returns bare names, not paths, and an empty list when the folder cannot be opened.
  std::vector<AnsiString> Subfolders(const AnsiString& folder) override {
    std::vector<AnsiString> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((Slash(folder) + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      const AnsiString name = fd.cFileName;
      // Inside do-while, continue jumps to the FindNextFileA test, so skipping an entry still
      // advances the search.
      if (name == "." || name == "..") continue;
      // Junctions and directory links are left out, so callers do not follow them out of the
      // folder.
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        out.push_back(name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
  }
  bool MoveTree(const AnsiString& s, const AnsiString& t) override {
    return MoveOrCopyTree(s, t, true);
  }

  bool CopyMedia(const TCopyMediaJob& job) override {
    auto w = std::make_unique<TCopyMedia>();
    w->job = job;
    TCopyMedia* done = RunWorker<kCopyMediaWorker>(std::move(w));
    return done && done->copied;
  }
  bool GrabMedia(const TGrabMediaJob& job) override {
    auto w = std::make_unique<TGrabMedia>();
    w->job = job;
    TGrabMedia* done = RunWorker<kGrabMediaWorker>(std::move(w));
    return done && done->downloaded;
  }
  TExtractMediaResult ExtractMedia(const TExtractMediaJob& job) override {
    auto w = std::make_unique<TExtractMedia>();
    w->job = job;
    TExtractMedia* done = RunWorker<kExtractMediaWorker>(std::move(w));
    // Without a finished worker the caller gets a default result instead of one that may be half
    // filled.
    return done ? done->result : TExtractMediaResult{};
  }
  bool UrlMonInUse() override { return UseUrlMonDownloader; }

  bool AskRetryResume(bool& resume) override { return AskRetryResumeForm(Owner(), resume); }
  bool AskRetryProxy(TDownloadSettings& s) override { return AskRetryProxyForm(Owner(), s); }
  bool AskRetryExtract(bool& fresh) override { return AskRetryExtractForm(Owner(), fresh); }

  void ShowError(const AnsiString& message) override {
    // MessageBoxA returns only when the box is closed, so this state lasts exactly as long as the
    // box and is reset right after it.
    SetTaskbarProgressState(true, true, false);
    MessageBoxA(reinterpret_cast<HWND>(ParentWindow), message.c_str(), GetWizardTitle().c_str(),
                MB_OK | MB_ICONERROR);
    SetTaskbarProgressState(false, false, false);
  }
  void RollbackNativeChanges() override {
    // The hook may be unset, in which case there is nothing to call.
    if (CancelRollback) CancelRollback();
  }
  void SetBusy(bool busy) override { WorkerBusy = busy; }

 private:
  static HWND Owner() { return reinterpret_cast<HWND>(ParentWindow); }
};

}  // namespace

TMediaSystem* CreatePlatformMediaSystem() {
  // One instance serves the whole process and is not the caller's to delete.
  static TWin32MediaSystem system;
  return &system;
}
