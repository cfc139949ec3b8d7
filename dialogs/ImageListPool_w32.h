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

  ui::win::TTimer* Watchdog(std::string_view timerName);

 private:
  void Win7TimerTimer();
};

// The run's shared-pieces form, made on first use when InitDialogs has not made it yet.
TImageListPool& SharedPieces();
