#include "backends/native/NativeEngine_w32.h"
#include "script/commands/NativeHandover.h"

namespace {
class TPlatformNativeHandover : public TNativeHandover {
 public:
  bool Run(const AnsiString& action, TNativeLineParams& line, int lineNumber,
           bool deferred) override {
    return RunNativeCommand(action, &line, lineNumber, deferred);
  }
};
}  // namespace

TNativeHandover* CreatePlatformNativeHandover() { return new TPlatformNativeHandover; }
