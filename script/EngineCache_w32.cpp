// The engine cache's system on Windows: files, special folders, rights, the identity-cache key
// and Windows Installer's view of the product (msi.dll bound on first use).
#include <windows.h>
#include <shlobj.h>

#include "backends/msi/MsiApi_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"
#include "script/EngineCache.h"

namespace {

// A trailing backslash is dropped first, so a folder written as "X:\a\" and as "X:\a" gets the
// same answer. Failure comes back as INVALID_FILE_ATTRIBUTES, which both callers must test.
DWORD Attributes(const AnsiString& path) {
  return GetFileAttributesA(ExcludeTrailingPathDelimiter(path).c_str());
}

class TWin32CacheSystem : public TCacheSystem {
 public:
  bool FileExists(const AnsiString& path) override {
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool DirectoryExists(const AnsiString& path) override {
    DWORD a = Attributes(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
    // test a missing path would count as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool ReadFile(const AnsiString& path, std::string& bytes) override {
    bytes.clear();
    // Sharing for reading alone makes the open fail while another process holds the file open for
    // writing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    DWORD n = 0;
    bool ok = true;
    // A successful read of zero bytes is the end of the file, so an empty file gives true with
    // empty bytes. After a read error the result is false, but `bytes` keeps what arrived before
    // it.
    while ((ok = ::ReadFile(h, buffer, sizeof buffer, &n, nullptr) != FALSE) && n > 0)
      bytes.append(buffer, n);
    CloseHandle(h);
    return ok;
  }

  bool WriteFile(const AnsiString& path, const std::string& bytes) override {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as a failure, hence the comparison with the full size. Empty content
    // skips the call, as CREATE_ALWAYS has already truncated the file.
    bool ok = bytes.empty() || (::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()),
                                            &written, nullptr) &&
                                written == bytes.size());
    // The flush and the close stand left of && so that they run even after a failed write;
    // otherwise the handle would leak.
    ok = FlushFileBuffers(h) && ok;
    return CloseHandle(h) && ok;
  }

  bool ReplaceFile(const AnsiString& from, const AnsiString& to) override {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy
    // and delete. Write-through holds the return until the move has reached the disk.
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }

  void DeleteFile(const AnsiString& path) override { ::DeleteFileA(path.c_str()); }  // the member is DeleteFileA too

  std::vector<AnsiString> ListFiles(const AnsiString& folder) override {
    std::vector<AnsiString> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((IncludeTrailingPathDelimiter(folder) + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already delivered the first entry, so the test comes last. The directory
    // test also drops "." and "..".
    do {
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
  }

  AnsiString ShortPath(const AnsiString& path) override {
    char buffer[MAX_PATH + 1] = {};
    DWORD n = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, not a length; such a
    // result, like 0 for an error, gives back the path unchanged.
    return n > 0 && n < MAX_PATH ? AnsiString(buffer, n) : path;
  }

  bool IsWin9x() override { return !IsWindowsNT(); }
  bool IsAdminElevated() override { return IsUserAdmin(); }

  AnsiString SpecialFolder(TFolder folder) override {
    int csidl = 0;
    switch (folder) {
      case TFolder::ProgramFiles: csidl = CSIDL_PROGRAM_FILES; break;
      case TFolder::Documents: csidl = CSIDL_PERSONAL; break;
      case TFolder::CommonAppData: csidl = CSIDL_COMMON_APPDATA; break;
      case TFolder::LocalAppData: csidl = CSIDL_LOCAL_APPDATA; break;
      case TFolder::RoamingAppData: csidl = CSIDL_APPDATA; break;
      case TFolder::Desktop: csidl = CSIDL_DESKTOPDIRECTORY; break;
      case TFolder::CommonFiles: csidl = CSIDL_PROGRAM_FILES_COMMON; break;
    }
    std::string path;
    // An unknown folder becomes an empty string, so callers must test for that before appending a
    // name.
    if (!GetSpecialFolderPath(csidl, path)) return AnsiString();
    return ExcludeTrailingPathDelimiter(path);
  }

  bool ReadIdentCacheFolder(const AnsiString& productCode, AnsiString& folder) override {
    folder.clear();
    const AnsiString key = kIdentCacheKey + productCode;
    HKEY h;
    // The current user's key is tried when the machine key cannot be opened, not when that key
    // opens but its default value is unreadable.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS &&
        RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
      return false;
    char data[2048] = {};
    // One byte is held back from the zeroed buffer, because registry strings may be stored without
    // a terminator and `folder = data` needs one. A longer value fails the query and yields false.
    DWORD size = sizeof data - 1, type = 0;
    LONG rc = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(h);
    // A REG_EXPAND_SZ value is accepted as stored; its environment references are not expanded
    // here.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    folder = data;
    return true;
  }
};

class TWin32InstallerQuestions : public TInstallerQuestions {
 public:
  // Through the driver's installer table, so tests that replace it answer here too.
  int ProductState(const AnsiString& productCode) override {
    const TMsiApi& msi = MsiApi();
    if (!msi.QueryProductStateA) throw Exception("msi.dll: MsiQueryProductStateA not available");
    return msi.QueryProductStateA(productCode.c_str());
  }

  AnsiString InstalledPackageCode(const AnsiString& productCode) override {
    const TMsiApi& msi = MsiApi();
    if (!msi.GetProductInfoA) throw Exception("msi.dll: MsiGetProductInfoA not available");
    char value[260] = {};
    // `size` goes in as the buffer's capacity and comes back as the length without the terminator;
    // the clamp below keeps the string inside the buffer.
    DWORD size = sizeof value;
    if (msi.GetProductInfoA(productCode.c_str(), "PackageCode", value, &size) != ERROR_SUCCESS)
      throw Exception("Package code not readable");
    return AnsiString(value, size < sizeof value ? size : sizeof value - 1);
  }
};

}  // namespace

// The object is a function-local static: built on the first call, shared by later ones, and never
// to be deleted by the caller.
TCacheSystem* CreatePlatformCacheSystem() {
  static TWin32CacheSystem system;
  return &system;
}

TInstallerQuestions* CreatePlatformInstallerQuestions() {
  static TWin32InstallerQuestions questions;
  return &questions;
}
