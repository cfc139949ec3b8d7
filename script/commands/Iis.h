// Command rows of the family "IIS sites and virtual folders".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows IisCommands();
