/*
 * Converts and checks short texts: GUIDs, version numbers, "name*number" pairs, file names and
 * hexadecimal strings, plus one probe that reads a program file's header. The functions keep no
 * state between calls. Most bad input yields an empty, zero or false result; a version component
 * that is no number but is followed by a dot raises an exception instead.
 */
#include "core/OsFunctions.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>

#include "base/SysUtils.h"
#include "core/FileUtils.h"

static const char kHex[] = "0123456789abcdef";

// The bytes 33 22 11 00 at the start come out as "00112233", because the first three fields are
// printed from their highest byte down.
std::string FormatGuidText(const unsigned char b[16]) {
  // Data1..Data3 are little-endian integers; Data4 is bytes in order.
  auto hex = [](std::string& out, unsigned char v) {
    out += kHex[v >> 4];
    out += kHex[v & 15];
  };
  std::string s = "{";
  for (int i = 3; i >= 0; --i) hex(s, b[i]);
  s += '-';
  hex(s, b[5]);
  hex(s, b[4]);
  s += '-';
  hex(s, b[7]);
  hex(s, b[6]);
  s += '-';
  hex(s, b[8]);
  hex(s, b[9]);
  s += '-';
  for (int i = 10; i < 16; ++i) hex(s, b[i]);
  return s + "}";
}

std::string PackGuid(const std::string& guidText) {
  std::string g = guidText;
  // 38 characters are the 36 of the bare form plus two braces; only the dash positions are checked
  // after this, not the digits.
  if (g.size() == 38 && g.front() == '{' && g.back() == '}') g = g.substr(1, 36);
  if (g.size() != 36 || g[8] != '-' || g[13] != '-' || g[18] != '-' || g[23] != '-') return "";
  std::string groups[5] = {g.substr(0, 8), g.substr(9, 4), g.substr(14, 4), g.substr(19, 4),
                           g.substr(24, 12)};
  std::string out;
  // "12345678" becomes "87654321" here, while the loop below turns "1A2B" into "A1B2".
  for (int i = 0; i < 3; ++i) out.append(groups[i].rbegin(), groups[i].rend());
  for (int i = 3; i < 5; ++i)
    for (size_t k = 0; k + 1 < groups[i].size(); k += 2) {
      out += groups[i][k + 1];
      out += groups[i][k];
    }
  return out;
}

// Splits at the first separator: "a=b=c" at "=" gives "a" and "b=c". Without a match, or with an
// empty separator, before gets the whole text. The text may be the same object as before, because
// after is cut out while text is still whole.
void SplitAtText(const std::string& text, std::string& before, std::string& after,
                 const std::string& separator) {
  before = text;
  size_t at = separator.empty() ? std::string::npos : text.find(separator);
  if (at == std::string::npos) {
    after.clear();
    return;
  }
  after = text.substr(at + separator.size());
  before = text.substr(0, at);
}

std::string StarredNamePart(const std::string& text) {
  size_t star = text.find('*');
  if (star == std::string::npos) return "";
  return ExtractFileNameNoExt(text.substr(0, star));
}

namespace {
// A decimal number as StrToInt reads it (leading blanks, a sign), without its hexadecimal forms.
bool TryDecimal(const std::string& text, int& value) {
  size_t i = text.find_first_not_of(' ');
  if (i != std::string::npos && (text[i] == '+' || text[i] == '-')) ++i;
  // A blank text leaves i at npos, which this size test also rejects. Requiring a digit keeps out
  // prefixed forms, and the next line refuses "0x10".
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  if (i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) return false;
  return TryStrToInt(text, value);
}
}  // namespace

int StarredNumberPart(const std::string& text) {
  size_t star = text.find('*');
  if (star == std::string::npos) return 0;
  int v = 0;
  return TryDecimal(text.substr(star + 1), v) ? v : 0;
}

// Call repeatedly to walk a version: "1.2.3" returns 1 and leaves "2.3". The last component
// empties text, after which further calls return 0. When the exception is raised, text is
// unchanged.
int TakeVersionNumber(std::string& text) {
  if (text.empty()) return 0;
  size_t dot = text.find('.');
  int v = 0;
  if (dot == std::string::npos) {
    if (!TryDecimal(text, v)) v = 0;
    text.clear();
    return v;
  }
  std::string part = text.substr(0, dot);
  if (!TryDecimal(part, v)) throw EConvertError("'" + part + "' is not a valid integer value");
  text.erase(0, dot + 1);
  return v;
}

bool IsLegalFileName(const std::string& path) {
  // The name part follows the last "\" or ":"; a "/" in it is one of the illegal characters.
  size_t p = path.find_last_of("\\:");
  std::string name = p == std::string::npos ? path : path.substr(p + 1);
  return name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

// False also covers a file that cannot be opened, is too short or is no PE image, so it does not
// prove an i386 program.
bool IsNon386Image(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return false;
  unsigned char dos[64];
  if (std::fread(dos, 1, sizeof dos, f.get()) != sizeof dos) return false;
  if (dos[0] != 'M' || dos[1] != 'Z') return false;
  // The DOS header stores the offset of the PE header at byte 60, lowest byte first.
  uint32_t off = dos[60] | dos[61] << 8 | dos[62] << 16 | static_cast<uint32_t>(dos[63]) << 24;
  if (off == 0 || off > 0x7fffffffu) return false;  // beyond what fseek takes: no PE image
  unsigned char pe[248];
  if (std::fseek(f.get(), static_cast<long>(off), SEEK_SET) != 0) return false;
  if (std::fread(pe, 1, sizeof pe, f.get()) != sizeof pe) return false;
  if (pe[0] != 'P' || pe[1] != 'E') return false;
  unsigned machine = pe[4] | pe[5] << 8;
  return machine != 0x14C;
}

std::vector<uint8_t> HexToByteArray(const std::string& text) {
  std::vector<uint8_t> bytes(text.size() / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = std::isxdigit(static_cast<unsigned char>(text[2 * i])) ? 1 : 0;
    int lo = std::isxdigit(static_cast<unsigned char>(text[2 * i + 1])) ? 1 : 0;
    // Decoding ends at the first bad pair but the length stays: "12G434" gives 12 00 00. An odd
    // last digit is dropped.
    if (!hi || !lo) break;
    auto val = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10; };
    bytes[i] = static_cast<uint8_t>(val(text[2 * i]) << 4 | val(text[2 * i + 1]));
  }
  return bytes;
}
