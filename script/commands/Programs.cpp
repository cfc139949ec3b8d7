/*
 * Lists the script's process and program commands in a constant table that pairs each command name
 * with its handler and, for some, a declared parameter number; ProgramsCommands hands that table
 * out.
 */
#include "script/commands/Programs.h"

#include "script/commands/ProgramRuns.h"
#include "script/commands/Services.h"

namespace {

const TCommandRow kRows[] = {
    {"Check Process", DoCheckProcess, {.declares = {DeclaresIfGiven(2)}}},
    {"Terminate Process", DoTerminateProcess, {.declares = {DeclaresIfGiven(2)}}},
    {"Terminate Program", DoTerminateProgram, {}},
    {"Run Program As", DoRunProgramAs, {.declares = {DeclaresIfGiven(8)}}},
    {"Run Light Mode Setup", DoRunLightModeSetup, {.declares = {Declares(2)}}},
    {"Run Program", DoRunProgram, {.declares = {DeclaresIfGiven(4)}}},
};

}  // namespace

TCommandRows ProgramsCommands() { return kRows; }
