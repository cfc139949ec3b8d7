#include "script/commands/DotNet.h"

namespace {

const TCommandRow kRows[] = {
    {"Install Assembly", kNotBuilt, {}},
    {"Generate Native Images", kNotBuilt, {}},
    {"Run .NET Installer Class", kNotBuilt, {}},
    {"Register Assembly", kNotBuilt, {}},
    {"Remove Assemblies", kNotBuilt, {}},
};

}  // namespace

TCommandRows DotNetCommands() { return kRows; }
