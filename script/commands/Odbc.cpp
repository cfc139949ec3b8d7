/*
 * Lists the ODBC script commands with their handlers; neither row sets extra options.
 */
#include "script/commands/Odbc.h"

#include "script/commands/InstallType.h"

namespace {

const TCommandRow kRows[] = {
    {"Create ODBC DSN", CreateOdbcDsnLine, {}},
    {"Install ODBC Driver", InstallOdbcDriverLine, {}},
};

}  // namespace

TCommandRows OdbcCommands() { return kRows; }
