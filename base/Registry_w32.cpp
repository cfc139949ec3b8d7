/*
 * Wraps the registry API around a root key and at most one open key, whose handle and path change
 * together. Every method that takes a key path first resolves it with BaseKeyFor, and a successful
 * open hands the new handle to ChangeKey, which closes the old one. Value methods work on the open
 * key alone, so one of the open calls must succeed before them. Without an open key the queries
 * answer false, -1, unknown or an empty list, while ReadInteger, ReadBinaryData and the writes
 * throw.
 */
#include "base/Registry_w32.h"

#include <vector>

namespace {
TRegDataType DataTypeOf(DWORD type) {
  switch (type) {
    case REG_SZ: return TRegDataType::rdString;
    case REG_EXPAND_SZ: return TRegDataType::rdExpandString;
    case REG_DWORD: return TRegDataType::rdInteger;
    case REG_BINARY: return TRegDataType::rdBinary;
    // Types without a case, REG_MULTI_SZ for example, share this answer with a failed query in
    // GetDataType.
    default: return TRegDataType::rdUnknown;
  }
}

[[noreturn]] void ReadError(const std::string& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

// Works depth first, because the registry refuses to delete a key that still has subkeys. Results
// of the inner calls are not checked: a child that survives makes the delete of its parent fail,
// and that last result is what the caller gets. If the key cannot be opened, its delete is still
// tried.
bool DeleteTree(HKEY parent, const std::string& sub, REGSAM view) {
  HKEY k;
  if (RegOpenKeyExA(parent, sub.c_str(), 0, KEY_READ | KEY_WRITE | view, &k) == ERROR_SUCCESS) {
    // Collect first: deleting while enumerating shifts the indexes.
    std::vector<std::string> names;
    char buf[256];
    for (DWORD i = 0;; ++i) {
      // Reset on each pass, because the call replaces the buffer size with the length of the name.
      DWORD len = sizeof buf;
      if (RegEnumKeyExA(k, i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(buf, len);
    }
    for (const auto& n : names) DeleteTree(k, n, view);
    RegCloseKey(k);
  }
  using DelEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
  auto delEx = reinterpret_cast<DelEx>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")));
  // RegDeleteKeyExA is looked up at run time; the fallback takes no view argument.
  LONG rc = delEx ? delEx(parent, sub.c_str(), view, 0) : RegDeleteKeyA(parent, sub.c_str());
  return rc == ERROR_SUCCESS;
}
}  // namespace

TRegistry::TRegistry(REGSAM access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  root_ = root;
}

void TRegistry::CloseKey() {
  if (key_) RegCloseKey(key_);
  // Clearing the handle makes a second call harmless, which the destructor relies on after an
  // explicit close.
  key_ = nullptr;
  path_.clear();
}

// Picks the handle a path is opened from and strips the leading backslash. With a key open, "Sub"
// gives that key and "Sub", while "\Soft\Sub" gives the root and "Soft\Sub". With no key open, a
// relative path starts at the root too.
HKEY TRegistry::BaseKeyFor(const std::string& key, std::string& rel, bool& relative) const {
  relative = !(key.size() > 0 && key[0] == '\\');
  rel = relative ? key : key.substr(1);
  return relative && key_ ? key_ : root_;
}

// Takes ownership of the handle. The path must not be a reference to path_ itself, because
// CloseKey empties that before the assignment.
void TRegistry::ChangeKey(HKEY key, const std::string& path) {
  CloseKey();
  key_ = key;
  path_ = path;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::string rel;
  bool relative;
  HKEY base = BaseKeyFor(key, rel, relative);
  HKEY k = nullptr;
  LONG rc;
  if (canCreate)
    rc = RegCreateKeyExA(base, rel.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr,
                         &k, nullptr);
  else
    rc = RegOpenKeyExA(base, rel.c_str(), 0, access_, &k);
  // The key that was open before stays open, with its path unchanged.
  if (rc != ERROR_SUCCESS) return false;
  // Built before ChangeKey, which clears the old path. With "Soft" open, opening "Sub" gives
  // "Soft\Sub".
  std::string full = relative && key_ ? path_ + "\\" + rel : rel;
  ChangeKey(k, full);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  std::string rel;
  bool relative;
  HKEY base = BaseKeyFor(key, rel, relative);
  HKEY k = nullptr;
  // As the class library does: KEY_READ first, then less when the key refuses it.
  const REGSAM tries[] = {KEY_READ, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                          KEY_QUERY_VALUE};
  for (REGSAM sam : tries) {
    // Only the view bits of access_ are used here; its other rights play no part in a read-only
    // open.
    if (RegOpenKeyExA(base, rel.c_str(), 0, sam | View(), &k) == ERROR_SUCCESS) {
      std::string full = relative && key_ ? path_ + "\\" + rel : rel;
      ChangeKey(k, full);
      return true;
    }
  }
  return false;
}

bool TRegistry::KeyExists(const std::string& key) {
  std::string rel;
  bool relative;
  HKEY base = BaseKeyFor(key, rel, relative);
  HKEY k;
  if (RegOpenKeyExA(base, rel.c_str(), 0, KEY_QUERY_VALUE | View(), &k) != ERROR_SUCCESS)
    return false;
  RegCloseKey(k);
  return true;
}

// A value with zero bytes of data exists; only -1 means the query failed.
bool TRegistry::ValueExists(const std::string& name) { return GetDataSize(name) >= 0; }

bool TRegistry::HasSubKeys() {
  DWORD n = 0;
  return key_ && RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS && n > 0;
}

bool TRegistry::DeleteKey(const std::string& key) {
  std::string rel;
  bool relative;
  HKEY base = BaseKeyFor(key, rel, relative);
  if (rel.empty()) return false;  // never the open key or the root itself
  return DeleteTree(base, rel, View());
}

bool TRegistry::DeleteValue(const std::string& name) {
  return key_ && RegDeleteValueA(key_, name.c_str()) == ERROR_SUCCESS;
}

void TRegistry::GetValueNames(TStringList& out) {
  out.Clear();
  if (!key_) return;
  std::vector<char> buf(16384);  // the longest legal value name and its terminator
  for (DWORD i = 0;; ++i) {
    // The length is both input and output, so the full buffer size must be given again for each
    // value.
    DWORD len = static_cast<DWORD>(buf.size());
    if (RegEnumValueA(key_, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    out.Add(std::string(buf.data(), len));
  }
}

void TRegistry::GetKeyNames(TStringList& out) {
  out.Clear();
  if (!key_) return;
  char buf[256];
  for (DWORD i = 0;; ++i) {
    DWORD len = sizeof buf;
    if (RegEnumKeyExA(key_, i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.Add(std::string(buf, len));
  }
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
  DWORD type = REG_NONE;
  if (!key_ || RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
    return TRegDataType::rdUnknown;
  return DataTypeOf(type);
}

int TRegistry::GetDataSize(const std::string& name) {
  DWORD size = 0;
  if (!key_ || RegQueryValueExA(key_, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return -1;
  return static_cast<int>(size);
}

std::string TRegistry::ReadString(const std::string& name) {
  int len = GetDataSize(name);
  // A missing value (-1) and one without data (0) both end here, before the type is looked at.
  if (len <= 0) return "";
  std::string data(static_cast<size_t>(len), '\0');
  DWORD type = REG_NONE, size = static_cast<DWORD>(len);
  if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    throw ERegistryException("Failed to get data for '" + name + "'");
  if (type != REG_SZ && type != REG_EXPAND_SZ) ReadError(name);
  data.resize(size);
  // Stored text may or may not include its terminator, so it is cut at the first NUL: the three
  // bytes of "ab" plus NUL give "ab".
  size_t nul = data.find('\0');
  if (nul != std::string::npos) data.resize(nul);
  return data;
}

int TRegistry::ReadInteger(const std::string& name) {
  DWORD type = REG_NONE, value = 0, size = sizeof value;
  LONG rc = key_ ? RegQueryValueExA(key_, name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(&value), &size)
                 : ERROR_INVALID_HANDLE;
  // Data longer than four bytes cannot be a REG_DWORD, so it is reported as a wrong type and not
  // as a failed read. Shorter data of another type does fit, which is why the type is checked
  // again below.
  if (rc == ERROR_MORE_DATA) ReadError(name);
  if (rc != ERROR_SUCCESS) throw ERegistryException("Failed to get data for '" + name + "'");
  if (type != REG_DWORD) ReadError(name);
  return static_cast<int>(value);
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufSize) {
  DWORD type = REG_NONE, size = 0;
  if (!key_ || RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    throw ERegistryException("Failed to get data for '" + name + "'");
  // The first query fetches only type and size, so a wrong type or a buffer that is too small is
  // rejected before anything is written to it. Strings and integers are refused; types unknown to
  // DataTypeOf pass as raw bytes. The result is the number of bytes copied.
  TRegDataType dt = DataTypeOf(type);
  if (!(dt == TRegDataType::rdBinary || dt == TRegDataType::rdUnknown) ||
      size > static_cast<DWORD>(bufSize))
    ReadError(name);
  if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    throw ERegistryException("Failed to get data for '" + name + "'");
  return static_cast<int>(size);
}

void TRegistry::PutData(const std::string& name, const void* data, DWORD size, DWORD type) {
  if (!key_ || RegSetValueExA(key_, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) !=
                   ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The size includes the terminator: "abc" is stored as four bytes.
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_EXPAND_SZ);
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  // Negative numbers keep their bit pattern, so -1 is stored as 0xFFFFFFFF and ReadInteger casts
  // it back to -1.
  DWORD v = static_cast<DWORD>(value);
  PutData(name, &v, sizeof v, REG_DWORD);
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int bufSize) {
  PutData(name, buffer, static_cast<DWORD>(bufSize), REG_BINARY);
}
