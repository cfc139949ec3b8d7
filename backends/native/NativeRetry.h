// The retry loop and the registry-view guard of the action blocks, shared by the files that
// hold them.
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

// Package view for one block, 32-bit view again on every way out.
class TPackageView {
 public:
  explicit TPackageView(TNativeHost& host) : host_(host) { host_.SetPackageView(); }
  ~TPackageView() { host_.ResetRegistryView(); }

 private:
  TNativeHost& host_;
};
