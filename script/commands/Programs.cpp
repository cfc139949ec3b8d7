#include "script/commands/Programs.h"

namespace {

const TCommandRow kRows[] = {
    {"Check Process", kNotBuilt, {.declares = {DeclaresIfGiven(2)}}},
    {"Terminate Process", kNotBuilt, {.declares = {DeclaresIfGiven(2)}}},
    {"Terminate Program", kNotBuilt, {}},
    {"Run Program As", kNotBuilt, {.declares = {DeclaresIfGiven(8)}}},
    {"Run Light Mode Setup", kNotBuilt, {.declares = {Declares(2)}}},
    {"Run Program", kNotBuilt, {.declares = {DeclaresIfGiven(4)}}},
};

}  // namespace

TCommandRows ProgramsCommands() { return kRows; }
