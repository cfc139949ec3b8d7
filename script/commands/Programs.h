// Command rows of the family "Programs and processes".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows ProgramsCommands();
