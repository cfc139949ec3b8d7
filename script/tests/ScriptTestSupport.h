// In-memory compiled scripts and a host that records instead of touching the system.
#pragma once

#include <algorithm>
#include <map>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/ScriptHost.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"

// The engine cache's files (the state file and its companions) in memory.
class MemoryStateFiles : public TCacheSystem {
 public:
  std::map<std::string, std::string> files;
  bool FileExists(const AnsiString& path) override { return files.count(path) > 0; }
  bool ReadFile(const AnsiString& path, std::string& bytes) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  }
  bool WriteFile(const AnsiString& path, const std::string& bytes) override {
    files[path] = bytes;
    return true;
  }
  bool ReplaceFile(const AnsiString& from, const AnsiString& to) override {
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  void DeleteFile(const AnsiString& path) override { files.erase(path); }
};

struct TestScript {
  TStringList commands, keys, flags, media;
  TScriptParameterStore params;
  TStringList* store = nullptr;

  TestScript() {
    store = new TStringList;
    params.Add(store);
  }
  TestScript& Add(const std::string& command, const std::vector<std::string>& values = {},
                  bool disabled = false) {
    std::string key = "{KEY-" + std::to_string(commands.Count()) + "}";
    commands.Add(command);
    keys.Add(key);
    flags.Add(disabled ? "C" : "");
    media.Add("");
    store->Add(key);
    // Every command carries its full parameter list; pad so no line reads into the next key.
    const size_t count = values.size() > 10 ? values.size() : 10;
    for (size_t i = 0; i < count; ++i) store->Add(i < values.size() ? values[i] : std::string());
    return *this;
  }
  int Count() const { return commands.Count(); }
};

struct ExitCalled {
  int code;
};

class FakeHost : public TScriptHost {
 public:
  std::vector<std::string> traces;
  std::vector<std::string> errors;
  std::vector<std::string> dialogsShown;   // index texts
  std::vector<intptr_t> dialogAnswers;     // consumed in order; Cancel when they run out
  std::vector<std::string> dialogCalls;    // "prepare 3", "show 3", "detach 3" in call order
  bool markerTaken = false;                // another run holds the single-instance marker
  bool markerHeld = false;
  bool markerReleased = false;
  std::vector<std::string> resumeDeleted;
  std::vector<std::string> hiddenFolders;  // SetFolderHiddenAndCompressed, in call order
  std::vector<std::string> forcedFolders;  // ForceDirectories
  std::vector<std::string> progressRefreshes;  // "text position/maximum/minimum"
  uint32_t tick = 1000;
  bool mediaGone = false;                  // the setup's folder is gone from a removable drive
  std::vector<std::string> mediaChecked;   // the folders asked about
  std::vector<std::string> foldersDeleted;

  uint32_t TickCount() override { return tick++; }
  [[noreturn]] void ExitProcess(int code) override { throw ExitCalled{code}; }
  void Trace(const AnsiString& line) override { traces.push_back(line); }
  void ShowRuntimeError(const AnsiString&, const AnsiString& text) override {
    errors.push_back(text);
  }
  AnsiString ExeFile() override { return "C:\\Setup\\setup.exe"; }
  AnsiString DateText() override { return "1/2/2024"; }
  AnsiString TimeText() override { return "10:11:12 AM"; }
  AnsiString RegisteredOwner() override { return "Owner"; }
  AnsiString RegisteredOrganization() override { return "Org"; }
  bool HoldSingleInstanceMarker(const AnsiString&) override {
    if (markerTaken) return false;
    markerHeld = true;
    return true;
  }
  void ReleaseSingleInstanceMarker() override { markerReleased = true; }
  void DeleteResumeEntries(const AnsiString& name) override { resumeDeleted.push_back(name); }
  bool IsSetupMediaGone(const AnsiString& exeDir) override {
    mediaChecked.push_back(exeDir);
    return mediaGone;
  }
  bool DirectoryExists(const AnsiString& path) override { return mediaGone && !path.empty(); }
  void DeleteFolderTree(const AnsiString& path) override { foldersDeleted.push_back(path); }
  bool ForceDirectories(const AnsiString& path) override {
    forcedFolders.push_back(path);
    return true;
  }
  void SetFolderHiddenAndCompressed(const AnsiString& path, bool) override {
    hiddenFolders.push_back(path);
  }
  bool RefreshDialogProgress(const AnsiString& text, int64_t position, int64_t maximum,
                             int64_t minimum) override {
    progressRefreshes.push_back(text + " " + std::to_string(position) + "/" +
                                std::to_string(maximum) + "/" + std::to_string(minimum));
    return false;
  }
  void PrepareDialog(const AnsiString& index) override { dialogCalls.push_back("prepare " + index); }
  void DetachDialogHandlers(const AnsiString& index) override {
    dialogCalls.push_back("detach " + index);
  }
  intptr_t ShowDialog(const AnsiString& index, bool, AnsiString&) override {
    dialogsShown.push_back(index);
    dialogCalls.push_back("show " + index);
    if (dialogAnswers.empty()) return kDialogCancel;
    intptr_t answer = dialogAnswers.front();
    dialogAnswers.erase(dialogAnswers.begin());
    return answer;
  }
};

// Installs the fake host and resets the module state a run reads.
class ScriptRunFixture {
 public:
  FakeHost host;
  TCacheSystem noCache;
  TInstallerQuestions noInstaller;
  std::vector<int> ran;  // 0-based indexes of the lines that ran

  ScriptRunFixture() {
    SetScriptHost(&host);
    // In-process runs never read or write the machine's engine cache, registry or installer.
    SetCacheSystem(&noCache);
    SetInstallerQuestions(&noInstaller);
    PersistedVariableNames.Clear();
    CommandLineProperties.Clear();
    CompilerConstants->Clear();
    ScriptSourceRefs->Clear();
    ExitCode = 0;
    SilentMode = false;
    ProductCode = "{12345678-1111-2222-3333-444444444444}";
    ProductTitle = "Demo";
    ProductVersion = "1.2.3";
    RevisionCode = "{AAAAAAAA-1111-2222-3333-444444444444}";
    CacheMode = 0;
  }
  ~ScriptRunFixture() {
    SetScriptHost(nullptr);
    SetCacheSystem(nullptr);
    SetInstallerQuestions(nullptr);
    PersistedVariableNames.Clear();
  }

  // Runs the script; returns the exit code the process would end with.
  int RunTest(TestScript& s) {
    ran.clear();
    ExitCode = 0;
    TScriptLineCallback cb = [this](int position) {
      ran.push_back(position - 1);
      return true;
    };
    try {
      RunScript(&s.commands, &s.keys, &s.flags, &s.media, &s.params, cb,
                "C:\\Temp\\zim1\\setup.msi");
    } catch (const ExitCalled& e) {
      return e.code;
    }
    return ExitCode;
  }
  // Runs the script and returns RunPropertyList as it was before the last line (the run's end
  // frees it).
  std::vector<std::string> RunForProperties(TestScript& s) {
    std::vector<std::string> out;
    TScriptLineCallback cb = [&](int position) {
      out.clear();
      if (RunPropertyList != nullptr)
        for (int i = 0; i < RunPropertyList->Count(); ++i) out.push_back((*RunPropertyList)[i]);
      return position <= s.Count();
    };
    RunScript(&s.commands, &s.keys, &s.flags, &s.media, &s.params, cb, "C:\\Temp\\setup.msi");
    return out;
  }
  void Property(const std::string& name, const std::string& value) {
    CommandLineProperties.Add(name);
    CommandLineProperties.Add(value);
  }
};
