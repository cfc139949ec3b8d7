// Registry object with the class library's rules: one open key at a time below RootKey, paths
// relative to the open key unless they start with "\", typed reads that raise
// ERegistryException on a value of another type, and a key delete that removes subkeys first.
// The WOW64 view bits of Access (KEY_WOW64_64KEY / KEY_WOW64_32KEY) are kept by every open,
// the read-only one and the deletes included, so callers choose the view once.
#pragma once
#include <windows.h>

#include <string>

#include "base/Classes.h"
#include "base/SysUtils.h"

ENGINE_DECLARE_EXCEPTION(ERegistryException, Exception);

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry {
 public:
  explicit TRegistry(REGSAM access = KEY_ALL_ACCESS);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY root);  // closes the open key
  REGSAM Access() const { return access_; }
  void SetAccess(REGSAM access) { access_ = access; }
  HKEY CurrentKey() const { return key_; }
  const std::string& CurrentPath() const { return path_; }

  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool KeyExists(const std::string& key);
  bool ValueExists(const std::string& name);
  bool HasSubKeys();
  bool DeleteKey(const std::string& key);  // with every subkey below it
  bool DeleteValue(const std::string& name);
  void GetValueNames(TStringList& names);  // cleared first
  void GetKeyNames(TStringList& names);
  TRegDataType GetDataType(const std::string& name);
  int GetDataSize(const std::string& name);  // -1 when the value cannot be queried

  // A missing value reads as empty text; a value of another type raises.
  std::string ReadString(const std::string& name);
  int ReadInteger(const std::string& name);
  bool ReadBool(const std::string& name) { return ReadInteger(name) != 0; }
  int ReadBinaryData(const std::string& name, void* buffer, int bufSize);
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int value);
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void WriteBinaryData(const std::string& name, const void* buffer, int bufSize);

 private:
  HKEY BaseKeyFor(const std::string& key, std::string& rel, bool& relative) const;
  void ChangeKey(HKEY key, const std::string& path);
  REGSAM View() const { return access_ & (KEY_WOW64_64KEY | KEY_WOW64_32KEY); }
  void PutData(const std::string& name, const void* data, DWORD size, DWORD type);

  HKEY root_ = HKEY_CURRENT_USER;
  HKEY key_ = nullptr;
  std::string path_;
  REGSAM access_;
};
