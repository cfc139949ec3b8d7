#include "script/commands/Iis.h"

namespace {

const TCommandRow kRows[] = {
    {"Get IIS Site List", kNotBuilt, {.declares = {Declares(1)}}},
    {"Get IIS Site Index", kNotBuilt, {.declares = {Declares(2)}}},
    {"Get IIS Property", kNotBuilt, {.declares = {Declares(1)}}},
    {"Set IIS Property", kNotBuilt, {}},
    {"Create IIS Site", kNotBuilt, {}},
    {"Create Virtual Folder", kNotBuilt, {}},
    {"Delete IIS Site", kNotBuilt, {}},
    {"Delete Virtual Folder", kNotBuilt, {}},
    {"Control IIS Site", kNotBuilt, {}},
    {"IIS Anonymous User", kNotBuilt, {.declares = {DeclaresIfGiven(1)}}},
};

}  // namespace

TCommandRows IisCommands() { return kRows; }
