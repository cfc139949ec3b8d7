#include "script/commands/System.h"

#include "script/commands/Changes.h"

namespace {

const TCommandRow kRows[] = {
    {"Set Environment", SetEnvironmentLine, {}},
    {"Set 64 Bit Mode", kNotBuilt, {}},
    {"Get OS or SP Level", kNotBuilt, {.declares = {Declares(1)}}},
    {"Get System Settings", kNotBuilt, {.declares = {Declares(1)}}},
};

}  // namespace

TCommandRows SystemCommands() { return kRows; }
