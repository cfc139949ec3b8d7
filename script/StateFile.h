// The setup state file and its companions as bytes: one reader and one writer per format, no
// file system and no engine state. Every file is text of the system code page with lines ended
// by CR LF.
//
// Writers turn every line break inside a text (CR LF, a lone CR, a lone LF) into "$NEWLINE$", so
// that no value can add a line. Readers split on CR LF only and drop a last line that has no
// CR LF (a file cut short never yields a partial name or value).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/SysUtils.h"

using TTextPairs = std::vector<std::pair<AnsiString, AnsiString>>;

// Every line break in the text as "$NEWLINE$".
AnsiString EncodeLineBreaks(const AnsiString& text);
// The complete lines of a file (see above).
std::vector<AnsiString> SplitFileLines(const std::string& bytes);
// Each text as one line (line breaks encoded), each followed by CR LF.
std::string JoinFileLines(const std::vector<AnsiString>& lines);

// The names that end the persisted pairs.
inline constexpr const char* kPlatformMarker = "QORV64WOW";

// Contents of a state file. Values are kept as written: "$NEWLINE$" is not decoded.
struct TStateFileData {
  std::vector<AnsiString> names;        // 1 component names
  std::vector<AnsiString> states;       // 2 "TRUE"/"FALSE", one per name
  std::vector<AnsiString> hidden;       // 3
  std::vector<AnsiString> hiddenTrees;  // 4
  std::vector<AnsiString> fixed;        // 5
  std::vector<AnsiString> sizes;        // 6 flat: name, size, ...
  AnsiString targetDir, allUsers, startMenu, cacheLine;  // 7 to 10
  TTextPairs persisted;                 // 11
  AnsiString platform;                  // 12, after kPlatformMarker
  TTextPairs trailer;                   // 13, 14: at most two pairs after the platform

  // How far a read got: complete "$"-ended sections (0 to 6), lines 7 to 10 read (0 to 4),
  // and whether the platform pair was there.
  int sectionsRead = 6;
  int headLinesRead = 4;
  bool hasPlatform = true;

  bool operator==(const TStateFileData&) const = default;
};

std::string WriteStateFile(const TStateFileData& data);
TStateFileData ReadStateFile(const std::string& bytes);

// Update-mode save: the old file's sections 1 to 10 byte for byte, then the given persisted
// pairs, the platform and the trailer. False (and nothing in `out`) when the old file ends
// before its line 10: there is no saved head to keep.
bool UpdateStateFile(const std::string& oldBytes, const TTextPairs& persisted,
                     const AnsiString& platform, const TTextPairs& trailer, std::string& out);

// "instance.dat": product code, revision code, product title. An empty or missing line leaves
// its field empty.
struct TInstanceData {
  AnsiString productCode, revisionCode, title;
};
std::string WriteInstanceFile(const TInstanceData& data);
TInstanceData ReadInstanceFile(const std::string& bytes);

// ".par": the run property list (name, value, ...), one entry a line. The value after a name in
// `secretNames` (exact match) is written empty.
std::string WriteRunPropertyFile(const std::vector<AnsiString>& entries,
                                 const std::vector<AnsiString>& secretNames);
// ".lnk" and ".par" read back: one entry a line.
std::vector<AnsiString> ReadEntryFile(const std::string& bytes);
// ".lnk": one entry a line.
std::string WriteEntryFile(const std::vector<AnsiString>& entries);

// ".lan": the language name on the first line. A first line without CR LF still counts (it
// sets no variable and a hand-written file often lacks the last line break).
std::string WriteLanguageFile(const AnsiString& language);
AnsiString ReadLanguageFile(const std::string& bytes);
