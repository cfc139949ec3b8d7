// Script variables: the store class, its one process-wide instance and the variable text API.
// Names are compared without case for A to Z; values are 8-bit texts; a name never set reads
// as empty text. Every access takes the store's lock, on every thread.
#pragma once

#include <atomic>
#include <cstddef>

#include "base/Classes.h"
#include "base/SyncObjs.h"
#include "core/Collections.h"

class TVariableManager {
public:
  // Expansion stops after this many substitutions, or before the text would grow beyond
  // kMaxExpandedLength bytes; the text is then returned as it stands. Values that refer to
  // themselves (A = "x$A$") or grow through each other ("$B$$B$" chains) end this way.
  static constexpr size_t kMaxSubstitutions = 100000;
  static constexpr size_t kMaxExpandedLength = 16u * 1024 * 1024;

  // The bounds may be lowered (tests, fuzzing); the store's one instance keeps the defaults.
  TVariableManager(bool caseSensitive, bool lockReads,
                   size_t maxSubstitutions = kMaxSubstitutions,
                   size_t maxExpandedLength = kMaxExpandedLength);
  TVariableManager(const TVariableManager&) = delete;
  TVariableManager& operator=(const TVariableManager&) = delete;

  void Lock(bool writer);
  void Unlock(bool writer);

  void SetValue(const AnsiString& name, const AnsiString& value);
  void SetValueLocked(const AnsiString& name, const AnsiString& value);
  void Clear();
  bool Exists(const AnsiString& name);
  AnsiString GetValue(const AnsiString& name);
  // Found: true and the value; otherwise false and empty text (one lock section).
  bool TryGetValue(const AnsiString& name, AnsiString& value);
  // Clears the list and fills it with name, value, name, value ... in the store's order.
  int ToList(TStringList& list);

  AnsiString Expand(const AnsiString& text);
  AnsiString ExpandQuoted(const AnsiString& text);

private:
  AnsiString ExpandImpl(const AnsiString& text, bool quoted);

  TCriticalSection FLock;
  bool FLockReads;
  TStringHashTable FStore;
  size_t FMaxSubstitutions;
  size_t FMaxExpandedLength;
};

// The one store of the process (names without case, locked reads). No static initialiser of
// another unit may use it.
extern TVariableManager ScriptVariables;

// Start-up state the silent-mode rule reads: the silent switch, and the command line's
// NAME=VALUE properties as the flat list NAME, VALUE, NAME, VALUE ... (NAME upper-cased).
extern std::atomic<bool> SilentMode;
extern TStringList CommandLineProperties;

AnsiString GetVariable(const AnsiString& name);
bool VariableExists(const AnsiString& name);
void SetVariable(const AnsiString& name, const AnsiString& value, const AnsiString& source);
void SetVariableChecked(const AnsiString& name, const AnsiString& value,
                        const AnsiString& source);
void ClearVariables();
AnsiString GetVariablesAsCommaText();
void SetVariablesFromCommaText(const AnsiString& text);
AnsiString ExpandVariables(const AnsiString& text);
AnsiString ExpandVariablesQuoted(const AnsiString& text);
AnsiString StripVariableMarks(const AnsiString& text);
AnsiString ExpandVariableRef(const AnsiString& text);
AnsiString ExpandVariableRefOrMissing(const AnsiString& text);
bool IsVariableDefined(const AnsiString& text, bool plainNamesCount);
AnsiString BoolToText(bool value);
bool TextToBool(const AnsiString& text);
AnsiString DecodeNewLines(const AnsiString& text);
AnsiString EncodeNewLines(const AnsiString& text);
AnsiString NormalizePath(const AnsiString& text);

// The source text that alone may overwrite a command-line property in silent mode.
inline constexpr const char* kInjectOverrideSource = "Inject Override Command Line";
