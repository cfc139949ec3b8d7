/*
 * Supplies the command table for the environment, 64-bit mode and system queries; the two query
 * commands also declare parameter 1, which receives their answer.
 */
#include "script/commands/System.h"

#include "script/commands/SystemQueries.h"
#include "script/commands/Changes.h"
#include "script/commands/DotNet.h"

namespace {

const TCommandRow kRows[] = {
    {"Set Environment", SetEnvironmentLine, {}},
    {"Set 64 Bit Mode", DoSet64BitMode, {}},
    {"Get OS or SP Level", DoGetOsOrSpLevel, {.declares = {Declares(1)}}},
    {"Get System Settings", DoGetSystemSettings, {.declares = {Declares(1)}}},
};

}  // namespace

TCommandRows SystemCommands() { return kRows; }
