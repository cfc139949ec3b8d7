/*
 * Decides script conditions and finds the line that control jumps to. EvaluateCondition fetches
 * and expands the operands, then CompareCondition tries a version, integer or text comparison. The
 * scans only read the lines and return an index; they skip disabled lines, and all but ScanNextEnd
 * count nesting so that an inner block cannot end the outer one.
 */
#include "script/ControlFlowScan.h"

#include <cerrno>
#include <cstdlib>

#include "core/VariableManager.h"
#include "script/ScriptPending.h"

namespace {

void ParseVersion(const AnsiString& text, long long out[4]) {
  size_t at = 0;
  for (int part = 0; part < 4; ++part) out[part] = 0;
  for (int part = 0; part < 4 && at < text.size(); ++part) {
    size_t start = at;
    long long value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits past this bound are consumed but not added, so a long run of digits cannot overflow
      // the value.
      if (value < 1000000000000LL) value = value * 10 + (text[at] - '0');
      ++at;
    }
    if (at == start) break;  // no number here: the rest counts as 0
    out[part] = value;
    if (at >= text.size() || text[at] != '.') break;
    ++at;
  }
}

bool ParseDecimal(const AnsiString& text, long long& value) {
  if (text.empty()) return false;
  size_t at = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (at == text.size()) return false;
  // The digits are checked first because strtoll alone would accept leading blanks and trailing
  // text. A number out of range sets errno, and the caller then compares as text.
  for (size_t i = at; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  errno = 0;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return errno == 0;
}

bool IsOpener(const AnsiString& c) { return c == "While" || c == "Repeat"; }
bool IsCloser(const AnsiString& c) { return c == "Wend" || c == "Until"; }

constexpr int kPumpEveryLines = 313;

}  // namespace

bool IsVersionGreater(const AnsiString& a, const AnsiString& b) {
  long long va[4], vb[4];
  ParseVersion(a, va);
  ParseVersion(b, vb);
  for (int i = 0; i < 4; ++i)
    if (va[i] != vb[i]) return va[i] > vb[i];
  return false;
}

bool CompareCondition(const AnsiString& code, const AnsiString& left, const AnsiString& right) {
  if (code == "6") return IsVersionGreater(left, right);
  long long l = 0, r = 0;
  // Integers compare by value: for code "2", "10" is greater than "9", though as text it sorts
  // before it. The contains codes "1" and "3" test equality here, so "123" against "2" is false.
  if (ParseDecimal(left, l) && ParseDecimal(right, r)) {
    if (code == "2") return l > r;
    if (code == "0" || code == "1" || code == "3" || code == "4") return l == r;
    return false;
  }
  if (code == "0") return left == right;
  if (code == "1") return left.find(right) != AnsiString::npos;
  if (code == "2") return CompareStr(left, right) > 0;
  if (code == "3") return UpperCase(left).find(UpperCase(right)) != AnsiString::npos;
  if (code == "4") return SameText(left, right);
  return false;
}

bool EvaluateCondition(const TScriptLines& lines, int line) {
  AnsiString left = lines.Param(line, 1);
  const AnsiString code = lines.Param(line, 2);
  AnsiString right = lines.Param(line, 3);
  if (!CurrentLanguage.empty()) {
    left = LocalizeParameter(left, lines.Key(line), 1);
    right = LocalizeParameter(right, lines.Key(line), 2);
  }
  bool result;
  if (code == "5") {
    result = VariableExists(left);
  } else {
    // The left side names a variable whose value is compared; the right side is text that may
    // itself hold variables.
    AnsiString name = StripVariableMarks(left);
    if (name.empty()) name = left;
    result = CompareCondition(code, ExpandVariables(GetVariable(name)), ExpandVariables(right));
  }
  return TextToBool(lines.Param(line, 4)) ? !result : result;
}

int ScanIfBlock(const TScriptLines& lines, int from, bool onlyEnd) {
  int nesting = 0;
  for (int i = from; i < lines.Count(); ++i) {
    if (lines.Disabled(i)) continue;
    const AnsiString& cmd = lines.Command(i);
    // A Wizard Loop also closes with End, so it has to count as a nested block.
    if (cmd == "If" || cmd == "Wizard Loop") {
      ++nesting;
    } else if (cmd == "End") {
      if (nesting == 0) return i;
      --nesting;
    } else if (!onlyEnd && nesting == 0 && (cmd == "Else If" || cmd == "Else")) {
      return i;
    }
  }
  return lines.Count();
}

// `from` must lie after the opening line, or that line counts as nested. Looking for "Wend" over
// Repeat, Until, Wend, the nesting goes 1, 0, and the last line is returned.
int ScanLoopForward(const TScriptLines& lines, int from, const char* target, void (*pump)()) {
  int nesting = 0;
  for (int i = from, scanned = 1;; ++i, ++scanned) {
    if (pump != nullptr && scanned % kPumpEveryLines == 0) pump();
    const AnsiString& cmd = lines.Command(i);  // past the last line: index error
    if (lines.Disabled(i)) continue;
    if (IsOpener(cmd)) {
      ++nesting;
    } else if (IsCloser(cmd)) {
      if (nesting > 0) --nesting;
      else if (cmd == target) return i;
    }
  }
}

// Mirror of the forward scan: closers raise the nesting and openers lower it, so `from` must lie
// before the closing line.
int ScanLoopBackward(const TScriptLines& lines, int from, const char* target, void (*pump)()) {
  int nesting = 0;
  for (int i = from, scanned = 1;; --i, ++scanned) {
    if (pump != nullptr && scanned % kPumpEveryLines == 0) pump();
    const AnsiString& cmd = lines.Command(i);  // before the first line: index error
    if (lines.Disabled(i)) continue;
    if (IsCloser(cmd)) {
      ++nesting;
    } else if (IsOpener(cmd)) {
      if (nesting > 0) --nesting;
      else if (cmd == target) return i;
    }
  }
}

int ScanNextEnd(const TScriptLines& lines, int from) {
  for (int i = from; i < lines.Count(); ++i)
    if (lines.Is(i, "End")) return i;
  return lines.Count();
}
