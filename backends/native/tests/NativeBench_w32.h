// Helpers of the native engine's bench tests: a script line as the interpreter hands it over,
// and registry keys made and wiped in either view.
#pragma once
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/native/NativeEngine.h"

// A line's parameters as written (n = 1 the first); past its end, empty.
class TLine : public TNativeLineParams {
 public:
  explicit TLine(std::vector<AnsiString> p) : p_(std::move(p)) {}
  AnsiString Raw(int n) override {
    return n >= 1 && n <= static_cast<int>(p_.size()) ? p_[n - 1] : AnsiString();
  }

 private:
  std::vector<AnsiString> p_;
};

// The key parent\name with everything below it, in both views.
inline void DeleteTree(HKEY root, const std::string& parent, const std::string& name) {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY k;
    if (RegOpenKeyExA(root, parent.c_str(), 0, KEY_ALL_ACCESS | view, &k) == ERROR_SUCCESS) {
      SHDeleteKeyA(k, name.c_str());  // RegDeleteTree is not in XP's headers
      RegCloseKey(k);
    }
  }
}

inline void SetValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
                     const std::string& data, REGSAM view) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS)
      << key;
  ASSERT_EQ(RegSetValueExA(k, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(k);
}
