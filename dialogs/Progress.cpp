/*
 * Carries progress from worker threads to the main thread through script variables, and sets the
 * taskbar button from them. ReportProgress writes the values with a tick stamp,
 * ReadProgressVariables fetches them back for display, and the two heartbeat functions compare the
 * stamp with the one last looked at. The taskbar functions share one replaceable button object and
 * return early when it is unavailable. Prompt and overlay choices stay in file-level state, so
 * that a re-apply can repeat them.
 */
#include "dialogs/Progress.h"

#include <stdexcept>

#include "core/VariableManager.h"
#include "dialogs/uDlgAPI.h"
#include "ui/ProgressScale.h"

bool WorkerBusy = false;

namespace {

const char* const kQorvText = "$QORV$";
const char* const kIgnoreText = "$IGNORE$";

TTaskbarButton* g_taskbar = nullptr;

struct TPromptState {
  bool shown = false, error = false;
  bool savedValid = false;
  AnsiString savedMode;
  AnsiString written;  // what the prompt put into PROGRESSMODE
};
TPromptState g_prompt;

int64_t ReadNumber(const char* name, bool lenient) {
  AnsiString text = GetVariable(name);
  int64_t value = 0;
  if (TryStrToInt64(text, value)) return value;
  if (lenient) return 0;
  return StrToInt64(text);  // raises the conversion error
}

void SetDirect(const char* name, const AnsiString& value) {
  ScriptVariables.SetValueLocked(name, value);
}

}  // namespace

#ifndef _WIN32
#include <chrono>
#include <thread>

namespace {
// Filled during static initialisation, which runs on the starting thread before main. Filling it
// at first use instead could record a worker's id.
const std::thread::id g_mainThread = std::this_thread::get_id();
}

uint32_t SystemTickCount() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits: 4294967301 ms comes out as 5, wrapping as the Windows count
  // does.
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool OnMainThread() { return std::this_thread::get_id() == g_mainThread; }

namespace {
class TNoTaskbar : public TTaskbarButton {
 public:
  bool Available() override { return false; }
  void SetState(uintptr_t, TTaskbarState) override {}
  void SetValue(uintptr_t, uint64_t, uint64_t) override {}
};
}  // namespace

TTaskbarButton* CreatePlatformTaskbarButton() {
  static TNoTaskbar none;
  return &none;
}
#endif

TProgressValues ReadProgressVariables() {
  const bool lenient = !OnMainThread();
  TProgressValues v;
  v.text = GetVariable("QORV_thProgressText");
  v.position = ReadNumber("QORV_thProgress", lenient);
  v.maximum = ReadNumber("QORV_thMax", lenient);
  v.minimum = ReadNumber("QORV_thMin", lenient);
  return v;
}

void ReportProgress(const AnsiString& text, int64_t position, int64_t maximum, int64_t minimum) {
  // Stamped before the variables are read: on the main thread a bad number raises in that step,
  // and the heartbeat has still been given.
  SetDirect("QORV_LastDelegateTick", IntToStr(SystemTickCount()));
  TProgressValues v{text, position, maximum, minimum};
  if (text == kQorvText) v = ReadProgressVariables();
  // The range goes with the position: ("Copying", -1, 500, 0) changes the text alone, and the 500
  // is dropped.
  if (v.position != -1) {
    SetDirect("QORV_thMax", IntToStr(v.maximum));
    SetDirect("QORV_thMin", IntToStr(v.minimum));
    SetDirect("QORV_thProgress", IntToStr(v.position));
  }
  if (v.text != kIgnoreText) SetDirect("QORV_thProgressText", v.text);
}

TTaskbarButton& TaskbarButton() {
  if (!g_taskbar) g_taskbar = CreatePlatformTaskbarButton();
  return *g_taskbar;
}

// Only the pointer is kept and nothing here deletes it, so the object must live until it is
// replaced. After null, the next TaskbarButton call fetches the platform's button again.
void SetTaskbarButton(TTaskbarButton* button) { g_taskbar = button; }

TTaskbarState TaskbarStateForMode(const AnsiString& mode) {
  if (mode == "MARQUEE") return tbsIndeterminate;
  if (mode == "ERROR") return tbsError;
  if (mode == "PAUSE") return tbsPaused;
  return tbsNormal;
}

void SetTaskbarProgressState(bool promptShown, bool error, bool reapply) {
  TTaskbarButton& button = TaskbarButton();
  // Without a button neither the flags nor PROGRESSMODE change, so a later re-apply has nothing
  // from this call to repeat.
  if (!button.Available()) return;
  try {
    if (reapply) {
      promptShown = g_prompt.shown;
      error = g_prompt.error;
    } else {
      g_prompt.shown = promptShown;
      g_prompt.error = error;
    }
    if (promptShown) {
      // Saved once per prompt. A second prompt or a re-apply finds "PAUSE" or "ERROR" in the
      // variable, and saving that would lose the script's own mode. From "MARQUEE", two prompts in
      // a row still restore "MARQUEE".
      if (!g_prompt.savedValid) {
        g_prompt.savedMode = GetVariable("PROGRESSMODE");
        g_prompt.savedValid = true;
      }
      g_prompt.written = error ? "ERROR" : "PAUSE";
      SetVariableChecked("PROGRESSMODE", g_prompt.written, "Taskbar Prompt State");
    } else {
      // A second "gone" without a prompt between writes the last saved value again. A mode the
      // script set while the prompt lasted (a balloon does not stop the script) stays.
      if (!g_prompt.savedValid || GetVariable("PROGRESSMODE") == g_prompt.written)
        SetVariableChecked("PROGRESSMODE", g_prompt.savedMode, "Taskbar Prompt State");
      g_prompt.savedValid = false;
    }
    // The mode is read again instead of derived from the flags, so a mode the script set during
    // the prompt reaches the button.
    button.SetState(ParentWindow, TaskbarStateForMode(GetVariable("PROGRESSMODE")));
  } catch (const std::exception&) {
    // The taskbar button is decoration: a failure here must not stop a prompt.
  }
}

namespace {
bool g_overlayShown = false;
}  // namespace

bool TaskbarOverlayShown() { return g_overlayShown; }
bool TaskbarPromptShown() { return g_prompt.shown; }

void SetTaskbarOverlay(bool show, bool reapply) {
  bool& shown = g_overlayShown;
  TTaskbarButton& button = TaskbarButton();
  if (!button.Available()) return;
  try {
    if (reapply) show = shown;
    else shown = show;
    button.SetOverlay(ParentWindow, show, GetVariable("TITLE"));
  } catch (const std::exception&) {
    // Decoration only, as the prompt state.
  }
}

void RefreshTaskbar(uintptr_t window, const TProgressValues& values) {
  TTaskbarButton& button = TaskbarButton();
  if (!button.Available()) return;
  AnsiString mode = GetVariable("PROGRESSMODE");
  if (mode != "MARQUEE") {
    // Normal comes first to end a marquee, then the value; error or paused is applied last and so
    // is the state that remains.
    button.SetState(window, tbsNormal);
    TTaskbarValue v = TaskbarValue(values.position, values.maximum);
    button.SetValue(window, v.completed, v.total);
  } else {
    button.SetState(window, tbsIndeterminate);
  }
  if (mode == "ERROR") button.SetState(window, tbsError);
  if (mode == "PAUSE") button.SetState(window, tbsPaused);
}

bool CancelRequested() { return TextToBool(GetVariable("QORV_IsCancelled")); }

void ResetTaskbarPromptState() { g_prompt = TPromptState(); }

void CopyHeartbeat() {
  ScriptVariables.Lock(true);
  ScriptVariables.SetValue("QORV_LastActiveTick", ScriptVariables.GetValue("QORV_LastDelegateTick"));
  ScriptVariables.Unlock(true);
}

bool TakeHeartbeat() {
  ScriptVariables.Lock(true);
  AnsiString delegate = ScriptVariables.GetValue("QORV_LastDelegateTick");
  // Tested for inequality, not for order, so a stamp that wrapped from 4294967295 to 12 still
  // counts as a new report.
  bool moved = ScriptVariables.GetValue("QORV_LastActiveTick") != delegate;
  if (moved) ScriptVariables.SetValue("QORV_LastActiveTick", delegate);
  ScriptVariables.Unlock(true);
  return moved;
}
