#include "core/VariableManager.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
void SwitchFileApisToAnsi();  // VariableManager_w32.cpp
// Equal without case under the user's default locale (VariableManager_w32.cpp).
bool SameTextUserLocale(const AnsiString& a, const AnsiString& b);
#else
static void SwitchFileApisToAnsi() {}
static bool SameTextUserLocale(const AnsiString& a, const AnsiString& b) { return SameText(a, b); }
#endif

TVariableManager ScriptVariables(false, true);
std::atomic<bool> SilentMode{false};
TStringList CommandLineProperties;

TVariableManager::TVariableManager(bool caseSensitive, bool lockReads, size_t maxSubstitutions,
                                   size_t maxExpandedLength)
    : FLockReads(lockReads),
      FStore(caseSensitive, 0, 2.0),
      FMaxSubstitutions(maxSubstitutions),
      FMaxExpandedLength(maxExpandedLength) {}

void TVariableManager::Lock(bool writer) {
  if (writer || FLockReads) FLock.Enter();
}

void TVariableManager::Unlock(bool writer) {
  if (writer || FLockReads) FLock.Leave();
}

namespace {
// Enters the store's lock for one section, as reader or writer.
class TSection {
public:
  TSection(TVariableManager& vm, bool writer) : FVm(vm), FWriter(writer) { FVm.Lock(FWriter); }
  ~TSection() { FVm.Unlock(FWriter); }
  TSection(const TSection&) = delete;
  TSection& operator=(const TSection&) = delete;

private:
  TVariableManager& FVm;
  bool FWriter;
};
}  // namespace

void TVariableManager::SetValue(const AnsiString& name, const AnsiString& value) {
  TSection s(*this, true);
  FStore.Put(name, value);
}

void TVariableManager::SetValueLocked(const AnsiString& name, const AnsiString& value) {
  TLockGuard g(FLock);
  FStore.Put(name, value);
}

void TVariableManager::Clear() {
  TSection s(*this, true);
  FStore.Clear();
}

bool TVariableManager::Exists(const AnsiString& name) {
  if (name.empty()) return false;
  TSection s(*this, false);
  return FStore.ContainsKey(name);
}

AnsiString TVariableManager::GetValue(const AnsiString& name) {
  AnsiString v;
  TryGetValue(name, v);
  return v;
}

bool TVariableManager::TryGetValue(const AnsiString& name, AnsiString& value) {
  if (name.empty()) {
    value.clear();
    return false;
  }
  TSection s(*this, false);
  return FStore.TryGetValue(name, value);
}

int TVariableManager::ToList(TStringList& list) {
  TSection s(*this, false);
  list.BeginUpdate();
  list.Clear();
  FStore.ForEach([&list](const AnsiString& k, const AnsiString& v) {
    list.Add(k);
    list.Add(v);
  });
  list.EndUpdate();
  return list.Count();
}

AnsiString TVariableManager::Expand(const AnsiString& text) { return ExpandImpl(text, false); }

AnsiString TVariableManager::ExpandQuoted(const AnsiString& text) {
  return ExpandImpl(text, true);
}

// The scan never goes back before its position, so the text splits into a finished part and
// the part still to scan. The latter is a stack of pieces: a substituted value is pushed as a
// new piece on top, so each substitution costs the value's length, not the whole text's.
AnsiString TVariableManager::ExpandImpl(const AnsiString& text, bool quoted) {
  size_t first = text.find('$');
  if (first == AnsiString::npos) return text;
  struct Piece {
    AnsiString s;
    size_t off;
  };
  std::vector<Piece> rest;
  rest.push_back(Piece{text, first});
  AnsiString done = text.substr(0, first);
  size_t restLength = text.size() - first;
  auto finish = [&] {
    for (size_t i = rest.size(); i-- > 0;) done.append(rest[i].s, rest[i].off, AnsiString::npos);
    return done;
  };
  // A text already longer than the bound may still be expanded up to its own length.
  const size_t limit = std::max(FMaxExpandedLength, text.size());
  size_t substitutions = 0;
  AnsiString name, value;
  while (true) {
    // The opening "$": finished text up to it moves to `done`.
    while (!rest.empty()) {
      Piece& top = rest.back();
      size_t a = top.s.find('$', top.off);
      size_t upTo = a == AnsiString::npos ? top.s.size() : a;
      done.append(top.s, top.off, upTo - top.off);
      restLength -= upTo - top.off;
      if (a != AnsiString::npos) {
        top.off = a;
        break;
      }
      rest.pop_back();
    }
    if (rest.empty()) return done;
    // The closing "$", possibly in a piece further down; the name is what lies between.
    name.clear();
    size_t level = rest.size() - 1;
    size_t p = rest[level].off + 1;
    bool closed = false;
    size_t closePos = 0;
    while (true) {
      const AnsiString& s = rest[level].s;
      size_t b = s.find('$', p);
      if (b != AnsiString::npos) {
        name.append(s, p, b - p);
        closePos = b;
        closed = true;
        break;
      }
      name.append(s, p, AnsiString::npos);
      if (level == 0) break;
      --level;
      p = rest[level].off;
    }
    if (!closed) {  // no closing "$": the name is empty and never stored
      done += '$';
      --restLength;
      ++rest.back().off;
      continue;
    }
    const bool found = TryGetValue(name, value);
    if (found) {
      size_t inserted = value.size() + (quoted ? 2 : 0);
      size_t newLength = done.size() + (restLength - name.size() - 2) + inserted;
      if (substitutions >= FMaxSubstitutions || newLength > limit) return finish();
    }
    // Step over "$name" (and, when found, the closing "$" too).
    rest.resize(level + 1);
    rest[level].off = found ? closePos + 1 : closePos;
    if (!found) {
      // Not stored: the closing "$" stays and may open the next reference.
      done += '$';
      done += name;
      restLength -= name.size() + 1;
      continue;
    }
    restLength -= name.size() + 2;
    if (rest.back().off == rest.back().s.size()) rest.pop_back();
    ++substitutions;
    if (quoted)
      rest.push_back(Piece{"\"" + value + "\"", 0});
    else
      rest.push_back(Piece{value, 0});
    restLength += rest.back().s.size();
  }
}

// ---- module-level API

AnsiString GetVariable(const AnsiString& name) { return ScriptVariables.GetValue(name); }

bool VariableExists(const AnsiString& name) { return ScriptVariables.Exists(name); }

namespace {
// Without case under the user's locale, so letters beyond A to Z fold too. No letter folds to
// "$", so a value without one cannot match and needs no locale call.
bool IsOwnReference(const AnsiString& name, const AnsiString& value) {
  return value.find('$') != AnsiString::npos && SameTextUserLocale(value, "$" + name + "$");
}

bool IsCommandLineProtected(const AnsiString& upperName) {
  const int count = CommandLineProperties.Count();
  int i = 0;
  while (i < count && !SameTextUserLocale(CommandLineProperties[i], upperName)) ++i;
  if (i >= count) return false;
  if (i % 2 == 0) return true;
  for (int k = i + 1; k < count; ++k)
    if (k % 2 == 0 && SameTextUserLocale(CommandLineProperties[k], upperName)) return true;
  return false;
}
}  // namespace

void SetVariable(const AnsiString& name, const AnsiString& value, const AnsiString& source) {
  if (name.empty()) return;
  const AnsiString v = IsOwnReference(name, value) ? AnsiString() : value;
  if (ScriptVariables.Exists(name))
    SetVariableChecked(name, v, source);
  else
    ScriptVariables.SetValue(name, v);
}

void SetVariableChecked(const AnsiString& name, const AnsiString& value,
                        const AnsiString& source) {
  AnsiString n = name;
  if (SilentMode) {
    n = UpperCase(name);
    if (IsCommandLineProtected(n) && source != kInjectOverrideSource) return;
  }
  if (!ScriptVariables.Exists(n)) {
    SetVariable(n, value, source);
    return;
  }
  ScriptVariables.SetValueLocked(n, IsOwnReference(n, value) ? AnsiString() : value);
}

void ClearVariables() { ScriptVariables.Clear(); }

AnsiString GetVariablesAsCommaText() {
  TStringList list;
  ScriptVariables.ToList(list);
  return list.CommaText();
}

void SetVariablesFromCommaText(const AnsiString& text) {
  ClearVariables();
  TStringList list;
  list.SetCommaText(text);
  for (int i = 0; i + 1 < list.Count(); i += 2) ScriptVariables.SetValue(list[i], list[i + 1]);
}

AnsiString ExpandVariables(const AnsiString& text) { return ScriptVariables.Expand(text); }

AnsiString ExpandVariablesQuoted(const AnsiString& text) {
  return ScriptVariables.ExpandQuoted(text);
}

AnsiString StripVariableMarks(const AnsiString& text) {
  if (text.size() < 2 || text[0] != '$') return AnsiString();
  size_t next = text.find('$', 1);
  if (next != text.size() - 1) return AnsiString();
  return text.substr(1, text.size() - 2);
}

namespace {
AnsiString ExpandRef(const AnsiString& text, const char* missing) {
  AnsiString name = StripVariableMarks(text);
  if (name.empty()) name = text;
  AnsiString value;
  if (!ScriptVariables.TryGetValue(name, value)) return missing;
  return ExpandVariables(value);
}
}  // namespace

AnsiString ExpandVariableRef(const AnsiString& text) { return ExpandRef(text, ""); }

AnsiString ExpandVariableRefOrMissing(const AnsiString& text) {
  return ExpandRef(text, "$QORVNX$");
}

bool IsVariableDefined(const AnsiString& text, bool plainNamesCount) {
  bool reference = text.size() >= 2 && text[0] == '$' && text.find('$', 1) == text.size() - 1;
  if (reference) return ScriptVariables.Exists(text.substr(1, text.size() - 2));
  return plainNamesCount || ScriptVariables.Exists(text);
}

AnsiString BoolToText(bool value) { return value ? "TRUE" : "FALSE"; }

bool TextToBool(const AnsiString& text) { return UpperCase(text) == "TRUE" || text == "-1"; }

AnsiString DecodeNewLines(const AnsiString& text) {
  return StringReplace(text, "$NEWLINE$", "\r\n", rfReplaceAll | rfIgnoreCase);
}

AnsiString EncodeNewLines(const AnsiString& text) {
  return StringReplace(text, "\r\n", "$NEWLINE$", rfReplaceAll);
}

AnsiString NormalizePath(const AnsiString& text) {
  SwitchFileApisToAnsi();
  const AnsiString expanded = ExpandVariables(text);
  AnsiString r = StringReplace(expanded, "\\\\", "\\", rfReplaceAll);
  if (expanded.compare(0, 2, "\\\\") == 0) r.insert(r.begin(), '\\');
  return r;
}
