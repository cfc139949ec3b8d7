#include "script/commands/Registry.h"

namespace {

const TCommandRow kRows[] = {
    {"Delete Registry", kNotBuilt, {}},
    {"Write Registry", kNotBuilt, {}},
    {"Read Registry", kNotBuilt, {.declares = {Declares(1)}}},
    {"Check Registry", kNotBuilt, {.declares = {Declares(1)}}},
};

}  // namespace

TCommandRows RegistryCommands() { return kRows; }
