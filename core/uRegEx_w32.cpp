/*
 * Reads, writes, lists and deletes registry values and keys, and switches WOW64 file-system
 * redirection off and on. The typed writers turn their value into bytes and pass them to
 * RegistryWriteValue; the typed readers go through RegistryReadValue, which checks the stored type
 * before handing out data. The view comes from the global RegistryViewFlag, so
 * UpdateRegistryViewFlag or SetRegistryView32 has to run before the accesses it should affect.
 * DeleteRegistryKey64 is the exception and names the 64-bit view itself. The redirection functions
 * work as a pair through a process-wide flag and a cookie kept for each thread.
 */
#include "core/uRegEx_w32.h"

#include "core/OsFunctions_w32.h"

uint32_t RegistryViewFlag = 0;
std::string PackagePlatform = "Win32";
bool FsRedirectionDisabled = false;
thread_local void* FsRedirectionCookie = nullptr;

namespace {
constexpr REGSAM kRead = KEY_READ;
constexpr REGSAM kWrite = KEY_WRITE;
// Value names may be 16,383 characters long; subkey names are shorter.
constexpr DWORD kNameBuffer = 16384;

// Put together at each call, so a change of RegistryViewFlag takes effect with the next key
// opened.
REGSAM ReadMask() { return kRead | RegistryViewFlag; }
REGSAM WriteMask() { return kWrite | RegistryViewFlag; }

// Closes the key when the function returns, on success or failure. The handle stays null if the
// open failed.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

// Cuts at the last backslash: "SOFTWARE\App\Version" gives the key "SOFTWARE\App" and the name
// "Version". A path ending in a backslash gives an empty name. Without any backslash it returns
// false and leaves both outputs untouched.
bool SplitPath(const std::string& path, std::string& key, std::string& name) {
  size_t p = path.rfind('\\');
  if (p == std::string::npos) return false;
  key = path.substr(0, p);
  name = path.substr(p + 1);
  return true;
}

bool ReadText(HKEY root, const std::string& key, const std::string& name, DWORD type,
              std::string& text, DWORD& error) {
  text.clear();
  std::vector<uint8_t> data;
  if (!RegistryReadValue(root, key, name, type, data, error)) return false;
  // Zero-length data has no last byte to drop, and the subtraction would wrap around, so the text
  // stays empty. Four bytes "abc" plus zero give "abc". A multi-string loses only its final zero:
  // "a", 0, "b", 0, 0 comes back as four characters, the last one still a zero.
  if (!data.empty()) text.assign(reinterpret_cast<const char*>(data.data()), data.size() - 1);
  return true;
}

using RegDeleteKeyExAFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
// Looked up at run time because older Windows versions lack this export, and linking to it would
// keep the program from starting there. Callers fall back to RegDeleteKeyA on null.
RegDeleteKeyExAFn LookUpRegDeleteKeyEx() {
  HMODULE adv = GetModuleHandleA("advapi32.dll");
  return adv ? reinterpret_cast<RegDeleteKeyExAFn>(
                   reinterpret_cast<void*>(GetProcAddress(adv, "RegDeleteKeyExA")))
             : nullptr;
}

bool ListNames(HKEY root, const std::string& key, std::string& names, bool values) {
  names.clear();
  Key k;
  if (RegOpenKeyExA(root, key.c_str(), 0, ReadMask(), &k.h) != ERROR_SUCCESS) return false;
  std::vector<char> buf(kNameBuffer);
  for (DWORD i = 0;; ++i) {
    // Has to be reset in every round, since the call replaces the buffer size with the length of
    // the name it returned.
    DWORD len = kNameBuffer;
    LONG rc = values ? RegEnumValueA(k.h, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr)
                     : RegEnumKeyExA(k.h, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    // The end of the list and any other error both stop the loop, and the names collected so far
    // are kept.
    if (rc != ERROR_SUCCESS) break;
    // Tests the index and not whether names is empty, because the default value has an empty name:
    // an empty name followed by "A" must give CR LF and then "A".
    if (i > 0) names += "\r\n";
    names.append(buf.data(), len);
  }
  return true;
}

// Returns null when kernel32 does not export the name, so callers must test the result before
// calling it.
template <typename Fn>
Fn Kernel32Export(const char* name) {
  HMODULE k32 = GetModuleHandleA("kernel32.dll");
  return k32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k32, name))) : nullptr;
}
}  // namespace

bool RegistryWriteValue(HKEY root, const std::string& key, const std::string& name,
                        const void* data, DWORD size, DWORD type, DWORD& error) {
  error = 0;
  Key k;
  // Opens the key or creates it, along with any missing parent keys. A write therefore does not
  // need the key to exist, and a key created here remains even if setting the value then fails.
  LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, WriteMask(),
                            nullptr, &k.h, nullptr);
  if (rc != ERROR_SUCCESS) {
    error = static_cast<DWORD>(rc);
    return false;
  }
  rc = RegSetValueExA(k.h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  if (rc != ERROR_SUCCESS) {
    error = static_cast<DWORD>(rc);
    return false;
  }
  return true;
}

bool RegistryWriteString(HKEY root, const std::string& key, const std::string& name,
                         const std::string& text, DWORD& error) {
  // The size counts the terminator, which the registry stores as part of the text: "abc" is
  // written as four bytes.
  return RegistryWriteValue(root, key, name, text.c_str(), static_cast<DWORD>(text.size() + 1),
                            REG_SZ, error);
}

bool RegistryWriteExpandString(HKEY root, const std::string& key, const std::string& name,
                               const std::string& text, DWORD& error) {
  return RegistryWriteValue(root, key, name, text.c_str(), static_cast<DWORD>(text.size() + 1),
                            REG_EXPAND_SZ, error);
}

bool RegistryWriteMultiSz(HKEY root, const std::string& key, const std::string& name,
                          const std::string& text, DWORD& error) {
  std::string data = text;
  // One zero ends the last entry and the second ends the list: "a", 0, "b" is three characters and
  // is written as five bytes.
  data.append(2, '\0');
  return RegistryWriteValue(root, key, name, data.data(), static_cast<DWORD>(data.size()),
                            REG_MULTI_SZ, error);
}

bool RegistryWriteDword(HKEY root, const std::string& key, const std::string& name,
                        uint32_t value, DWORD& error) {
  // REG_DWORD is stored with the lowest byte first: 0x12345678 becomes 78 56 34 12.
  uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                   static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return RegistryWriteValue(root, key, name, le, 4, REG_DWORD, error);
}

bool RegistryWriteBinary(HKEY root, const std::string& key, const std::string& name,
                         const std::vector<uint8_t>& bytes, DWORD& error) {
  return RegistryWriteValue(root, key, name, bytes.data(), static_cast<DWORD>(bytes.size()),
                            REG_BINARY, error);
}

// Asks for the size first and then for the data. On every failure data is left empty. Error holds
// the status of the call that failed, but stays 0 when the value exists with another type, so a
// caller can tell the two cases apart.
bool RegistryReadValue(HKEY root, const std::string& key, const std::string& name,
                       DWORD expectedType, std::vector<uint8_t>& data, DWORD& error) {
  error = 0;
  data.clear();
  Key k;
  LONG rc = RegOpenKeyExA(root, key.c_str(), 0, ReadMask(), &k.h);
  if (rc != ERROR_SUCCESS) {
    error = static_cast<DWORD>(rc);
    return false;
  }
  DWORD size = 0, type = REG_NONE;
  rc = RegQueryValueExA(k.h, name.c_str(), nullptr, nullptr, nullptr, &size);
  if (rc != ERROR_SUCCESS) {
    error = static_cast<DWORD>(rc);
    return false;
  }
  std::vector<uint8_t> buf(size);
  // If the value grew since the size was asked for, this call fails with ERROR_MORE_DATA, which is
  // reported like any other failure.
  rc = RegQueryValueExA(k.h, name.c_str(), nullptr, &type, buf.data(), &size);
  if (rc != ERROR_SUCCESS) {
    error = static_cast<DWORD>(rc);
    return false;
  }
  if (type != expectedType) return false;
  // The value may have shrunk between the two calls; size now holds the number of bytes really
  // delivered.
  buf.resize(size);
  data.swap(buf);
  return true;
}

bool RegistryReadValuePath(HKEY root, const std::string& path, DWORD expectedType,
                           std::vector<uint8_t>& data, DWORD& error) {
  error = 0;
  data.clear();
  std::string key, name;
  if (!SplitPath(path, key, name)) return false;
  return RegistryReadValue(root, key, name, expectedType, data, error);
}

// For callers that need no status: a missing value, a wrong type and a malformed path all look the
// same here.
bool RegistryReadValuePath(HKEY root, const std::string& path, DWORD expectedType,
                           std::vector<uint8_t>& data) {
  DWORD error;
  return RegistryReadValuePath(root, path, expectedType, data, error);
}

bool RegistryReadString(HKEY root, const std::string& key, const std::string& name,
                        std::string& text, DWORD& error) {
  return ReadText(root, key, name, REG_SZ, text, error);
}

bool RegistryReadExpandString(HKEY root, const std::string& key, const std::string& name,
                              std::string& text, DWORD& error) {
  return ReadText(root, key, name, REG_EXPAND_SZ, text, error);
}

bool RegistryReadMultiSz(HKEY root, const std::string& key, const std::string& name,
                         std::string& text, DWORD& error) {
  return ReadText(root, key, name, REG_MULTI_SZ, text, error);
}

bool RegistryReadMultiSzPath(HKEY root, const std::string& path, std::string& text, DWORD& error) {
  // Cleared before the split, so a path without a backslash leaves empty text and status 0 and no
  // remains of an earlier call.
  error = 0;
  text.clear();
  std::string key, name;
  if (!SplitPath(path, key, name)) return false;
  return ReadText(root, key, name, REG_MULTI_SZ, text, error);
}

bool RegistryReadMultiSzPath(HKEY root, const std::string& path, std::string& text) {
  DWORD error;
  return RegistryReadMultiSzPath(root, path, text, error);
}

bool RegistryReadDword(HKEY root, const std::string& key, const std::string& name,
                       uint32_t& value, DWORD& error) {
  std::vector<uint8_t> data;
  if (!RegistryReadValue(root, key, name, REG_DWORD, data, error)) return false;
  uint8_t le[4] = {0, 0, 0, 0};
  // Data shorter than four bytes is filled up with zeros at the high end, and bytes after the
  // fourth are ignored. The single bytes 01 02 give 0x0201. On failure value keeps what the caller
  // had in it.
  for (size_t i = 0; i < data.size() && i < 4; ++i) le[i] = data[i];
  value = le[0] | le[1] << 8 | le[2] << 16 | static_cast<uint32_t>(le[3]) << 24;
  return true;
}

bool RegistryReadBinaryPath(HKEY root, const std::string& path, std::string& text) {
  text.clear();
  std::vector<uint8_t> data;
  if (!RegistryReadValuePath(root, path, REG_BINARY, data)) return false;
  text.assign(data.begin(), data.end());
  return true;
}

// Any failure to open counts as absent, so a key that exists but denies read access also gives
// false.
bool RegistryKeyExists(HKEY root, const std::string& key) {
  Key k;
  return RegOpenKeyExA(root, key.c_str(), 0, ReadMask(), &k.h) == ERROR_SUCCESS;
}

bool RegistryValueExists(HKEY root, const std::string& key, const std::string& name) {
  Key k;
  if (RegOpenKeyExA(root, key.c_str(), 0, ReadMask(), &k.h) != ERROR_SUCCESS) return false;
  return RegQueryValueExA(k.h, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegistryHasDefaultValue(HKEY root, const std::string& key) {
  // The registry addresses a key's default value by an empty name. One that was never set counts
  // as missing, even though the key exists.
  return RegistryValueExists(root, key, "");
}

bool RegistryGetValueType(HKEY root, const std::string& key, const std::string& name, DWORD& type) {
  // Zero is also the code of REG_NONE, a type a value can really have, so callers must go by the
  // return value and not by type.
  type = 0;
  Key k;
  if (RegOpenKeyExA(root, key.c_str(), 0, ReadMask(), &k.h) != ERROR_SUCCESS) return false;
  DWORD t = 0;
  if (RegQueryValueExA(k.h, name.c_str(), nullptr, &t, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  type = t;
  return true;
}

// A key that cannot be opened and a value that is not there both give false; error tells which
// status came back.
bool RegistryDeleteValue(HKEY root, const std::string& key, const std::string& name, DWORD& error) {
  error = 0;
  Key k;
  LONG rc = RegOpenKeyExA(root, key.c_str(), 0, WriteMask(), &k.h);
  if (rc == ERROR_SUCCESS) rc = RegDeleteValueA(k.h, name.c_str());
  error = static_cast<DWORD>(rc);
  return rc == ERROR_SUCCESS;
}

bool RegistryDeleteKey(HKEY root, const std::string& key, DWORD& error) {
  RegDeleteKeyExAFn delEx = LookUpRegDeleteKeyEx();
  // The extended call takes the view as an argument. RegDeleteKeyA has no such argument, so
  // RegistryViewFlag has no effect on the fallback.
  LONG rc = delEx ? delEx(root, key.c_str(), RegistryViewFlag, 0) : RegDeleteKeyA(root, key.c_str());
  error = static_cast<DWORD>(rc);
  return rc == ERROR_SUCCESS;
}

bool DeleteRegistryKey64(HKEY root, const std::string& path) {
  std::string parent, last;
  if (!SplitPath(path, parent, last)) return false;
  // The parent is opened in the view the key is deleted in; in the process's own view a WOW64
  // process would reach another parent (or none) in the redirected part of the registry.
  Key k;
  if (RegOpenKeyExA(root, parent.c_str(), 0, kWrite | KEY_WOW64_64KEY, &k.h) != ERROR_SUCCESS)
    return false;
  RegDeleteKeyExAFn delEx = LookUpRegDeleteKeyEx();
  LONG rc = delEx ? delEx(k.h, last.c_str(), KEY_WOW64_64KEY, 0) : RegDeleteKeyA(k.h, last.c_str());
  return rc == ERROR_SUCCESS;
}

bool RegistryListValueNames(HKEY root, const std::string& key, std::string& names) {
  return ListNames(root, key, names, true);
}

bool RegistryListSubkeys(HKEY root, const std::string& key, std::string& names) {
  return ListNames(root, key, names, false);
}

// Outside WOW64 no view needs choosing and the flag is 0. Under WOW64 a "Win32" package gets the
// 32-bit view and any other platform the 64-bit one. Call it again after PackagePlatform changes,
// since the flag is not derived anew by itself.
void UpdateRegistryViewFlag() {
  if (!IsWow64()) RegistryViewFlag = 0;
  else RegistryViewFlag = PackagePlatform == "Win32" ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

// Selects the 32-bit view whatever PackagePlatform says, until UpdateRegistryViewFlag is called
// again.
void SetRegistryView32() { RegistryViewFlag = IsWow64() ? KEY_WOW64_32KEY : 0; }

// Does nothing in a process that is not under WOW64 or for a "Win32" package, which keeps the
// redirected folders. An unforced call sets FsRedirectionDisabled on success, and a later unforced
// call then returns early. A forced call ignores that flag and leaves it unchanged.
void DisableFsRedirection(bool force) {
  if (!IsWow64() || PackagePlatform == "Win32") return;
  using Fn = BOOL(WINAPI*)(PVOID*);
  Fn off = Kernel32Export<Fn>("Wow64DisableWow64FsRedirection");
  if (!off) return;
  if (FsRedirectionCookie != nullptr) return;
  if (FsRedirectionDisabled && !force) return;
  if (off(&FsRedirectionCookie) && !force) FsRedirectionDisabled = true;
}

// Must run on the thread that switched redirection off, because both the setting and the cookie
// belong to that thread. An unforced call acts only while FsRedirectionDisabled is set and clears
// it on success. A forced call skips that test and leaves the flag alone, so it pairs with a
// forced switch-off.
void RevertFsRedirection(bool force) {
  if (!IsWow64() || PackagePlatform == "Win32") return;
  using Fn = BOOL(WINAPI*)(PVOID);
  Fn back = Kernel32Export<Fn>("Wow64RevertWow64FsRedirection");
  if (!back) return;
  if (!FsRedirectionDisabled && !force) return;
  if (back(FsRedirectionCookie) && !force) FsRedirectionDisabled = false;
}
