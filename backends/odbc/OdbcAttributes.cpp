/*
 * Builds the zero-separated attribute blocks by appending to an AnsiString, so the embedded zeros
 * count in its size and the closing zero is pushed last.
 */
#include "backends/odbc/OdbcAttributes.h"

namespace {

void AppendItem(AnsiString& block, const AnsiString& item) {
  if (item.empty()) return;
  block += item;
  block.push_back('\0');
}

}  // namespace

AnsiString OdbcAddBlock(const AnsiString& name, const AnsiString& lines) {
  AnsiString block;
  AppendItem(block, "DSN=" + name);
  static const char kNewline[] = "$NEWLINE$";
  const size_t newlineSize = sizeof kNewline - 1;
  AnsiString item;
  for (size_t i = 0; i < lines.size();) {
    const char c = lines[i];
    if (c == '\r' || c == '\n') {
      AppendItem(block, item);
      item.clear();
      ++i;
    } else if (c == '$' && lines.compare(i, newlineSize, kNewline) == 0) {
      AppendItem(block, item);
      item.clear();
      i += newlineSize;
    } else {
      item.push_back(c);
      ++i;
    }
  }
  // The last line needs no line break: "x=1\r\ny=2" gives x=1 and y=2, the empty item between CR
  // and LF being dropped by AppendItem.
  AppendItem(block, item);
  block.push_back('\0');
  return block;
}

AnsiString OdbcRemoveBlock(const AnsiString& name) {
  AnsiString block = "DSN=" + name;
  block.push_back('\0');
  block.push_back('\0');
  return block;
}
