// Platform-neutral rules of the launch helpers: the show-mode table, the environment block, the
// result codes and the order of the de-elevated launch (over a seam, so that every branch can be
// run with a fake; ProcessLaunch_w32.h holds the launchers themselves).
#pragma once
#include <cstdint>
#include <string>

// Launch results: a program's exit code (32-bit signed) or one of these.
constexpr int kLaunchShellFailed = -1;      // the shell started nothing; no logon launcher
constexpr int kLaunchOpenShell = -7;        // the desktop shell's process could not be opened
constexpr int kLaunchOpenShellToken = -8;   // ... its token could not be opened
constexpr int kLaunchDuplicateToken = -9;   // ... nor duplicated
constexpr int kLaunchRemovePrivileges = -10;
constexpr int kLaunchCreateFailed = -11;    // process creation failed
constexpr int kStillRunning = 259;          // the exit code of a program that still runs
constexpr int kLaunchCancelled = -314;      // what a cancelled run-program command stores

constexpr uint32_t kIntegrityMedium = 0x2000;
constexpr uint32_t kIntegrityHigh = 0x3000;

// Window state (SW_ value) for a show mode: 0 shown, 1 hidden, 2 maximised, 3 minimised,
// 4 minimised without activation, anything else normal.
int ShowModeWindowState(int showMode);

// The CR LF separated NAME=value lines as a block: each line ends with NUL, the block with a
// further NUL. Empty lines are skipped (an empty line must not end the block early). Empty
// result: no line given, the program inherits the engine's environment.
std::string EnvironmentBlock(const std::string& text);

// '"' + program + '" ' + arguments: the command line of "Run Program As".
std::string QuotedCommandLine(const std::string& program, const std::string& arguments);

// The privileges a de-elevated program's token loses, in the order they are removed.
extern const char* const kRemovedPrivileges[18];

// What the de-elevated launch needs from the system. The platform's own holds the handles it
// opened and closes them all when it is destroyed, whatever step failed.
class TDeElevationSystem {
 public:
  virtual ~TDeElevationSystem() = default;
  virtual unsigned MajorVersion() = 0;
  // The process of the desktop shell's window ("Progman"); false when there is none.
  virtual bool FindShell(uint32_t& processId) = 0;
  virtual bool IntegrityLevel(uint32_t processId, uint32_t& level) = 0;
  virtual bool OwnIntegrityLevel(uint32_t& level) = 0;
  virtual bool EnableDebugPrivilege() = 0;
  virtual bool OpenShellProcess(uint32_t processId) = 0;
  virtual bool OpenShellToken() = 0;
  virtual bool DuplicateShellToken() = 0;
  virtual bool RemovePrivileges() = 0;
  // Starts the program with the copied token; false when that is impossible or fails.
  virtual bool StartWithToken(const std::string& commandLine, const std::string& environment,
                              int showMode) = 0;
  // Optional wait for the program started with the token, then its exit code.
  virtual int FinishStarted(bool wait) = 0;
  // The ordinary launch with the engine's own token.
  virtual int RunNormally(const std::string& commandLine, const std::string& folder,
                          const std::string& environment, bool wait, int showMode) = 0;
};

// Runs the program with the shell's token when the engine is high and the shell medium (Vista
// and later), otherwise normally. A token launch that cannot start gives -11, never 0.
int RunDeElevatedWith(TDeElevationSystem& system, const std::string& commandLine,
                      const std::string& folder, const std::string& environment, bool wait,
                      int showMode);
