#include "script/commands/Shell.h"

namespace {

const TCommandRow kRows[] = {
    {"Create File Type", kNotBuilt, {}},
    {"Advertised File Type", kNotBuilt, {}},
    {"Create Shortcut", kNotBuilt, {}},
    {"Advertised Shortcut", kNotBuilt, {}},
};

}  // namespace

TCommandRows ShellCommands() { return kRows; }
