/*
 * Turns setup data into lines of text and back, working only on strings in memory. Writers pass
 * each text through AddLine, which encodes line breaks and adds CR LF; SplitFileLines and
 * UpdateStateFile both rely on LineEnds to see where complete lines stop. The state format is
 * positional: six lists, each closed by a "$" line, four single lines, then name and value lines
 * in pairs. Nothing in the bytes names a list, so reader, writer and updater must agree on order
 * and counts.
 */
#include "script/StateFile.h"

namespace {

const char* const kCrLf = "\r\n";
const char* const kNewLine = "$NEWLINE$";
constexpr int kSections = 6;
constexpr int kHeadLines = 4;

void AddLine(std::string& out, const AnsiString& text) {
  out += EncodeLineBreaks(text);
  out += kCrLf;
}

void AddSection(std::string& out, const std::vector<AnsiString>& items) {
  for (const AnsiString& item : items) AddLine(out, item);
  out += "$\r\n";
}

void AddPairs(std::string& out, const TTextPairs& pairs) {
  for (const auto& [name, value] : pairs) {
    AddLine(out, name);
    AddLine(out, value);
  }
}

// End offset (after its CR LF) of each complete line.
std::vector<size_t> LineEnds(const std::string& bytes) {
  // For "A\r\n$\r\nB" this gives 3 and 6. The trailing "B" gets no entry, which is how callers
  // come to ignore an unfinished last line.
  std::vector<size_t> ends;
  for (size_t at = bytes.find(kCrLf); at != std::string::npos; at = bytes.find(kCrLf, at + 2))
    ends.push_back(at + 2);
  return ends;
}

}  // namespace

AnsiString EncodeLineBreaks(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // Skips the LF of a CR LF pair so that the pair counts as one break: "a\r\n\nb" becomes
      // "a$NEWLINE$$NEWLINE$b".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += kNewLine;
    } else if (c == '\n') {
      out += kNewLine;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<AnsiString> SplitFileLines(const std::string& bytes) {
  std::vector<AnsiString> lines;
  size_t start = 0;
  for (size_t end : LineEnds(bytes)) {
    lines.push_back(bytes.substr(start, end - 2 - start));
    start = end;
  }
  return lines;
}

std::string JoinFileLines(const std::vector<AnsiString>& lines) {
  std::string out;
  for (const AnsiString& line : lines) AddLine(out, line);
  return out;
}

std::string WriteStateFile(const TStateFileData& d) {
  std::string out;
  // Same order as the `sections` array in ReadStateFile; change both together, or lists are read
  // into the wrong fields.
  for (const auto* section : {&d.names, &d.states, &d.hidden, &d.hiddenTrees, &d.fixed, &d.sizes})
    AddSection(out, *section);
  for (const AnsiString* line : {&d.targetDir, &d.allUsers, &d.startMenu, &d.cacheLine})
    AddLine(out, *line);
  AddPairs(out, d.persisted);
  // The trailer goes out only with the platform pair, because the reader recognises it solely by
  // its place after the marker.
  if (d.hasPlatform) {
    AddPairs(out, {{kPlatformMarker, d.platform}});
    AddPairs(out, d.trailer);
  }
  return out;
}

TStateFileData ReadStateFile(const std::string& bytes) {
  const std::vector<AnsiString> lines = SplitFileLines(bytes);
  TStateFileData d;
  // The struct's defaults describe a complete file, so the progress fields are reset here and rise
  // as parts are found. An early return then reports how far the data reached.
  d.sectionsRead = 0;
  d.headLinesRead = 0;
  d.hasPlatform = false;
  size_t i = 0;
  std::vector<AnsiString>* sections[kSections] = {&d.names, &d.states, &d.hidden,
                                                  &d.hiddenTrees, &d.fixed, &d.sizes};
  for (int s = 0; s < kSections; ++s) {
    while (i < lines.size() && lines[i] != "$") sections[s]->push_back(lines[i++]);
    // The lines ran out before the closing "$". Items gathered so far stay in the list, but the
    // section is not counted.
    if (i >= lines.size()) return d;
    ++i;  // the "$"
    ++d.sectionsRead;
  }
  for (AnsiString* line : {&d.targetDir, &d.allUsers, &d.startMenu, &d.cacheLine}) {
    if (i >= lines.size()) return d;
    *line = lines[i++];
    ++d.headLinesRead;
  }
  // Pairs to the end; a name without its value line is not a pair.
  for (; i + 1 < lines.size(); i += 2) {
    if (lines[i] != kPlatformMarker) {
      d.persisted.emplace_back(lines[i], lines[i + 1]);
      continue;
    }
    d.hasPlatform = true;
    d.platform = lines[i + 1];
    // Steps over the marker pair, then takes up to two pairs. Lines after those are ignored.
    for (i += 2; i + 1 < lines.size() && d.trailer.size() < 2; i += 2)
      d.trailer.emplace_back(lines[i], lines[i + 1]);
    break;
  }
  return d;
}

bool UpdateStateFile(const std::string& oldBytes, const TTextPairs& persisted,
                     const AnsiString& platform, const TTextPairs& trailer, std::string& out) {
  out.clear();
  size_t start = 0, headEnd = std::string::npos;
  int dollars = 0, after = 0;
  for (size_t end : LineEnds(oldBytes)) {
    if (dollars < kSections) {
      // A section ends at a line holding exactly one byte, "$". Once six have passed, the other
      // branch counts four more lines, and the end of the fourth is where the kept head stops.
      if (end - 2 - start == 1 && oldBytes[start] == '$') ++dollars;
    } else if (++after == kHeadLines) {
      headEnd = end;
      break;
    }
    start = end;
  }
  if (headEnd == std::string::npos) return false;
  out = oldBytes.substr(0, headEnd);
  AddPairs(out, persisted);
  AddPairs(out, {{kPlatformMarker, platform}});
  AddPairs(out, trailer);
  return true;
}

std::string WriteInstanceFile(const TInstanceData& d) {
  return JoinFileLines({d.productCode, d.revisionCode, d.title});
}

TInstanceData ReadInstanceFile(const std::string& bytes) {
  std::vector<AnsiString> lines = SplitFileLines(bytes);
  // Pads a short file with empty texts and drops extra lines, so the three indexes below are valid
  // for any input.
  lines.resize(3);
  return {lines[0], lines[1], lines[2]};
}

std::string WriteRunPropertyFile(const std::vector<AnsiString>& entries,
                                 const std::vector<AnsiString>& secretNames) {
  std::vector<AnsiString> out = entries;
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    for (const AnsiString& secret : secretNames) {
      // The value is emptied, not removed, so its line remains and later names and values stay
      // paired. This changes the copy, not the caller's list.
      if (out[i] == secret) out[i + 1].clear();
    }
  }
  return JoinFileLines(out);
}

std::vector<AnsiString> ReadEntryFile(const std::string& bytes) { return SplitFileLines(bytes); }

std::string WriteEntryFile(const std::vector<AnsiString>& entries) {
  return JoinFileLines(entries);
}

std::string WriteLanguageFile(const AnsiString& language) { return JoinFileLines({language}); }

AnsiString ReadLanguageFile(const std::string& bytes) {
  size_t end = bytes.find(kCrLf);
  // Without a CR LF, `end` is npos and substr returns the whole text.
  return bytes.substr(0, end);
}
