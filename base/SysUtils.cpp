/*
 * Supplies the basic text tools: formatting, number conversion, comparison, search, quoting and
 * splitting of file paths. The integer parsers share ParseInteger and differ in width and in how
 * they report bad text: a false result, a default or an EConvertError. Case folding touches ASCII
 * letters only and keeps the length, which the case-blind comparison and replacement depend on.
 * Pos, PosEx and Copy count characters from 1, with 0 meaning not found, while the quote parser's
 * position counts from 0.
 */
#include "base/SysUtils.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

AnsiString Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The measuring pass uses up ap, so the writing pass needs its own copy of the arguments.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  AnsiString out;
  if (n > 0) {
    // One byte more than the text, for the terminator vsnprintf writes; it is left out of the
    // result. A formatting error or empty output gives an empty string.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Val for signed integers of `bits` width (32 or 64).
bool ParseInteger(const AnsiString& s, int bits, int64_t& out) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  // Hexadecimal is marked by "$", "x" or "0x", after an optional sign.
  if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A blank text, a lone sign or a bare prefix is not a number.
  if (i >= n) return false;
  uint64_t v = 0;
  if (hex) {
    // Above this limit the next shift by four bits would push out the top digit. Leading zeros are
    // therefore free, and eight significant digits fit in 32 bits.
    const uint64_t limit = bits == 32 ? 0x0FFFFFFFull : 0x0FFFFFFFFFFFFFFFull;
    for (; i < n; ++i) {
      int d = HexDigit(s[i]);
      if (d < 0) return false;
      if (v > limit) return false;
      v = (v << 4) | static_cast<uint64_t>(d);
    }
    if (bits == 32) {
      uint32_t w = static_cast<uint32_t>(v);
      if (negative) w = 0u - w;
      // Hex digits are taken as a bit pattern, so with 32 bits "$FFFFFFFF" gives -1, where the
      // decimal branch would reject 4294967295.
      out = static_cast<int32_t>(w);
    } else {
      if (negative) v = 0ull - v;
      out = static_cast<int64_t>(v);
    }
    return true;
  }
  const uint64_t maxPos = bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull;
  // The negative range reaches one further: 2147483648 is accepted only after a minus sign.
  const uint64_t maxMag = negative ? maxPos + 1 : maxPos;
  for (; i < n; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so v cannot overflow. For 32 bits with v = 214748364, digit 7
    // gives a bound of 214748364 and passes; digit 8 gives 214748363 and fails.
    if (v > (maxMag - d) / 10) return false;
    v = v * 10 + d;
  }
  if (negative) {
    // The lowest value is handled apart because its magnitude has no positive counterpart in the
    // signed type of that width.
    out = v == maxPos + 1 ? (bits == 32 ? INT32_MIN : INT64_MIN) : -static_cast<int64_t>(v);
  } else {
    out = static_cast<int64_t>(v);
  }
  return true;
}

[[noreturn]] void InvalidInteger(const AnsiString& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// The cast keeps bytes from 0x80 up from counting as negative and so as blank. Control characters,
// NUL included, are blank.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

bool TryStrToInt(const AnsiString& s, int32_t& value) {
  int64_t v;
  // On failure value is left untouched; on success the 32-bit parse guarantees that the narrowing
  // loses nothing.
  if (!ParseInteger(s, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const AnsiString& s) {
  int32_t v;
  if (!TryStrToInt(s, v)) InvalidInteger(s);
  return v;
}

int32_t StrToIntDef(const AnsiString& s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

bool TryStrToInt64(const AnsiString& s, int64_t& value) { return ParseInteger(s, 64, value); }

int64_t StrToInt64(const AnsiString& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) InvalidInteger(s);
  return v;
}

int64_t StrToInt64Def(const AnsiString& s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

AnsiString IntToStr(int64_t value) { return std::to_string(value); }

AnsiString IntToHex(uint64_t value, int digits) {
  static const char hexd[] = "0123456789ABCDEF";
  AnsiString out;
  // Runs at least once, so zero gives "0". The digits argument is a minimum: 255 with 4 gives
  // "00FF", and longer numbers are not cut.
  do {
    out.insert(out.begin(), hexd[value & 15]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(out.size()) < digits) out.insert(out.begin(), '0');
  return out;
}

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

AnsiString UpperCase(const AnsiString& s) {
  AnsiString r = s;
  for (char& c : r) c = UpCase(c);
  return r;
}

AnsiString LowerCase(const AnsiString& s) {
  AnsiString r = s;
  for (char& c : r) c = Lower(c);
  return r;
}

int CompareStr(const AnsiString& a, const AnsiString& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so characters from 0x80 up sort after ASCII. Callers can rely
    // only on the sign of the result; when one text begins the other, the shorter sorts first.
    int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareText(const AnsiString& a, const AnsiString& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Folding to lower case decides where punctuation sorts: "_" (95) comes before any letter,
    // since "a" is 97.
    int d = static_cast<unsigned char>(Lower(a[i])) - static_cast<unsigned char>(Lower(b[i]));
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool SameText(const AnsiString& a, const AnsiString& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

AnsiString TrimLeft(const AnsiString& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

AnsiString TrimRight(const AnsiString& s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

AnsiString Trim(const AnsiString& s) { return TrimLeft(TrimRight(s)); }

size_t Pos(const AnsiString& sub, const AnsiString& s) { return PosEx(sub, s, 1); }

size_t PosEx(const AnsiString& sub, const AnsiString& s, size_t offset) {
  // An empty search text is never found, and the offset must lie within the text.
  if (sub.empty() || offset < 1 || offset > s.size()) return 0;
  size_t p = s.find(sub, offset - 1);
  return p == AnsiString::npos ? 0 : p + 1;
}

AnsiString Copy(const AnsiString& s, size_t index, size_t count) {
  if (index < 1) index = 1;
  if (index > s.size()) return AnsiString();
  // A count running past the end is cut to what is left.
  return s.substr(index - 1, count);
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern,
                         const AnsiString& newPattern, unsigned flags) {
  if (oldPattern.empty()) return s;
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // The lowered copy serves only for searching; the output is taken from s at the same positions,
  // so its case survives.
  const AnsiString hay = ignoreCase ? LowerCase(s) : s;
  const AnsiString needle = ignoreCase ? LowerCase(oldPattern) : oldPattern;
  AnsiString out;
  size_t from = 0;
  while (true) {
    size_t p = hay.find(needle, from);
    if (p == AnsiString::npos) break;
    out.append(s, from, p - from);
    out += newPattern;
    // The search goes on after the match and never looks at inserted text: replacing all "a" by
    // "aa" in "aba" gives "aabaa" and ends.
    from = p + needle.size();
    if ((flags & rfReplaceAll) == 0) break;
  }
  out.append(s, from, AnsiString::npos);
  return out;
}

AnsiString AnsiQuotedStr(const AnsiString& s, char quote) {
  AnsiString r(1, quote);
  for (char c : s) {
    r += c;
    // A quote inside the text is doubled, so it's becomes 'it''s' with single quotes.
    if (c == quote) r += c;
  }
  r += quote;
  return r;
}

AnsiString QuotedStr(const AnsiString& s) { return AnsiQuotedStr(s, '\''); }

// Reads one quoted item starting at pos and moves pos just past its closing quote, so a caller can
// go on from there. If no quote stands at pos, the result is empty and pos does not move, which is
// how AnsiDequotedStr tells that case from an empty item.
AnsiString AnsiExtractQuotedStr(const AnsiString& s, size_t& pos, char quote) {
  AnsiString r;
  if (pos >= s.size() || s[pos] != quote) return r;
  ++pos;
  while (pos < s.size()) {
    char c = s[pos];
    if (c == quote) {
      if (pos + 1 < s.size() && s[pos + 1] == quote) {
        r += quote;
        pos += 2;
        continue;
      }
      ++pos;  // closing quote
      return r;
    }
    r += c;
    ++pos;
  }
  return r;  // no closing quote: the rest of the text
}

AnsiString AnsiDequotedStr(const AnsiString& s, char quote) {
  size_t pos = 0;
  AnsiString r = AnsiExtractQuotedStr(s, pos, quote);
  // Only a text that is exactly one quoted item is dequoted.
  if (pos == 0 || pos != s.size() || s.size() < 2 || s.back() != quote) return s;
  return r;
}

namespace {
size_t LastDelimiter(const char* delims, const AnsiString& s) {
  size_t p = s.find_last_of(delims);
  // The 1-based position is also the number of characters up to and including the delimiter, so
  // callers can pass it straight to substr.
  return p == AnsiString::npos ? 0 : p + 1;  // 1-based, 0 = none
}
}  // namespace

AnsiString IncludeTrailingPathDelimiter(const AnsiString& s) {
  if (!s.empty() && s.back() == '\\') return s;
  return s + "\\";
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& s) {
  if (!s.empty() && s.back() == '\\') return s.substr(0, s.size() - 1);
  return s;
}

AnsiString EnsureTrailingBackslash(const AnsiString& path) {
  // An empty path stays empty; a lone backslash would turn it into the root of the current drive.
  return path.empty() ? path : IncludeTrailingPathDelimiter(path);
}

AnsiString AddTrailingBackslash(const AnsiString& path) { return EnsureTrailingBackslash(path); }

AnsiString ExcludeTrailingBackslash(const AnsiString& path) { return ExcludeTrailingPathDelimiter(path); }

AnsiString ExtractFilePath(const AnsiString& s) { return s.substr(0, LastDelimiter("\\:", s)); }

AnsiString ExtractFileDir(const AnsiString& s) {
  size_t i = LastDelimiter("\\:", s);
  // Drops the separator unless it belongs to a root: "C:\dir\file" gives "C:\dir", but "C:\file"
  // keeps "C:\" and "\file" keeps "\".
  if (i > 1 && s[i - 1] == '\\' && s[i - 2] != '\\' && s[i - 2] != ':') --i;
  return s.substr(0, i);
}

AnsiString ExtractFileName(const AnsiString& s) { return s.substr(LastDelimiter("\\:", s)); }

AnsiString ExtractFileExt(const AnsiString& s) {
  // Path delimiters are searched as well, so a dot in a folder name does not count: "a.b\file" has
  // no extension. The result includes the dot.
  size_t i = LastDelimiter(".\\:", s);
  if (i > 0 && s[i - 1] == '.') return s.substr(i - 1);
  return AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& s, const AnsiString& ext) {
  size_t i = LastDelimiter(".\\:", s);
  // Without an extension, i - 1 becomes the full length and ext is simply appended. Since the old
  // dot is removed, ext must bring its own.
  if (i == 0 || s[i - 1] != '.') i = s.size() + 1;
  return s.substr(0, i - 1) + ext;
}
