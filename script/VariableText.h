// The computations behind the variable, text and arithmetic commands, free of the store and the
// system: the handlers read their parameters, call these and write the results.
#pragma once

#include <cstdint>

#include "base/SysUtils.h"

// Case mapping used for case-insensitive searches and case conversion (the system's 8-bit
// mapping on Windows, A to Z elsewhere).
using TCaseMap = AnsiString (*)(const AnsiString&);

// The pseudo-random generator of "Mathematics": three 32-bit values, zero at the start of a run.
struct TMathGenerator {
  uint32_t multiplier = 0;
  uint32_t increment = 0;
  int32_t state = 0;
};

// One "Mathematics" line: operands already expanded, operation as written. Empty text for an
// operand or operation that is not an integer, an operation outside 0 to 15, a division or
// modulo by zero and an empty text for operation 11. Arithmetic wraps in two's complement.
AnsiString MathematicsResult(const AnsiString& first, const AnsiString& second,
                             const AnsiString& operation, TMathGenerator& generator);

// The numeric operations 0 to 10 and 13 to 15; false when the result is empty text.
bool MathOperate(int64_t operation, int64_t a, int64_t b, TMathGenerator& generator,
                 int64_t& result);

// "Extract Path": part 0 to 6 of an already normalised path; any other part returns it whole.
AnsiString ExtractPathPart(const AnsiString& path, const AnsiString& part);

// The drive of a path: "X:" or "\\server\share"; empty when it has none.
AnsiString ExtractFileDrive(const AnsiString& path);

struct TParsedParts {
  AnsiString first;
  AnsiString second;
};

// "Parse String" on already normalised text and delimiter; mode as written.
TParsedParts ParseStringParts(const AnsiString& text, const AnsiString& delimiter,
                              const AnsiString& mode, bool trim, bool ignoreCase,
                              TCaseMap lower = LowerCase);

// "Replace String": CR LF in all three texts becomes "$NEWLINE$" first; the search runs on
// upper-case copies when ignoreCase is set and never looks into an inserted replacement.
AnsiString ReplaceText(const AnsiString& source, const AnsiString& search,
                       const AnsiString& replacement, bool ignoreCase, bool replaceAll,
                       TCaseMap upper = UpperCase);
