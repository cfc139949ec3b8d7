/*
 * Runs the script's block keywords by changing the run state instead of executing nested blocks.
 * If, Else If and Else set skip flags for the statement loop, while the loop keywords and GoTo
 * Label write the next line to run into the state's position. LoopStack holds the kind of each
 * open While or Repeat, innermost last; the opening line pushes it and Wend, Until or Break pops
 * it. A jump back to an opening line therefore has to pop first or the entry would double.
 */
#include "script/commands/ControlFlow.h"

#include "core/VariableManager.h"
#include "script/ControlFlowScan.h"
#include "script/ScriptState.h"
#include "script/commands/CommandContext.h"

namespace {

// Handed to the loop scans as their callback, so window messages can be handled during a long
// scan.
void PumpMessages() { ScriptHost().ProcessMessages(); }

// Like InnermostLoop, this needs an open loop: with an empty stack the index would be -1.
void PopLoop() { LoopStack.Delete(LoopStack.Count() - 1); }
const AnsiString& InnermostLoop() { return LoopStack.Get(LoopStack.Count() - 1); }

TFlow DoIf(TCommandContext& ctx) {
  TRunState& run = ctx.State();
  // Counted before the condition is tested, so the block is counted whether or not its condition
  // holds.
  ++run.loopDepth;
  if (!EvaluateCondition(ctx.Lines(), ctx.Line())) run.skipAfterFalse = true;
  return TFlow::Next;
}

TFlow DoElseIf(TCommandContext& ctx) {
  TRunState& run = ctx.State();
  // The handlers here only read elseIfToEvaluate. It tells a branch still looking for a true
  // condition from one reached by running through the branch above it.
  if (run.elseIfToEvaluate) {
    if (!EvaluateCondition(ctx.Lines(), ctx.Line())) run.skipAfterFalse = true;
  } else {
    run.skipToEnd = true;  // the branch that ran reached the next branch of its block
  }
  return TFlow::Next;
}

TFlow DoElse(TCommandContext& ctx) {
  ctx.State().skipToEnd = true;
  return TFlow::Next;
}

TFlow DoEnd(TCommandContext& ctx) {
  TRunState& run = ctx.State();
  // "Wizard Loop" does not raise loopDepth, so its End must not lower it.
  if (run.jumpedHere) run.jumpedHere = false;  // the Wizard Loop's own End
  else --run.loopDepth;
  return TFlow::Next;
}

TFlow DoWhile(TCommandContext& ctx) {
  if (EvaluateCondition(ctx.Lines(), ctx.Line()))
    LoopStack.Add("While");
  else
    ctx.State().position =
        ScanLoopForward(ctx.Lines(), ctx.Line() + 1, "Wend", PumpMessages) + 1;
  return TFlow::Next;
}

TFlow DoWend(TCommandContext& ctx) {
  // Lands on the While line itself, which tests the condition again and pushes a new entry; the
  // old one is popped for that reason.
  ctx.State().position = ScanLoopBackward(ctx.Lines(), ctx.Line() - 1, "While", PumpMessages);
  PopLoop();
  return TFlow::Next;
}

TFlow DoRepeat(TCommandContext&) {
  LoopStack.Add("Repeat");
  return TFlow::Next;
}

TFlow DoUntil(TCommandContext& ctx) {
  bool done = EvaluateCondition(ctx.Lines(), ctx.Line());
  // Popped either way: a finished loop is left, and an unfinished one returns to its Repeat line,
  // which pushes again.
  PopLoop();
  if (!done)
    ctx.State().position = ScanLoopBackward(ctx.Lines(), ctx.Line() - 1, "Repeat", PumpMessages);
  return TFlow::Next;
}

TFlow DoBreak(TCommandContext& ctx) {
  // The kind is read before PopLoop removes it. The jump goes one line past the Wend or Until, so
  // that line does not run and pop a second entry.
  const char* target = InnermostLoop() == "While" ? "Wend" : "Until";
  ctx.State().position = ScanLoopForward(ctx.Lines(), ctx.Line() + 1, target, PumpMessages) + 1;
  PopLoop();
  return TFlow::Next;
}

TFlow DoContinue(TCommandContext& ctx) {
  const char* target = InnermostLoop() == "While" ? "While" : "Repeat";
  // The entry stays on LoopStack, because the run resumes after the opening line and nothing
  // pushes it again.
  ctx.State().position = ScanLoopBackward(ctx.Lines(), ctx.Line() - 1, target, PumpMessages) + 1;
  return TFlow::Next;
}

TFlow DoGoToLabel(TCommandContext& ctx) {
  AnsiString name = UpperCase(ctx.Raw(1));
  // Names sit at even positions; the line numbers between them are never taken for names.
  for (int i = 0; i + 1 < ScriptLabels.Count(); i += 2) {
    if (ScriptLabels.Get(i) == name) {
      // The list alternates names and line numbers, such as "START", "12", "DONE", "40"; a jump to
      // "done" is upper-cased, matches position 2 and takes 40 from position 3.
      ctx.State().position = StrToInt(ScriptLabels.Get(i + 1));
      ctx.State().ResetControlFlow();
      return TFlow::Next;
    }
  }
  throw EConvertError("LABEL undefined: " + ctx.Raw(1));
}

TFlow DoWizardLoop(TCommandContext& ctx) {
  ctx.State().wizardActive = true;
  // 1 means forward; the dialogs shown inside the loop change it to -1 for back or 0 for cancel.
  ctx.State().direction = 1;
  return TFlow::Next;
}

TFlow DoNothing(TCommandContext&) { return TFlow::Next; }

// During the compile check ScriptLabels holds the upper-cased label names.
bool CheckLabelDefined(TCompileLine& line) {
  AnsiString name = line.Param(1);
  if (ScriptLabels.IndexOf(UpperCase(name)) < 0) return line.Fail("LABEL undefined: " + name);
  return true;
}

// Parameters 1 (a variable) and 3 (a variable or a literal); condition code 5 only asks whether
// the variable exists.
bool CheckConditionVariables(TCompileLine& line) {
  if (line.Param(2) == "5") return true;
  AnsiString right = line.Param(3);
  // The right side is tested first, so its message is the one reported when both variables are
  // missing.
  if (!IsVariableDefined(right, true)) return line.Fail("Variable not defined: " + right);
  AnsiString left = line.Param(1);
  if (!IsVariableDefined(left, false)) return line.Fail("Variable not defined: " + left);
  return true;
}

constexpr TCompileRule kConditionRule{.required = 1, .check = CheckConditionVariables};

const TCommandRow kRows[] = {
    {"GoTo Label", DoGoToLabel, {.check = CheckLabelDefined}},
    {"Comment", DoNothing, {}},
    {"Ignore", DoNothing, {}},
    {"End", DoEnd, {}},
    {"Else", DoElse, {}},
    {"Else If", DoElseIf, kConditionRule},
    {"If", DoIf, kConditionRule},
    {"While", DoWhile, kConditionRule},
    {"Until", DoUntil, kConditionRule},
    {"Wend", DoWend, {}},
    {"Repeat", DoRepeat, {}},
    {"Break", DoBreak, {}},
    {"Continue", DoContinue, {}},
    {"Wizard Loop", DoWizardLoop, {}},
};

}  // namespace

TCommandRows ControlFlowCommands() { return kRows; }
