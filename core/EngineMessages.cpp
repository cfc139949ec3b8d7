/*
 * Keeps one process-wide table of message texts indexed by block line, fills it with the English
 * defaults on first use, and replaces its entries block by block from a language file. Loading
 * reads the whole file, turns the user's locale identifier into a language name through the name
 * table, then applies the first block and the headed blocks after it until that name is met. Each
 * block applied overwrites the one before, so the last one decides what EngineMessage returns. The
 * caption comes from the two title globals, not from the table.
 */
#include "core/EngineMessages.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Entries are found by their line value, not by their position, so the table can leave numbers
// out.
struct DefaultText {
  int line;
  const char* text;
};

// Jumps from 90 to 112 because the lines between carry no message. Every number must stay within 1
// to 126: Texts() and ResetEngineMessages use it as an array index without a check.
const DefaultText kDefaults[] = {
    {1, "Please install the common controls update from Microsoft before attempting to install this product."},
    {2, "Setup resource not found"},
    {3, "Setup resource decompression failure"},
    {4, "Setup database not found"},
    {5, "Runtime error in install: "},
    {6, "bytes"},
    {7, "KB"},
    {8, "MB"},
    {9, "Attempting to get value of undefined variable "},
    {10, "Attempting to set value of undefined variable "},
    {11, "Copying: "},
    {12, "Unable to copy installation data to local folders"},
    {13, "Downloading Web Media: "},
    {14, "Unable to download installation data from the web"},
    {15, "Extracting Web Media: "},
    {16, "Unable to extract installation data downloaded from the web"},
    {17, "Please locate your original setup sources to continue operation"},
    {18, "Original setup sources required to complete operation, sources not found"},
    {19, "General setup failure"},
    {20, "Runtime error in setup script:"},
    {21, "% complete"},
    {22, "bytes received"},
    {23, "Brambleworks Wizard"},
    {24, "Brambleworks is preparing the Brambleworks Wizard which will install this application. Please wait."},
    {25, "Retry Download?"},
    {26, "Downloading of installation data from the web has failed. Would you like to try again?"},
    {27, " Proxy Information (optional) "},
    {28, "Proxy &Server:"},
    {29, "Proxy &Port:"},
    {30, "If you choose No, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup."},
    {31, "&Yes"},
    {32, "&No"},
    {33, "Retry Extraction?"},
    {34, "Extraction of installation data downloaded from the web has failed. What would you like to do?"},
    {35, "&Download a fresh copy of the installation data."},
    {36, "Try to &extract the existing download data again."},
    {37, "If you choose Cancel, setup will exit. Your existing download data will be preserved."},
    {38, "&OK"},
    {39, "&Cancel"},
    {40, "Are you sure you want to cancel?"},
    {41, "Proxy &User:"},
    {42, "Proxy Pass&word:"},
    {43, "Fatal Error"},
    {44, "Error"},
    {45, "Warning"},
    {46, "Message"},
    {47, "Files in Use"},
    {48, "Out of Disk Space"},
    {49, "Downloading of installation data from the web has failed. Please make sure you are connected to the Internet."},
    {50, "Would you like to:"},
    {51, "Try to &resume the broken download?"},
    {52, "Download a &new copy of the data instead?"},
    {53, "If you choose Cancel, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup."},
    {54, ""},
    {55, "Locating resource"},
    {56, "Connecting to"},
    {57, "Redirecting to"},
    {58, "Beginning data transfer"},
    {59, "Transferring data"},
    {60, "Finishing data transfer"},
    {61, "Beginning component download"},
    {62, "Installing components"},
    {63, "Finishing component download"},
    {64, "Resuming broken download"},
    {65, "Requesting data"},
    {66, "CLASSID available"},
    {67, "Download data recognized"},
    {68, "Saving download information"},
    {69, "Beginning synchronous operation"},
    {70, "Finishing synchronous operation"},
    {71, "Beginning data upload"},
    {72, "Uploading data"},
    {73, "Finishing data upload"},
    {74, "Protocol CLASSID"},
    {75, "Encoding"},
    {76, "Download data recognized and verified"},
    {77, "Class install location"},
    {78, "Decoding"},
    {79, "Loading data handler"},
    {80, "Content disposition attach"},
    {81, "Download data filtered"},
    {82, "CLSID can instantiate"},
    {83, "COM services unavailable"},
    {84, "Direct bind"},
    {85, "Unrecognized download data"},
    {86, "Detecting proxy information"},
    {87, "Accept ranges"},
    {88, "A previously executed setup still has pending operations on the system. Please restart your computer before attempting to install this product."},
    {89, "Select Setup Language"},
    {90, "Please select the language to use during the installation:"},
    {112, "Unable to play Flash movie"},
    {113, "Will be &installed on local hard drive"},
    {114, "&Entire feature will be installed on local hard drive"},
    {115, "Entire feature will be &unavailable"},
    {116, "Setup cancelled"},
    {117, "Would you like to try again?"},
    {118, "Unable to create shortcut"},
    {119, "Old file date: "},
    {120, "Old file version: "},
    {121, "New file date: "},
    {122, "New file version: "},
    {123, "Overwrite"},
    {124, "Would you like to overwrite this file?"},
    {125, "<unknown date>"},
    {126, "<no version information>"},
};

// Both lookup directions search the rows from the top, so the first match wins if a name or an
// identifier is ever entered twice.
struct LanguageRow {
  const char* name;
  uint32_t lcid;
};

// Names as the engine stores them ("Portugese" included): setups and translation files use them.
const LanguageRow kLanguages[] = {
    {"Arabic", 1025},     {"Catalan", 1027},    {"Chinese (Taiwan)", 1028}, {"Chinese (PRC)", 2052},
    {"Czech", 1029},      {"Danish", 1030},     {"German", 1031},           {"Greek", 1032},
    {"English", 1033},    {"Spanish", 3082},    {"Estonian", 1061},         {"Finnish", 1035},
    {"French", 1036},     {"Hebrew", 1037},     {"Hungarian", 1038},        {"Italian", 1040},
    {"Japanese", 1041},   {"Korean", 1042},     {"Lithuanian", 1063},       {"Latvian", 1062},
    {"Dutch", 1043},      {"Norwegian", 1044},  {"Polish", 1045},           {"Portugese (Brazil)", 1046},
    {"Portugese (Portugal)", 2070}, {"Romanian", 1048}, {"Russian", 1049},  {"Croatian", 1050},
    {"Slovak", 1051},     {"Swedish", 1053},    {"Thai", 1054},             {"Turkish", 1055},
    {"Slovenian", 1060},  {"Vietnamese", 1066}, {"Basque", 1069},
};

std::array<std::string, kLanguageBlockLines + 1>& Texts() {
  static std::array<std::string, kLanguageBlockLines + 1> texts = [] {
    std::array<std::string, kLanguageBlockLines + 1> t;
    for (const auto& d : kDefaults) t[d.line] = d.text;
    return t;
  }();
  return texts;
}

// Folds only ASCII a to z. Accented letters in a code page are left as they are, so names that
// differ in the case of such a letter do not match.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Line reader for language files: CR LF (or a bare LF or CR) ends a line.
class TextLines {
 public:
  explicit TextLines(const std::string& text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Returns the line without its ending and moves past that ending. At the end of the text it
  // returns an empty string, which looks like a blank line, so callers ask AtEnd first.
  std::string Next() {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    std::string line = text_.substr(start, pos_ - start);
    // CR is tested before LF so that a CR LF pair is consumed in one step. In "a\r\nb" the next
    // read starts at b; with the tests swapped it would start at the LF and yield an extra blank
    // line.
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return line;
  }

 private:
  // Only a reference: the text must outlive the reader.
  const std::string& text_;
  size_t pos_ = 0;
};

// Reads the next block; applies it only when all its lines are there, so a stray blank line at
// the end of a file cannot blank the messages.
bool ReadLanguageBlock(TextLines& in) {
  std::array<std::string, kLanguageBlockLines + 1> block;
  for (int line = 1; line <= kLanguageBlockLines; ++line) {
    if (in.AtEnd()) return false;
    block[line] = in.Next();
  }
  auto& texts = Texts();
  for (int line = 1; line <= kLanguageBlockLines; ++line)
    if (IsEngineMessageLine(line)) texts[line] = std::move(block[line]);
  return true;
}

}  // namespace

std::string CaptionTitle;
bool CaptionTitleOnly = false;

// Also serves as the bounds check for EngineMessage, which indexes the table directly after it.
bool IsEngineMessageLine(int line) { return line >= 1 && line <= kLanguageBlockLines && (line < 91 || line > 111); }

// Returns a reference into the shared table: a later load, reset or clear changes the text the
// caller sees. Copy it to keep it.
const std::string& EngineMessage(int line) {
  // Static because a reference to it leaves the function.
  static const std::string empty;
  if (!IsEngineMessageLine(line)) return empty;
  return Texts()[line];
}

// Reads the constant table, so it answers the same after a language file was loaded or the texts
// were cleared.
const char* EngineMessageDefault(int line) {
  for (const auto& d : kDefaults)
    if (d.line == line) return d.text;
  return "";
}

void ResetEngineMessages() {
  auto& texts = Texts();
  for (auto& t : texts) t.clear();
  for (const auto& d : kDefaults) texts[d.line] = d.text;
}

void ClearEngineMessages() {
  for (auto& t : Texts()) t.clear();
}

// With an unheaded block followed by French and German blocks and German as the user's language,
// all three are applied in turn, the German texts remain and the result is 3. With French as the
// language the loop stops after two. If no header matches, the last complete block stays in force.
int LoadLanguageText(const std::string& text, const std::string& userLanguage) {
  TextLines in(text);
  int applied = 0;
  if (!ReadLanguageBlock(in)) return 0;
  ++applied;
  const std::string wanted = Upper(userLanguage);
  while (!in.AtEnd()) {
    std::string header = in.Next();
    // A header without a full block behind it ends the loading; the blocks applied before it keep
    // their effect.
    if (!ReadLanguageBlock(in)) break;
    ++applied;
    if (Upper(header) == wanted) break;
  }
  return applied;
}

bool LoadLanguageFile(const std::string& path) {
  // Binary mode hands over CR and LF unchanged; TextLines deals with the line endings itself.
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char buf[16384];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // Must be asked before fclose, after which the stream is gone. A file that broke off in a read
  // error is not applied at all.
  bool ok = !ferror(f);
  fclose(f);
  if (!ok) return false;
  // The count is not used: true means the file was read, even if it held too few lines for a
  // single block.
  LoadLanguageText(text, LcidToLanguageName(GetDefaultLangId(true, false)));
  return true;
}

// An unknown name and English give the same answer, so a caller cannot tell them apart from the
// result.
std::string LanguageNameToLcid(const std::string& name) {
  const std::string wanted = Upper(name);
  for (const auto& row : kLanguages)
    if (Upper(row.name) == wanted) return std::to_string(row.lcid);
  return "1033";
}

std::string LcidTableName(uint32_t lcid) {
  for (const auto& row : kLanguages)
    if (row.lcid == lcid) return row.name;
  return std::string();
}

std::string LcidToLanguageName(uint32_t lcid) {
  std::string name = LcidTableName(lcid);
  if (!name.empty()) return name;
  // Regional variants (Spanish of Mexico, English of the United Kingdom) map to their language's
  // row through the system's English language name.
  uint32_t row = static_cast<uint32_t>(std::stoul(LanguageNameToLcid(SystemEnglishLanguageName(lcid))));
  // LanguageNameToLcid returns only decimal digits, from a table row or 1033, so the conversion
  // succeeds and this lookup finds a row. For example 2058 (Spanish of Mexico) is not in the
  // table; the system name Spanish leads to 3082, and that row gives "Spanish".
  return LcidTableName(row);
}

std::string GetWizardTitleSuffix() { return " - Brambleworks Wizard"; }

// CaptionTitleOnly is tested first, so with the flag set an empty CaptionTitle gives an empty
// caption, not the default one.
std::string GetWizardTitle() {
  if (CaptionTitleOnly) return CaptionTitle;
  if (!CaptionTitle.empty()) return CaptionTitle + " - Brambleworks Wizard";
  return "Brambleworks Wizard";
}

#ifndef _WIN32
// Off Windows there is no locale service: everybody reads English.
uint32_t GetDefaultLangId(bool, bool) { return 0; }
std::string SystemEnglishLanguageName(uint32_t) { return std::string(); }
bool IsRunningInVMware() { return false; }
bool IsRunningInVirtualPC() { return false; }
#endif
