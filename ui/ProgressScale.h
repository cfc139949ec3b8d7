// How 64-bit progress values fit the 32-bit ranges of progress bars, gauges and the taskbar.
#pragma once

#include <cstdint>

struct TBarValues {
  int32_t maximum, minimum, position;
};

// Values whose maximum exceeds 2147483647 are divided by 1024 (all three alike) until the
// maximum fits; values that still do not fit are held at the 32-bit limits.
TBarValues ScaleForBar(int64_t position, int64_t maximum, int64_t minimum);

// Share done in whole percent (0..100). An empty range (a total of 0: empty files) is complete.
int PercentDone(int64_t position, int64_t minimum, int64_t maximum);

// Completed and total for the taskbar button; an empty total shows a full button.
struct TTaskbarValue {
  uint64_t completed, total;
};
TTaskbarValue TaskbarValue(int64_t position, int64_t maximum);
