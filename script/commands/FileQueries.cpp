/*
 * Lets a script read a text file line by line over several commands, add single lines to one, and
 * decides which folders a recursive delete may empty. Reading keeps its place in one process-wide
 * reader: DoReadFromTextFile leaves it open between calls and closes it at the end of the file.
 * DoWriteToTextFile closes that reader first if it holds the same file, then loads, changes and
 * rewrites the whole text. Where _WIN32 is not defined, the remaining commands do nothing here.
 */
#include "script/commands/FileQueries.h"

#include <cerrno>

#include "core/VariableManager.h"

namespace {

const char kReadAllPrefix[] = "#READALL\\";

// Opening with "wb" drops the old content at once, so the caller must already hold every line to
// be kept. The result of fclose counts too, because buffered bytes may fail to be written only
// then.
bool SaveTextFile(const AnsiString& path, const std::vector<std::string>& lines) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string text;
  for (const auto& line : lines) text.append(line).append("\r\n");
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool TScriptTextFile::Open(const AnsiString& path) {
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  name_ = path;
  return true;
}

void TScriptTextFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  name_.clear();
}

// Peeks one byte and puts it back, so a final line end is not followed by one more empty line.
bool TScriptTextFile::AtEnd() {
  if (!file_) return true;
  int c = std::fgetc(file_);
  if (c == EOF) return true;
  std::ungetc(c, file_);
  return false;
}

// An empty answer can be a blank line or the end, so callers ask AtEnd first.
AnsiString TScriptTextFile::ReadLine() {
  AnsiString line;
  if (!file_) return line;
  for (int c = std::fgetc(file_); c != EOF && c != '\n'; c = std::fgetc(file_))
    line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TScriptTextFile& ScriptTextFile() {
  static TScriptTextFile file;
  return file;
}

void CloseScriptTextFile() { ScriptTextFile().Close(); }

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  // "a\r\n\r\nb" gives "a", "" and "b"; "a\n" gives just "a", because at then equals the size.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool LoadTextFile(const AnsiString& path, std::string& text, bool& missing) {
  text.clear();
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  missing = !f && errno == ENOENT;
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Equal versions are not newer: the test is strict.
bool VersionNewer(const TVersionQuad& a, const TVersionQuad& b) { return !VersionAtLeast(b, a); }

bool IsRemovableTreeFolder(const std::string& folder) {
  std::string f = folder;
  for (char& c : f)
    if (c == '/') c = '\\';
  size_t rootEnd;  // length of "X:\" or "\\server\share\"
  if (f.size() >= 3 && ((f[0] | 0x20) >= 'a' && (f[0] | 0x20) <= 'z') && f[1] == ':' && f[2] == '\\') {
    rootEnd = 3;
  } else if (f.rfind("\\\\", 0) == 0) {
    size_t server = f.find('\\', 2);
    if (server == std::string::npos || server == 2) return false;
    size_t share = f.find('\\', server + 1);
    if (share == std::string::npos || share == server + 1) return false;
    rootEnd = share + 1;
  } else {
    return false;
  }
  // Every part below the root is a real name, and there is at least one.
  std::string rest = f.substr(rootEnd);
  // "C:\Temp\" leaves "Temp\", one named part, and passes. "C:\" leaves nothing, so named stays
  // false; "C:\a\\b" fails on its empty part.
  bool named = false;
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = rest.find('\\', at);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    named = true;
    at = end + 1;
  }
  return named;
}

TFlow DoReadFromTextFile(TCommandContext& ctx) {
  TRedirectionOff redirection;
  CreatePlainResult(ctx, 2);
  bool eofNamed = !ctx.Raw(3).empty();
  CreatePlainResult(ctx, 3);
  AnsiString path = ctx.Path(1);
  bool readAll = path.rfind(kReadAllPrefix, 0) == 0;
  if (readAll) path.erase(0, sizeof kReadAllPrefix - 1);
  TScriptTextFile& file = ScriptTextFile();
  // The same path as last time carries on at the next line; another path closes the old file and
  // starts at the top. The prefix is cut off before this test, so a read-all can also take just
  // the lines that are left.
  if (file.Name().empty() || !SameText(file.Name(), path)) {
    if (!file.Open(path)) {
      if (eofNamed) ctx.SetPlainResult(3, "TRUE");
      return TFlow::Next;
    }
  }
  if (!file.AtEnd()) {
    AnsiString text = file.ReadLine();
    while (readAll && !file.AtEnd()) text += "$NEWLINE$" + file.ReadLine();
    ctx.SetPlainResult(2, text);
  }
  // Asked after the read, so the last line itself comes with "TRUE". Closing clears the name, and
  // the next read of this path starts again from the top.
  bool atEnd = file.AtEnd();
  if (atEnd) file.Close();
  if (eofNamed) ctx.SetPlainResult(3, atEnd ? "TRUE" : "FALSE");
  return TFlow::Next;
}

TFlow DoWriteToTextFile(TCommandContext& ctx) {
  TRedirectionOff redirection;
  AnsiString path = ctx.Path(1);
  TScriptTextFile& file = ScriptTextFile();
  if (!file.Name().empty() && SameText(file.Name(), path)) file.Close();
  std::string text;
  bool missing = false;
  // A file that is there but cannot be read is left as it is: rewriting it would lose its lines.
  if (!LoadTextFile(path, text, missing) && !missing) return TFlow::Next;
  // A missing file gives no lines, so the command creates it with the new line alone.
  std::vector<std::string> lines = SplitTextLines(text);
  AnsiString line = ctx.Expanded(2);
  if (TextToBool(ctx.Expanded(3))) lines.insert(lines.begin(), line);
  else lines.push_back(line);
  // Must come before the save, since a read-only file cannot be opened for writing.
  MakeFileAttributesNormal(path);
  SaveTextFile(path, lines);  // a failure to save is no error of the script
  return TFlow::Next;
}

#ifndef _WIN32
// Without the system's file and registry functions these commands do nothing.
TRedirectionOff::TRedirectionOff() = default;
TRedirectionOff::~TRedirectionOff() = default;
void MakeFileAttributesNormal(const AnsiString&) {}
TFlow DoDoesFileFolderExist(TCommandContext&) { return TFlow::Next; }
TFlow DoGetFileVersion(TCommandContext&) { return TFlow::Next; }
TFlow DoCheckFileVersion(TCommandContext&) { return TFlow::Next; }
TFlow DoCheckDiskSpace(TCommandContext&) { return TFlow::Next; }
TFlow DoDeleteFilesRecursive(TCommandContext&) { return TFlow::Next; }
TFlow DoGetIniFileSettings(TCommandContext&) { return TFlow::Next; }
TFlow DoGetFolderLocation(TCommandContext&) { return TFlow::Next; }
TFlow DoConvertPath(TCommandContext&) { return TFlow::Next; }
TFlow DoRegisterLibrary(TCommandContext&) { return TFlow::Next; }
#endif
