// Command rows of the family "Scheduled tasks".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows TasksCommands();
