// Command rows of the family "Messages and the tray icon".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows MessagesCommands();
