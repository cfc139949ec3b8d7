// "Reboot Computer", "Reboot and Resume" and "Reboot and Login": the resume entry that runs the
// setup again after the restart, and the restart request. Both go through a seam so that tests
// record them; the platform's own seam writes the registry and asks Windows to restart.
#pragma once

#include "base/SysUtils.h"
#include "script/commands/CommandRow.h"

struct TResumeEntry {
  bool allUsers = false;  // HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER
  bool runOnce = false;   // the RunOnce key ("Reboot and Resume"), else Run ("Reboot and Login")
  AnsiString name;        // the eight hexadecimal digits of the product code
  AnsiString command;     // quoted program path, then the command-line arguments
};

class TRebootSeam {
 public:
  virtual ~TRebootSeam() = default;
  // Creates the key when missing and writes the value; raises when it cannot.
  virtual void WriteResumeEntry(const TResumeEntry& entry) {}
  // Asks the system to restart; its failure is not reported.
  virtual void RequestReboot() {}
};

TRebootSeam& RebootSeam();
// Replaces the seam (tests); null restores the platform's own.
void SetRebootSeam(TRebootSeam* seam);
TRebootSeam* CreatePlatformRebootSeam();

// Characters 2 to 9 of the product code: the digits after the opening brace.
AnsiString ResumeValueName(const AnsiString& productCode);
// The program path in double quotes, followed by a blank and the arguments when there are any.
AnsiString ResumeCommand(const AnsiString& program, const AnsiString& arguments);

// The command bodies; the interpreter leaves its statement loop after each.
void RebootComputer();
// Writes the resume entry (errors ignored), then restarts like RebootComputer.
void RebootAndResume(bool runOnce);

TCommandRows RebootCommands();
