/*
 * Registers three restart commands and carries them out through one replaceable seam object. The
 * two resuming commands first build an entry from the product code, the program path and the
 * command-line arguments, pass it to the seam and then ask for the restart; the plain one only
 * asks. All three handlers return TFlow::Leave.
 */
#include "script/commands/Reboot.h"

#include "core/VariableManager.h"
#include "script/ScriptHost.h"
#include "script/mscriptexec.h"

namespace {

TRebootSeam* g_override = nullptr;

TFlow DoRebootComputer(TCommandContext&) {
  RebootComputer();
  return TFlow::Leave;
}

TFlow DoRebootAndResume(TCommandContext&) {
  RebootAndResume(true);
  return TFlow::Leave;
}

TFlow DoRebootAndLogin(TCommandContext&) {
  RebootAndResume(false);
  return TFlow::Leave;
}

const TCommandRow kRows[] = {
    {"Reboot Computer", DoRebootComputer, {}},
    {"Reboot and Resume", DoRebootAndResume, {}},
    {"Reboot and Login", DoRebootAndLogin, {}},
};

}  // namespace

TCommandRows RebootCommands() { return kRows; }

// A seam set by SetRebootSeam wins on each call; the platform's own is created at first need and
// then kept.
TRebootSeam& RebootSeam() {
  if (g_override != nullptr) return *g_override;
  static TRebootSeam* platform = CreatePlatformRebootSeam();
  return *platform;
}

void SetRebootSeam(TRebootSeam* seam) { g_override = seam; }

#ifndef _WIN32
TRebootSeam* CreatePlatformRebootSeam() {
  static TRebootSeam seam;
  return &seam;
}
#endif

AnsiString ResumeValueName(const AnsiString& productCode) { return Copy(productCode, 2, 8); }

// The quotes keep a path with blanks in one piece: C:\My App\s.exe with the argument /q gives
// "C:\My App\s.exe" /q.
AnsiString ResumeCommand(const AnsiString& program, const AnsiString& arguments) {
  AnsiString command = "\"" + program + "\"";
  if (!arguments.empty()) command += " " + arguments;
  return command;
}

void RebootComputer() { RebootSeam().RequestReboot(); }

void RebootAndResume(bool runOnce) {
  try {
    TResumeEntry entry;
    entry.allUsers = TextToBool(GetVariable("ALLUSERS"));
    entry.runOnce = runOnce;
    entry.name = ResumeValueName(ProductCode);
    AnsiString program = SfxPathArg.empty() ? ScriptHost().ExeFile() : AnsiString(SfxPathArg);
    entry.command = ResumeCommand(program, CommandLineArgs);
    RebootSeam().WriteResumeEntry(entry);
  } catch (...) {
    // The restart is asked for even when the setup could not register itself.
  }
  RebootComputer();
}
