#include "script/commands/Files.h"

#include "core/VariableManager.h"
#include "script/commands/InstallType.h"
#include "script/commands/NativeHandover.h"

namespace {

const char* const kTargetFolderRequired =
    "A target folder must be specified for files that are being installed.\r"
    "The value $TARGETDIR$ represents the destination folder chosen by the user.";

// Parameters 3 and 4 are the two delete modes.
bool CheckDeleteModes(TCompileLine& line) {
  if (!TextToBool(line.Param(3)) && !TextToBool(line.Param(4)))
    return line.Fail("At least one delete mode must be selected");
  return true;
}

const TCommandRow kRows[] = {
    {"Create Folder", HandOverToNativeEngine, {}},
    {"Copy/Move Local Files", HandOverToNativeEngine, {}},
    {"Delete Files", HandOverToNativeEngine, {.check = CheckDeleteModes}},
    {"Edit INI File", kNotBuilt, {}},
    {"Install Files", InstallFilesLine, {.required = 3, .requiredMessage = kTargetFolderRequired}},
    {"Does File/Folder Exist", kNotBuilt, {.declares = {Declares(1)}}},
    {"Convert Path", kNotBuilt, {.defined = 1}},
    {"Check Disk Space", kNotBuilt, {.required = 1, .declares = {Declares(1)}}},
    {"Delete Files Recursive", kNotBuilt, {}},
    {"Find All Files", kNotBuilt, {.required = 4, .declares = {Declares(4)}}},
    {"Get INI File Settings", kNotBuilt, {.declares = {Declares(1)}}},
    {"Get File Version", kNotBuilt, {.declares = {Declares(2)}}},
    {"Check File Version", kNotBuilt, {.declares = {Declares(1)}}},
    {"Read from Text File", kNotBuilt, {.declares = {Declares(2), Declares(3)}}},
    {"Write to Text File", kNotBuilt, {}},
    {"Get Folder Location", kNotBuilt, {.declares = {Declares(1)}}},
    {"Register Library", kNotBuilt, {.declares = {DeclaresIfGiven(3)}}},
};

}  // namespace

TCommandRows FilesCommands() { return kRows; }
