// "Run Program", "Run Light Mode Setup", "Run Program As", "Extract 7Zip Archive" and "Find All
// Files": the handlers read their lines and write their results here; the runs themselves (the
// current-folder changes, the workers and their waits, the cancel tail) go through a seam, whose
// platform form is in ProgramRuns_w32.cpp. Tests put a recording fake in its place.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Classes.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

struct TRunAsRequest {
  AnsiString program, folder, arguments;
  int showMode = 0;
  AnsiString user, domain, password, environment;
  bool wait = false;
};

// leave: the cancel tail ends the statement loop; no result is written then.
struct TRunOutcome {
  int32_t exitCode = 0;
  bool leave = false;
};

struct TExtractRequest {
  AnsiString archive, target, password;
  bool overwriteAll = false;
  bool modeFlag = false;
};

struct TExtractOutcome {
  bool success = false;
  AnsiString errorText;
  bool leave = false;
};

struct TFindOutcome {
  std::unique_ptr<TStringList> list;
  bool leave = false;
};

class TProgramRuns {
 public:
  virtual ~TProgramRuns() = default;
  virtual TRunOutcome RunProgram(const AnsiString& program, const AnsiString& arguments,
                                 bool hidden, bool wait) {
    return {};
  }
  // -1 as exit code when the file cannot be made a runnable setup (nothing runs then).
  virtual TRunOutcome RunLightModeSetup(const AnsiString& setupFile, const AnsiString& arguments,
                                        bool wait) {
    return {};
  }
  virtual TRunOutcome RunProgramAs(const TRunAsRequest& request) { return {}; }
  virtual TExtractOutcome ExtractArchive(const TExtractRequest& request) { return {}; }
  virtual TFindOutcome FindFiles(const AnsiString& pathWithMask, bool recurse,
                                 bool includeFolders) {
    return {};
  }
};

TProgramRuns& ProgramRuns();
// Replaces the seam (tests); null restores the platform's own.
void SetProgramRuns(TProgramRuns* seam);
TProgramRuns* CreatePlatformProgramRuns();

// The user name that asks for the desktop shell's token instead of another account.
inline constexpr const char* kShellTokenUser = "$QORV_UAC$";

// Percent shown for an archive entry: done * 100 / total + 1, at most 100. A total of 0 (an
// empty entry) shows 100: it is complete as soon as it starts.
int DirectExtractPercent(uint64_t done, uint64_t total);
// "<file name without folder>, <percent>% complete" (the engine's message for the tail).
AnsiString DirectExtractText(const AnsiString& fileName, int percent);

TFlow DoRunProgram(TCommandContext& ctx);
TFlow DoRunLightModeSetup(TCommandContext& ctx);
TFlow DoRunProgramAs(TCommandContext& ctx);
TFlow DoExtract7ZipArchive(TCommandContext& ctx);
TFlow DoFindAllFiles(TCommandContext& ctx);
