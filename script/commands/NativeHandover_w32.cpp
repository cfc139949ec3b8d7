/*
 * Connects the hand-over seam to the real engine, passing a script line along or running an engine
 * command without one.
 */
#include "backends/native/NativeEngine_w32.h"
#include "script/commands/NativeHandover.h"

namespace {
class TPlatformNativeHandover : public TNativeHandover {
 public:
  bool Run(const AnsiString& action, TNativeLineParams& line, int lineNumber,
           bool deferred) override {
    return RunNativeCommand(action, &line, lineNumber, deferred);
  }
  bool RunCommand(const AnsiString& action) override {
    // Rollback has its own entry point and reports true whenever it returns.
    if (action == "ROLLBACK") {
      RollbackNativeChanges();
      return true;
    }
    return RunNativeCommand(action, nullptr, 0, false);
  }
};
}  // namespace

TNativeHandover* CreatePlatformNativeHandover() { return new TPlatformNativeHandover; }
