// The commit step's system on Windows: files and folders of the engine cache, the folder chooser
// and the Uninstall and identity-cache keys.
#include <windows.h>
#include <shlwapi.h>

#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/untfscomp_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/uDlgAPI.h"
#include "script/commands/Commit.h"

namespace {

HKEY Root(bool localMachine) { return localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Keeps no state of its own: a call goes straight to the file system, the registry or a dialog.
// The void members drop the result of their system calls, so a caller that depends on the outcome
// has to test for it, for instance with FileExists.
class TWin32CommitSystem : public TCommitSystem {
 public:
  bool FileExists(const AnsiString& path) override { return FileExistsAnsi(path); }
  bool DirectoryExists(const AnsiString& path) override { return DirectoryExistsAnsi(path); }
  bool ForceDirectories(const AnsiString& path) override { return ForceDirectoriesAnsi(path); }
  void SetCompression(const AnsiString& path, bool on) override {
    // Folder paths may arrive with a trailing backslash; it is cut here, in DeleteFolderTree and
    // in RemoveEmptyFolder. MoveFolder passes its two paths on as they are.
    SetNtfsCompression(ExcludeTrailingPathDelimiter(path), on);
  }
  void CreateEmptyFile(const AnsiString& path) override {
    // CREATE_ALWAYS cuts a file that already exists to zero length.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  void CopyFileOver(const AnsiString& from, const AnsiString& to) override {
    if (!FileExistsAnsi(from)) return;
    // CopyFileA cannot overwrite a read-only or hidden file. The source is tested first, so a
    // missing one leaves the target's attributes alone.
    SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
    CopyFileA(from.c_str(), to.c_str(), FALSE);
  }
  void DeleteFile(const AnsiString& path) override {
    // DeleteFileA refuses a read-only file.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
  void DeleteFolderTree(const AnsiString& path) override {
    ::DeleteFolderTree(ExcludeTrailingPathDelimiter(path));
  }
  void RemoveEmptyFolder(const AnsiString& path) override {
    // RemoveDirectoryA itself fails on a folder with contents, which is what keeps a folder in
    // use.
    RemoveDirectoryA(ExcludeTrailingPathDelimiter(path).c_str());
  }
  bool MoveFolder(const AnsiString& from, const AnsiString& to) override {
    // Without flags the move neither replaces an existing target nor carries a folder to another
    // volume; both cases return false.
    return MoveFileExA(from.c_str(), to.c_str(), 0) != FALSE;
  }
  void DeleteAtReboot(const AnsiString& path) override { DeleteFileOnReboot(path); }
  bool BrowseForFolder(const AnsiString& title, AnsiString& folder) override {
    SetTaskbarProgressState(true, false, false);
    std::string chosen;
    const bool ok =
        ::BrowseForFolder(title, std::wstring(), chosen, reinterpret_cast<HWND>(ParentWindow));
    SetTaskbarProgressState(false, false, false);
    // A cancelled choice leaves the caller's folder text as it was.
    if (ok) folder = chosen;
    return ok;
  }

  void WriteText(bool localMachine, const AnsiString& key, const AnsiString& name,
                 const AnsiString& value) override {
    HKEY h;
    if (RegCreateKeyExA(Root(localMachine), key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &h, nullptr) != ERROR_SUCCESS)
      return;
    // An empty name addresses the key's default value. The size counts the closing zero byte, so a
    // text of 3 characters is stored as 4 bytes.
    RegSetValueExA(h, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
  }
  void WriteDword(bool localMachine, const AnsiString& key, const AnsiString& name,
                  uint32_t value) override {
    HKEY h;
    if (RegCreateKeyExA(Root(localMachine), key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &h, nullptr) != ERROR_SUCCESS)
      return;
    DWORD v = value;
    RegSetValueExA(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(h);
  }
  void DeleteKey(bool localMachine, const AnsiString& key) override {
    // SHDeleteKeyA takes the subkeys along; a plain RegDeleteKey would refuse a key that has some.
    SHDeleteKeyA(Root(localMachine), key.c_str());
  }
  int WindowsMajorVersion() override {
    const TSystemVersionInfo& v = SystemVersionInfo();
    // An unreadable version counts as 5, the Windows 2000 and XP generation.
    return v.Valid ? static_cast<int>(v.Info.dwMajorVersion) : 5;
  }
};

}  // namespace

TCommitSystem* CreatePlatformCommitSystem() { return new TWin32CommitSystem; }
