// Condition expressions of quoted operands: "a" = "b", <>, <=, <, >=, >, joined by "and" / "or"
// (lower case, strictly left to right, no precedence) and grouped with parentheses.
#pragma once

#include "base/SysUtils.h"

// "TRUE", "FALSE" or "ERROR" (syntax). Two integer operands outside the signed 32-bit range
// raise EConvertError; the caller handles it.
AnsiString EvaluateExpression(const AnsiString& text);

// The unexpanded text with every "$" turned into a double quote (a reference becomes a quoted
// operand) does not evaluate to "ERROR". May raise as EvaluateExpression does.
bool CheckExpressionSyntax(const AnsiString& text);

// Parentheses nested deeper than this are a syntax error (keeps the recursion bounded).
inline constexpr int kMaxExpressionDepth = 256;
