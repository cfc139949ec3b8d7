#include "script/commands/Odbc.h"

namespace {

const TCommandRow kRows[] = {
    {"Create ODBC DSN", kNotBuilt, {}},
    {"Install ODBC Driver", kNotBuilt, {}},
};

}  // namespace

TCommandRows OdbcCommands() { return kRows; }
