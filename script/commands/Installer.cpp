/*
 * Ties the script command names of this family to their handlers and says which parameters a line
 * may declare, such as parameter 2 of "Is MSI Setup Installed", the one row with a required count.
 */
#include "script/commands/Installer.h"

#include "script/commands/Commit.h"
#include "script/commands/DotNet.h"

namespace {

const TCommandRow kRows[] = {
    {"Is MSI Setup Installed", DoIsMsiSetupInstalled, {.required = 2, .declares = {Declares(2)}}},
    {"Transform Instance", DoTransformInstance, {}},
    {"Save Feature Selections", DoSaveFeatureSelections, {}},
    {"Load Feature Selections", DoLoadFeatureSelections, {}},
    {"Apply Changes", ApplyChangesLine, {.declares = {DeclaresIfGiven(2)}}},
    {"Apply Patch", ApplyPatchLine, {.declares = {DeclaresIfGiven(1)}}},
};

}  // namespace

TCommandRows InstallerCommands() { return kRows; }
