/*
 * Evaluates a condition made of quoted operands, comparisons, "and", "or" and parentheses, and
 * answers "TRUE", "FALSE" or "ERROR". EvaluateExpression wraps the text in parentheses and one
 * parser walks it once: Expression and Term call each other for nested groups, and Comparison
 * decides the leaves. Results travel up as 1, 0 or -1, where -1 means malformed.
 */
#include "core/mEval.h"

namespace {

// Recursive descent over the text, consumed from its front (held as a position).
class TParser {
public:
  explicit TParser(const AnsiString& s) : S(s) {}

  // Joins terms strictly left to right, without precedence: "1"="1" or "1"="1" and "1"="2" becomes
  // (1 or 1) and 0, so 0.
  int Expression(int depth) {
    int r = Term(depth);
    if (r == -1) return -1;
    while (P < S.size()) {
      SkipBlanks();
      if (P >= S.size() || S[P] == ')') return r;
      AnsiString word = ReadWord();
      // Parsed even when the left side already decides the result, so a malformed right side still
      // gives -1.
      int t = Term(depth);
      if (t == -1) return -1;
      if (word == "and")
        r = (r == 1 && t == 1) ? 1 : 0;
      else if (word == "or")
        r = (r == 1 || t == 1) ? 1 : 0;
      else
        return -1;
    }
    return r;
  }

  bool AtEnd() const { return P >= S.size(); }

private:
  void SkipBlanks() {
    while (P < S.size() && S[P] == ' ') ++P;
  }

  // Characters up to the next blank or double quote.
  AnsiString ReadWord() {
    size_t start = P;
    while (P < S.size() && S[P] != ' ' && S[P] != '"') ++P;
    return S.substr(start, P - start);
  }

  int Term(int depth) {
    SkipBlanks();
    if (P >= S.size()) return -1;
    if (S[P] == '(') {
      // The added outer parentheses use one level, so the text's own groups may nest one less than
      // the limit.
      if (depth >= kMaxExpressionDepth) return -1;
      ++P;
      int r = Expression(depth + 1);
      SkipBlanks();
      if (P >= S.size() || S[P] != ')') return -1;
      ++P;
      return r;
    }
    if (S[P] == '"') return Comparison();
    return -1;
  }

  bool Operand(AnsiString& out) {
    out.clear();
    if (P >= S.size() || S[P] != '"') return false;
    size_t q = P + 1;
    while (q < S.size()) {
      if (S[q] == '"') {
        // A doubled quote stands for one: "a""b" reads as a"b.
        if (q + 1 < S.size() && S[q + 1] == '"') {
          out += '"';
          q += 2;
          continue;
        }
        P = q + 1;
        return true;
      }
      out += S[q++];
    }
    return false;  // no closing quote
  }

  static bool IsIntegerText(const AnsiString& s) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (s.size() == 1) return digit(s[0]);
    if (s.size() < 2) return false;
    if (!(s[0] == '+' || s[0] == '-' || digit(s[0]))) return false;
    for (size_t i = 1; i < s.size(); ++i)
      if (!digit(s[i])) return false;
    return true;
  }

  int Comparison() {
    AnsiString a, b;
    SkipBlanks();
    if (!Operand(a)) return -1;
    SkipBlanks();
    AnsiString op = ReadWord();
    SkipBlanks();
    if (!Operand(b)) return -1;
    SkipBlanks();
    static const char* const kOps[] = {"=", "<>", "<=", "<", ">=", ">"};
    bool known = false;
    for (const char* k : kOps) known = known || op == k;
    if (!known) return -1;
    int c;
    // Two integer texts compare by value, so "10" > "9" holds; otherwise they compare as text, and
    // "10" < "9a" holds.
    if (IsIntegerText(a) && IsIntegerText(b)) {
      int32_t x = StrToInt(a), y = StrToInt(b);
      c = x < y ? -1 : (x > y ? 1 : 0);
    } else {
      c = CompareStr(a, b);
    }
    if (op == "=") return c == 0;
    if (op == "<>") return c != 0;
    if (op == "<=") return c <= 0;
    if (op == "<") return c < 0;
    if (op == ">=") return c >= 0;
    return c > 0;  // ">"
  }

  const AnsiString& S;
  size_t P = 0;
};

}  // namespace

AnsiString EvaluateExpression(const AnsiString& text) {
  const AnsiString s = "(" + text + ")";
  TParser parser(s);
  int r = parser.Expression(0);
  if (!parser.AtEnd() || r == -1) return "ERROR";
  return r == 1 ? "TRUE" : "FALSE";
}

// Needs no variable values: with each "$" turned into a quote, $A$ = "1" parses as "A" = "1".
bool CheckExpressionSyntax(const AnsiString& text) {
  AnsiString s = text;
  for (char& c : s)
    if (c == '$') c = '"';
  return EvaluateExpression(s) != "ERROR";
}
