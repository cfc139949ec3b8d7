// What a command handler works with: its line and the line's parameters, the result-variable
// helpers, the run's state and the host. Handlers read parameters, call core/ or backends/ and
// write results; they never see the statement loop itself.
#pragma once

#include "base/SysUtils.h"
#include "script/ScriptHost.h"
#include "script/ScriptModel.h"

// The state of one run that handlers read and change; the statement loop owns it.
struct TRunState {
  int position = 0;  // 1-based number of the line running; the next fetch reads this index
  int loopDepth = 0;
  bool skipAfterFalse = false;    // an If or Else If was false: skip to its next branch
  bool skipToEnd = false;         // a branch ran to the next branch: skip to the block's End
  bool endBySkip = false;         // the End just fetched was reached by skipping
  bool elseIfToEvaluate = false;  // the Else If just fetched was reached by skipping
  bool jumpedHere = false;        // the wizard loop left for its own End
  bool wizardActive = false;
  int direction = 0;  // wizard loop: +1 forward, -1 back, 0 leave
  AnsiString rememberedProgressText;
  int rememberedProgress = 0;
  bool progressChanged = true;
  AnsiString lastDialog;      // line index of the last dialog shown
  AnsiString dialogToDetach;  // line index of the dialog whose handlers go before the next one

  // 0-based index of the line running.
  int Current() const { return position - 1; }
  void ResetControlFlow();
};

class TCommandContext {
 public:
  TCommandContext(const TScriptLines& lines, int line, TRunState& state, TScriptHost& host)
      : lines_(lines), line_(line), state_(state), host_(host) {}

  // 0-based index of the line being run; it stays the same when the handler moves the position.
  int Line() const { return line_; }
  const AnsiString& Command() const { return lines_.Command(line_); }
  const AnsiString& Key() const { return lines_.Key(line_); }
  AnsiString Media() const { return lines_.Media(line_); }
  const TScriptLines& Lines() const { return lines_; }
  TRunState& State() { return state_; }
  TScriptHost& Host() { return host_; }

  // Parameter n (1 the first) as written. A position past the line's list is a list-index error.
  AnsiString Raw(int n) const { return lines_.Param(line_, n); }
  // Defined variable references replaced by their values.
  AnsiString Expanded(int n) const;
  // Expanded, then doubled backslashes collapsed (a leading pair kept).
  AnsiString Path(int n) const;
  // Replaced by translatable text `slot` of the line when a language is active, not expanded.
  AnsiString Translated(int n, int slot) const;
  // Translated, then expanded.
  AnsiString Localized(int n, int slot) const;
  // "TRUE" in any case or "-1", as written.
  bool Flag(int n) const;

  // Result variables, written with the source text "<command> Action". Named: the bare name or
  // $NAME$, stored under the upper-cased name. Plain: the name as written, created empty when
  // missing, then set through the checked set. Both do nothing when the parameter is empty.
  void SetNamedResult(int n, const AnsiString& value) const;
  void SetPlainResult(int n, const AnsiString& value) const;
  // The source text of this command's variable writes: "<command> Action".
  AnsiString Source() const;

 private:
  const TScriptLines& lines_;
  int line_;
  TRunState& state_;
  TScriptHost& host_;
};
