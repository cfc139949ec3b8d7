/*
 * Holds the rules of a program launch that need no system call: window-state mapping, environment
 * and command-line text, and the choice between a normal and a de-elevated start.
 * RunDeElevatedWith drives a TDeElevationSystem in a fixed order, in which each step relies on
 * what the one before it opened. Command line, environment and show mode pass through it
 * unchanged; the platform side turns them into system values.
 */
#include "core/ProcessLaunch.h"

int ShowModeWindowState(int showMode) {
  switch (showMode) {
    case 0: return 5;  // SW_SHOW
    case 1: return 0;  // SW_HIDE
    case 2: return 3;  // SW_SHOWMAXIMIZED
    case 3: return 2;  // SW_SHOWMINIMIZED
    case 4: return 7;  // SW_SHOWMINNOACTIVE
    default: return 1;  // SW_SHOWNORMAL
  }
}

std::string EnvironmentBlock(const std::string& text) {
  std::string block;
  size_t start = 0;
  // "A=1\r\n\r\nB=2" gives A=1, NUL, B=2, NUL, NUL: the second pass finds end equal to start (5)
  // and adds nothing. The last line needs no CR LF, since end then becomes the text's size and
  // start moves past it, ending the loop.
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      block.append(text, start, end - start);
      block += '\0';
    }
    start = end + 2;
  }
  if (!block.empty()) block += '\0';
  return block;
}

std::string QuotedCommandLine(const std::string& program, const std::string& arguments) {
  return "\"" + program + "\" " + arguments;
}

// External linkage comes from the header's extern declaration; a const array is otherwise private
// to its source file.
const char* const kRemovedPrivileges[18] = {
    "SeCreateGlobalPrivilege",        "SeBackupPrivilege",
    "SeCreatePagefilePrivilege",      "SeCreateSymbolicLinkPrivilege",
    "SeDebugPrivilege",               "SeImpersonatePrivilege",
    "SeIncreaseBasePriorityPrivilege", "SeIncreaseQuotaPrivilege",
    "SeLoadDriverPrivilege",          "SeManageVolumePrivilege",
    "SeProfileSingleProcessPrivilege", "SeRemoteShutdownPrivilege",
    "SeRestorePrivilege",             "SeSecurityPrivilege",
    "SeSystemEnvironmentPrivilege",   "SeSystemProfilePrivilege",
    "SeSystemtimePrivilege",          "SeTakeOwnershipPrivilege",
};

int RunDeElevatedWith(TDeElevationSystem& system, const std::string& commandLine,
                      const std::string& folder, const std::string& environment, bool wait,
                      int showMode) {
  if (system.MajorVersion() > 5) {
    uint32_t shellId = 0, shellLevel = 0, ownLevel = 0;
    bool shellKnown = system.FindShell(shellId) && system.IntegrityLevel(shellId, shellLevel);
    bool ownKnown = system.OwnIntegrityLevel(ownLevel);
    // Until this test passes, any failed query leads to the normal launch. Once it has passed, a
    // failed step returns its own code and never falls back, so the program is not started with
    // the high token by accident.
    if (ownKnown && ownLevel == kIntegrityHigh && shellKnown && shellLevel == kIntegrityMedium &&
        system.EnableDebugPrivilege()) {
      if (!system.OpenShellProcess(shellId)) return kLaunchOpenShell;
      if (!system.OpenShellToken()) return kLaunchOpenShellToken;
      if (!system.DuplicateShellToken()) return kLaunchDuplicateToken;
      if (!system.RemovePrivileges()) return kLaunchRemovePrivileges;
      if (!system.StartWithToken(commandLine, environment, showMode)) return kLaunchCreateFailed;
      return system.FinishStarted(wait);
    }
  }
  return system.RunNormally(commandLine, folder, environment, wait, showMode);
}
