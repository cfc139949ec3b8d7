#include "script/commands/Registry.h"

#include "script/commands/Changes.h"

namespace {

const TCommandRow kRows[] = {
    {"Delete Registry", DeleteRegistryLine, {}},
    {"Write Registry", WriteRegistryLine, {}},
    {"Read Registry", kNotBuilt, {.declares = {Declares(1)}}},
    {"Check Registry", kNotBuilt, {.declares = {Declares(1)}}},
};

}  // namespace

TCommandRows RegistryCommands() { return kRows; }
