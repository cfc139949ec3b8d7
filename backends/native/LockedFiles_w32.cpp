/*
 * Gets a target path free for a new file, and leaves to the next start or log-on what cannot be
 * done while a file is in use. ClearTargetFile tries deletion first and renaming second. When both
 * fail, a caller can write to a name from NewMovePlaceholder and let MoveFileAtReboot put it over
 * the target. AddRunOnceRegistration does the same for registration, which has to wait until the
 * file is in place.
 */
#include "backends/native/LockedFiles_w32.h"

#include <windows.h>

#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"

namespace {
bool Exists(const AnsiString& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
}  // namespace

bool ClearTargetFile(const AnsiString& file, bool allowRename, bool& movedAside) {
  movedAside = false;
  if (!Exists(file)) return false;
  bool locked = true;
  // A share mode of 0 makes the open fail while another handle is open on the file, which serves
  // as the lock test. The handle must be closed again before the deletion.
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(file.c_str());
    // Existence decides, not the result of the deletion: a file that is still there counts as
    // locked and goes on to the rename.
    locked = Exists(file);
  }
  if (locked && allowRename) {
    int n = 0;
    while (Exists(file + "." + IntToStr(n))) ++n;
    // With app.dll.0 already taken, app.dll becomes app.dll.1. Windows lets a loaded module be
    // renamed although it cannot be deleted, so the target name is free at once.
    const AnsiString aside = file + "." + IntToStr(n);
    if (!MoveFileA(file.c_str(), aside.c_str())) return true;
    movedAside = true;
    DeleteFileOnReboot(aside);
    return false;
  }
  return locked;
}

AnsiString NewMovePlaceholder(const AnsiString& folder) {
  ForceDirectoriesAnsi(folder);
  for (int n = 0;; ++n) {
    const AnsiString path = folder + "move." + IntToStr(n);
    // CREATE_NEW: two callers never get the same placeholder.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return path;
    }
    // A taken name only moves on to the next number. Any other failure, such as a missing right,
    // would repeat for each number, so it ends the search with an empty name.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      return AnsiString();
  }
}

bool MoveFileAtReboot(const AnsiString& source, const AnsiString& destination) {
  // Windows deletes the source at the restart only for a null destination, so an empty string has
  // to be turned into one.
  if (destination.empty())
    return MoveFileExA(source.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
  return MoveFileExA(source.c_str(), destination.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

AnsiString AddRunOnceRegistration(const AnsiString& registrar, const AnsiString& file) {
  const HKEY root = TextToBool(GetVariable("ALLUSERS")) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, kRunOnceKey, 0, nullptr, 0, KEY_WRITE | RegistryViewFlag, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return AnsiString();
  // The first eight hexadecimal digits of a new GUID name the value.
  const AnsiString name = NewGuidText().substr(1, 8);
  const AnsiString ext = file.size() >= 4 ? file.substr(file.size() - 4) : AnsiString();
  const AnsiString command = SameText(ext, ".exe")
                                 ? "\"" + file + "\" /regserver"
                                 : registrar + " \"" + file + "\" /s";
  const bool ok = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(command.c_str()),
                                 static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok ? name : AnsiString();
}
