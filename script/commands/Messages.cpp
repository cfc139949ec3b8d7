#include "script/commands/Messages.h"

namespace {

const TCommandRow kRows[] = {
    {"System Tray", kNotBuilt, {}},
    {"MessageBox", kNotBuilt, {.declares = {DeclaresIfGiven(5)}}},
    {"MessageBalloon", kNotBuilt, {}},
};

}  // namespace

TCommandRows MessagesCommands() { return kRows; }
