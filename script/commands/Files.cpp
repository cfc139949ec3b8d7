/*
 * Ties the names of the file, folder and text-file commands to the handlers that run them,
 * together with the options for their parameters. Some handlers act at once, while others, such as
 * CopyMoveLocalFilesLine, choose between the native engine and a record for the package. The one
 * check written here belongs to "Delete Files".
 */
#include "script/commands/Files.h"

#include "core/VariableManager.h"
#include "script/commands/FileQueries.h"
#include "script/commands/Changes.h"
#include "script/commands/InstallType.h"
#include "script/commands/NativeHandover.h"
#include "script/commands/ProgramRuns.h"

namespace {

const char* const kTargetFolderRequired =
    "A target folder must be specified for files that are being installed.\r"
    "The value $TARGETDIR$ represents the destination folder chosen by the user.";

// Parameters 3 and 4 are the two delete modes.
bool CheckDeleteModes(TCompileLine& line) {
  // One mode is enough: the line fails only when both parameters read as false.
  if (!TextToBool(line.Param(3)) && !TextToBool(line.Param(4)))
    return line.Fail("At least one delete mode must be selected");
  return true;
}

// Native road: the line as written. Package road: the source and destination folders.
TFlow CopyMoveLocalFilesLine(TCommandContext& ctx) { return RunInstallTypeLine(ctx, {1, 3}); }

// The numbers are parameter positions and must agree with the handler: DoGetFileVersion stores its
// answer through parameter 2, hence Declares(2). "Convert Path" has .defined instead, because
// DoConvertPath reads the variable named by parameter 1 before it overwrites it.
const TCommandRow kRows[] = {
    {"Create Folder", CreateFolderLine, {}},
    {"Copy/Move Local Files", CopyMoveLocalFilesLine, {}},
    {"Delete Files", DeleteFilesLine, {.check = CheckDeleteModes}},
    {"Edit INI File", EditIniFileLine, {}},
    {"Install Files", InstallFilesLine, {.required = 3, .requiredMessage = kTargetFolderRequired}},
    {"Does File/Folder Exist", DoDoesFileFolderExist, {.declares = {Declares(1)}}},
    {"Convert Path", DoConvertPath, {.defined = 1}},
    {"Check Disk Space", DoCheckDiskSpace, {.required = 1, .declares = {Declares(1)}}},
    {"Delete Files Recursive", DoDeleteFilesRecursive, {}},
    {"Find All Files", DoFindAllFiles, {.required = 4, .declares = {Declares(4)}}},
    {"Get INI File Settings", DoGetIniFileSettings, {.declares = {Declares(1)}}},
    {"Get File Version", DoGetFileVersion, {.declares = {Declares(2)}}},
    {"Check File Version", DoCheckFileVersion, {.declares = {Declares(1)}}},
    {"Read from Text File", DoReadFromTextFile, {.declares = {Declares(2), Declares(3)}}},
    {"Write to Text File", DoWriteToTextFile, {}},
    {"Get Folder Location", DoGetFolderLocation, {.declares = {Declares(1)}}},
    {"Register Library", DoRegisterLibrary, {.declares = {DeclaresIfGiven(3)}}},
};

}  // namespace

TCommandRows FilesCommands() { return kRows; }
