// "Display Dialog" and "Hide Dialog": the wizard dialogs through the host's dialog runtime.
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows DialogsCommands();
