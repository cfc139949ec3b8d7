// A fresh folder under the temporary folder for one test, removed with everything in it.
#pragma once
#include <windows.h>

#include <string>

#include "core/FileUtils_w32.h"

class TempTree {
 public:
  // The process id in the folder name keeps test programs running side by side apart. Leftovers
  // under the same name are cleared first, so the test starts with an empty folder.
  explicit TempTree(const std::string& name) {
    path_ = TempDir + name + "_" + std::to_string(GetCurrentProcessId()) + "\\";
    DeleteFolderContents(path_, true);
    ForceDirectoriesAnsi(path_);
  }
  ~TempTree() {
    DeleteFolderContents(path_, true);
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  // Folders named in rel are created first, because CREATE_ALWAYS makes a missing file but not a
  // missing folder.
  std::string File(const std::string& rel, const std::string& text = "x") const {
    std::string p = path_ + rel;
    ForceDirectoriesAnsi(ExtractFilePath(p));
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
    return p;
  }

 private:
  std::string path_;
};
