// "Terminate Install" and "Terminate with Exit Code": both leave the statement loop; the second
// sets the process exit code first.
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows ExitCommands();
