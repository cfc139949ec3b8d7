// How an install-type line reaches the native engine: queued for "Apply Changes" or run at once.
// A seam, so that the interpreter's tests record the hand-over; the platform's own runs the
// engine (NativeHandover_w32.cpp).
#pragma once

#include "backends/native/NativeEngine.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

class TNativeHandover {
 public:
  virtual ~TNativeHandover() = default;
  // False when the run was cancelled or failed while ABORTONERROR is true.
  virtual bool Run(const AnsiString& action, TNativeLineParams& line, int lineNumber,
                   bool deferred) {
    return true;
  }
  // One of the engine's own commands ("DELAYEDINSTALL", "UNINSTALL", "ROLLBACK", "PIN",
  // "UNPIN"), run at once without a line.
  virtual bool RunCommand(const AnsiString& action) { return true; }
};

TNativeHandover& NativeHandover();
// Replaces the seam (tests); null restores the platform's own.
void SetNativeHandover(TNativeHandover* seam);
TNativeHandover* CreatePlatformNativeHandover();

// The line's parameters as the engine reads them: a position past the line's list is empty.
class TContextLineParams : public TNativeLineParams {
 public:
  explicit TContextLineParams(TCommandContext& ctx) : ctx_(ctx) {}
  AnsiString Raw(int n) override;

 private:
  TCommandContext& ctx_;
};

