// Command rows of the family "Scheduled tasks": "Schedule Task" and "Delete Scheduled Task".
// They reach the system's scheduler through a seam, so that tests see what a line asks for.
#pragma once

#include "backends/tasks/TaskRequest.h"
#include "script/commands/CommandRow.h"

class TTaskSeam {
 public:
  virtual ~TTaskSeam() = default;
  virtual void Schedule(const TTaskRequest& request) {}
  virtual void Delete(const AnsiString& name, const AnsiString& computer) {}
};

TTaskSeam& TaskSeam();
// Replaces the seam (tests); null restores the platform's own.
void SetTaskSeam(TTaskSeam* seam);
TTaskSeam* CreatePlatformTaskSeam();

TCommandRows TasksCommands();
