// Command rows of the family "Services, shares and access rights".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows ServicesCommands();
