// The retry loop of the action blocks, shared by the files that hold them.
#pragma once

#include "backends/native/NativeEngine.h"

template <class Op>
bool TNativeRun::RetryLoop(Op op, const AnsiString& object, bool& aborted) {
  aborted = false;
  for (;;) {
    uint32_t code = 0;
    if (op(code)) return true;
    // A copy stopped by a cancel asks nothing: the block ends.
    if (copyStopped_) {
      aborted = true;
      return false;
    }
    bool retry = false;
    aborted = HandleError(host_.ErrorText(code) + "\r\r" + object, retry, code);
    if (aborted) return false;
    // A stop request ends the retries, or a lasting fault would spin here for ever.
    if (host_.Terminated()) {
      aborted = true;
      return false;
    }
    if (!retry) return false;
  }
}
