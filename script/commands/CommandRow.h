// One row of the command table: the exact command name, its handler and its compile-check rule.
// Each command family (script/commands/<Family>.cpp) exports a constant array of these rows;
// CommandTable.cpp joins the families.
#pragma once

#include <span>

#include "base/SysUtils.h"
#include "script/ScriptModel.h"

class TCommandContext;

// How a handler ends: go on with the next statement, or leave the statement loop.
enum class TFlow { Next, Leave };

using TCommandHandler = TFlow (*)(TCommandContext&);

// The handler of a command whose body is not built yet: dispatch finds it and does nothing.
inline constexpr TCommandHandler kNotBuilt = nullptr;

// One line as the compile check sees it, for the commands whose rule needs its own check.
class TCompileLine {
 public:
  TCompileLine(const TScriptLines& lines, int line) : lines_(lines), line_(line) {}

  int Line() const { return line_; }
  AnsiString Param(int n) const { return lines_.Param(line_, n); }
  // The variable a later line will write: its upper-cased name, empty, source "Compilation".
  void Declare(const AnsiString& name) const;
  // Records why the line fails; returns false so that a check can end with it.
  bool Fail(const AnsiString& message) {
    failure_ = message;
    return false;
  }
  const AnsiString& Failure() const { return failure_; }

 private:
  const TScriptLines& lines_;
  int line_;
  AnsiString failure_;
};

using TCompileCheck = bool (*)(TCompileLine&);

// A result parameter that the compile check declares; `whenGiven`: only when it is not empty.
struct TDeclaredParam {
  int param = 0;
  bool whenGiven = false;
};
constexpr TDeclaredParam Declares(int param) { return {param, false}; }
constexpr TDeclaredParam DeclaresIfGiven(int param) { return {param, true}; }

// The compile check of one command, applied in this order: the required parameter, the
// declarations, the defined-variable test, then the command's own check. Parameters count from 1;
// 0 means none.
struct TCompileRule {
  int required = 0;                       // must not be empty
  const char* requiredMessage = nullptr;  // its failure text; null: "Variable required"
  TDeclaredParam declares[2] = {};
  int defined = 0;                        // must name an existing variable ($NAME$ or NAME)
  bool definedWhenGiven = false;          // test it only when it is not empty
  TCompileCheck check = nullptr;
};

struct TCommandRow {
  const char* name;  // compared exactly, with case
  TCommandHandler handler;
  TCompileRule rule;
};

using TCommandRows = std::span<const TCommandRow>;
