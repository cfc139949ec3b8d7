/*
 * Runs the script's message box, balloon and tray commands by turning line parameters into calls
 * on one shared TMessageSeam. MessageSeam() creates the platform's seam on first use and
 * SetMessageSeam swaps it, so the handlers fetch it anew for each command. The message box waits
 * for an answer and stores it in parameter 5; the balloon returns at once and leaves its prompt
 * state to a timer.
 */
#include "script/commands/Messages.h"

#include "core/VariableManager.h"
#include "dialogs/uDlgAPI.h"
#include "script/commands/CommandContext.h"

namespace {

// Null until the first MessageSeam() or SetMessageSeam() call and never null after it; the object
// is not deleted here.
TMessageSeam* g_seam = nullptr;

// Message box styles of windows.h, kept here so the rules stay platform-neutral.
constexpr uint32_t kIcons[] = {0x40 /* information */, 0x20 /* question */,
                               0x30 /* exclamation */, 0x10 /* stop */};
// The index is the script's number and the value is the style, so number 4 gives 4 (yes, no) but
// number 5 gives 3 (yes, no, cancel).
constexpr uint32_t kButtons[] = {2 /* abort, retry, ignore */, 0 /* OK */, 1 /* OK, cancel */,
                                 5 /* retry, cancel */, 4 /* yes, no */, 3 /* yes, no, cancel */};

// All parameters are read before the silent check, so their conversions run in silent mode too. A
// silent run then leaves the result variable untouched.
TFlow DoMessageBox(TCommandContext& ctx) {
  const AnsiString caption = ctx.Localized(1, 1);
  const AnsiString text = ctx.Localized(2, 2);
  const int icon = StrToInt(ctx.Raw(3));
  const int buttons = StrToInt(ctx.Raw(4));
  if (SilentMode) return TFlow::Next;
  // An icon or button number out of range adds nothing: no icon, the OK button.
  uint32_t flags = icon >= 0 && icon < 4 ? kIcons[icon] : 0;
  // Icon 2 with buttons 4 gives 0x30 | 4 = 0x34.
  if (buttons >= 0 && buttons < 6) flags |= kButtons[buttons];
  TMessageSeam& seam = MessageSeam();
  seam.PromptState(true, icon == 3);
  int result = seam.ShowBox(ParentWindow, text, caption, flags);
  // The owner may be gone.
  if (result == 0) result = seam.ShowBox(0, text, caption, flags);
  seam.PromptState(false, false);
  ctx.SetPlainResult(5, MessageBoxAnswer(result));
  return TFlow::Next;
}

TFlow DoMessageBalloon(TCommandContext& ctx) {
  const AnsiString title = ctx.Localized(1, 1);
  const AnsiString text = ctx.Localized(2, 2);
  const int icon = StrToInt(ctx.Raw(3));
  const int seconds = BalloonSeconds(ctx.Raw(4));
  if (SilentMode) return TFlow::Next;
  TMessageSeam& seam = MessageSeam();
  seam.ShowTrayIcon(GetVariable("TITLE"));
  seam.PromptState(true, false);
  // Nothing here switches the prompt state off again; the handler does not wait, so this timer has
  // to do it.
  seam.StartBalloonTimer(seconds * 1000);
  if (seam.NewerBalloons()) {
    seam.ShowBalloon(title, text, icon, seconds * 1000);
  } else {
    // Information 0 becomes 1, warning 1 becomes 3, error 2 becomes 0 and anything else -1; this
    // component takes seconds, not milliseconds.
    seam.ShowOldBalloon(title, text, icon == 0 ? 1 : icon == 1 ? 3 : icon == 2 ? 0 : -1, seconds);
  }
  return TFlow::Next;
}

// Parameters 1 to 4 are independent switches, tested in order against the exact text TRUE. With 1
// and 3 both set, the wizard is hidden and then restored.
TFlow DoSystemTray(TCommandContext& ctx) {
  TMessageSeam& seam = MessageSeam();
  auto asked = [&](int n) { return ctx.Raw(n) == "TRUE"; };
  auto showIcon = [&] {
    if (SilentMode) return;
    seam.ShowTrayIcon(GetVariable("TITLE"));
    seam.SetOverlay(true);
  };
  auto restore = [&] {
    seam.RestoreWizard(ParentWindow);
    HiddenToTray = false;
  };
  if (asked(1)) {
    showIcon();
    seam.HideWizard(ParentWindow);
    HiddenToTray = true;
  }
  if (asked(2)) showIcon();
  if (asked(3)) restore();
  if (asked(4)) {
    seam.HideTrayIcon();
    seam.SetOverlay(false);
    restore();
  }
  return TFlow::Next;
}

const TCommandRow kRows[] = {
    {"System Tray", DoSystemTray, {}},
    {"MessageBox", DoMessageBox, {.declares = {DeclaresIfGiven(5)}}},
    {"MessageBalloon", DoMessageBalloon, {}},
};

}  // namespace

TMessageSeam& MessageSeam() {
  if (g_seam == nullptr) g_seam = CreatePlatformMessageSeam();
  return *g_seam;
}

void SetMessageSeam(TMessageSeam* seam) { g_seam = seam ? seam : CreatePlatformMessageSeam(); }

#ifndef _WIN32
TMessageSeam* CreatePlatformMessageSeam() {
  static TMessageSeam none;
  return &none;
}
#endif

// The index is the Windows result: 1 gives "OK", 6 gives "YES", and 0 or 8 gives an empty text.
AnsiString MessageBoxAnswer(int result) {
  static const char* const kAnswers[] = {"", "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES",
                                         "NO"};
  return result > 0 && result < 8 ? AnsiString(kAnswers[result]) : AnsiString();
}

// "20" stays 20, "5" is raised to 10, "45" is cut to 30, and "abc" gives 10.
int BalloonSeconds(const AnsiString& text) {
  int32_t seconds = 10;
  if (!TryStrToInt(text, seconds)) seconds = 10;
  return seconds < 10 ? 10 : seconds > 30 ? 30 : seconds;
}

void HideTrayIconIfVisible() { MessageSeam().HideTrayIcon(); }

TCommandRows MessagesCommands() { return kRows; }
