#include "script/commands/Installer.h"

namespace {

const TCommandRow kRows[] = {
    {"Is MSI Setup Installed", kNotBuilt, {.required = 2, .declares = {Declares(2)}}},
    {"Transform Instance", kNotBuilt, {}},
    {"Save Feature Selections", kNotBuilt, {}},
    {"Load Feature Selections", kNotBuilt, {}},
    {"Apply Changes", kNotBuilt, {.declares = {DeclaresIfGiven(2)}}},
    {"Apply Patch", kNotBuilt, {.declares = {DeclaresIfGiven(1)}}},
};

}  // namespace

TCommandRows InstallerCommands() { return kRows; }
