// The interpreter's Windows host: the cache folder's attributes and the resume entries.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/ScriptHost.h"

namespace {

// Points one import of this program at a replacement for the scope. The engine's code is linked
// into the test program, so its calls of the system function come here.
class ImportHook {
 public:
  // Walks the import table of the running program itself, not that of any DLL it loads. If the DLL
  // or function is not imported by name, slot_ stays null, Installed() is false and the destructor
  // has nothing to restore.
  ImportHook(const char* dll, const char* function, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name != 0; ++d) {
      // DLL names are compared without regard to case, while the function name below must match
      // exactly.
      if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
      // Two parallel arrays: the first still holds the function names after loading, the second
      // was filled with the resolved addresses. They must advance together so that the matching
      // name leads to its own address slot.
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        // An import by ordinal has no name record, so its value must not be used as an offset to
        // one.
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
        // slot_ must be set before Write, which works through it, and the old address must be
        // saved before it is overwritten.
        slot_ = &slots->u1.Function;
        original_ = reinterpret_cast<void*>(*slot_);
        Write(reinterpret_cast<decltype(slots->u1.Function)>(replacement));
        return;
      }
    }
  }
  ~ImportHook() {
    if (slot_ != nullptr) Write(reinterpret_cast<decltype(IMAGE_THUNK_DATA{}.u1.Function)>(original_));
  }
  bool Installed() const { return slot_ != nullptr; }
  void* Original() const { return original_; }

 private:
  // The import address table may lie in read-only memory, so the page is made writable for the one
  // store and then given back its former protection.
  template <typename T>
  void Write(T value) {
    DWORD old;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
    *slot_ = value;
    VirtualProtect(slot_, sizeof *slot_, old, &old);
  }
  decltype(IMAGE_THUNK_DATA{}.u1.Function)* slot_ = nullptr;
  void* original_ = nullptr;
};

// One observed compression request. It keeps the file's identity instead of the handle, because
// the handle belongs to the caller and may be closed by the time the test looks.
struct CompressionCall {
  BY_HANDLE_FILE_INFORMATION file;
  USHORT format;
  BOOL result;
  DWORD error;
};
std::vector<CompressionCall> g_compressionCalls;
using DeviceIoControlFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD,
                                        LPOVERLAPPED);
// The recorder forwards through this pointer, so it must be set before the program makes any
// DeviceIoControl call through the hooked import.
DeviceIoControlFn g_realDeviceIoControl = nullptr;

BOOL WINAPI RecordingDeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                     DWORD outSize, LPDWORD returned, LPOVERLAPPED overlapped) {
  // The real call goes first and its error code is saved at once, since the identity query below
  // may change the thread's last error. The code is put back before returning, so the caller sees
  // what it would see without the hook.
  BOOL rc = g_realDeviceIoControl(h, code, in, inSize, out, outSize, returned, overlapped);
  DWORD error = GetLastError();
  // The size check makes sure that the input holds a whole USHORT before the format is read from
  // it.
  if (code == FSCTL_SET_COMPRESSION && in != nullptr && inSize >= sizeof(USHORT)) {
    CompressionCall call{};
    GetFileInformationByHandle(h, &call.file);
    call.format = *static_cast<USHORT*>(in);
    call.result = rc;
    call.error = error;
    g_compressionCalls.push_back(call);
  }
  SetLastError(error);
  return rc;
}

// Opening a directory needs FILE_FLAG_BACKUP_SEMANTICS, and zero access is enough to query its
// information. If the open fails, the result is all zeros.
BY_HANDLE_FILE_INFORMATION FolderIdentity(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    GetFileInformationByHandle(h, &info);
    CloseHandle(h);
  }
  return info;
}

// Volume serial number and both halves of the file index together identify a file, so two handles
// can be matched however their paths were spelled.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The temp path already ends in a backslash, so the name follows directly. The process id keeps
// test processes running at the same time apart.
std::string TempFolder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string path = std::string(temp) + name + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

// The cache folder is marked hidden and gets NTFS compression as the flag says. Wine refuses the
// compression request itself, so the request is observed on its way to the system; where the
// system grants it, the folder's attribute must follow.
TEST(ScriptHostW32, CacheFolderHiddenAndCompressedAsAsked) {
  std::string folder = TempFolder("zimcache");
  ImportHook hook("kernel32.dll", "DeviceIoControl",
                  reinterpret_cast<void*>(&RecordingDeviceIoControl));
  // Has to stop the test here: without a slot, Original() is null and the recorder would call
  // through it.
  ASSERT_TRUE(hook.Installed());
  g_realDeviceIoControl = reinterpret_cast<DeviceIoControlFn>(hook.Original());
  const BY_HANDLE_FILE_INFORMATION identity = FolderIdentity(folder);

  struct Row {
    bool compress;
    USHORT format;
  } rows[] = {{true, COMPRESSION_FORMAT_LZNT1}, {false, COMPRESSION_FORMAT_NONE}};
  // Both rows use the same folder, so the second one also asks for compression to be taken off
  // where the first was granted.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.compress ? "compressed" : "not compressed");
    g_compressionCalls.clear();
    // The path goes in with a trailing backslash, while the identity was taken without one; the
    // request must still reach the same folder.
    ScriptHost().SetFolderHiddenAndCompressed(folder + "\\", r.compress);
    ASSERT_EQ(g_compressionCalls.size(), 1u);
    EXPECT_TRUE(SameFile(g_compressionCalls[0].file, identity));
    EXPECT_EQ(g_compressionCalls[0].format, r.format);
    DWORD attr = GetFileAttributesA(folder.c_str());
    if (g_compressionCalls[0].result)
      EXPECT_EQ((attr & FILE_ATTRIBUTE_COMPRESSED) != 0, r.compress);
    else
      EXPECT_EQ(g_compressionCalls[0].error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  }
  SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryA(folder.c_str());
}

const char* const kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char* const kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Opens without creating, so the check does not itself produce the key. Any failure to open counts
// as missing, including denied access.
bool KeyExists(HKEY root, const char* key) {
  HKEY h;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

bool ValueExists(HKEY root, const char* key, const char* name) {
  HKEY h;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  // With no buffers passed, the query only tells whether the value is there.
  bool found = RegQueryValueExA(h, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(h);
  return found;
}

// A failed ASSERT leaves only this helper, not the test that called it. The stored length includes
// the terminating zero, as REG_SZ expects.
void SetText(HKEY root, const char* key, const char* name, const char* text) {
  HKEY h;
  ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(h);
}

// The product's resume values go from Run and RunOnce in both roots; the keys are opened for
// writing and created when missing; other values stay.
TEST(ScriptHostW32, ResumeEntriesDeletedAndKeysCreated) {
  // This works on the real registry, so the HKEY_LOCAL_MACHINE half needs a process that may write
  // there.
  HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  for (HKEY root : roots) {
    RegDeleteKeyA(root, kRunOnce);  // fails when it holds subkeys: then the key stays
    SetText(root, kRun, "ABCDEF12", "setup.exe /resume");
    SetText(root, kRun, "KeepMe", "other.exe");
  }
  bool onceMissing[2] = {!KeyExists(HKEY_CURRENT_USER, kRunOnce),
                         !KeyExists(HKEY_LOCAL_MACHINE, kRunOnce)};
  // If RunOnce survived in both roots, the KeyExists checks after the call would prove nothing
  // about creating it.
  ASSERT_TRUE(onceMissing[0] || onceMissing[1]) << "no RunOnce key could be removed";
  ScriptHost().DeleteResumeEntries("ABCDEF12");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE");
    EXPECT_TRUE(KeyExists(roots[i], kRunOnce));
    EXPECT_FALSE(ValueExists(roots[i], kRun, "ABCDEF12"));
    EXPECT_TRUE(ValueExists(roots[i], kRun, "KeepMe"));
    // The host must leave KeepMe in place, so the test removes it itself.
    HKEY h;
    if (RegOpenKeyExA(roots[i], kRun, 0, KEY_SET_VALUE, &h) == ERROR_SUCCESS) {
      RegDeleteValueA(h, "KeepMe");
      RegCloseKey(h);
    }
  }
}

// USERNAME and USERCOMPANY come from the system's registered owner and organisation; a value
// of another type than text reads as empty, in either registry view.
TEST(ScriptHostW32, RegisteredOwnerOfAnotherTypeReadsAsEmpty) {
  const char* key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // Keeps the type and raw bytes, so a value of any type can be written back exactly. When present
  // stays false, the value did not exist and is deleted at the end instead.
  struct Saved {
    REGSAM view;
    const char* name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool present = false;
  } saved[] = {{KEY_WOW64_32KEY, "RegisteredOwner"}, {KEY_WOW64_32KEY, "RegisteredOrganization"},
               {KEY_WOW64_64KEY, "RegisteredOwner"}, {KEY_WOW64_64KEY, "RegisteredOrganization"}};
  // The view flag picks the 32-bit or 64-bit side of the registry. Both sides get the same test
  // values, so the outcome does not depend on which one the host reads.
  auto open = [&](REGSAM view) {
    HKEY h = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | view, &h);
    return h;
  };
  for (Saved& v : saved) {
    HKEY h = open(v.view);
    ASSERT_NE(h, nullptr);
    DWORD size = 0;
    v.present = RegQueryValueExA(h, v.name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS;
    // The extra byte keeps data() pointing at real storage for a zero-length value; the second
    // resize trims the buffer to the size actually read.
    v.data.resize(size + 1);
    if (v.present) RegQueryValueExA(h, v.name, nullptr, &v.type, v.data.data(), &size);
    v.data.resize(size);
    const DWORD number = 0x41424344;  // bytes that would read as text "DCBA"
    // The owner is written as proper text, "Me" plus its zero making 3 bytes, to show that text
    // does come through while the number in the organisation does not.
    if (std::strcmp(v.name, "RegisteredOwner") == 0)
      RegSetValueExA(h, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>("Me"), 3);
    else
      RegSetValueExA(h, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegCloseKey(h);
  }
  // These are EXPECT checks, so a failure still lets the loop below restore the saved values.
  EXPECT_EQ(ScriptHost().RegisteredOwner(), "Me");
  EXPECT_EQ(ScriptHost().RegisteredOrganization(), "");
  for (const Saved& v : saved) {
    HKEY h = open(v.view);
    if (v.present)
      RegSetValueExA(h, v.name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    else
      RegDeleteValueA(h, v.name);
    RegCloseKey(h);
  }
}

}  // namespace
