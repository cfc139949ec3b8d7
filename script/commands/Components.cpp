#include "script/commands/Components.h"

namespace {

const TCommandRow kRows[] = {
    {"Get Component Space", kNotBuilt, {.declares = {DeclaresIfGiven(2)}}},
    {"Get Component State", kNotBuilt, {.declares = {DeclaresIfGiven(2)}}},
    {"Set Component State", kNotBuilt, {}},
    {"Set Component Space", kNotBuilt, {}},
    {"Set Component Choice", kNotBuilt, {}},
    {"Set Component Visibility", kNotBuilt, {}},
    {"Delete Component", kNotBuilt, {}},
    {"Define Component", kNotBuilt, {}},
};

}  // namespace

TCommandRows ComponentsCommands() { return kRows; }
