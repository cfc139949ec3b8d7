// The language system on Windows: the support folder's files, the engine's language file and
// the language form.
#include <windows.h>

#include "base/Classes.h"
#include "core/EngineMessages.h"
#include "dialogs/LanguageForm_w32.h"
#include "dialogs/uDlgAPI.h"
#include "script/Translations.h"

namespace {

// Serves the language logic with real files and a window. It holds no data of its own, so one
// shared instance is enough.
class TWin32LanguageSystem : public TLanguageSystem {
 public:
  bool FileExists(const AnsiString& path) override {
    const DWORD a = GetFileAttributesA(path.c_str());
    // A path that names a folder counts as absent, as does one whose attributes cannot be read.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::vector<AnsiString> FilesMatching(const AnsiString& pathAndMask) override {
    std::vector<AnsiString> files;
    // The search returns bare file names, so the folder is put back in front. SelectStartLanguage
    // compares the results with full paths under SupportDir.
    const AnsiString folder = ExtractFilePath(pathAndMask);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pathAndMask.c_str(), &found);
    // No match gives an empty list. There is no search handle to close in this case.
    if (h == INVALID_HANDLE_VALUE) return files;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        files.push_back(folder + found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return files;
  }

  bool ReadLines(const AnsiString& path, std::vector<AnsiString>& lines) override {
    try {
      TStringList list;
      list.LoadFromFile(path);
      // Cleared only after the load succeeded, so a failed read leaves the caller's lines as they
      // were.
      lines.clear();
      for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
      return true;
    } catch (const Exception&) {
      return false;
    }
  }

  void LoadEngineMessages(const AnsiString& path) override { LoadLanguageFile(path); }

  AnsiString UserLanguageName() override {
    return LcidToLanguageName(GetDefaultLangId(true, false));
  }

  bool AskLanguage(const std::vector<AnsiString>& names, int& selected) override {
    return ShowLanguageForm(reinterpret_cast<HWND>(ParentWindow), names, selected);
  }
};

}  // namespace

TLanguageSystem* CreatePlatformLanguageSystem() {
  // Created on the first call and kept until the program ends, so the pointer can be handed out
  // again.
  static TWin32LanguageSystem system;
  return &system;
}
