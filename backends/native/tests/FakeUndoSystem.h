// An in-memory machine for the undo log: files, folders, both registry views' keys and
// values, INI files and services, with a journal of every change made to it. Paths and keys
// compare without case, as on Windows.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "backends/native/UndoLog.h"

// Backs the undo log's system calls with maps and sets in memory, so undo code can run and its
// effects be inspected without a real machine. A test seeds state with AddKey, AddFolder and
// AddFile or through the public containers, then reads them back together with Journal. Registry
// calls go through KeyId, which mixes in the current View, so BeginPlatform decides which view
// later calls see. Numeric results are Win32 error codes: 0 for done, 2 for not found, 5 for
// access denied, 145 for a folder not empty, 1060 for an unknown service.
struct TNoCase {
  bool operator()(const AnsiString& a, const AnsiString& b) const { return CompareText(a, b) < 0; }
};

class TFakeUndoSystem : public TUndoSystem {
 public:
  struct TValue {
    AnsiString Text;
    uint32_t Dword = 0;
    int Type = 1;  // 1 text, 2 expand text, 4 dword
    // Memberwise comparison, so whole key maps can be compared with ==.
    bool operator==(const TValue&) const = default;
  };
  using TKey = std::map<AnsiString, TValue, TNoCase>;
  // Key path "root|view|key" -> values.
  std::map<AnsiString, TKey, TNoCase> Keys;
  std::map<AnsiString, AnsiString, TNoCase> Files;
  std::set<AnsiString, TNoCase> Folders;
  std::map<AnsiString, AnsiString, TNoCase> Ini;  // "file|section|key" -> value
  std::vector<AnsiString> DroppedSections;         // "file|section" asked to go when empty
  std::set<AnsiString, TNoCase> Services;
  std::set<AnsiString, TNoCase> LockedFiles;
  // Each change as "kind target".
  std::vector<AnsiString> Journal;
  // Operations that fail with access denied, by journal text.
  std::set<AnsiString, TNoCase> Failing;
  std::vector<AnsiString> Unregistered;
  AnsiString View = "Win32";

  // Root, view and key make one id, so the same key in two views is two entries. With View
  // "Win32", root 1 and "Software\App\" give "1|Win32|Software\App"; dropping the trailing
  // backslash makes both spellings meet.
  AnsiString KeyId(int32_t root, const AnsiString& key) const {
    return IntToStr(root) + "|" + View + "|" + ExcludeTrailingPathDelimiter(key);
  }
  // Adds the key and each parent up to the top one: "Software\A\B" makes three entries. Indexing
  // the map creates a missing key and leaves the values of an existing one alone.
  void AddKey(int32_t root, const AnsiString& key) {
    AnsiString k = ExcludeTrailingPathDelimiter(key);
    while (!k.empty()) {
      Keys[KeyId(root, k)];
      k = ExcludeTrailingPathDelimiter(ExtractFileDir(k));
    }
  }
  // Adds the folder and its parents but stops at the drive: "C:\A\B" stores "C:\A\B" and "C:\A",
  // while "C:" is left to DirectoryExists.
  void AddFolder(const AnsiString& folder) {
    AnsiString f = ExcludeTrailingPathDelimiter(folder);
    while (!f.empty() && f.back() != ':') {
      Folders.insert(f);
      AnsiString parent = ExcludeTrailingPathDelimiter(ExtractFileDir(f));
      // A path that is its own parent would otherwise loop forever.
      if (parent == f) break;
      f = parent;
    }
  }
  void AddFile(const AnsiString& path, const AnsiString& bytes = "x") {
    AddFolder(ExtractFileDir(path));
    Files[path] = bytes;
  }

  void BeginPlatform(const AnsiString& platform) override { View = platform; }
  // Goes back to the default view, not to the one before BeginPlatform, so these calls do not
  // nest.
  void EndPlatform() override { View = "Win32"; }

  bool FileExists(const AnsiString& path) override { return Files.count(path) > 0; }
  bool DirectoryExists(const AnsiString& path) override {
    AnsiString f = ExcludeTrailingPathDelimiter(path);
    // A bare drive such as "C:" counts as present although AddFolder never stores it.
    return (f.size() == 2 && f[1] == ':') || Folders.count(f) > 0;
  }
  bool ForceDirectories(const AnsiString& path) override {
    if (Fails("mkdir " + path)) return false;
    AddFolder(path);
    return true;
  }
  bool ReadFile(const AnsiString& path, AnsiString& bytes) override {
    auto it = Files.find(path);
    if (it == Files.end()) return false;
    bytes = it->second;
    return true;
  }
  bool WriteFile(const AnsiString& path, const AnsiString& bytes) override {
    if (Fails("write " + path)) return false;
    Files[path] = bytes;
    return true;
  }
  // Indexing creates the file when it is missing, so appending to a new path works like writing
  // it.
  bool AppendFile(const AnsiString& path, const AnsiString& bytes) override {
    if (Fails("append " + path)) return false;
    Files[path] += bytes;
    return true;
  }
  // A locked file gives the same code 5 as an injected failure, and stays in Files.
  uint32_t DeleteFile(const AnsiString& path) override {
    if (Fails("delete " + path) || LockedFiles.count(path)) return 5;
    return Files.erase(path) ? 0 : 2;
  }
  // Locked files stay where they are: true means the path is still in the way, and nothing is ever
  // moved aside.
  bool ClearLockedFile(const AnsiString& path, bool& movedAside) override {
    movedAside = false;
    return LockedFiles.count(path) > 0;
  }
  // Only noted in the journal; the file stays in Files.
  void DeleteAtReboot(const AnsiString& path) override { Journal.push_back("reboot-delete " + path); }
  bool IsFolderEmpty(const AnsiString& path) override {
    // The trailing delimiter keeps "C:\App2\x" from counting as content of "C:\App". It also keeps
    // the folder from matching itself, since Folders holds paths without one.
    AnsiString prefix = IncludeTrailingPathDelimiter(path);
    if (!DirectoryExists(path)) return false;
    for (auto& f : Files)
      if (CompareText(f.first.substr(0, prefix.size()), prefix) == 0) return false;
    for (auto& d : Folders)
      if (CompareText(d.substr(0, prefix.size()), prefix) == 0) return false;
    return true;
  }
  uint32_t RemoveFolder(const AnsiString& path) override {
    if (Fails("rmdir " + path)) return 5;
    // Content must be removed before its folder, deepest level first, or the folder is refused.
    if (!IsFolderEmpty(path)) return 145;
    return Folders.erase(ExcludeTrailingPathDelimiter(path)) ? 0 : 2;
  }

  bool RegKeyExists(int32_t root, const AnsiString& key) override {
    // An empty key means the root itself, which is there without an entry.
    return ExcludeTrailingPathDelimiter(key).empty() || Keys.count(KeyId(root, key)) > 0;
  }
  bool RegValueExists(int32_t root, const AnsiString& key, const AnsiString& name) override {
    auto it = Keys.find(KeyId(root, key));
    return it != Keys.end() && it->second.count(name) > 0;
  }
  // Empty means no values and no subkeys; a missing key is not empty.
  bool RegKeyEmpty(int32_t root, const AnsiString& key) override {
    auto it = Keys.find(KeyId(root, key));
    if (it == Keys.end() || !it->second.empty()) return false;
    AnsiString prefix = it->first + "\\";
    for (auto& k : Keys)
      if (CompareText(k.first.substr(0, prefix.size()), prefix) == 0) return false;
    return true;
  }
  uint32_t RegDeleteValue(int32_t root, const AnsiString& key, const AnsiString& name) override {
    // An injected failure is checked first, so it changes nothing and leaves no journal line.
    if (Fails("regdel " + key + "\\" + name)) return 5;
    auto it = Keys.find(KeyId(root, key));
    if (it == Keys.end() || !it->second.erase(name)) return 2;
    Journal.push_back("regdel " + key + "\\" + name);
    return 0;
  }
  uint32_t RegDeleteKey(int32_t root, const AnsiString& key) override {
    if (Fails("regdelkey " + key)) return 5;
    // As the system's: values go with the key, subkeys keep it.
    auto it = Keys.find(KeyId(root, key));
    if (it == Keys.end()) return 2;
    // The backslash limits the match to real subkeys: "Software\App2" does not block deleting
    // "Software\App".
    const AnsiString prefix = it->first + "\\";
    for (auto& k : Keys)
      if (CompareText(k.first.substr(0, prefix.size()), prefix) == 0) return 5;
    Keys.erase(KeyId(root, key));
    Journal.push_back("regdelkey " + key);
    return 0;
  }
  bool RegReadDword(int32_t root, const AnsiString& key, const AnsiString& name,
                    uint32_t& value) override {
    auto it = Keys.find(KeyId(root, key));
    // The count comes before the indexing, which would otherwise add an empty value to the key
    // just by reading it.
    if (it == Keys.end() || !it->second.count(name) || it->second[name].Type != 4) return false;
    value = it->second[name].Dword;
    return true;
  }
  uint32_t RegWriteDword(int32_t root, const AnsiString& key, const AnsiString& name,
                         uint32_t value) override {
    if (Fails("regset " + key + "\\" + name)) return 5;
    // Missing parent keys are created too, so an undo that rewrites a value also brings back its
    // key path.
    AddKey(root, key);
    Keys[KeyId(root, key)][name] = {AnsiString(), value, 4};
    Journal.push_back("regset " + key + "\\" + name);
    return 0;
  }
  bool RegReadText(int32_t root, const AnsiString& key, const AnsiString& name, bool expand,
                   AnsiString& text) override {
    auto it = Keys.find(KeyId(root, key));
    // The stored type must match the request: an expand text read with expand false fails and
    // leaves text untouched.
    if (it == Keys.end() || !it->second.count(name) || it->second[name].Type != (expand ? 2 : 1))
      return false;
    text = it->second[name].Text;
    return true;
  }
  uint32_t RegWriteText(int32_t root, const AnsiString& key, const AnsiString& name,
                        const AnsiString& text, bool expand) override {
    if (Fails("regset " + key + "\\" + name)) return 5;
    AddKey(root, key);
    Keys[KeyId(root, key)][name] = {text, 0, expand ? 2 : 1};
    // The same journal text as for a dword, so one Failing entry stops either kind of write to
    // that value.
    Journal.push_back("regset " + key + "\\" + name);
    return 0;
  }
  uint32_t DeleteService(const AnsiString& name) override {
    if (!Services.erase(name)) return 1060;
    Journal.push_back("service " + name);
    return 0;
  }
  AnsiString IniRead(const AnsiString& file, const AnsiString& section,
                     const AnsiString& key) override {
    auto it = Ini.find(file + "|" + section + "|" + key);
    // A missing entry and an empty one look the same to the caller.
    return it == Ini.end() ? AnsiString() : it->second;
  }
  uint32_t IniWrite(const AnsiString& file, const AnsiString& section, const AnsiString& key,
                    const AnsiString& value) override {
    Ini[file + "|" + section + "|" + key] = value;
    Journal.push_back("ini " + file);
    return 0;
  }
  // Succeeds and is journaled even when the key was not there.
  uint32_t IniDeleteKey(const AnsiString& file, const AnsiString& section,
                        const AnsiString& key) override {
    Ini.erase(file + "|" + section + "|" + key);
    Journal.push_back("ini " + file);
    return 0;
  }
  // Records the request only; Ini is left as it is, so tests check DroppedSections.
  void IniDropEmptySection(const AnsiString& file, const AnsiString& section) override {
    DroppedSections.push_back(file + "|" + section);
  }
  void UnregisterFile(const AnsiString& path) override { Unregistered.push_back(path); }
  bool RemoveOdbcDsn(bool system, const AnsiString& driver, const AnsiString& name) override {
    Journal.push_back("dsn " + name);
    return true;
  }
  int QueryProductState(const AnsiString& productCode) override { return -1; }

 private:
  // Matches the whole operation text, as in "delete C:\App\x.dll", without case. The entry is not
  // used up, so a retry fails as well.
  bool Fails(const AnsiString& what) { return Failing.count(what) > 0; }
};
