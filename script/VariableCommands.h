// The variable, text and arithmetic commands: each reads its line's parameters and writes its
// results into script variables.
#pragma once

#include "script/ScriptModel.h"
#include "script/VariableText.h"

// Generator values of "Mathematics"; zero at the start of every run.
extern TMathGenerator MathGenerator;

void RunSetVariable(const TScriptLines& lines, int line);
void RunLocalizationVariable(const TScriptLines& lines, int line);
void RunConvertCase(const TScriptLines& lines, int line);
void RunReplaceString(const TScriptLines& lines, int line);
void RunExtractPath(const TScriptLines& lines, int line);
void RunParseString(const TScriptLines& lines, int line);
void RunMathematics(const TScriptLines& lines, int line);
void RunEvaluateExpression(const TScriptLines& lines, int line);
void RunGetEnvironment(const TScriptLines& lines, int line);
void RunGetTemporaryFile(const TScriptLines& lines, int line);
