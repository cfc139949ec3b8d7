// Command rows of the family "Services, shares and access rights", and the handlers of the
// process, window, service-state, share and access commands. They reach processes, windows
// and services through one seam a test replaces; shares and access lists go through
// core/AccessControl.h.
#pragma once

#include <cstdint>
#include <string>

#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

TCommandRows ServicesCommands();

class TProcessSeam {
 public:
  virtual ~TProcessSeam() = default;
  // The id of the first process whose executable file name is exeName (any case); 0: none.
  virtual uint32_t FindProcess(const std::string& exeName) { return 0; }
  // Debug privilege on, then the process ended with exit code 0; false when it cannot be.
  virtual bool EndProcess(uint32_t id) { return false; }
  // Posts the cancel-mode and close requests to the first top-level window of another process
  // matching both non-empty parts; this process's own windows are never chosen.
  virtual bool CloseWindow(const std::string& classPart, const std::string& titlePart) { return false; }
  // GetServiceState's code: 1 to 7, or 0 / -1 when the manager or the service cannot be opened.
  virtual int ServiceState(const std::string& machine, const std::string& service) { return -1; }
  // File-system redirection off for the package platform while a share changes, and back.
  virtual void EnterShare() {}
  virtual void LeaveShare() {}
};

TProcessSeam& ProcessSeam();
// Replaces the seam (tests); null restores the platform's own.
void SetProcessSeam(TProcessSeam* seam);
TProcessSeam* CreatePlatformProcessSeam();

// "Check Service"'s text for a state code.
AnsiString ServiceStateText(int state);

TFlow DoCheckProcess(TCommandContext& ctx);
TFlow DoTerminateProcess(TCommandContext& ctx);
TFlow DoTerminateProgram(TCommandContext& ctx);
TFlow DoCheckService(TCommandContext& ctx);
TFlow DoCreateShare(TCommandContext& ctx);
TFlow DoDeleteShare(TCommandContext& ctx);
TFlow DoSetAccessControl(TCommandContext& ctx);
