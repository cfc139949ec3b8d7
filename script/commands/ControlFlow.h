// The block keywords ("If", "Else If", "Else", "End", "While", "Wend", "Repeat", "Until",
// "Break", "Continue", "Wizard Loop"), "GoTo Label", "Comment" and "Ignore". The skipping that
// follows a false condition belongs to the statement loop's fetch (script/ScriptRun.cpp); these
// handlers set the run state it reads and make the loop jumps.
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows ControlFlowCommands();
