#include "script/commands/DotNet.h"

#include "script/commands/InstallType.h"

namespace {

const TCommandRow kRows[] = {
    {"Install Assembly", InstallFilesLine, {}},
    {"Generate Native Images", kNotBuilt, {}},
    {"Run .NET Installer Class", kNotBuilt, {}},
    {"Register Assembly", kNotBuilt, {}},
    {"Remove Assemblies", kNotBuilt, {}},
};

}  // namespace

TCommandRows DotNetCommands() { return kRows; }
