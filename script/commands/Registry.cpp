#include "script/commands/Registry.h"

#include "script/commands/RegistryQueries.h"

namespace {

const TCommandRow kRows[] = {
    {"Delete Registry", kNotBuilt, {}},
    {"Write Registry", kNotBuilt, {}},
    {"Read Registry", DoReadRegistry, {.declares = {Declares(1)}}},
    {"Check Registry", DoReadRegistry, {.declares = {Declares(1)}}},
};

}  // namespace

TCommandRows RegistryCommands() { return kRows; }
