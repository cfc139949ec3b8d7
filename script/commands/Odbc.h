// Command rows of the family "ODBC drivers and data sources".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows OdbcCommands();
