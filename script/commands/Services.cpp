#include "script/commands/Services.h"

namespace {

const TCommandRow kRows[] = {
    {"Create Share", kNotBuilt, {}},
    {"Set Access Control", kNotBuilt, {}},
    {"Delete Share", kNotBuilt, {}},
    {"Check Service", kNotBuilt, {.declares = {DeclaresIfGiven(3)}}},
    {"Control Service", kNotBuilt, {}},
    {"Install Service", kNotBuilt, {}},
};

}  // namespace

TCommandRows ServicesCommands() { return kRows; }
