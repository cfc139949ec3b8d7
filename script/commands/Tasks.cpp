#include "script/commands/Tasks.h"

namespace {

const TCommandRow kRows[] = {
    {"Delete Scheduled Task", kNotBuilt, {}},
    {"Schedule Task", kNotBuilt, {}},
};

}  // namespace

TCommandRows TasksCommands() { return kRows; }
