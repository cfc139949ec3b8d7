// The progress display on Windows: the shown dialog's progress controls and the shell's
// taskbar button.
#pragma once

#include <cstdint>

#include "base/SysUtils.h"
#include "dialogs/Progress.h"

class TPoolTemplate;

// Copies progress into the shown dialog (CurrentDialogName) and the taskbar button; with mirror
// on, QORV_thCancelled follows the cancel request. "$QORV$" takes the values from the progress
// variables. Returns the cancel request. Main thread.
bool RefreshDialogProgress(const AnsiString& text, bool mirrorCancel, int64_t position,
                           int64_t maximum, int64_t minimum);

// The progress controls of one form: Tag 1 texts, bars and gauges show values; Tag 100 bars and
// gauges show their Hint variable as a percentage.
void ApplyProgressToForm(TPoolTemplate& form, const TProgressValues& values);

// Each wizard form's one-second timer: refreshes the shown dialog while a worker is busy.
void DialogProgressTimerTick(TPoolTemplate& form);

// Makes the shell's taskbar list once; missing interfaces leave every taskbar call without
// effect.
void CreateTaskbarList();
