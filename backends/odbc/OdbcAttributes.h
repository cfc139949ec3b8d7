// The attribute blocks the ODBC installer takes: "name=value" items each ended by a zero
// character, the block ended by a second zero.
#pragma once

#include "base/SysUtils.h"

// The block for adding a data source: "DSN=" + name, then one item per line of `lines`. Lines
// break at CR LF, a lone CR or LF, and "$NEWLINE$"; an empty line is skipped, since its zero
// would end the block and drop every attribute behind it.
AnsiString OdbcAddBlock(const AnsiString& name, const AnsiString& lines);
// The block for removing one: "DSN=" + name alone.
AnsiString OdbcRemoveBlock(const AnsiString& name);
