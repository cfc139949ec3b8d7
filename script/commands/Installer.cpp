#include "script/commands/Installer.h"

#include "script/commands/Commit.h"

namespace {

const TCommandRow kRows[] = {
    {"Is MSI Setup Installed", kNotBuilt, {.required = 2, .declares = {Declares(2)}}},
    {"Transform Instance", kNotBuilt, {}},
    {"Save Feature Selections", kNotBuilt, {}},
    {"Load Feature Selections", kNotBuilt, {}},
    {"Apply Changes", ApplyChangesLine, {.declares = {DeclaresIfGiven(2)}}},
    {"Apply Patch", ApplyPatchLine, {.declares = {DeclaresIfGiven(1)}}},
};

}  // namespace

TCommandRows InstallerCommands() { return kRows; }
