/*
 * Maps four registry command names to their handlers in a constant table; reading and checking
 * share DoReadRegistry, which tells them apart by the command name.
 */
#include "script/commands/Registry.h"

#include "script/commands/RegistryQueries.h"
#include "script/commands/Changes.h"

namespace {

const TCommandRow kRows[] = {
    {"Delete Registry", DeleteRegistryLine, {}},
    {"Write Registry", WriteRegistryLine, {}},
    {"Read Registry", DoReadRegistry, {.declares = {Declares(1)}}},
    {"Check Registry", DoReadRegistry, {.declares = {Declares(1)}}},
};

}  // namespace

TCommandRows RegistryCommands() { return kRows; }
