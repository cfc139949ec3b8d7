// Command rows of the family "Registry".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows RegistryCommands();
