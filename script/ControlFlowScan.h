// Conditions and the line scans of If blocks, loops and the Wizard Loop.
#pragma once

#include "base/SysUtils.h"
#include "script/ScriptModel.h"

bool IsVersionGreater(const AnsiString& a, const AnsiString& b);

// Compares left and right by condition code "0" to "4" and "6" (numeric when both are decimal
// integers). Code "5" (existence) is handled by EvaluateCondition.
bool CompareCondition(const AnsiString& code, const AnsiString& left, const AnsiString& right);

// The condition of an If, Else If, While or Until line, with its negation parameter.
bool EvaluateCondition(const TScriptLines& lines, int line);

// Skip after a false condition: the index of the next enabled Else If, Else or End of the block
// that starts before `from` (onlyEnd: the block's End only). Count() when the script ends first.
int ScanIfBlock(const TScriptLines& lines, int from, bool onlyEnd);

// Loop jumps: the index of the matching loop line, scanning forward from `from` to one of
// `targets` (nested loops count as one unit) or backward. Running off the script raises the
// string list's index error. `pump` runs after every 313 lines scanned.
int ScanLoopForward(const TScriptLines& lines, int from, const char* target, void (*pump)());
int ScanLoopBackward(const TScriptLines& lines, int from, const char* target, void (*pump)());

// The next enabled End at or after `from` (Count() when none).
int ScanNextEnd(const TScriptLines& lines, int from);
