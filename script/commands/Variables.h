// Command rows of the family "Variables and texts".
#pragma once

#include "script/VariableText.h"
#include "script/commands/CommandRow.h"

// "Set Variable" NAME$QORV$QORV$TRUE keeps NAME in the state file ($QORV$QORV$FALSE: not).
inline constexpr const char* kPersistMarker = "$QORV$QORV$";

// Generator values of "Mathematics"; zero at the start of every run.
extern TMathGenerator MathGenerator;

TCommandRows VariablesCommands();
