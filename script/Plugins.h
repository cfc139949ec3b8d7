// Commands served by the setup's plug-in DLLs: the DLL's path for a line, the call on the
// plug-in worker, and the answer, which replaces the whole variable store. Platform-neutral:
// the file test, the box and the call itself go through TPluginSystem.
#pragma once

#include <cstdint>

#include "base/SysUtils.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

// The call protocol's size limit: a first answer longer than this is a failure, not an
// allocation.
inline constexpr int32_t kMaxPluginAnswer = 64 * 1024 * 1024;

class TPluginSystem {
 public:
  enum class TTail { None, GoOn, Leave };
  struct TCall {
    AnsiString answer;       // empty: the plug-in gave none
    bool cancelled = false;  // the cancel request stood when the wait ended
  };
  virtual ~TPluginSystem() = default;
  virtual bool FileExists(const AnsiString& path) { return false; }
  // The error box, owned by the wizard's window, with the taskbar button paused while it shows.
  virtual void ShowError(const AnsiString& text) {}
  // The folder chooser, owned by the wizard's window, with the taskbar button paused while it
  // shows; false when cancelled.
  virtual bool BrowseForFolder(const AnsiString& title, AnsiString& folder) { return false; }
  // Runs the DLL's RunTimeExecute on the plug-in worker while the main thread waits.
  virtual TCall Call(const AnsiString& dll, const AnsiString& variables,
                     const AnsiString& parameter) {
    return {variables, false};
  }
  // The cancel tail of the plug-in worker ("Setup cancelled", ABORTONERROR).
  virtual TTail CancelTail() { return TTail::None; }
};

TPluginSystem& PluginSystem();
// Replaces the seam (tests); null restores the platform's own.
void SetPluginSystem(TPluginSystem* system);
TPluginSystem* CreatePlatformPluginSystem();

// The DLL a plug-in line calls.
AnsiString PluginDllPath(TCommandContext& ctx);
// Cache mode 3, a line with media whose DLL is missing: the setup's sources are looked for
// again (the installed product's setup folder, the "/p=" folder, the data folder), then, unless
// silent, asked for until a folder with the product's marker is chosen. The DLL's path after
// the search; raises "sources not found" when they stay missing and ABORTONERROR is true.
AnsiString FindPluginAtSources(TCommandContext& ctx, const AnsiString& dll);
// One plug-in line; Leave when the statement loop ends (a cancel with ABORTONERROR).
TFlow RunPluginCommand(TCommandContext& ctx);

// The plug-in protocol's answer length as the first call gave it: usable for the second call
// (0 to the cap), or a failure.
bool UsablePluginLength(int32_t length);
// An answer that can replace the store: NAME, VALUE pairs of comma text.
bool IsPluginAnswer(const AnsiString& answer);
