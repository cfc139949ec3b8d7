// The compile check run before every script: block structure, labels, required parameters and
// the variables that conditions read. Declares the variables that commands will write.
#pragma once

#include "base/SysUtils.h"
#include "script/mscriptexec.h"

constexpr int kCompileSuccess = -1;
constexpr int kCompileBlockCountError = 2147483644;  // 0x7FFFFFFC: no single line to blame

// -1 when the script is valid, the 0-based index of the failing line, or the block-count result.
int CompileScript(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
                  AnsiString& message, const TScriptParameterStore* parameters);
int CompileScriptEntry(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
                       AnsiString& message, const TScriptParameterStore* parameters);
