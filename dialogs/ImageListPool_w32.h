// The hidden form of shared pieces: one per run (InitDialogs makes it, FreeDialogs frees it).
// Here: the watchdog timer of each kind of worker and the taskbar's prompt timer.
#pragma once

#include <string_view>

#include "ui/Components.h"
#include "ui/Controls_w32.h"

class TImageListPool : public ui::TComponent {
 public:
  TImageListPool();
  ~TImageListPool() override;

  // Watchdogs, disabled, 5000 ms each (the waiting loops arm them, Workers_w32.h).
  ui::win::TTimer* thzTimer = nullptr;   // media copy
  ui::win::TTimer* thyTimer = nullptr;   // media download
  ui::win::TTimer* thxTimer = nullptr;   // media extraction
  ui::win::TTimer* traxTimer = nullptr;  // run as another user
  ui::win::TTimer* tdemTimer = nullptr;  // archive extraction
  ui::win::TTimer* traTimer = nullptr;   // run program
  ui::win::TTimer* tfafTimer = nullptr;  // file search
  ui::win::TTimer* plugTimer = nullptr;  // plug-in call
  ui::win::TTimer* spoolTimer = nullptr; // native engine
  // Ends the taskbar's prompt state when a balloon has timed out; its starter sets the interval.
  ui::win::TTimer* Win7Timer = nullptr;

  // Sets up the taskbar button's thumbnail toolbar (a dialog's show starts it on Windows 7 and
  // later), 314 ms; retried while the shell refuses, at most kThumbnailAttempts times a show.
  ui::win::TTimer* TimerWin7 = nullptr;
  static constexpr int kThumbnailAttempts = 32;
  int ThumbnailAttemptsLeft = 0;
  void StartTimerWin7();
  void TimerWin7Timer();

  ui::win::TTimer* Watchdog(std::string_view timerName);

 private:
  void Win7TimerTimer();
};

// A command message (273) to ParentWindow from the thumbnail button (notification code 6144)
// shows the About box; true when msg was one.
bool HandleThumbnailCommand(HWND window, UINT msg, WPARAM wParam);

// The run's shared-pieces form, made on first use when InitDialogs has not made it yet.
TImageListPool& SharedPieces();
