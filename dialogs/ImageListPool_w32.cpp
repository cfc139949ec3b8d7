#include "dialogs/ImageListPool_w32.h"

#include "base/Forms_w32.h"
#include "dialogs/AboutBox_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/Progress_w32.h"
#include "dialogs/uDlgAPI_w32.h"

namespace {

const ui::TClassInfo& PoolClass() {
  ui::win::RegisterWindowedClasses();
  auto& r = ui::TClassRegistry::Instance();
  if (const ui::TClassInfo* c = r.Find("TImageListPool")) return *c;
  return r.Register("TImageListPool", "TComponent");
}

ui::win::TTimer* MakeTimer(TImageListPool* owner, const char* name, int interval) {
  auto* t = new ui::win::TTimer(owner);
  t->SetName(name);
  t->SetEnabled(false);
  t->SetInterval(interval);
  return t;
}

}  // namespace

TImageListPool::TImageListPool() : ui::TComponent(PoolClass(), nullptr) {
  thzTimer = MakeTimer(this, "thzTimer", 5000);
  thyTimer = MakeTimer(this, "thyTimer", 5000);
  thxTimer = MakeTimer(this, "thxTimer", 5000);
  traxTimer = MakeTimer(this, "traxTimer", 5000);
  tdemTimer = MakeTimer(this, "tdemTimer", 5000);
  traTimer = MakeTimer(this, "traTimer", 5000);
  tfafTimer = MakeTimer(this, "tfafTimer", 5000);
  plugTimer = MakeTimer(this, "plugTimer", 5000);
  Win7Timer = MakeTimer(this, "Win7Timer", 1000);
  Win7Timer->OnTimer = [this](ui::win::TTimer*) { Win7TimerTimer(); };
  spoolTimer = MakeTimer(this, "spoolTimer", 5000);
  TimerWin7 = MakeTimer(this, "TimerWin7", 314);
  TimerWin7->OnTimer = [this](ui::win::TTimer*) { TimerWin7Timer(); };
  // The thumbnail button's clicks arrive as posted command messages.
  Application.OnMessage = [](MSG& msg, bool& handled) {
    if (HandleThumbnailCommand(msg.hwnd, msg.message, msg.wParam)) handled = true;
  };
}

TImageListPool::~TImageListPool() {
  if (ImageListPool == this) {
    ImageListPool = nullptr;
    Application.OnMessage = nullptr;
  }
}

ui::win::TTimer* TImageListPool::Watchdog(std::string_view timerName) {
  return dynamic_cast<ui::win::TTimer*>(FindComponent(timerName));
}

void TImageListPool::StartTimerWin7() {
  ThumbnailAttemptsLeft = kThumbnailAttempts;
  TimerWin7->SetEnabled(true);
}

void TImageListPool::TimerWin7Timer() {
  TimerWin7->SetEnabled(false);
  CreateTaskbarList();
  TTaskbarButton& button = TaskbarButton();
  if (!button.Available()) return;
  bool done = false;
  try {
    done = button.AddThumbnailButton(ParentWindow, "About Brambleworks");
  } catch (const std::exception&) {
    // Retried below, as a refusal.
  }
  // The taskbar button may not exist yet: try again, but not for ever (some shells never take
  // a thumbnail toolbar).
  if (!done && --ThumbnailAttemptsLeft > 0) {
    TimerWin7->SetEnabled(true);
    return;
  }
  if (TaskbarOverlayShown()) SetTaskbarOverlay(false, true);
  if (TaskbarPromptShown()) SetTaskbarProgressState(false, false, true);
}

bool HandleThumbnailCommand(HWND window, UINT msg, WPARAM wParam) {
  if (msg != WM_COMMAND || HIWORD(wParam) != 6144 || window == nullptr ||
      window != reinterpret_cast<HWND>(ParentWindow))
    return false;
  ShowAboutBox(window);
  return true;
}

void TImageListPool::Win7TimerTimer() {
  Win7Timer->SetEnabled(false);
  SetTaskbarProgressState(false, false, false);
}

TImageListPool& SharedPieces() {
  if (!ImageListPool) ImageListPool = new TImageListPool();
  return *ImageListPool;
}
