// Command rows of the family "Setup media".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows MediaCommands();
