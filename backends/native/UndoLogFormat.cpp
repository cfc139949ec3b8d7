/*
 * Turns undo records into the text of four parallel line files and back, wraps and unwraps the
 * item lists in their data lines, and removes single items from environment and INI list values.
 * Writing goes through one append step that refuses line breaks, because only the line position
 * ties the four texts together; parsing pairs them again by that position. The action table
 * decides which element and weight an action is recorded with, and the element name later decides
 * how far its data line is split. Nothing here touches files or the registry: the functions work
 * on the texts handed to them.
 */
#include "backends/native/UndoLogFormat.h"

#include <algorithm>

#include "base/Classes.h"

namespace undolog {

namespace {
bool HasBreak(const AnsiString& s) {
  return s.find_first_of("\r\n") != AnsiString::npos;
}

std::vector<AnsiString> Lines(const AnsiString& text) {
  TStringList l;
  l.SetText(text);
  return l.ToVector();
}

AnsiString LineAt(const std::vector<AnsiString>& lines, size_t i) {
  return i < lines.size() ? lines[i] : AnsiString();
}

const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS"};

// Columns are action, recorded element, weight and data kind. FindUndoRule hands out pointers into
// this table, so they stay valid for the whole run.
const TUndoElementRule kRules[] = {
    {"Write Registry", "Delete Registry", 512, TUndoDataKind::RegistryLevels},
    {"Create File", "Delete File", 1024, TUndoDataKind::Single},
    {"Register File", "Unregister File", 102400, TUndoDataKind::Single},
    {"Share File", "Unshare File", 512, TUndoDataKind::Single},
    {"Share Self Registering File", "Unshare Self Registering File", 102912, TUndoDataKind::Single},
    {"Install Assembly", "Remove Assembly", 102400, TUndoDataKind::Single},
    {"Create Service", "Delete Service", 5120, TUndoDataKind::Single},
    {"Install ODBC Driver", "Delete ODBC Driver", 10240, TUndoDataKind::ItemList},
    {"Set Environment", "Delete Environment", 1024, TUndoDataKind::ItemList},
    {"Edit INI File", "Remove INI Entry", 10240, TUndoDataKind::ItemList},
    {"Create ODBC DSN", "Remove ODBC DSN", 5120, TUndoDataKind::ItemList},
    {"Create Folder", "Delete Folder", 1024, TUndoDataKind::FolderLevels},
};


// Case-insensitive (A to Z) search from byte offset `from`; npos when absent.
size_t FindNoCase(const AnsiString& text, const AnsiString& pattern, size_t from) {
  // An empty pattern would match at any position, so it counts as absent.
  if (pattern.empty() || pattern.size() > text.size()) return AnsiString::npos;
  for (size_t p = from; p + pattern.size() <= text.size(); ++p) {
    bool same = true;
    for (size_t i = 0; i < pattern.size() && same; ++i)
      same = UpCase(text[p + i]) == UpCase(pattern[i]);
    if (same) return p;
  }
  return AnsiString::npos;
}

// The comma-list item that starts at `p` begins there (only blanks between it and a comma or
// the text's start).
bool ItemStartsAt(const AnsiString& text, size_t p) {
  while (p > 0 && text[p - 1] == ' ') --p;
  // In "a, b" the b at offset 3 steps back over the blank to the comma and passes; in "ab" the b
  // stops at the a and fails.
  return p == 0 || text[p - 1] == ',';
}
bool ItemEndsAt(const AnsiString& text, size_t p) {
  while (p < text.size() && text[p] == ' ') ++p;
  return p == text.size() || text[p] == ',';
}
}  // namespace

bool IsStorableRecord(const TUndoRecord& r) {
  return !HasBreak(r.Element) && !HasBreak(r.Data) && !HasBreak(r.Bitness);
}

void AppendRecordLines(TUndoLogFiles& files, const TUndoRecord& r) {
  // Checked before the first append, so a refused record leaves all four texts with equal line
  // counts.
  if (!IsStorableRecord(r)) throw EArgumentException("Undo record holds a line break");
  files.Text[ufElements] += r.Element + "\r\n";
  files.Text[ufData] += r.Data + "\r\n";
  files.Text[ufWeight] += IntToStr(r.Weight) + "\r\n";
  files.Text[ufBitness] += r.Bitness + "\r\n";
}

TUndoLogFiles FormatUndoLog(const std::vector<TUndoRecord>& records) {
  TUndoLogFiles files;
  for (const TUndoRecord& r : records) AppendRecordLines(files, r);
  return files;
}

std::vector<TUndoRecord> ParseUndoLog(const TUndoLogFiles& files) {
  std::vector<AnsiString> lines[ufCount];
  size_t count = 0;
  for (int f = 0; f < ufCount; ++f) {
    lines[f] = Lines(files.Text[f]);
    // The longest text sets the count; LineAt fills the gaps of the shorter ones with empty text.
    count = std::max(count, lines[f].size());
  }
  std::vector<TUndoRecord> records(count);
  for (size_t i = 0; i < count; ++i) {
    records[i].Element = LineAt(lines[ufElements], i);
    records[i].Data = LineAt(lines[ufData], i);
    records[i].Weight = StrToInt64Def(Trim(LineAt(lines[ufWeight], i)), 0);
    records[i].Bitness = LineAt(lines[ufBitness], i);
  }
  return records;
}

AnsiString RootHandleText(int rootNumber) {
  // Root number 2 gives "-2147483646", the signed reading of 0x80000002.
  return IntToStr(static_cast<int64_t>(kRootHandleBase) + rootNumber);
}

bool RootFromHandleText(const AnsiString& text, int32_t& handle) {
  // The whole text is compared, so "2" or the unsigned "2147483650" names no root, and handle is
  // then left unchanged.
  for (int n = 0; n < 4; ++n)
    if (text == RootHandleText(n)) {
      handle = kRootHandleBase + n;
      return true;
    }
  return false;
}

AnsiString RootDisplayName(int32_t handle) {
  // Subtracted in 64 bits: handle 0 minus the base is 2147483648, which does not fit in 32 bits
  // but is correctly outside 0..3.
  int64_t n = static_cast<int64_t>(handle) - kRootHandleBase;
  return n >= 0 && n < 4 ? AnsiString(kRootNames[n]) : AnsiString();
}

AnsiString WrapUndoData(const AnsiString& data) {
  TStringList l;
  l.Add(data);
  return l.CommaText();
}

AnsiString JoinUndoItems(const std::vector<AnsiString>& items) {
  TStringList l;
  for (const AnsiString& s : items) l.Add(s);
  return l.CommaText();
}

bool ElementHasItemList(const AnsiString& element) {
  // Tests the recorded element, not the action. A new ItemList row in kRules must be listed here
  // too, or SplitUndoData leaves its data wrapped as one item.
  return element == "Delete Registry" || element == "Delete ODBC Driver" ||
         element == "Delete Environment" || element == "Remove INI Entry" ||
         element == "Remove ODBC DSN";
}

std::vector<AnsiString> SplitUndoData(const AnsiString& element, const AnsiString& line) {
  TStringList l;
  l.SetCommaText(line);
  if (ElementHasItemList(element)) {
    AnsiString from = line;
    // A stored "a,b" in quotes first yields the single item a,b, which differs from the line and
    // is split again into a and b; two items end the loop.
    while (l.Count() == 1 && l[0] != from) {
      from = l[0];
      l.SetCommaText(from);
    }
  }
  return l.ToVector();
}

const TUndoElementRule* FindUndoRule(const AnsiString& actionName) {
  for (const TUndoElementRule& r : kRules)
    if (actionName == r.Action) return &r;
  return nullptr;
}

bool RemoveEnvironmentItem(AnsiString& text, const AnsiString& value) {
  if (value.empty()) return false;
  const bool openStart = value.front() == ';', openEnd = value.back() == ';';
  // Removing ";C:\b" from "C:\a;C:\b;C:\c" matches at 4 and ends at 9, where a ";" follows,
  // leaving "C:\a;C:\c". The comparison is case-sensitive, and a hit inside a longer item moves
  // the search on by one.
  for (size_t p = text.find(value); p != AnsiString::npos; p = text.find(value, p + 1)) {
    size_t end = p + value.size();
    bool startOk = openStart || p == 0 || text[p - 1] == ';';
    bool endOk = openEnd || end == text.size() || text[end] == ';';
    if (startOk && endOk) {
      text.erase(p, value.size());
      return true;
    }
  }
  return false;
}

bool RemoveIniListItem(AnsiString& text, const AnsiString& value) {
  if (value.empty()) return false;
  // The separator with the blank goes first: "a, b, c" without b becomes "a, c", while a bare ","
  // would leave two blanks behind.
  for (const char* sep : {", ", ","}) {
    const AnsiString pattern = value + sep;
    for (size_t p = FindNoCase(text, pattern, 0); p != AnsiString::npos;
         p = FindNoCase(text, pattern, p + 1))
      if (ItemStartsAt(text, p)) {
        text.erase(p, pattern.size());
        return true;
      }
  }
  // Reached for the last item, which has no separator behind it: c in "a, b, c" is found as ", c"
  // at 4, leaving "a, b".
  for (const char* sep : {", ", ","}) {
    const AnsiString pattern = sep + value;
    for (size_t p = FindNoCase(text, pattern, 0); p != AnsiString::npos;
         p = FindNoCase(text, pattern, p + 1))
      if (ItemEndsAt(text, p + pattern.size())) {
        text.erase(p, pattern.size());
        return true;
      }
  }
  if (SameText(Trim(text), value)) {
    text.clear();
    return true;
  }
  return false;
}

}  // namespace undolog
