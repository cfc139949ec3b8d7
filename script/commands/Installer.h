// Command rows of the family "Applying changes and installer packages".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows InstallerCommands();
