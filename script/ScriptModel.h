// Read access to the compiled script by line index, shared by the compile check, the control
// flow scans and the statement loop.
#pragma once

#include "base/Classes.h"
#include "base/SysUtils.h"
#include "script/mscriptexec.h"

class TScriptLines {
 public:
  TScriptLines(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
               TStringList* lineMedia, const TScriptParameterStore* parameters)
      : commands_(commands), keys_(paramKeys), flags_(lineFlags), media_(lineMedia),
        parameters_(parameters) {}

  int Count() const { return commands_ ? commands_->Count() : 0; }
  // Out-of-range indexes raise the string list's index error (a scan that ran off the script).
  const AnsiString& Command(int line) const { return commands_->Get(line); }
  bool Disabled(int line) const {
    return flags_ != nullptr && line >= 0 && line < flags_->Count() && flags_->Get(line) == "C";
  }
  // Enabled and carrying exactly this command name.
  bool Is(int line, const char* command) const { return !Disabled(line) && Command(line) == command; }
  const AnsiString& Key(int line) const { return keys_->Get(line); }
  AnsiString Param(int line, int n) const { return GetLineParameter(parameters_, Key(line), n); }
  AnsiString Media(int line) const {
    return media_ != nullptr && line < media_->Count() ? media_->Get(line) : AnsiString();
  }

 private:
  TStringList* commands_;
  TStringList* keys_;
  TStringList* flags_;
  TStringList* media_;
  const TScriptParameterStore* parameters_;
};
