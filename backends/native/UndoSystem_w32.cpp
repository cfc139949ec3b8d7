// The system work of the undo log replay on Windows, through the engine's registry layer (the
// view chosen by RegistryViewFlag) and the file helpers.
#include <windows.h>
#include <odbcinst.h>

#include <memory>

#include "backends/gac/AssemblyCache_w32.h"
#include "backends/native/SettingsFiles_w32.h"
#include "backends/msi/MsiApi_w32.h"
#include "backends/native/NativeServices_w32.h"
#include "backends/native/UndoLog.h"
#include "backends/odbc/OdbcAttributes.h"
#include "backends/odbc/OdbcDataSource_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"

namespace {

HKEY Root(int32_t root) {
  return reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<uint32_t>(root)));
}

// Must be called directly after the failed call, before another one changes the error. A failure
// that left code 0 would read as success, so the fallback replaces it.
uint32_t LastErrorOr(uint32_t fallback) {
  DWORD e = GetLastError();
  return e ? e : fallback;
}

// Does the replay's system work on the process-wide PackagePlatform and RegistryViewFlag. A
// record's work belongs between BeginPlatform and EndPlatform, since the registry view in force
// decides which keys are seen. Failures come back as codes or false, so that the caller can apply
// its error policy.
class TWindowsUndoSystem : public TUndoSystem {
 public:
  void BeginPlatform(const AnsiString& platform) override {
    // There is a single slot for the old platform, so the pairs must not nest: a second
    // BeginPlatform would overwrite the outer value. The new platform is set before the view flag
    // is refreshed, because that call is not handed one.
    FSavedPlatform = PackagePlatform;
    PackagePlatform = platform;
    UpdateRegistryViewFlag();
    DisableFsRedirection(true);
  }
  void EndPlatform() override {
    RevertFsRedirection(true);
    // The view goes to 32-bit whatever platform name is restored on the next line.
    SetRegistryView32();
    PackagePlatform = FSavedPlatform;
  }

  bool FileExists(const AnsiString& path) override { return FileExistsAnsi(path); }
  bool DirectoryExists(const AnsiString& path) override { return DirectoryExistsAnsi(path); }
  bool ForceDirectories(const AnsiString& path) override { return ForceDirectoriesAnsi(path); }

  bool ReadFile(const AnsiString& path, AnsiString& bytes) override {
    try {
      // A throw comes before the assignment, so bytes keeps its old content when the read fails.
      bytes = ReadFileBytes(path);
      return true;
    } catch (const Exception&) {
      return false;
    }
  }
  // Written beside the file and moved over it, so a failed write leaves the old file whole.
  bool WriteFile(const AnsiString& path, const AnsiString& bytes) override {
    // The temporary file sits in the same folder, so the final move stays on one volume and is a
    // rename; MoveFileExA is not given the flag that would let it copy across volumes.
    const AnsiString temp = path + ".new";
    try {
      WriteFileBytes(temp, bytes);
    } catch (const Exception&) {
      ::DeleteFileA(temp.c_str());
      return false;
    }
    if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    ::DeleteFileA(temp.c_str());
    return false;
  }
  bool AppendFile(const AnsiString& path, const AnsiString& bytes) override {
    // OPEN_ALWAYS creates a missing file and keeps the content of an existing one. Others may read
    // meanwhile, but not open it for writing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // INVALID_SET_FILE_POINTER is 0xFFFFFFFF, which can also be a real position, so only the last
    // error tells a failure from a file of that size.
    bool ok = SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER ||
              GetLastError() == NO_ERROR;
    DWORD written = 0;
    // Empty bytes skip the write and still succeed, with the file created if it was missing. A
    // short write counts as a failure.
    if (ok && !bytes.empty())
      ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
    // CloseHandle stands first so that the handle is closed even when ok is already false.
    return CloseHandle(h) && ok;
  }
  uint32_t DeleteFile(const AnsiString& path) override {
    // A read-only file cannot be deleted, hence the reset. Its result is ignored because the
    // delete below reports a missing file anyway.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileA(path.c_str()) ? 0 : LastErrorOr(ERROR_ACCESS_DENIED);
  }
  // Returns true only when the file is still in place and locked. False with movedAside unset
  // means it is gone or never existed; false with movedAside set means it now waits under another
  // name for the reboot.
  bool ClearLockedFile(const AnsiString& path, bool& movedAside) override {
    movedAside = false;
    if (!FileExistsAnsi(path)) return false;
    bool locked;
    // Share mode 0 makes the open fail while anyone else holds the file, which serves as the lock
    // test.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      locked = true;
    } else {
      // Our own handle shares nothing, so it must be closed before the delete can work.
      CloseHandle(h);
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileA(path.c_str());
      locked = FileExistsAnsi(path);
    }
    if (!locked) return false;
    // Takes the first free number: with a.dll.0 present, a.dll becomes a.dll.1.
    int n = 0;
    while (FileExistsAnsi(path + "." + IntToStr(n))) ++n;
    const AnsiString aside = path + "." + IntToStr(n);
    // Windows lets a loaded module be renamed though not deleted, which frees the original name at
    // once.
    if (!MoveFileA(path.c_str(), aside.c_str())) return true;
    movedAside = true;
    DeleteFileOnReboot(aside);
    return false;
  }
  void DeleteAtReboot(const AnsiString& path) override { DeleteFileOnReboot(path); }
  bool IsFolderEmpty(const AnsiString& path) override {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((IncludeTrailingPathDelimiter(path) + "*").c_str(), &fd);
    // A folder that cannot be listed, or does not exist, counts as not empty.
    if (h == INVALID_HANDLE_VALUE) return false;
    bool empty = true;
    do {
      // The "." and ".." entries are no content; the first other entry ends the loop.
      if (strcmp(fd.cFileName, ".") != 0 && strcmp(fd.cFileName, "..") != 0) empty = false;
    } while (empty && FindNextFileA(h, &fd));
    FindClose(h);
    return empty;
  }
  uint32_t RemoveFolder(const AnsiString& path) override {
    return RemoveDirectoryA(path.c_str()) ? 0 : LastErrorOr(ERROR_ACCESS_DENIED);
  }

  bool RegKeyExists(int32_t root, const AnsiString& key) override {
    return RegistryKeyExists(Root(root), key);
  }
  bool RegValueExists(int32_t root, const AnsiString& key, const AnsiString& name) override {
    return RegistryValueExists(Root(root), key, name);
  }
  bool RegKeyEmpty(int32_t root, const AnsiString& key) override {
    HKEY k;
    // Opened with RegistryViewFlag, so the key is judged in the view that BeginPlatform chose.
    if (RegOpenKeyExA(Root(root), key.c_str(), 0, KEY_READ | RegistryViewFlag, &k) != ERROR_SUCCESS)
      return false;
    DWORD subkeys = 0, values = 0;
    LONG rc = RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(k);
    // The value count includes a default value that has been set, so one check covers named and
    // default values. A failed query reads as not empty.
    return rc == ERROR_SUCCESS && subkeys == 0 && values == 0;
  }
  uint32_t RegDeleteValue(int32_t root, const AnsiString& key, const AnsiString& name) override {
    DWORD error = 0;
    // A failure without a code becomes 2 (not found) here and in RegDeleteKey, since 0 would mean
    // success; the two write methods use 5 (access denied) in the same way.
    return RegistryDeleteValue(Root(root), key, name, error) ? 0 : (error ? error : 2);
  }
  uint32_t RegDeleteKey(int32_t root, const AnsiString& key) override {
    DWORD error = 0;
    return RegistryDeleteKey(Root(root), key, error) ? 0 : (error ? error : 2);
  }
  bool RegReadDword(int32_t root, const AnsiString& key, const AnsiString& name,
                    uint32_t& value) override {
    DWORD error = 0;
    return RegistryReadDword(Root(root), key, name, value, error);
  }
  uint32_t RegWriteDword(int32_t root, const AnsiString& key, const AnsiString& name,
                         uint32_t value) override {
    DWORD error = 0;
    return RegistryWriteDword(Root(root), key, name, value, error) ? 0 : (error ? error : 5);
  }
  bool RegReadText(int32_t root, const AnsiString& key, const AnsiString& name, bool expand,
                   AnsiString& text) override {
    DWORD error = 0;
    return expand ? RegistryReadExpandString(Root(root), key, name, text, error)
                  : RegistryReadString(Root(root), key, name, text, error);
  }
  uint32_t RegWriteText(int32_t root, const AnsiString& key, const AnsiString& name,
                        const AnsiString& text, bool expand) override {
    DWORD error = 0;
    bool ok = expand ? RegistryWriteExpandString(Root(root), key, name, text, error)
                     : RegistryWriteString(Root(root), key, name, text, error);
    return ok ? 0 : (error ? error : 5);
  }

  uint32_t DeleteService(const AnsiString& name) override { return DeleteServiceByName(name); }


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
  void IniDropEmptySection(const AnsiString& file, const AnsiString& section) override {
    DropEmptyIniSection(file, section);
  }
  // The leading :: picks the global function; without it the method would call itself endlessly.
  void BroadcastEnvironmentChange() override { ::BroadcastEnvironmentChange(); }
  void UnregisterFile(const AnsiString& path) override {
    if (SameText(ExtractFileExt(path), ".EXE")) {
      try {
        // Whatever the server throws is dropped, so a failed unregistration does not stop the
        // replay.
        RegisterServerExe(path, false);
      } catch (...) {
      }
      return;
    }
    // SysDir is joined without a separator, so it has to end in a backslash. The quotes keep paths
    // with blanks in one piece.
    AnsiString command = "\"" + SysDir + "regsvr32.exe\" \"" + path + "\" /u /s";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    const AnsiString folder = ExtractFilePath(path);
    // CreateProcessA takes a writable command line, hence &command[0]. The file's own folder
    // becomes the working directory, which helps it find libraries beside it; a path without a
    // folder passes null and inherits ours.
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
      // Waits without a time limit, so regsvr32 no longer holds the library when the method
      // returns. The exit code is not read.
      WaitForSingleObject(pi.hProcess, INFINITE);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
  bool RemoveOdbcDsn(bool system, const AnsiString& driver, const AnsiString& name) override {
    return ConfigOdbcDataSource(nullptr, system ? ODBC_REMOVE_SYS_DSN : ODBC_REMOVE_DSN, driver,
                                OdbcRemoveBlock(name));
  }
  bool RemoveAssembly(const AnsiString& name, const AnsiString& reference) override {
    return TAssemblyCacheInfo().UninstallAssembly(name, reference, false);
  }
  int QueryProductState(const AnsiString& productCode) override {
    const TMsiApi& msi = MsiApi();
    // A missing entry point gives -1, the same answer as for an unknown product.
    return msi.QueryProductStateA ? msi.QueryProductStateA(productCode.c_str()) : -1;
  }
  AnsiString ErrorText(uint32_t code) override {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in the variable,
    // hence the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone,
    // as no arguments are passed.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // System messages end in a line break, which TrimRight removes; an unknown code gets the plain
    // "Error n" form.
    AnsiString s = n ? TrimRight(AnsiString(text, n)) : "Error " + IntToStr(code);
    if (text) LocalFree(text);
    return s;
  }

 private:
  std::string FSavedPlatform = "Win32";
};

}  // namespace

// Each call makes a new object, which the caller owns.
TUndoSystem* CreatePlatformUndoSystem() { return new TWindowsUndoSystem(); }
