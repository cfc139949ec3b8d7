/*
 * Turns the delimited text of script lines into vectors, or into one zero-separated block.
 * SplitTildeList does the cutting, and JoinTildeList builds on it, so both read the same text the
 * same way. SplitNameValueLines stands apart and fills two parallel vectors in which equal indexes
 * belong together.
 */
#include "backends/native/NativeLists.h"

#include "base/Classes.h"

void SplitTildeList(const AnsiString& text, std::vector<AnsiString>& plainItems,
                    std::vector<AnsiString>& groupItems) {
  plainItems.clear();
  groupItems.clear();
  // Done before the search, so "[$NULL$]" cuts just as "[~]" does.
  const AnsiString list = StringReplace(text, "$NULL$", "~", rfReplaceAll);
  size_t start = 0;
  for (;;) {
    const size_t end = list.find("[~]", start);
    AnsiString item = list.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
    const size_t plus = item.find('+');
    if (plus != AnsiString::npos)
      groupItems.push_back(item.erase(plus, 1));
    else
      plainItems.push_back(item);
    // Checked after the push, so the last item is kept and an empty text gives one empty plain
    // name.
    if (end == AnsiString::npos) break;
    start = end + 3;
  }
}

AnsiString JoinTildeList(const AnsiString& text) {
  std::vector<AnsiString> plain, groups;
  SplitTildeList(text, plain, groups);
  AnsiString out;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i > 0) out.push_back('\0');
    out += plain[i];
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i > 0 || !plain.empty()) out.push_back('\0');
    out += "+" + groups[i];
  }
  // Ends the last item and then the list: "A[~]+B" becomes A, zero, +B, zero, zero.
  out.append(2, '\0');
  return out;
}

void SplitNameValueLines(const AnsiString& text, std::vector<AnsiString>& names,
                         std::vector<AnsiString>& values) {
  names.clear();
  values.clear();
  if (text.empty()) return;
  TStringList lines;
  lines.SetText(StringReplace(text, "$NEWLINE$", "\r\n", rfReplaceAll));
  for (int i = 0; i < lines.Count(); ++i) {
    const AnsiString& line = lines[i];
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    names.push_back(line.substr(0, eq));
    values.push_back(eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1));
  }
}
