/*
 * Does the arithmetic and text work behind the variable commands, without touching script
 * variables itself. MathematicsResult parses the operands, hands most operations to MathOperate
 * and answers failure with an empty text. The text functions cut paths, split a string in two and
 * replace substrings. Case mapping is passed in as a function; matches are found in the mapped
 * copy but cut from the original text, so a mapping must keep each character at its position.
 */
#include "script/VariableText.h"

#include <limits>

#include "core/FileUtils.h"
#include "core/VariableManager.h"

namespace {

constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

// Sums and products are formed unsigned because signed overflow is undefined in C++. The largest
// 64-bit value plus 1 thus becomes the smallest one.
int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

// Shift counts are the low 8 bits of the second operand; 64 and more shift everything out.
unsigned ShiftCount(int64_t b) { return static_cast<unsigned>(static_cast<uint64_t>(b) & 0xFF); }

}  // namespace

bool MathOperate(int64_t operation, int64_t a, int64_t b, TMathGenerator& g, int64_t& result) {
  const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  switch (operation) {
    case 0: result = Wrap(ua + ub); return true;
    case 1: result = Wrap(ua - ub); return true;
    case 2: result = Wrap(ua * ub); return true;
    case 3:
      if (b == 0) return false;
      // The smallest value divided by -1 does not fit in 64 bits and can trap on the processor, so
      // it is answered without dividing.
      result = (a == kMin64 && b == -1) ? kMin64 : a / b;
      return true;
    case 4:
      if (b == 0) return false;
      // Any remainder by -1 is 0; computing it for the smallest value could trap like the
      // division. Otherwise the sign follows the first operand: -7 and 3 give -1.
      result = b == -1 ? 0 : a % b;
      return true;
    case 5: result = a & b; return true;
    case 6: result = a | b; return true;
    case 7: result = a ^ b; return true;
    case 8: {
      unsigned n = ShiftCount(b);
      result = n >= 64 ? 0 : Wrap(ua << n);
      return true;
    }
    case 9: {
      unsigned n = ShiftCount(b);
      // The shift is on the unsigned value, so zeros come in from the left: -1 shifted by 60 gives
      // 15.
      result = n >= 64 ? 0 : Wrap(ua >> n);
      return true;
    }
    case 10: result = ~a; return true;
    case 13:
      g.multiplier = static_cast<uint32_t>(ua);
      g.increment = static_cast<uint32_t>(ub);
      result = Wrap(ua + ub);
      return true;
    case 14:
      g.state = static_cast<int32_t>(static_cast<uint32_t>(ua));
      result = g.state;
      return true;
    case 15: {
      uint32_t next = g.multiplier * static_cast<uint32_t>(g.state) + g.increment;
      int32_t v = static_cast<int32_t>(next);
      // With multiplier 1000, increment 7 and state 40, `v` is 40007 and the new state 7240. The
      // result uses the unreduced `v`: for a = 100 it is 7. The state moves on even when a zero
      // `a` makes the call fail.
      g.state = v % 32767;
      if (a == 0) return false;
      result = static_cast<int64_t>(v) % a;  // |v| < 2^31: no overflow for any a
      return true;
    }
    default: return false;
  }
}

AnsiString MathematicsResult(const AnsiString& first, const AnsiString& second,
                             const AnsiString& operation, TMathGenerator& generator) {
  int64_t op;
  if (!TryStrToInt64(operation, op) || op < 0 || op > 15) return AnsiString();
  // Handled before number parsing because the operand is a character: "A" gives 65. Only the first
  // byte counts.
  if (op == 11) {
    if (first.empty()) return AnsiString();
    return IntToStr(static_cast<unsigned char>(first[0]));
  }
  int64_t a = 0, b = 0;
  if (!TryStrToInt64(first, a)) return AnsiString();
  // The reverse of 11, using the low 8 bits: both 65 and 321 give "A".
  if (op == 12) return AnsiString(1, static_cast<char>(static_cast<uint64_t>(a) & 0xFF));
  // Operations 10, 14 and 15 ignore the second operand, so text there that is not a number does
  // not make them fail.
  bool readsB = op <= 9 || op == 13;
  if (readsB && !TryStrToInt64(second, b)) return AnsiString();
  int64_t result;
  if (!MathOperate(op, a, b, generator, result)) return AnsiString();
  return IntToStr(result);
}

AnsiString ExtractFileDrive(const AnsiString& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // "\\server\share": up to the backslash after the share, or the whole text.
    size_t server = path.find('\\', 2);
    if (server == AnsiString::npos) return path;
    size_t share = path.find('\\', server + 1);
    return share == AnsiString::npos ? path : path.substr(0, share);
  }
  return AnsiString();
}

AnsiString ExtractPathPart(const AnsiString& path, const AnsiString& part) {
  int32_t n;
  if (!TryStrToInt(part, n)) return path;
  switch (n) {
    case 0: return ExtractFileName(path);
    case 1: return ExtractFileNameNoExt(path);
    case 2: return ExtractFileExtNoDot(path);
    case 3: return EnsureTrailingBackslash(ExtractFilePath(path));
    case 4: {
      // The trailing backslash has to go first, or the second ExtractFilePath would return the
      // same folder. "C:\A\B\f.txt" becomes "C:\A\B" and then "C:\A\".
      std::string folder = ExcludeTrailingBackslash(ExtractFilePath(path));
      return EnsureTrailingBackslash(ExtractFilePath(folder));
    }
    case 5: return EnsureTrailingBackslash(ExtractFileDrive(path));
    case 6: return StringReplace(path, "\\\\", "\\", rfReplaceAll);
    default: return path;
  }
}

TParsedParts ParseStringParts(const AnsiString& text, const AnsiString& delimiter,
                              const AnsiString& mode, bool trim, bool ignoreCase,
                              TCaseMap lower) {
  TParsedParts parts;
  int32_t m;
  // An unreadable mode becomes -1, which matches no branch and leaves both parts empty.
  if (!TryStrToInt(mode, m)) m = -1;
  const size_t len = text.size();
  if (m == 0 || m == 1) {
    const AnsiString hay = ignoreCase ? lower(text) : text;
    const AnsiString needle = ignoreCase ? lower(delimiter) : delimiter;
    // Mode 0 splits at the first delimiter, mode 1 at the last: "a=b=c" gives "a" and "b=c", or
    // "a=b" and "c". An empty delimiter counts as not found.
    size_t p = needle.empty() ? AnsiString::npos
               : m == 0       ? hay.find(needle)
                              : hay.rfind(needle);
    if (p == AnsiString::npos) {
      (m == 0 ? parts.first : parts.second) = text;
    } else {
      parts.first = text.substr(0, p);
      parts.second = text.substr(p + needle.size());
    }
  } else if (m == 2 || m == 3) {
    int64_t count;
    if (TryStrToInt64(delimiter, count)) {
      if (m == 2) {
        // Mode 2 counts from the left: "abcdef" with 2 gives "ab" and "cdef". Negative counts are
        // caught before the unsigned cast, which would turn them into huge ones.
        size_t n = count < 0 ? 0 : static_cast<uint64_t>(count) > len ? len : count;
        parts.first = text.substr(0, n);
        parts.second = text.substr(n);
      } else if (count < 0 || static_cast<uint64_t>(count) < len) {
        // Mode 3 counts from the right: "abcdef" with 2 gives "abcd" and "ef". A negative count
        // acts as 0 and puts the whole text in the first part.
        size_t n = count < 0 ? 0 : static_cast<size_t>(count);
        parts.first = text.substr(0, len - n);
        parts.second = text.substr(len - n);
      } else if (static_cast<uint64_t>(count) > len) {
        parts.second = text;
      }
      // A count equal to the length leaves both parts empty.
    }
  }
  if (trim) {
    parts.first = Trim(parts.first);
    parts.second = Trim(parts.second);
  }
  return parts;
}

AnsiString ReplaceText(const AnsiString& source, const AnsiString& search,
                       const AnsiString& replacement, bool ignoreCase, bool replaceAll,
                       TCaseMap upper) {
  const AnsiString text = EncodeNewLines(source);
  const AnsiString what = EncodeNewLines(search);
  const AnsiString with = EncodeNewLines(replacement);
  // An empty search text would match at each position without moving on, so it is turned away
  // here. The text returned is the encoded one, not the source as passed in.
  if (what.empty() || what.size() > text.size()) return text;
  const AnsiString hay = ignoreCase ? upper(text) : text;
  const AnsiString needle = ignoreCase ? upper(what) : what;
  AnsiString out;
  size_t from = 0;
  for (;;) {
    size_t at = hay.find(needle, from);
    if (at == AnsiString::npos) break;
    out.append(text, from, at - from);
    out += with;
    // The search resumes behind the match in the source, so inserted text is not searched again:
    // replacing "a" by "aa" in "aa" ends with "aaaa".
    from = at + needle.size();
    if (!replaceAll) break;
  }
  // Adds what follows the last match, or the whole text when there was none.
  out.append(text, from, AnsiString::npos);
  return out;
}
