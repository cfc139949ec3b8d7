// Command rows of the family "Shortcuts and file types".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows ShellCommands();
