// The undo log's stored form: four parallel ANSI text files named by one base path, one line
// per record (CR LF), line i of each file belonging to record i. This unit is the only place that
// writes or reads those lines; everything else works on TUndoRecord.
#pragma once

#include <cstdint>
#include <vector>

#include "base/SysUtils.h"

namespace undolog {

enum TUndoFile { ufElements = 0, ufData = 1, ufWeight = 2, ufBitness = 3, ufCount = 4 };
inline constexpr const char* kUndoFileSuffixes[ufCount] = {
    ".native.elements.log", ".native.data.log", ".native.weight.log", ".native.bitness.log"};

struct TUndoRecord {
  AnsiString Element;
  AnsiString Data;  // the data line as stored: comma text
  int64_t Weight = 0;
  AnsiString Bitness;  // "Win32" or "x64"
  bool operator==(const TUndoRecord&) const = default;
};

// The contents of the four files.
struct TUndoLogFiles {
  AnsiString Text[ufCount];
};

// True when a record can be stored: no line break in any of its texts (a line break would
// shift every later record of its file against the other three files).
bool IsStorableRecord(const TUndoRecord& record);
// Appends the record's four lines; raises EArgumentException for a record that is not storable.
void AppendRecordLines(TUndoLogFiles& files, const TUndoRecord& record);
TUndoLogFiles FormatUndoLog(const std::vector<TUndoRecord>& records);
// Line i of each file makes record i. Files of unequal length give as many records as the
// longest; a missing line reads as empty text, a weight that is not a decimal number as 0.
std::vector<TUndoRecord> ParseUndoLog(const TUndoLogFiles& files);

// ---- Registry roots ----
// Root numbers 0..3 (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS) and
// their handle values 0x80000000..0x80000003, stored as signed 32-bit decimals.
inline constexpr int32_t kRootHandleBase = INT32_MIN;
AnsiString RootHandleText(int rootNumber);
// True for the four stored root texts only; any other text names no root.
bool RootFromHandleText(const AnsiString& text, int32_t& handle);
// "HKEY_CLASSES_ROOT" ...; empty for a value that is not one of the four.
AnsiString RootDisplayName(int32_t handle);

// ---- Data lines ----
// The data an action hands over, stored as the comma text of a one-item list holding it.
AnsiString WrapUndoData(const AnsiString& data);
// Items listed one by one (registry record with its key levels, folder levels).
AnsiString JoinUndoItems(const std::vector<AnsiString>& items);
// True for the elements whose data holds several items wrapped as one.
bool ElementHasItemList(const AnsiString& element);
// The items of a stored data line. For the elements with several items, a line that splits
// into exactly one item is split again, until it gives another count or an item equal to the
// text it came from (a damaged or foreign line cannot loop).
std::vector<AnsiString> SplitUndoData(const AnsiString& element, const AnsiString& line);

// ---- Undo elements ----
enum class TUndoDataKind {
  Single,          // one text (a path, a name)
  ItemList,        // several items, given as one comma text
  RegistryLevels,  // root, key, value name, then the missing key levels
  FolderLevels,    // the missing folder levels
};
struct TUndoElementRule {
  const char* Action;   // name the actions pass to AddUndoEntry
  const char* Element;  // element recorded
  int64_t Weight;       // weight of the record (per level for the level kinds)
  TUndoDataKind Kind;
};
// The rule for an action name (exact name), or null.
const TUndoElementRule* FindUndoRule(const AnsiString& actionName);

// ---- List values ----
// Removes the first occurrence of `value` in an environment text that stands as whole items of
// the ";" list (a ";" in the value itself counts as its boundary). False when none does.
bool RemoveEnvironmentItem(AnsiString& text, const AnsiString& value);
// Removes `value` from a comma list as INI list values are kept ("a, b, c"): the value with the
// separator behind it, else with the one before it, as a whole item (case-insensitive); or the
// whole trimmed text when it equals the value. False when nothing matched.
bool RemoveIniListItem(AnsiString& text, const AnsiString& value);

}  // namespace undolog
