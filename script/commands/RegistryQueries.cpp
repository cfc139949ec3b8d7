/*
 * Turns raw registry bytes into script text and recognises the marker texts that stand for a value
 * that could not be read; builds without Windows also get a DoReadRegistry here that reports a
 * missing key.
 */
#include "script/commands/RegistryQueries.h"

bool IsRegistryMarker(const AnsiString& text) {
  return text == kNoKeyMarker || text == kNoValueMarker || text == kUnknownTypeMarker ||
         text == kReadErrorMarker;
}

AnsiString RegistryBytesToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  AnsiString out;
  out.reserve(bytes.size() * 2);
  // Taken as unsigned, so bytes from 0x80 up do not become negative indexes; 0x4F gives 4, then F.
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

AnsiString RegistryDataText(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

AnsiString RegistryMultiSzText(const std::string& bytes) {
  AnsiString out;
  size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    size_t end = bytes.find('\0', at);
    // A last string without its closing zero is still taken, up to the end of the data.
    if (end == std::string::npos) end = bytes.size();
    if (end == at) break;
    if (!first) out += "$NEWLINE$";
    out.append(bytes, at, end - at);
    first = false;
    at = end + 1;
  }
  return out;
}

#ifndef _WIN32
// Without a registry every key is missing.
TFlow DoReadRegistry(TCommandContext& ctx) {
  ctx.SetPlainResult(1, ctx.Command() == "Check Registry" ? kNoKeyMarker : "");
  return TFlow::Next;
}
#endif
