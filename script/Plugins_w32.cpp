// Plug-in calls on Windows: RunTimeExecute of the plug-in DLL on its worker thread, with the
// progress callback, while the main thread waits in the worker pattern.
#include <windows.h>

#include <memory>
#include <vector>

#include "core/EngineMessages.h"
#include "core/VariableManager.h"
#include "core/uRegEx_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/Workers_w32.h"
#include "dialogs/uDlgAPI.h"
#include "dialogs/uDlgAPI_w32.h"
#include "script/Plugins.h"
#include "script/PluginsGuard_w32.h"
#include "script/commands/Commit.h"

namespace {

using TProgressCallback = int32_t(__stdcall*)(int32_t percent, const char* text);
using TRunTimeExecute = int32_t(__stdcall*)(HWND owner, const char* variables,
                                             const char* parameter, TProgressCallback progress,
                                             int32_t* reserved, char* buffer);

// This old plug-in needs redirection off on its own thread before Windows 7, and none of the
// main thread's switching from Windows 7 on.
bool IsRedirectedPlugin(const AnsiString& dll) {
  return SameText(ExtractFileName(dll), "dAVAZeva.dll");
}

class TScriptThread;
thread_local TScriptThread* CurrentPlugin = nullptr;

class TScriptThread : public TWorkerThread {
 public:
  AnsiString dll, variables, parameter, answer;
  HWND owner = nullptr;
  int32_t reserved = 0;

  bool Stopping() const { return Terminated(); }

 protected:
  void Work() override {
    CurrentPlugin = this;
    const bool ownSwitch = IsRedirectedPlugin(dll) && !IsWindows7OrLater();
    if (ownSwitch) DisableFsRedirection(true);
    const int32_t length = Call();
    if (ownSwitch) RevertFsRedirection(true);
    if (length == -1) answer = variables;  // the variables come back unchanged
    CurrentPlugin = nullptr;
  }

 private:
  static int32_t __stdcall Progress(int32_t percent, const char* text) {
    try {
      ReportProgress(text ? text : "", percent, 100, 0);
    } catch (...) {
      // Our exceptions cannot cross the plug-in's frames: a lost report is no reason to stop.
    }
    return CurrentPlugin && CurrentPlugin->Stopping() ? 0 : 1;
  }

  struct TRunArgs {
    TRunTimeExecute run;
    TScriptThread* self;
    char* buffer;
  };

  static int32_t RunOnce(void* p) {
    auto* a = static_cast<TRunArgs*>(p);
    TScriptThread& t = *a->self;
    return a->run(t.owner, t.variables.c_str(), t.parameter.c_str(), &Progress, &t.reserved,
                  a->buffer);
  }

  // One call of the protocol; false when an exception inside the plug-in ended it.
  bool Run(TRunTimeExecute run, char* buffer, int32_t& result) {
    TRunArgs args{run, this, buffer};
    uint32_t code = 0;
    return RunGuarded(&RunOnce, &args, result, code);
  }

  // The two calls of the protocol; the first call's length, -1 when the plug-in failed.
  int32_t Call() {
    HMODULE module = LoadLibraryA(dll.c_str());
    if (!module) return -1;
    auto run = reinterpret_cast<TRunTimeExecute>(
        reinterpret_cast<void*>(GetProcAddress(module, "RunTimeExecute")));
    int32_t length = -1;
    if (run) {
      if (!Run(run, nullptr, length) || !UsablePluginLength(length)) {
        length = -1;
      } else {
        std::vector<char> buffer(size_t(length) + 1, '\0');
        int32_t written = 0;
        // An exception in the second call leaves the answer empty.
        if (Run(run, buffer.data(), written)) {
          buffer.back() = '\0';  // a plug-in that wrote its whole length without the terminator
          answer = buffer.data();
        }
      }
    }
    FreeLibrary(module);
    return length;
  }
};

TWorkerSlot& PluginSlot() {
  static TWorkerSlot slot(kPluginWorker);
  return slot;
}

class TWin32PluginSystem : public TPluginSystem {
 public:
  bool FileExists(const AnsiString& path) override {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  void ShowError(const AnsiString& text) override {
    SetTaskbarProgressState(true, false, false);
    MessageBoxA(reinterpret_cast<HWND>(ParentWindow), text.c_str(), GetWizardTitle().c_str(),
                MB_OK | MB_ICONERROR);
    SetTaskbarProgressState(false, false, false);
  }

  // The commit step's chooser: the same owner and taskbar state.
  bool BrowseForFolder(const AnsiString& title, AnsiString& folder) override {
    return CommitSystem().BrowseForFolder(title, folder);
  }

  TCall Call(const AnsiString& dll, const AnsiString& variables,
             const AnsiString& parameter) override {
    auto worker = std::make_unique<TScriptThread>();
    worker->dll = dll;
    worker->variables = variables;
    worker->parameter = parameter;
    worker->owner = reinterpret_cast<HWND>(ParentWindow);
    const bool mainSwitch = !(IsRedirectedPlugin(dll) && IsWindows7OrLater());
    if (mainSwitch) {
      DisableFsRedirection(false);
      UpdateRegistryViewFlag();
    }
    TCall call;
    try {
      PluginSlot().Start(std::move(worker));
      TWaitResult wait = PluginSlot().Wait();
      if (wait.end != TWorkerEnd::GivenUp)
        call.answer = static_cast<TScriptThread*>(PluginSlot().Current())->answer;
    } catch (...) {
      if (mainSwitch) Restore();
      throw;
    }
    if (mainSwitch) Restore();
    call.cancelled = TextToBool(GetVariable("QORV_IsCancelled"));
    return call;
  }

  TTail CancelTail() override {
    switch (StandardCancelTail("Cancel at Plug-In Time")) {
      case TCancelTail::Leave: return TTail::Leave;
      case TCancelTail::GoOn: return TTail::GoOn;
      default: return TTail::None;
    }
  }

 private:
  static void Restore() {
    SetRegistryView32();
    RevertFsRedirection(false);
  }
};

}  // namespace

TPluginSystem* CreatePlatformPluginSystem() {
  static TWin32PluginSystem system;
  return &system;
}
