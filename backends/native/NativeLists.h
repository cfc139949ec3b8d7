// The small list formats the native actions take from script lines: service dependency lists
// ("[~]" between items, "+" marking a load-order group) and attribute lists (name=value lines
// joined by "$NEWLINE$").
#pragma once

#include <vector>

#include "base/SysUtils.h"

// Cuts text at each "[~]" after turning "$NULL$" into "~"; items holding "+" are groups (their
// first "+" removed), the others plain names. Both lists are cleared first.
void SplitTildeList(const AnsiString& text, std::vector<AnsiString>& plainItems,
                    std::vector<AnsiString>& groupItems);
// The double-zero-terminated list CreateService takes: plain names, then groups with their "+"
// prefix, each behind a zero character (no zero before the very first item), then two zeros.
AnsiString JoinTildeList(const AnsiString& text);
// One name (text before the first "=") and value per line of a "$NEWLINE$" list; a line
// without "=" is a name with an empty value, an empty line is skipped (it would otherwise end
// the system's zero-separated attribute block early).
void SplitNameValueLines(const AnsiString& text, std::vector<AnsiString>& names,
                         std::vector<AnsiString>& values);
