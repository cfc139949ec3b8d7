// Command rows of the family "Variables and texts".
#pragma once

#include "script/commands/CommandRow.h"

// "Set Variable" NAME$QORV$QORV$TRUE keeps NAME in the state file ($QORV$QORV$FALSE: not).
inline constexpr const char* kPersistMarker = "$QORV$QORV$";

TCommandRows VariablesCommands();
