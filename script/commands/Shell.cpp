/*
 * Pairs shortcut and file-type command names with their line handlers; both shortcut commands
 * share CreateShortcutLine.
 */
#include "script/commands/Shell.h"

#include "script/commands/Changes.h"

namespace {

const TCommandRow kRows[] = {
    {"Create File Type", CreateFileTypeLine, {}},
    {"Advertised File Type", AdvertisedFileTypeLine, {}},
    {"Create Shortcut", CreateShortcutLine, {}},
    {"Advertised Shortcut", CreateShortcutLine, {}},
};

}  // namespace

TCommandRows ShellCommands() { return kRows; }
