/*
 * Converts a tree of TFormObject to and from two notations: the tagged binary stream that starts
 * with TPF0, and the indented object/end text. Each direction is a set of recursive functions over
 * objects, property lists and values, so a change to one value type normally has to be made in the
 * binary reader, the binary writer, the text writer and the text parser alike. The tree in the
 * middle holds its strings as UTF-8, whatever encoding the stream used. Dialog files add a
 * resource header around the binary stream, which is removed before parsing and put on after
 * writing. Malformed input is reported by throwing EReadError. The last part turns strings into
 * ANSI text, through an encoder that can be replaced and is shared by all callers.
 */
#include "ui/FormStream.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui {

// vaCurrency also keeps its number in i but is left out, because there i counts ten-thousandths.
// ReadObject relies on this test to accept a child position of any integer width.
bool TFormValue::IsInteger() const {
  return type == TValueType::vaInt8 || type == TValueType::vaInt16 ||
         type == TValueType::vaInt32 || type == TValueType::vaInt64;
}

// vaIdent is not included although its text is in s too: an identifier is a name, not a string
// value.
bool TFormValue::IsString() const {
  return type == TValueType::vaString || type == TValueType::vaLString ||
         type == TValueType::vaWString || type == TValueType::vaUTF8String;
}

namespace {

// ---- text encodings

// Windows-1252 for the bytes 0x80..0x9F of ANSI stream strings; the rest is Latin-1.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Surrogates and values above 0x10FFFF are replaced first, so the output stays valid UTF-8 for any
// argument. Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; malformed input gives U+FFFD and advances one byte.
uint32_t NextUtf8(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte fixes the length; 0x80..0xBF are continuation bytes and get 0, which the next
  // test rejects.
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  // This has to come before the loop below, which reads len - 1 further bytes without its own
  // bounds check. Lead bytes above 0xF4 could only encode values beyond 0x10FFFF.
  if (len == 0 || c > 0xF4 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Strips the length marker from the lead byte: the mask is 0x1F for two bytes, 0x0F for three
  // and 0x07 for four.
  uint32_t cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((d & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh by
      // the next call.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  // Smallest code point allowed for each length, to refuse overlong forms: C0 80 decodes to 0,
  // which is below 0x80, and so gives U+FFFD.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(len);
  return cp;
}

// Bytes from 0xA0 up equal their code points and need no table. Example: byte 0x80 becomes U+20AC
// and byte 0xE9 becomes U+00E9.
std::string AnsiToUtf8(const uint8_t* p, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    if (b < 0x80) out += static_cast<char>(b);
    else if (b < 0xA0) AppendUtf8(out, kCp1252High[b - 0x80]);
    else AppendUtf8(out, b);
  }
  return out;
}

// count is in 16-bit little-endian units, so p must hold 2 * count bytes; ReadValue has checked
// that before the call.
std::string Utf16ToUtf8(const uint8_t* p, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
    // The i + 1 < count test keeps a high surrogate at the very end from reading past the buffer.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      uint32_t v = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // Joins the ten low bits of both halves: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The extra increment then skips the second half.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

// An empty string counts as ASCII.
bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// ---- binary reading

class BinReader {
 public:
  // Keeps only a pointer, so the buffer has to outlive the reader.
  BinReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t Left() const { return n_ - pos_; }
  // Every read passes through here before it touches the buffer. Since pos_ never exceeds n_,
  // Left() cannot wrap, and comparing k with it avoids the overflow that pos_ + k could have.
  void Need(size_t k) const {
    if (k > Left()) throw EReadError("Form stream is truncated (stream read error)");
  }
  // Lets the list loops test for their zero terminator without consuming the first byte of the
  // next element. It throws at the end of the data, so a list without a terminator ends in an
  // error.
  uint8_t Peek() const {
    Need(1);
    return p_[pos_];
  }
  uint8_t U8() {
    Need(1);
    return p_[pos_++];
  }
  uint32_t U16() {
    Need(2);
    uint32_t v = p_[pos_] | (p_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    // The top byte is widened to unsigned before the shift; as a promoted int, a byte of 0x80 or
    // more would be shifted into the sign bit.
    uint32_t v = p_[pos_] | (p_[pos_ + 1] << 8) | (p_[pos_ + 2] << 16) |
                 (static_cast<uint32_t>(p_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  // Two separate statements fix the order of the reads: the low half is stored first.
  uint64_t U64() {
    uint64_t lo = U32();
    uint64_t hi = U32();
    return lo | (hi << 32);
  }
  // Returns a pointer into the buffer, not a copy, and moves past the k bytes.
  const uint8_t* Bytes(size_t k) {
    Need(k);
    const uint8_t* r = p_ + pos_;
    pos_ += k;
    return r;
  }
  // One length byte, then that many ANSI bytes. A zero length gives an empty string, which several
  // lists use as their end mark.
  std::string ShortStr() {
    size_t len = U8();
    const uint8_t* b = Bytes(len);
    return AnsiToUtf8(b, len);
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

// Bounds the recursion of both the binary and the text parser, so deep input raises an error
// instead of exhausting the stack. A depth equal to the limit is still accepted.
void CheckDepth(int depth) {
  if (depth > kMaxFormNesting) throw EReadError("Form stream is nested too deeply");
}

// Declared early because values and property lists contain each other through collections.
void ReadProps(BinReader& r, std::vector<TFormProp>& props, int depth);

// Reads one tag byte and the payload that belongs to it. Nested values go one level deeper, and on
// return the reader stands on the first byte after the value.
TFormValue ReadValue(BinReader& r, int depth) {
  CheckDepth(depth);
  TFormValue v;
  uint8_t t = r.U8();
  // Checked before the cast, so a byte above the highest known tag never becomes an enum value
  // that the switch would silently pass over.
  if (t > static_cast<uint8_t>(TValueType::vaDouble))
    throw EReadError("Invalid value type " + std::to_string(t) + " in form stream");
  v.type = static_cast<TValueType>(t);
  switch (v.type) {
    // These tags have no payload; the tag itself is the value.
    case TValueType::vaNull: case TValueType::vaFalse: case TValueType::vaTrue:
    case TValueType::vaNil:
      break;
    case TValueType::vaList:
      while (r.Peek() != 0) v.list.push_back(ReadValue(r, depth + 1));
      // Consumes the zero byte that ended the loop; without this the next read would start one
      // byte early.
      r.U8();
      break;
    // The cast to the signed type of the same width restores the sign: 0xFF becomes -1, not 255.
    case TValueType::vaInt8: v.i = static_cast<int8_t>(r.U8()); break;
    case TValueType::vaInt16: v.i = static_cast<int16_t>(r.U16()); break;
    case TValueType::vaInt32: v.i = static_cast<int32_t>(r.U32()); break;
    case TValueType::vaInt64: v.i = static_cast<int64_t>(r.U64()); break;
    case TValueType::vaExtended: v.f = ExtendedToDouble(r.Bytes(10)); break;
    case TValueType::vaSingle: {
      uint32_t bits = r.U32();
      float f;
      std::memcpy(&f, &bits, 4);
      v.f = f;
      break;
    }
    case TValueType::vaDouble: case TValueType::vaDate: {
      uint64_t bits = r.U64();
      std::memcpy(&v.f, &bits, 8);
      break;
    }
    // Kept as a whole number of ten-thousandths, so 12.5 is 125000 here and no rounding takes
    // place.
    case TValueType::vaCurrency: v.i = static_cast<int64_t>(r.U64()); break;
    case TValueType::vaString: {
      size_t len = r.U8();
      const uint8_t* b = r.Bytes(len);
      v.s = AnsiToUtf8(b, len);
      // The undecoded bytes are kept beside the UTF-8 text so that AnsiTextOf can return them
      // exactly, without a round trip through an encoder.
      v.raw.assign(reinterpret_cast<const char*>(b), len);
      v.hasRaw = true;
      break;
    }
    case TValueType::vaIdent: v.s = r.ShortStr(); break;
    case TValueType::vaLString: {
      // Bytes() compares the length with what is left before anything is allocated, so a huge
      // length fails without reserving memory.
      size_t len = r.U32();
      const uint8_t* b = r.Bytes(len);
      v.s = AnsiToUtf8(b, len);
      v.raw.assign(reinterpret_cast<const char*>(b), len);
      v.hasRaw = true;
      break;
    }
    case TValueType::vaUTF8String: {
      size_t len = r.U32();
      const uint8_t* b = r.Bytes(len);
      std::string_view raw(reinterpret_cast<const char*>(b), len);
      // Decoding and encoding again, rather than copying, replaces malformed bytes by U+FFFD and
      // keeps v.s valid UTF-8.
      for (size_t i = 0; i < raw.size();) AppendUtf8(v.s, NextUtf8(raw, i));
      break;
    }
    case TValueType::vaWString: {
      size_t count = r.U32();
      r.Need(count);  // before doubling, so a huge count cannot overflow
      const uint8_t* b = r.Bytes(count * 2);
      v.s = Utf16ToUtf8(b, count);
      break;
    }
    case TValueType::vaBinary: {
      size_t len = r.U32();
      const uint8_t* b = r.Bytes(len);
      v.bin.assign(b, b + len);
      break;
    }
    case TValueType::vaSet:
      // The set has no count: names follow one another until one of zero length.
      for (;;) {
        std::string id = r.ShortStr();
        if (id.empty()) break;
        v.set.push_back(std::move(id));
      }
      break;
    case TValueType::vaCollection:
      while (r.Peek() != 0) {
        TFormItem item;
        uint8_t k = r.Peek();
        // An item may start with an integer value as its index. The tag is only peeked at, because
        // ReadValue has to read it again as part of the value.
        if (k == 2 || k == 3 || k == 4) {
          item.hasIndex = true;
          item.index = ReadValue(r, depth + 1).i;
        }
        // With or without an index, an item's property list is opened by a vaList tag and closed
        // by the zero that ReadProps consumes.
        if (r.U8() != static_cast<uint8_t>(TValueType::vaList))
          throw EReadError("Invalid collection item in form stream");
        // ReadProps does not check the depth itself, so the caller does it before descending.
        CheckDepth(depth + 1);
        ReadProps(r, item.props, depth + 1);
        v.items.push_back(std::move(item));
      }
      r.U8();
      break;
  }
  return v;
}

// Appends properties until a zero byte stands where a name's length would be; an empty property
// name therefore cannot occur.
void ReadProps(BinReader& r, std::vector<TFormProp>& props, int depth) {
  while (r.Peek() != 0) {
    TFormProp p;
    p.name = r.ShortStr();
    p.value = ReadValue(r, depth + 1);
    props.push_back(std::move(p));
  }
  r.U8();
}

// The order is fixed: optional prefix, class name, object name, properties, children. The property
// list and the child list each have their own closing zero, so an object with neither ends in two
// zeros.
TFormObject ReadObject(BinReader& r, int depth) {
  CheckDepth(depth);
  TFormObject o;
  uint8_t b = r.Peek();
  // A first byte of 0xF0 to 0xFF is a prefix with the flags in its low four bits. Any other byte
  // is already the length of the class name and must stay unread.
  if ((b & 0xF0) == 0xF0) {
    r.U8();
    o.flags = b & 0x0F;
    if (o.flags & ffChildPos) {
      // The position is an ordinary tagged value, so its width varies and its type has to be
      // verified before i is used.
      TFormValue pos = ReadValue(r, depth + 1);
      if (!pos.IsInteger()) throw EReadError("Invalid child position in form stream");
      o.childPos = pos.i;
    }
  }
  o.className = r.ShortStr();
  if (o.className.empty()) throw EReadError("Object without a class name in form stream");
  o.name = r.ShortStr();
  ReadProps(r, o.props, depth);
  while (r.Peek() != 0) o.children.push_back(ReadObject(r, depth + 1));
  r.U8();
  return o;
}

// ---- binary writing

class BinWriter {
 public:
  // Public so that the entry points can move the finished buffer out.
  std::vector<uint8_t> out;
  void U8(uint8_t v) { out.push_back(v); }
  // Low byte first, matching BinReader; U32 and U64 build on this order.
  void U16(uint32_t v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  // The length has to fit one byte. A longer name throws, since a cut-off length would make the
  // reader take the rest of the name for other data.
  void ShortStr(std::string_view s) {
    if (s.size() > 255) throw EReadError("Name longer than 255 characters: " + std::string(s));
    U8(static_cast<uint8_t>(s.size()));
    Bytes(s.data(), s.size());
  }
};

// The width follows from the value, not from the type it was read with: 127 is written as 02 7F
// and 200 as 03 C8 00. The ranges are tested from narrow to wide, so the first match is the
// shortest form.
void WriteInteger(BinWriter& w, int64_t v) {
  if (v >= -128 && v <= 127) {
    w.U8(2);
    w.U8(static_cast<uint8_t>(v));
  } else if (v >= -32768 && v <= 32767) {
    w.U8(3);
    w.U16(static_cast<uint16_t>(v));
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    w.U8(4);
    w.U32(static_cast<uint32_t>(v));
  } else {
    w.U8(19);
    w.U64(static_cast<uint64_t>(v));
  }
}

// May write another tag than v.type. It works from the UTF-8 text in s and does not use the raw
// bytes.
void WriteStringValue(BinWriter& w, const TFormValue& v) {
  const std::string& s = v.s;
  TValueType t = v.type;
  // The order of the two tests matters: length first turns a short string into a long one, then
  // non-ASCII text turns either into a wide string. ANSI tags are decoded as Windows-1252 on
  // reading, so UTF-8 bytes under them would come back as different characters.
  if (t == TValueType::vaString && s.size() > 255) t = TValueType::vaLString;
  if ((t == TValueType::vaString || t == TValueType::vaLString) && !IsAscii(s))
    t = TValueType::vaWString;
  w.U8(static_cast<uint8_t>(t));
  if (t == TValueType::vaString) {
    w.ShortStr(s);
  } else if (t == TValueType::vaLString || t == TValueType::vaUTF8String) {
    w.U32(static_cast<uint32_t>(s.size()));
    w.Bytes(s.data(), s.size());
  } else {
    // The units are collected first because their count precedes them, and it is known only once
    // surrogate pairs have been split.
    std::vector<uint16_t> u;
    for (size_t i = 0; i < s.size();) {
      uint32_t cp = NextUtf8(s, i);
      if (cp >= 0x10000) {
        // Splits the 20 bits left after the subtraction: 0x10000 becomes D800 DC00 and 0x10FFFF
        // becomes DBFF DFFF.
        cp -= 0x10000;
        u.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
        u.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        u.push_back(static_cast<uint16_t>(cp));
      }
    }
    // Counts 16-bit units, not bytes; ReadValue doubles it.
    w.U32(static_cast<uint32_t>(u.size()));
    for (uint16_t c : u) w.U16(c);
  }
}

void WriteProps(BinWriter& w, const std::vector<TFormProp>& props);

// Mirror of ReadValue: each case must write exactly the bytes that the same tag consumes there, or
// everything after it is misread.
void WriteValue(BinWriter& w, const TFormValue& v) {
  switch (v.type) {
    case TValueType::vaNull: case TValueType::vaFalse: case TValueType::vaTrue:
    case TValueType::vaNil:
      w.U8(static_cast<uint8_t>(v.type));
      break;
    case TValueType::vaList:
      w.U8(1);
      for (const auto& e : v.list) WriteValue(w, e);
      w.U8(0);
      break;
    case TValueType::vaInt8: case TValueType::vaInt16: case TValueType::vaInt32:
    case TValueType::vaInt64:
      WriteInteger(w, v.i);
      break;
    case TValueType::vaExtended: {
      w.U8(5);
      uint8_t b[10];
      DoubleToExtended(v.f, b);
      w.Bytes(b, 10);
      break;
    }
    case TValueType::vaSingle: {
      w.U8(15);
      // Narrowing restores the four-byte value that ReadValue widened. A number that did not come
      // from a float is rounded here.
      float f = static_cast<float>(v.f);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      w.U32(bits);
      break;
    }
    case TValueType::vaDouble: case TValueType::vaDate: {
      w.U8(static_cast<uint8_t>(v.type));
      uint64_t bits;
      std::memcpy(&bits, &v.f, 8);
      w.U64(bits);
      break;
    }
    case TValueType::vaCurrency:
      w.U8(16);
      w.U64(static_cast<uint64_t>(v.i));
      break;
    case TValueType::vaString: case TValueType::vaLString: case TValueType::vaWString:
    case TValueType::vaUTF8String:
      WriteStringValue(w, v);
      break;
    case TValueType::vaIdent:
      w.U8(7);
      w.ShortStr(v.s);
      break;
    case TValueType::vaBinary:
      w.U8(10);
      w.U32(static_cast<uint32_t>(v.bin.size()));
      w.Bytes(v.bin.data(), v.bin.size());
      break;
    case TValueType::vaSet:
      w.U8(11);
      for (const auto& s : v.set) w.ShortStr(s);
      w.U8(0);
      break;
    case TValueType::vaCollection:
      w.U8(14);
      for (const auto& item : v.items) {
        // The index comes before the item's opening tag, and only when there is one, since the
        // reader tells the two cases apart by that first byte.
        if (item.hasIndex) WriteInteger(w, item.index);
        w.U8(1);
        WriteProps(w, item.props);
      }
      w.U8(0);
      break;
  }
}

// Names must not be empty, because a zero length byte is what ends the list.
void WriteProps(BinWriter& w, const std::vector<TFormProp>& props) {
  for (const auto& p : props) {
    w.ShortStr(p.name);
    WriteValue(w, p.value);
  }
  w.U8(0);
}

void WriteObject(BinWriter& w, const TFormObject& o) {
  // Without flags no prefix is written and the object starts directly with its class name. The
  // position follows the prefix only if its flag is set, as ReadObject expects.
  if (o.flags) {
    w.U8(static_cast<uint8_t>(0xF0 | (o.flags & 0x0F)));
    if (o.flags & ffChildPos) WriteInteger(w, o.childPos);
  }
  w.ShortStr(o.className);
  w.ShortStr(o.name);
  WriteProps(w, o.props);
  for (const auto& c : o.children) WriteObject(w, c);
  w.U8(0);
}

// ---- text writing

std::string FloatText(double f) {
  // The text syntax has no words for these values. 1E4932 is beyond the range of a double, so
  // strtod turns it back into infinity; NaN is written as 0.0 and does not survive.
  if (!std::isfinite(f)) return f != f ? "0.0" : (f > 0 ? "1E4932" : "-1E4932");
  char buf[64];
  // Takes the fewest digits, from 15 up, that read back as the same double; 17 are enough for any.
  // So 0.1 stays 0.1, while the sum of 0.1 and 0.2 needs all 17.
  for (int prec = 15; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, f);
    if (std::strtod(buf, nullptr) == f) break;
  }
  std::string s = buf;
  // Without a point or exponent the parser would see an integer, so 3 is written as 3.0.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

// Printable ASCII goes inside quotes and everything else as a decimal #code outside them. Example:
// it's followed by a line feed becomes 'it''s'#10. A digit after a code is never taken for part of
// it, because its opening quote comes in between.
std::string QuoteText(std::string_view s) {
  std::string out;
  bool inQuote = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = NextUtf8(s, i);
    if (cp >= 32 && cp < 127) {
      if (!inQuote) out += '\'';
      inQuote = true;
      if (cp == '\'') out += "''";
      else out += static_cast<char>(cp);
    } else {
      if (inQuote) out += '\'';
      inQuote = false;
      out += '#' + std::to_string(cp);
    }
  }
  if (inQuote) out += '\'';
  if (out.empty()) out = "''";
  return out;
}

// Splits a string into pieces of at most 64 characters for '+' continuation lines.
std::vector<std::string_view> StringPieces(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0, count = 0;
  for (size_t i = 0; i < s.size();) {
    // Stepping by whole characters means a cut never falls inside a UTF-8 sequence.
    NextUtf8(s, i);
    // The second condition avoids an empty last piece: 64 characters stay one piece, 65 give
    // pieces of 64 and 1.
    if (++count == 64 && i < s.size()) {
      out.push_back(s.substr(start, i - start));
      start = i;
      count = 0;
    }
  }
  // Runs for empty input too, so there is at least one piece and an empty string is still written
  // as ''.
  out.push_back(s.substr(start));
  return out;
}

void WriteTextValue(std::string& out, const TFormValue& v, int indent);

void WriteTextProps(std::string& out, const std::vector<TFormProp>& props, int indent) {
  for (const auto& p : props) {
    out.append(static_cast<size_t>(indent), ' ');
    out += p.name + " = ";
    WriteTextValue(out, p.value, indent);
    out += "\r\n";
  }
}

// Writes the value without a trailing line break, which the caller adds. Parts that need their own
// lines are indented two columns deeper than the property.
void WriteTextValue(std::string& out, const TFormValue& v, int indent) {
  const std::string pad(static_cast<size_t>(indent) + 2, ' ');
  switch (v.type) {
    case TValueType::vaNull: out += "Null"; break;
    case TValueType::vaNil: out += "nil"; break;
    case TValueType::vaFalse: out += "False"; break;
    case TValueType::vaTrue: out += "True"; break;
    case TValueType::vaInt8: case TValueType::vaInt16: case TValueType::vaInt32:
    case TValueType::vaInt64:
      out += std::to_string(v.i);
      break;
    // Neither type gets a suffix, so a vaDouble written as text is read back as vaExtended.
    case TValueType::vaExtended: case TValueType::vaDouble: out += FloatText(v.f); break;
    // The suffix letters s, d and c are what lets the parser recover the type of a real number.
    case TValueType::vaSingle: out += FloatText(static_cast<float>(v.f)) + "s"; break;
    case TValueType::vaDate: out += FloatText(v.f) + "d"; break;
    case TValueType::vaCurrency: {
      int64_t i = v.i;
      // Negated as unsigned, because the smallest int64_t has no positive counterpart.
      uint64_t a = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
      std::string frac = std::to_string(a % 10000);
      // Restores the leading zeros that to_string drops. For 10050 the remainder 50 becomes 0050,
      // then 005 after trimming, and the result is 1.005c. The trimming keeps one digit, so a
      // whole amount ends in .0c.
      frac.insert(0, 4 - frac.size(), '0');
      while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
      out += (i < 0 ? "-" : "") + std::to_string(a / 10000) + "." + frac + "c";
      break;
    }
    case TValueType::vaString: case TValueType::vaLString: case TValueType::vaWString:
    case TValueType::vaUTF8String: {
      auto pieces = StringPieces(v.s);
      if (pieces.size() == 1) {
        out += QuoteText(v.s);
      } else {
        // A long string starts on a new line, with a '+' after each piece but the last; the parser
        // joins the pieces again.
        for (size_t k = 0; k < pieces.size(); ++k) {
          out += "\r\n" + pad + QuoteText(pieces[k]);
          if (k + 1 < pieces.size()) out += " +";
        }
      }
      break;
    }
    case TValueType::vaIdent: out += v.s; break;
    case TValueType::vaSet:
      out += '[';
      for (size_t k = 0; k < v.set.size(); ++k) out += (k ? ", " : "") + v.set[k];
      out += ']';
      break;
    case TValueType::vaList:
      out += '(';
      for (const auto& e : v.list) {
        // List elements are separated by line breaks alone; the parser expects no commas here,
        // unlike in sets.
        out += "\r\n" + pad;
        WriteTextValue(out, e, indent + 2);
      }
      out += ')';
      break;
    case TValueType::vaBinary: {
      static const char* hex = "0123456789ABCDEF";
      out += '{';
      for (size_t k = 0; k < v.bin.size(); ++k) {
        // 32 bytes, or 64 digits, per line. The first break comes at k = 0, so empty data stays {}
        // on one line.
        if (k % 32 == 0) out += "\r\n" + pad;
        out += hex[v.bin[k] >> 4];
        out += hex[v.bin[k] & 15];
      }
      out += '}';
      break;
    }
    case TValueType::vaCollection:
      out += '<';
      for (size_t k = 0; k < v.items.size(); ++k) {
        const auto& item = v.items[k];
        out += "\r\n" + pad + "item";
        if (item.hasIndex) out += " [" + std::to_string(item.index) + "]";
        out += "\r\n";
        WriteTextProps(out, item.props, indent + 4);
        out += pad + "end";
      }
      out += '>';
      break;
  }
}

void WriteTextObject(std::string& out, const TFormObject& o, int indent) {
  out.append(static_cast<size_t>(indent), ' ');
  // One keyword only: if both flags are set, inline wins and inherited is not shown in the text.
  out += (o.flags & ffInline) ? "inline " : (o.flags & ffInherited) ? "inherited " : "object ";
  if (!o.name.empty()) out += o.name + ": ";
  out += o.className;
  if (o.flags & ffChildPos) out += " [" + std::to_string(o.childPos) + "]";
  out += "\r\n";
  WriteTextProps(out, o.props, indent + 2);
  for (const auto& c : o.children) WriteTextObject(out, c, indent + 2);
  out.append(static_cast<size_t>(indent), ' ');
  out += "end\r\n";
}

// ---- text parsing

enum class Tok { End, Ident, String, Integer, Float, Binary, Symbol };

// Splits the text into tokens with one token of lookahead, which the constructor already loads.
// Only the fields that belong to the current tok are meaningful; the others keep values of earlier
// tokens. The text is held as a view and must outlive the parser.
class TextParser {
 public:
  explicit TextParser(std::string_view s) : s_(s) { Next(); }

  Tok tok = Tok::End;
  std::string text;  // identifier, string value (UTF-8), binary as bytes in bin
  std::vector<uint8_t> bin;
  int64_t ival = 0;
  double fval = 0;
  char fkind = 0;  // 's', 'c', 'd' or 0 for extended
  char sym = 0;
  // Follows the scanner, not the grammar: after Next() it is the line of the token just loaded, so
  // an error about the previous token can name a later line.
  int line = 1;

  // Marked noreturn so that functions may end in a call to it without returning a value.
  [[noreturn]] void Error(const std::string& what) const {
    throw EReadError("Line " + std::to_string(line) + ": " + what);
  }
  bool IsSym(char c) const { return tok == Tok::Symbol && sym == c; }
  void Expect(char c) {
    if (!IsSym(c)) Error(std::string("'") + c + "' expected");
    Next();
  }
  // Ignores case, so End and end are the same keyword.
  bool IsIdent(const char* word) const {
    if (tok != Tok::Ident || text.size() != std::strlen(word)) return false;
    for (size_t i = 0; i < text.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text[i])) !=
          std::tolower(static_cast<unsigned char>(word[i])))
        return false;
    return true;
  }
  std::string TakeIdent() {
    if (tok != Tok::Ident) Error("identifier expected");
    // Copied before Next(), which may overwrite text.
    std::string t = text;
    Next();
    return t;
  }

  void Next() {
    SkipBlanks();
    if (p_ >= s_.size()) {
      tok = Tok::End;
      return;
    }
    char c = s_[p_];
    if (IsIdentStart(c)) {
      // Dots belong to the identifier, so a dotted property name arrives as one token.
      size_t b = p_;
      while (p_ < s_.size() && (IsIdentStart(s_[p_]) || IsDigit(s_[p_]) || s_[p_] == '.')) ++p_;
      text.assign(s_.substr(b, p_ - b));
      tok = Tok::Ident;
    } else if (c == '\'' || c == '#') {
      ReadString();
    } else if (IsDigit(c) || c == '$' || ((c == '-' || c == '+') && p_ + 1 < s_.size() &&
                                          (IsDigit(s_[p_ + 1]) || s_[p_ + 1] == '$'))) {
      // A sign starts a number only directly before a digit or '$'; otherwise it is a symbol, as
      // the '+' between string pieces has to be.
      ReadNumber();
    } else if (c == '{') {
      ReadBinary();
    } else {
      // Any other character is passed on as a symbol, and the parsing functions reject those they
      // do not expect.
      sym = c;
      ++p_;
      tok = Tok::Symbol;
    }
  }

 private:
  static bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int HexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  void SkipBlanks() {
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c == '\n') ++line;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') ++p_;
      else break;
    }
  }
  // Quoted parts and # codes that touch each other form one token, so 'a'#13#10'b' is a single
  // string. A blank ends it.
  void ReadString() {
    text.clear();
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c == '\'') {
        ++p_;
        for (;;) {
          // A quoted part must close on its own line; long strings are continued with '+'.
          if (p_ >= s_.size() || s_[p_] == '\r' || s_[p_] == '\n') Error("unterminated string");
          if (s_[p_] == '\'') {
            // Two quotes in a row stand for one quote in the text and do not close the string.
            if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
              text += '\'';
              p_ += 2;
              continue;
            }
            ++p_;
            break;
          }
          size_t i = p_;
          AppendUtf8(text, NextUtf8(s_, i));
          p_ = i;
        }
      } else if (c == '#') {
        ++p_;
        uint64_t v = 0;
        size_t b = p_;
        // Codes may be decimal or, after '$', hexadecimal: #65 and #$41 are the same character.
        bool hex = p_ < s_.size() && s_[p_] == '$';
        if (hex) ++p_;
        while (p_ < s_.size() && (hex ? HexVal(s_[p_]) >= 0 : IsDigit(s_[p_]))) {
          v = v * (hex ? 16 : 10) + static_cast<uint64_t>(HexVal(s_[p_]));
          // Tested after each digit, so v stays small and a long run of digits cannot overflow it.
          if (v > 0x10FFFF) Error("character code out of range");
          ++p_;
        }
        if (p_ == b + (hex ? 1 : 0)) Error("character code expected");
        AppendUtf8(text, static_cast<uint32_t>(v));
      } else {
        break;
      }
    }
    tok = Tok::String;
  }
  void ReadNumber() {
    size_t b = p_;
    bool neg = false;
    if (s_[p_] == '-' || s_[p_] == '+') {
      neg = s_[p_] == '-';
      ++p_;
    }
    if (p_ < s_.size() && s_[p_] == '$') {
      ++p_;
      uint64_t v = 0;
      size_t d = p_;
      while (p_ < s_.size() && HexVal(s_[p_]) >= 0) {
        // If one of the top four bits is set, multiplying by 16 would lose it. Sixteen significant
        // digits still fit: $FFFFFFFFFFFFFFFF is accepted and becomes -1.
        if (v >> 60) Error("number out of range");
        v = v * 16 + static_cast<uint64_t>(HexVal(s_[p_]));
        ++p_;
      }
      if (p_ == d) Error("hexadecimal digits expected");
      // The negation is done in unsigned arithmetic, which is defined for every value; -$10 gives
      // -16.
      ival = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
      tok = Tok::Integer;
      return;
    }
    while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
    bool isFloat = false;
    if (p_ < s_.size() && s_[p_] == '.' && p_ + 1 < s_.size() && IsDigit(s_[p_ + 1])) {
      isFloat = true;
      ++p_;
      while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
    }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      // The exponent is looked at through q first. If no digit follows, p_ stays put and the
      // letter becomes part of the next token.
      size_t q = p_ + 1;
      if (q < s_.size() && (s_[q] == '-' || s_[q] == '+')) ++q;
      if (q < s_.size() && IsDigit(s_[q])) {
        isFloat = true;
        p_ = q;
        while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
      }
    }
    std::string num(s_.substr(b, p_ - b));
    fkind = 0;
    // A suffix makes the number a real one even without a point, so 5c is currency. It is not part
    // of num, which was cut before it.
    if (p_ < s_.size() && (s_[p_] == 's' || s_[p_] == 'S' || s_[p_] == 'c' || s_[p_] == 'C' ||
                           s_[p_] == 'd' || s_[p_] == 'D')) {
      fkind = static_cast<char>(std::tolower(static_cast<unsigned char>(s_[p_])));
      isFloat = true;
      ++p_;
    }
    if (isFloat) {
      fval = std::strtod(num.c_str(), nullptr);
      tok = Tok::Float;
      return;
    }
    // strtoll sets errno only on failure, so an old ERANGE has to be cleared first. The fixed base
    // 10 keeps leading zeros from meaning octal.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(num.c_str(), &end, 10);
    if (errno == ERANGE) Error("number out of range");
    ival = v;
    tok = Tok::Integer;
  }
  void ReadBinary() {
    ++p_;
    bin.clear();
    // Holds the first digit of a pair, or -1 when none is pending. As it survives blanks, a pair
    // may even be split across lines.
    int hi = -1;
    for (;;) {
      if (p_ >= s_.size()) Error("unterminated binary data");
      char c = s_[p_++];
      if (c == '}') break;
      if (c == '\n') ++line;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      int h = HexVal(c);
      if (h < 0) Error("invalid binary data");
      if (hi < 0) {
        hi = h;
      } else {
        bin.push_back(static_cast<uint8_t>(hi * 16 + h));
        hi = -1;
      }
    }
    if (hi >= 0) Error("odd number of hexadecimal digits");
    tok = Tok::Binary;
  }

  std::string_view s_;
  size_t p_ = 0;
};

void ParseTextProps(TextParser& t, std::vector<TFormProp>& props, int depth);

// Expects the value's first token to be loaded and leaves the token after the value loaded; every
// branch that returns must keep this.
TFormValue ParseTextValue(TextParser& t, int depth) {
  CheckDepth(depth);
  TFormValue v;
  switch (t.tok) {
    case Tok::String: {
      v.type = TValueType::vaString;
      v.s = t.text;
      t.Next();
      // Joins continued pieces before the type is chosen, since the type depends on the whole
      // text.
      while (t.IsSym('+')) {
        t.Next();
        if (t.tok != Tok::String) t.Error("string expected after '+'");
        v.s += t.text;
        t.Next();
      }
      // The second test overrides the first, so non-ASCII text is wide at any length, the same
      // choice that WriteStringValue makes.
      if (v.s.size() > 255) v.type = TValueType::vaLString;
      if (!IsAscii(v.s)) v.type = TValueType::vaWString;
      return v;
    }
    case Tok::Integer:
      v.i = t.ival;
      v.type = (v.i >= -128 && v.i <= 127)         ? TValueType::vaInt8
               : (v.i >= -32768 && v.i <= 32767)   ? TValueType::vaInt16
               : (v.i >= INT32_MIN && v.i <= INT32_MAX) ? TValueType::vaInt32
                                                        : TValueType::vaInt64;
      t.Next();
      return v;
    case Tok::Float:
      v.f = t.fval;
      switch (t.fkind) {
        case 's': v.type = TValueType::vaSingle; break;
        case 'd': v.type = TValueType::vaDate; break;
        case 'c': {
          v.type = TValueType::vaCurrency;
          // The product can fall just beside the whole number because decimal fractions are
          // inexact in binary, and a plain cast would cut it off. Example: 12.5c gives 125000.
          double scaled = std::round(t.fval * 10000.0);
          // Keeps the cast below within int64_t. Written as a negated comparison so that NaN would
          // fail as well as infinity.
          if (!(std::fabs(scaled) < 9.2e18)) t.Error("currency out of range");
          v.i = static_cast<int64_t>(scaled);
          break;
        }
        default: v.type = TValueType::vaExtended; break;
      }
      t.Next();
      return v;
    case Tok::Binary:
      v.type = TValueType::vaBinary;
      v.bin = t.bin;
      t.Next();
      return v;
    case Tok::Ident:
      // The four constant words are recognised in any case; other identifiers keep their spelling.
      if (t.IsIdent("True")) v.type = TValueType::vaTrue;
      else if (t.IsIdent("False")) v.type = TValueType::vaFalse;
      else if (t.IsIdent("nil")) v.type = TValueType::vaNil;
      else if (t.IsIdent("Null")) v.type = TValueType::vaNull;
      else {
        v.type = TValueType::vaIdent;
        v.s = t.text;
        // The binary form stores the length of an identifier in one byte.
        if (v.s.size() > 255) t.Error("identifier too long");
      }
      t.Next();
      return v;
    case Tok::Symbol:
      if (t.IsSym('[')) {
        v.type = TValueType::vaSet;
        t.Next();
        // [] gives an empty set, and a comma directly before the closing bracket is accepted. At
        // the end of the text TakeIdent raises the error, so the loop cannot run on.
        while (!t.IsSym(']')) {
          v.set.push_back(t.TakeIdent());
          if (v.set.back().size() > 255) t.Error("identifier too long");
          if (t.IsSym(',')) t.Next();
          else if (!t.IsSym(']')) t.Error("',' or ']' expected");
        }
        t.Next();
        return v;
      }
      if (t.IsSym('(')) {
        v.type = TValueType::vaList;
        t.Next();
        while (!t.IsSym(')')) {
          // Gives a message about the missing bracket; the nested call would only say that a value
          // is expected.
          if (t.tok == Tok::End) t.Error("')' expected");
          v.list.push_back(ParseTextValue(t, depth + 1));
        }
        t.Next();
        return v;
      }
      if (t.IsSym('<')) {
        v.type = TValueType::vaCollection;
        t.Next();
        while (!t.IsSym('>')) {
          if (!t.IsIdent("item")) t.Error("'item' expected");
          t.Next();
          TFormItem item;
          if (t.IsSym('[')) {
            t.Next();
            if (t.tok != Tok::Integer) t.Error("item index expected");
            item.hasIndex = true;
            item.index = t.ival;
            t.Next();
            t.Expect(']');
          }
          // Same guard as in the binary reader, because ParseTextProps does not check the depth
          // itself.
          CheckDepth(depth + 1);
          ParseTextProps(t, item.props, depth + 1);
          if (!t.IsIdent("end")) t.Error("'end' expected");
          t.Next();
          v.items.push_back(std::move(item));
        }
        t.Next();
        return v;
      }
      // Any other symbol cannot start a value and falls through to the error below.
      break;
    default:
      break;
  }
  t.Error("property value expected");
}

// Stops without an error at the first token that cannot begin a property and leaves it to the
// caller to judge. The four keywords therefore cannot be property names in text.
void ParseTextProps(TextParser& t, std::vector<TFormProp>& props, int depth) {
  while (t.tok == Tok::Ident && !t.IsIdent("end") && !t.IsIdent("object") &&
         !t.IsIdent("inherited") && !t.IsIdent("inline")) {
    TFormProp p;
    p.name = t.TakeIdent();
    if (p.name.size() > 255) t.Error("property name too long");
    t.Expect('=');
    p.value = ParseTextValue(t, depth + 1);
    props.push_back(std::move(p));
  }
}

TFormObject ParseTextObject(TextParser& t, int depth) {
  CheckDepth(depth);
  TFormObject o;
  if (t.IsIdent("inherited")) o.flags = ffInherited;
  else if (t.IsIdent("inline")) o.flags = ffInline;
  else if (!t.IsIdent("object")) t.Error("'object' expected");
  t.Next();
  // The first identifier is the object's name only if a colon follows; a lone identifier is the
  // class of an unnamed object.
  std::string first = t.TakeIdent();
  if (t.IsSym(':')) {
    t.Next();
    o.name = first;
    o.className = t.TakeIdent();
  } else {
    o.className = first;
  }
  if (o.name.size() > 255 || o.className.size() > 255) t.Error("name too long");
  if (t.IsSym('[')) {
    t.Next();
    if (t.tok != Tok::Integer) t.Error("child position expected");
    // Added with |= to keep the flag set from the leading keyword.
    o.flags |= ffChildPos;
    o.childPos = t.ival;
    t.Next();
    t.Expect(']');
  }
  // Properties have to come before children. After the first child, the loop below accepts only
  // further objects or the closing end.
  ParseTextProps(t, o.props, depth);
  while (!t.IsIdent("end")) {
    if (t.tok == Tok::End) t.Error("'end' expected");
    o.children.push_back(ParseTextObject(t, depth + 1));
  }
  t.Next();
  return o;
}

}  // namespace

// ---- extended reals

void DoubleToExtended(double v, uint8_t out[10]) {
  // The ten bytes hold a 64-bit mantissa, low byte first, then 15 exponent bits with the sign on
  // top. Unlike in a double, the leading 1 of the mantissa is stored. Example: 1.0 becomes seven
  // 00 bytes, then 80 FF 3F.
  std::memset(out, 0, 10);
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  uint32_t sign = static_cast<uint32_t>(bits >> 63);
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
  uint64_t mant;
  int e;
  if (exp == 0 && frac == 0) {
    mant = 0;
    e = 0;
  } else if (exp == 0x7FF) {
    // Shifting the fraction along keeps infinity and NaN apart: it is zero only for infinity.
    mant = (uint64_t(1) << 63) | (frac << 11);
    e = 0x7FFF;
  } else if (exp == 0) {  // subnormal double: normalise
    int shift = 0;
    // Ends because frac is not zero here; the zero case was taken above.
    while (!(frac & (uint64_t(1) << 52))) {
      frac <<= 1;
      ++shift;
    }
    mant = frac << 11;
    // The smallest subnormal has frac 1 and needs 52 shifts, so e = 1 - 1023 - 52 + 16383 = 15309,
    // which stands for 2 to the power -1074.
    e = 1 - 1023 - shift + 16383;
  } else {
    mant = (uint64_t(1) << 63) | (frac << 11);
    e = exp - 1023 + 16383;
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mant >> (8 * i));
  uint32_t se = (sign << 15) | static_cast<uint32_t>(e);
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
}

double ExtendedToDouble(const uint8_t in[10]) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= static_cast<uint64_t>(in[i]) << (8 * i);
  uint32_t se = in[8] | (in[9] << 8);
  bool neg = (se >> 15) != 0;
  int e = static_cast<int>(se & 0x7FFF);
  double v;
  // The shift drops the stored leading 1, so only the fraction decides between NaN and infinity.
  // In the finite case the mantissa counts as an integer, hence the extra -63 in the exponent: 1.0
  // is 2^63 scaled by 2^-63. Digits beyond a double's precision are rounded, and values too large
  // become infinity.
  if (e == 0x7FFF) v = (mant << 1) ? NAN : INFINITY;
  else if (mant == 0) v = 0;
  else v = std::ldexp(static_cast<double>(mant), e - 16383 - 63);
  return neg ? -v : v;
}

// ---- public entry points

TFormObject ParseFormStream(const uint8_t* data, size_t size) {
  // The size is tested first so that memcmp never reads beyond a short buffer.
  if (size < 4 || std::memcmp(data, "TPF0", 4) != 0)
    throw EReadError("Not a form stream (signature TPF0 missing)");
  BinReader r(data + 4, size - 4);
  // Bytes after the root object are not looked at.
  return ReadObject(r, 0);
}

std::vector<uint8_t> WriteFormStream(const TFormObject& root) {
  BinWriter w;
  w.Bytes("TPF0", 4);
  WriteObject(w, root);
  // A member of a local object is not moved automatically on return, so the move avoids copying
  // the buffer.
  return std::move(w.out);
}

TFormObject ParseFormText(std::string_view text) {
  // A UTF-8 byte order mark is dropped, as the tokenizer would otherwise report it as an
  // unexpected symbol.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  TextParser t(text);
  TFormObject o = ParseTextObject(t, 0);
  // The parser has already loaded the token after the root's end, so trailing blanks pass and
  // anything else is an error.
  if (t.tok != Tok::End) t.Error("text after the last 'end'");
  return o;
}

std::string WriteFormText(const TFormObject& root) {
  std::string out;
  WriteTextObject(out, root, 0);
  return out;
}

// Puts the header that UnwrapFormResource expects before the stream: FF 0A 00, the name in
// capitals with a closing zero, two more bytes, and the stream's length in four bytes.
std::vector<uint8_t> WrapFormResource(const std::vector<uint8_t>& stream, std::string_view name) {
  BinWriter w;
  w.U8(0xFF);
  w.U16(10);
  // The cast to unsigned char is required: toupper is undefined for negative values other than
  // EOF.
  for (char c : name) w.U8(static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c))));
  w.U8(0);
  w.U16(0x1030);
  w.U32(static_cast<uint32_t>(stream.size()));
  w.Bytes(stream.data(), stream.size());
  return std::move(w.out);
}

std::vector<uint8_t> UnwrapFormResource(const uint8_t* data, size_t size) {
  BinReader r(data, size);
  // The order of the conditions matters, because U8 and U16 also move the reader past the three
  // bytes they test.
  if (size < 3 || r.U8() != 0xFF || r.U16() != 10)
    throw EReadError("Not a dialog file: the form resource header is missing");
  for (;;) {
    // Skips the name without using it; running out of data before its closing zero is an error.
    if (r.Left() == 0) throw EReadError("Dialog file header is truncated");
    if (r.U8() == 0) break;
  }
  // Two bytes that are read past unchecked, plus the four-byte length.
  if (r.Left() < 6) throw EReadError("Dialog file header is truncated");
  r.U16();
  size_t len = r.U32();
  // Tested here for a clearer message than the one Bytes() would raise. Data beyond the stated
  // length is ignored.
  if (len > r.Left()) throw EReadError("Dialog file is truncated: the form data is incomplete");
  const uint8_t* b = r.Bytes(len);
  return std::vector<uint8_t>(b, b + len);
}

std::vector<uint8_t> FormTextToDialogFile(std::string_view text) {
  TFormObject root = ParseFormText(text);
  // The resource is named after the root's class, not after the object's own name.
  return WrapFormResource(WriteFormStream(root), root.className);
}

std::string DialogFileToFormText(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream = UnwrapFormResource(data, size);
  return WriteFormText(ParseFormStream(stream.data(), stream.size()));
}

// ---- texts for the model

namespace {
TAnsiEncoder& Encoder() {
  // A local static is built on first use, so the encoder may be set or used during the start-up of
  // other units.
  static TAnsiEncoder e;
  return e;
}
}  // namespace

// Returns the previous encoder so that a caller can put it back later. Passing an empty one brings
// back the Windows-1252 fallback in Utf8ToAnsi.
TAnsiEncoder SetAnsiEncoder(TAnsiEncoder encoder) {
  TAnsiEncoder old = std::move(Encoder());
  Encoder() = std::move(encoder);
  return old;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = NextUtf8(utf8, i);
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char c = '?';
    // Searches the decoding table backwards, so U+20AC gives byte 0x80. The 0xFFFD entries mark
    // unassigned bytes and must not match, or malformed input would turn into one of them instead
    // of '?'.
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == cp && cp != 0xFFFD) c = static_cast<char>(0x80 + k);
    out += c;
  }
  return out;
}

// Plain ASCII skips the encoder, so an installed encoder is called only for text with other
// characters.
std::string Utf8ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  if (Encoder()) return Encoder()(utf8);
  return Utf8ToCp1252(utf8);
}

// Prefers the bytes exactly as the stream had them. Code that changes v.s must therefore also
// clear hasRaw, or the old text is returned here.
std::string AnsiTextOf(const TFormValue& v) {
  if (v.hasRaw && (v.type == TValueType::vaString || v.type == TValueType::vaLString))
    return v.raw;
  return Utf8ToAnsi(v.s);
}

}  // namespace ui
