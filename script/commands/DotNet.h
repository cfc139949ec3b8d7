// Command rows of the family ".NET assemblies".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows DotNetCommands();
