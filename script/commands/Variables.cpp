#include "script/commands/Variables.h"

#include "core/mEval.h"

namespace {

// Parameter 1 is the target, possibly followed by the persistence marker and its flag.
bool DeclareSetVariableTarget(TCompileLine& line) {
  AnsiString name = line.Param(1);
  size_t at = name.find(kPersistMarker);
  if (at != AnsiString::npos) name.erase(at);
  line.Declare(name);
  return true;
}

bool CheckExpression(TCompileLine& line) {
  if (!CheckExpressionSyntax(line.Param(1)))
    return line.Fail(
        "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for "
        "the correct syntax.");
  return true;
}

const TCommandRow kRows[] = {
    {"Get Environment", kNotBuilt, {.declares = {Declares(2)}}},
    {"Get Temporary File", kNotBuilt, {.declares = {Declares(1)}}},
    {"Set Variable", kNotBuilt, {.check = DeclareSetVariableTarget}},
    {"Localization Variable", kNotBuilt, {.declares = {Declares(1)}}},
    {"Convert Case", kNotBuilt, {.defined = 1}},
    {"Replace String", kNotBuilt, {.defined = 1}},
    {"Extract Path", kNotBuilt, {.defined = 1}},
    {"Parse String", kNotBuilt, {.declares = {Declares(3), Declares(4)}}},
    {"Mathematics", kNotBuilt, {.declares = {Declares(4)}}},
    {"Evaluate Expression", kNotBuilt, {.declares = {Declares(2)}, .check = CheckExpression}},
};

}  // namespace

TCommandRows VariablesCommands() { return kRows; }
