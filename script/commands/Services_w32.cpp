// The process, window and service calls of the process and service commands, and the
// redirection switch of the share commands.
#include <windows.h>

#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"
#include "script/commands/Services.h"

namespace {

class TWin32ProcessSeam : public TProcessSeam {
 public:
  uint32_t FindProcess(const std::string& exeName) override { return FindProcessId(exeName); }
  bool EndProcess(uint32_t id) override {
    SetPrivilege("SeDebugPrivilege", true);
    return TerminateProcessById(id, 0);
  }
  bool CloseWindow(const std::string& classPart, const std::string& titlePart) override {
    return FindWindowByText(classPart, titlePart, true, true);
  }
  int ServiceState(const std::string& machine, const std::string& service) override {
    return GetServiceState(machine, service);
  }
  void EnterShare() override { DisableFsRedirection(false); }
  void LeaveShare() override { RevertFsRedirection(false); }
};

}  // namespace

TProcessSeam* CreatePlatformProcessSeam() {
  static TWin32ProcessSeam seam;
  return &seam;
}
