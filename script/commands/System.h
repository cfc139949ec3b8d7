// Command rows of the family "System settings".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows SystemCommands();
