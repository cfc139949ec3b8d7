// Helpers of the native engine's bench tests: a script line as the interpreter hands it over,
// and registry keys made and wiped in either view.
#pragma once
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backends/native/NativeEngine.h"
#include "base/Classes.h"

// A line's parameters as written (n = 1 the first); past its end, empty.
using TLine = TLineParamList;

// The folder of the test program, where the build puts the fixtures.
inline std::string BinFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string exe(path, n);
  return exe.substr(0, exe.find_last_of('\\') + 1);
}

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

// What a rollback must give back: keys with their values (type and bytes) and files with their
// bytes, each under a path tagged with its view.
using TSnapshot = std::map<std::string, std::string>;

inline void SnapKey(HKEY root, const std::string& key, REGSAM view, const std::string& tag, TSnapshot& out) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return;
  out[tag + key] = "<key>";
  char name[16384];
  BYTE data[16384];
  for (DWORD i = 0;; ++i) {
    DWORD n = sizeof name, size = sizeof data, type = 0;
    if (RegEnumValueA(k, i, name, &n, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    out[tag + key + "|" + name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    DWORD n = sizeof name;
    if (RegEnumKeyExA(k, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back(name);
  }
  RegCloseKey(k);
  for (const auto& s : subkeys) SnapKey(root, key + "\\" + s, view, tag, out);
}

inline void SnapFolder(const std::string& folder, TSnapshot& out) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string n = fd.cFileName;
    if (n == "." || n == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[folder + n + "\\"] = "<dir>";
      SnapFolder(folder + n + "\\", out);
    } else {
      out[folder + n] = ReadFileBytes(folder + n);
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}
