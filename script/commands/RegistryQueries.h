// "Read Registry" and "Check Registry": one handler for both names. The value's text follows its
// stored type; "Check Registry" keeps the markers below, "Read Registry" turns them to empty text.
#pragma once

#include <cstdint>
#include <string>

#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"

inline constexpr char kNoKeyMarker[] = "NO$KEY";
inline constexpr char kNoValueMarker[] = "NO$VALUE";
inline constexpr char kUnknownTypeMarker[] = "UNKNOWN$TYPE";
inline constexpr char kReadErrorMarker[] = "READ$ERROR";

bool IsRegistryMarker(const AnsiString& text);
// Every byte as two upper-case hexadecimal digits, no separators.
AnsiString RegistryBytesToHex(const std::string& bytes);
// A REG_SZ's data as text: up to its first zero (all of it when there is none).
AnsiString RegistryDataText(const std::string& bytes);
// A REG_MULTI_SZ's strings joined with "$NEWLINE$"; the list ends at the first empty string.
AnsiString RegistryMultiSzText(const std::string& bytes);

TFlow DoReadRegistry(TCommandContext& ctx);
