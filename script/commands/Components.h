// Command rows of the family "Components".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows ComponentsCommands();
