/*
 * Pure text and lookup rules for dialog controls, free of any window calls. Values pass through
 * here on the way to a control (backslashes collapsed, numbers parsed and clamped, lines split)
 * and on the way back into a variable (lines joined and encoded). The functions share no state;
 * the one outside dependency, whether a folder exists, is passed in as a callback.
 */
#include "dialogs/ControlBinding.h"

#include <cerrno>
#include <cstdlib>

#include "core/VariableManager.h"

AnsiString CollapseBackslashes(const AnsiString& text) {
  AnsiString r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    r += text[i];
    // Skips the second of a pair, so a run of three backslashes leaves two.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  // The loop has cut a leading pair to one: "\\srv\\a" became "\srv\a", and the insert makes it
  // "\\srv\a".
  if (text.compare(0, 2, "\\\\") == 0) r.insert(r.begin(), '\\');
  return r;
}

AnsiString BoundVariableName(const AnsiString& hint) {
  AnsiString name = StripVariableMarks(hint);
  return UpperCase(name.empty() ? hint : name);
}

AnsiString DeepestExistingFolder(const AnsiString& folder,
                                 const std::function<bool(const AnsiString&)>& exists) {
  AnsiString dir = folder;
  while (!dir.empty() && !exists(dir)) {
    AnsiString up = IncludeTrailingPathDelimiter(ExtractFilePath(ExcludeTrailingPathDelimiter(dir)));
    // No higher level is left, so dir is returned as it stands, even though it does not exist.
    if (up == dir || up == "\\") break;
    dir = up;
  }
  return dir;
}

bool ParseDecimal(const AnsiString& text, int32_t& value) {
  if (text.empty()) return false;
  const char* s = text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success.
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  // Leading blanks and a sign are accepted, trailing characters are not: " 12" parses, "12 "
  // fails. On failure value stays untouched.
  if (end == s || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t ProgressPercent(const AnsiString& text) {
  int32_t v;
  if (!ParseDecimal(text, v)) return 100;
  return v < 0 ? 0 : v > 100 ? 100 : v;
}

AnsiString EditTagDefault(int32_t tag) {
  switch (tag) {
    case 1: return "$STARTMENU$";
    case 2: return "$TARGETDIR$";
    case 3: return "$USERNAME$";
    case 4: return "$USERCOMPANY$";
    default: return AnsiString();
  }
}

std::vector<AnsiString> ViewerDefaultFiles(TViewerKind kind, int32_t tag, const AnsiString& lang) {
  switch (kind) {
    case TViewerKind::Memo:
    case TViewerKind::RichEdit: {
      if (tag != 1 && tag != 2) return {};
      AnsiString base = tag == 1 ? "readme" : "license";
      std::vector<AnsiString> files;
      // Order is preference: Tag 2 with language "de" gives license.de.rtf, license.rtf,
      // license.de.txt, license.txt.
      if (kind == TViewerKind::RichEdit) files = {base + "." + lang + ".rtf", base + ".rtf"};
      files.push_back(base + "." + lang + ".txt");
      files.push_back(base + ".txt");
      return files;
    }
    case TViewerKind::Html:
      if (tag != 1) return {};
      return {"index." + lang + ".htm", "index.htm"};
    case TViewerKind::Flash:
      if (tag != 1) return {};
      return {"movie." + lang + ".swf", "movie.swf"};
  }
  return {};
}

AnsiString ViewerMissingText(TViewerKind kind, int32_t tag, const AnsiString& lang) {
  const char* const tail = " file to your project as a support file/creative to display it here.";
  AnsiString base = tag == 1 ? "readme" : "license";
  switch (kind) {
    case TViewerKind::Memo:
      return "Add a " + base + "." + lang + ".txt or " + base + ".txt" + tail;
    case TViewerKind::RichEdit:
      return "Add a " + base + "." + lang + ".rtf or " + base + ".rtf, or " + base + "." + lang +
             ".txt or " + base + ".txt" + tail;
    case TViewerKind::Html:
      return "Add an index.htm file to your project to display it here, along with any other "
             "additional support/linked files.";
    case TViewerKind::Flash:
      return "Add a movie.swf file to your project to display it here.";
  }
  return AnsiString();
}

// ValueLines reverses this: "a" and "b" are stored as "a$NEWLINE$b$NEWLINE$" and come back as two
// lines.
AnsiString EncodeItemLines(const std::vector<std::string>& items) {
  AnsiString r;
  for (const std::string& item : items) r += item + "\r\n";
  return EncodeNewLines(r);
}

std::vector<std::string> ValueLines(const AnsiString& value) { return TextLines(DecodeNewLines(value)); }

std::vector<std::string> TextLines(const AnsiString& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find_first_of("\r\n", i);
    if (e == AnsiString::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, e - i));
    // CR LF counts as one break, so "a", CR LF, CR LF, "b" gives "a", an empty line and "b".
    i = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

int FindItemNoCase(const std::vector<std::string>& items, const AnsiString& value) {
  for (size_t i = 0; i < items.size(); ++i)
    if (SameText(items[i], value)) return static_cast<int>(i);
  return -1;
}

AnsiString BrowsedFolderText(const AnsiString& folder, const AnsiString& base,
                             const AnsiString& remainder) {
  // Must come first, as an empty folder would match the start of whatever base is given.
  if (folder.empty()) return AnsiString();
  if (LowerCase(base).compare(0, folder.size(), LowerCase(folder)) == 0) return base;
  // For example "D:\Games" with remainder "Tool" gives "D:\Games\Tool".
  return IncludeTrailingPathDelimiter(folder) + remainder;
}
