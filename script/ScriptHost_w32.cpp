// The interpreter's host on Windows: real messages, boxes, files and registry.
#include <windows.h>

#include "base/DateUtils_w32.h"
#include "base/Forms_w32.h"
#include "base/OSError_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/TraceLog.h"
#include "core/uRegEx_w32.h"
#include "core/untfscomp_w32.h"
#include "dialogs/Progress_w32.h"
#include "dialogs/ControlBinding_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "script/RedirectionOff_w32.h"
#include "script/ScriptHost.h"
#include "script/ScriptState.h"

namespace {

// Its one piece of state is the marker handle. Where a method forwards to a global function of the
// same name, the leading :: is essential: without it the name would find the method itself.
class TWin32ScriptHost : public TScriptHost {
 public:
  // Wraps to 0 after about 49.7 days of system uptime.
  uint32_t TickCount() override { return GetTickCount(); }

  // Through the application object, so that worker threads' synchronised calls run while the
  // interpreter waits as well as the window messages.
  void ProcessMessages() override { Application.ProcessMessages(); }
  void HandleOneMessage() override { Application.HandleMessage(); }

  void ShowRuntimeError(const AnsiString& caption, const AnsiString& text) override {
    SetTaskbarProgressState(true, true, false);
    // Blocks until the box is closed, so the taskbar keeps its error state for just that long.
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    SetTaskbarProgressState(false, false, false);
  }

  [[noreturn]] void ExitProcess(int code) override { ::ExitProcess(static_cast<UINT>(code)); }

  void Trace(const AnsiString& line) override { WriteTraceLine(line); }

  AnsiString ExeFile() override {
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return AnsiString(path, n < MAX_PATH ? n : MAX_PATH);
  }

  AnsiString DateText() override { return ::DateText(); }
  AnsiString TimeText() override { return ::TimeText(); }

  AnsiString RegisteredOwner() override {
    std::string owner, organization;
    GetRegisteredOwner(owner, organization);
    return owner;
  }
  AnsiString RegisteredOrganization() override {
    std::string owner, organization;
    GetRegisteredOwner(owner, organization);
    return organization;
  }

  bool GlassEnabled() override {
    // Composition is enough by itself. Without it, active themes count only from Vista on, so a
    // themed XP gives false.
    return IsDwmCompositionEnabled() || (ThemesActive() && !IsOlderThanVista());
  }

  bool IsSetupMediaGone(const AnsiString& exeDir) override {
    if (exeDir.size() < 2) return false;
    // GetDriveTypeA wants a root with its backslash: "D:\Setup" gives "D:\". A text too short to
    // hold a drive has been turned away above.
    AnsiString root = exeDir.substr(0, 2) + "\\";
    // A fixed drive is not removable media, so a missing folder there does not count as gone.
    if (GetDriveTypeA(root.c_str()) == DRIVE_FIXED) return false;
    return !DirectoryExists(exeDir);
  }

  // The marker is ours while the handle is open; the system deletes it when we close it or
  // when the process ends, so a crashed run leaves nothing stale behind.
  bool HoldSingleInstanceMarker(const AnsiString& path) override {
    // Share mode 0 makes another run's open fail while this handle lives. OPEN_ALWAYS also accepts
    // an existing file that nobody holds. Any other failure to open, such as a missing folder,
    // gives false as well.
    marker_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return marker_ != INVALID_HANDLE_VALUE;
  }

  void ReleaseSingleInstanceMarker() override {
    if (marker_ != INVALID_HANDLE_VALUE) CloseHandle(marker_);
    // The reset makes a second release do nothing; after a failed hold there is likewise nothing
    // to close.
    marker_ = INVALID_HANDLE_VALUE;
  }

  // The keys are opened for writing, created when missing; a key or value we may not change
  // (HKLM for a standard user) is left alone.
  void DeleteResumeEntries(const AnsiString& valueName) override {
    HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    const char* keys[] = {kRunOnceKey, kRunKey};
    for (HKEY root : roots) {
      for (const char* key : keys) {
        HKEY h;
        if (RegCreateKeyExA(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &h,
                            nullptr) != ERROR_SUCCESS)
          continue;
        // The result is ignored, as the value may be missing from any of the four keys.
        RegDeleteValueA(h, valueName.c_str());
        RegCloseKey(h);
      }
    }
  }

  intptr_t ShowDialog(const AnsiString& index, bool modal, AnsiString& closingControl) override {
    return ::ShowDialog(index, closingControl, modal);
  }

  // "temp" is never a key: only the dialog being shown is hidden.
  void HideDialogs() override { ::HideDialogs("temp"); }

  void PrepareDialog(const AnsiString& index) override { ::PrepareDialog(index); }
  void DetachDialogHandlers(const AnsiString& index) override { ::DetachDialogHandlers(index); }

  void FreezeParentWindow(bool frozen) override {
    HWND parent = reinterpret_cast<HWND>(ParentWindow);
    if (parent == nullptr || !IsWindow(parent)) return;
    // While redraw is off the window does not paint, so each freeze needs a matching call with
    // false. Switching redraw back on repaints nothing by itself; the RedrawWindow below
    // invalidates the window and its children.
    SendMessageA(parent, WM_SETREDRAW, frozen ? FALSE : TRUE, 0);
    if (!frozen) RedrawWindow(parent, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
  }

  void FreeDialogs() override { ::FreeDialogs(); }

  bool RefreshDialogProgress(const AnsiString& text, int64_t position, int64_t maximum,
                             int64_t minimum) override {
    return ::RefreshDialogProgress(text, false, position, maximum, minimum);
  }

  // Works from the top down by recursion. For "C:\A\B" on an empty drive, the call for "C:\A" runs
  // first, then "C:\A\B" is made, and created receives them in that order. If a deeper folder
  // fails, the list still names the ones already made, so a caller can remove them in reverse.
  bool ForceDirectoriesListed(const AnsiString& path, TStringList& created) override {
    if (path.empty()) throw EInOutError("Unable to create directory");
    AnsiString dir = ExcludeTrailingPathDelimiter(path);
    // Fewer than three characters, such as "C:", is a bare drive and ends the recursion.
    if (dir.size() < 3 || DirectoryExists(dir)) return true;
    AnsiString parent = ExcludeTrailingPathDelimiter(ExtractFilePath(dir));
    // The comparison prevents endless recursion on a path that has no shorter parent.
    if (parent != dir && !ForceDirectoriesListed(parent, created)) return false;
    // Someone else may have created the folder since the test above. That counts as success, but
    // it is not listed, because this call did not make it.
    if (!CreateDirectoryA(dir.c_str(), nullptr)) return DirectoryExists(dir);
    created.Add(dir);
    return true;
  }

  bool ForceDirectories(const AnsiString& path) override {
    // The list is only needed for the call and is dropped; an empty path raises here too.
    TStringList created;
    return ForceDirectoriesListed(path, created);
  }

  void RemoveDir(const AnsiString& path) override { RemoveDirectoryA(path.c_str()); }

  bool DirectoryExists(const AnsiString& path) override {
    return FolderExistsAnsi(ExcludeTrailingPathDelimiter(path));
  }

  bool FileExists(const AnsiString& path) override {
    DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  AnsiString UpperCaseText(const AnsiString& text) override {
    // The system call converts in place, so it works on a copy. It takes a length and needs no
    // terminator.
    AnsiString r = text;
    if (!r.empty()) CharUpperBuffA(r.data(), static_cast<DWORD>(r.size()));
    return r;
  }
  AnsiString LowerCaseText(const AnsiString& text) override {
    AnsiString r = text;
    if (!r.empty()) CharLowerBuffA(r.data(), static_cast<DWORD>(r.size()));
    return r;
  }

  AnsiString EnvironmentVariable(const AnsiString& name) override {
    // The destructor restores redirection on each way out, exceptions included.
    RedirectionOff off;
    AnsiString pattern = "%" + name + "%";
    std::vector<char> buffer(266240);
    for (;;) {
      DWORD n = ExpandEnvironmentStringsA(pattern.c_str(), buffer.data(),
                                          static_cast<DWORD>(buffer.size()));
      if (n == 0) return AnsiString();
      // n counts the characters needed, terminator included. A result of 300000 exceeds the first
      // buffer of 266240, so the buffer grows to 300000 and the next pass fits. The loop also
      // covers a value that grows between two passes.
      if (n <= buffer.size()) return AnsiString(buffer.data());
      buffer.resize(n);  // a longer value is read whole, never cut
    }
  }

  AnsiString EnvironmentText() override {
    RedirectionOff off;
    return GetEnvironmentText();
  }

  AnsiString CreateTempFile(const AnsiString& folder, const AnsiString& prefix) override {
    RedirectionOff off;
    char name[MAX_PATH + 1] = {};
    // The 0 makes the system choose a unique number and create the file; any other number would
    // only build a name. At most three characters of the prefix are used.
    if (GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, name) == 0) return AnsiString();
    return AnsiString(name);
  }

  std::vector<AnsiString> ListSubfolders(const AnsiString& path) override {
    std::vector<AnsiString> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((IncludeTrailingPathDelimiter(path) + "*").c_str(), &fd);
    // A folder that is missing or cannot be read gives an empty list, not an error.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      AnsiString name = fd.cFileName;
      // The "." and ".." entries are directories too; a caller that descends into the results
      // would otherwise loop or climb out of the folder.
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
        names.push_back(name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
  }

  void DeleteFolderTree(const AnsiString& path) override { ::DeleteFolderTree(path); }

  void SetFolderHiddenAndCompressed(const AnsiString& path, bool compress) override {
    AnsiString dir = ExcludeTrailingPathDelimiter(path);
    DWORD attr = GetFileAttributesA(dir.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return;
    // The flag is added to the attributes just read, so the existing ones stay. Compression is
    // then set whether or not this call succeeds.
    SetFileAttributesA(dir.c_str(), attr | FILE_ATTRIBUTE_HIDDEN);
    SetNtfsCompression(dir, compress);
  }

  AnsiString ReadUninstallString(const AnsiString& title, bool allUsers) override {
    AnsiString key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + title;
    HKEY h;
    if (RegOpenKeyExA(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.c_str(), 0,
                      KEY_READ, &h) != ERROR_SUCCESS)
      RaiseLastOSError("Uninstall key not found");
    char data[2048] = {};
    // One byte is held back from the query: registry text may be stored without its terminator,
    // and the zeroed last byte then ends it. A value over 2047 bytes makes the query fail and so
    // raises.
    DWORD size = sizeof data - 1, type = 0;
    LONG rc = RegQueryValueExA(h, "UninstallString", nullptr, &type,
                               reinterpret_cast<BYTE*>(data), &size);
    // Closed before rc is examined, so that the exception cannot leave the key open.
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) RaiseOSError(static_cast<DWORD>(rc), "UninstallString not readable");
    return AnsiString(data);
  }

 private:
  HANDLE marker_ = INVALID_HANDLE_VALUE;
};

}  // namespace

// The host is built at the first call and lasts until the process ends; callers must not delete
// it.
TScriptHost* CreatePlatformScriptHost() {
  static TWin32ScriptHost host;
  return &host;
}
