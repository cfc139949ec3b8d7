// How commands write their results: the source text is the command name and " Action".
#pragma once

#include "base/SysUtils.h"

AnsiString ActionSource(const AnsiString& command);

// A named result parameter: the bare name or $NAME$, stored under the upper-cased name.
AnsiString NamedResultName(const AnsiString& parameter);
void SetNamedResult(const AnsiString& parameter, const AnsiString& value,
                    const AnsiString& command);

// A plain result parameter: the name as written, created empty (upper-cased) when missing,
// then set through the checked set.
void SetPlainResult(const AnsiString& parameter, const AnsiString& value,
                    const AnsiString& command);
