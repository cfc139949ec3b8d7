/*
 * Reads and writes whole files as bytes and implements a string list over one vector of text and
 * object pairs. New entries reach the vector through InsertItem, either at a checked index or at
 * the place AddObject chooses. While FSorted is set, the entries must stay ordered by
 * CompareStrings, because Find searches by halves and IndexOf and AddObject rely on it. Setting
 * plain or delimited text clears the list and feeds the pieces to Add, so a sorted list also sorts
 * and filters what it loads.
 */
#include "base/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void SortedListError() {
  throw EStringListError("Operation not allowed on sorted list");
}

}  // namespace

AnsiString ReadFileBytes(const AnsiString& fileName) {
  FilePtr f(std::fopen(fileName.c_str(), "rb"));
  if (!f) throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(),
                                   std::strerror(errno)));
  AnsiString data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) data.append(buf, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart. An
  // empty file gives an empty string.
  if (std::ferror(f.get())) throw EReadError("Stream read error");
  return data;
}

void WriteFileBytes(const AnsiString& fileName, const AnsiString& bytes) {
  FilePtr f(std::fopen(fileName.c_str(), "wb"));
  if (!f) throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName.c_str(),
                                     std::strerror(errno)));
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
    throw EWriteError("Stream write error");
  // Buffered bytes may be written only at the close, so a full disk can show up first in fclose's
  // result. The pointer is released beforehand because the deleter would ignore that result, and
  // would close the file a second time.
  std::FILE* raw = f.release();
  if (std::fclose(raw) != 0) throw EWriteError("Stream write error");
}

// Ordering and equality both go through here, so sorting and searching cannot disagree about case.
int TStringList::CompareStrings(const AnsiString& a, const AnsiString& b) const {
  return FCaseSensitive ? CompareStr(a, b) : CompareText(a, b);
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError(Format("List index out of bounds (%d)", index));
}

// Does no checking: the index must lie in 0..Count, and on a sorted list it must be the place Find
// gave.
void TStringList::InsertItem(int index, const AnsiString& s, void* object) {
  FItems.insert(FItems.begin() + index, Item{s, object});
}

int TStringList::Add(const AnsiString& s) { return AddObject(s, nullptr); }

// Find sets index whether or not it finds the text, so a sorted insert needs no second search.
// With dupAccept an equal entry goes in front of the existing ones. With dupIgnore the passed
// object is dropped and the existing entry keeps its own.
int TStringList::AddObject(const AnsiString& s, void* object) {
  int index;
  if (!FSorted) {
    index = Count();
  } else if (Find(s, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::AddStrings(const TStringList& other) {
  // Appending to the vector while looping over it would invalidate the loop's iterators, so adding
  // a list to itself works from a copy.
  if (&other == this) {
    TStringList copy = other;
    AddStrings(copy);
    return;
  }
  for (const Item& it : other.FItems) AddObject(it.s, it.object);
}

void TStringList::Assign(const TStringList& other) {
  // Without this return, Clear would empty the source before it is copied.
  if (&other == this) return;
  Clear();
  AddStrings(other);
}

void TStringList::Insert(int index, const AnsiString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const AnsiString& s, void* object) {
  if (FSorted) SortedListError();
  if (index < 0 || index > Count())
    throw EStringListError(Format("List index out of bounds (%d)", index));
  InsertItem(index, s, object);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  FItems.erase(FItems.begin() + index);
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
}

// The new index counts positions after the removal, so the entry ends up exactly there: in a, b,
// c, d, Move(0, 2) leaves b, c, d and then gives b, c, a, d.
void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Item it = FItems[static_cast<size_t>(curIndex)];
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(it));
}

void TStringList::Clear() { FItems.clear(); }

const AnsiString& TStringList::operator[](int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].s;
}

void TStringList::Put(int index, const AnsiString& s) {
  if (FSorted) SortedListError();
  CheckIndex(index);
  FItems[static_cast<size_t>(index)].s = s;
}

void* TStringList::Objects(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, void* object) {
  CheckIndex(index);
  FItems[static_cast<size_t>(index)].object = object;
}

int TStringList::IndexOf(const AnsiString& s) const {
  if (FSorted) {
    int index;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[static_cast<size_t>(i)].s, s) == 0) return i;
  return -1;
}

// Searches from the front even in a sorted list, since the order is that of whole entries and not
// of names. Entries without "=" never match, not even an empty name.
int TStringList::IndexOfName(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i) {
    const AnsiString& s = FItems[static_cast<size_t>(i)].s;
    size_t p = s.find('=');
    if (p != AnsiString::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const void* object) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)].object == object) return i;
  return -1;
}

// Everything before lo is less than s and everything from hi on is not, so the loop ends at the
// first equal entry. In a, c, c, e, looking for c moves hi to 2 and then 1, then lo to 1, and
// gives index 1; looking for d gives false with index 3.
bool TStringList::Find(const AnsiString& s, int& index) const {
  int lo = 0, hi = Count();
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (CompareStrings(FItems[static_cast<size_t>(mid)].s, s) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < Count() && CompareStrings(FItems[static_cast<size_t>(lo)].s, s) == 0;
}

AnsiString TStringList::Names(int index) const {
  const AnsiString& s = (*this)[index];
  size_t p = s.find('=');
  return p == AnsiString::npos ? AnsiString() : s.substr(0, p);
}

// Only the first "=" separates, so "a=b=c" has the value "b=c".
AnsiString TStringList::ValueFromIndex(int index) const {
  const AnsiString& s = (*this)[index];
  size_t p = s.find('=');
  return p == AnsiString::npos ? AnsiString() : s.substr(p + 1);
}

AnsiString TStringList::Values(const AnsiString& name) const {
  int i = IndexOfName(name);
  return i < 0 ? AnsiString() : ValueFromIndex(i);
}

// The whole entry is rewritten, so the name takes the caller's spelling: with case ignored,
// setting "K" to 2 turns "k=1" into "K=2". An empty value for an unknown name does nothing.
void TStringList::SetValue(const AnsiString& name, const AnsiString& value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  if (i < 0) {
    Add(name + "=" + value);
  } else if (FSorted) {
    // The entry's sort key changes with its value: take it out and add it again.
    void* obj = FItems[static_cast<size_t>(i)].object;
    Delete(i);
    AddObject(name + "=" + value, obj);
  } else {
    Put(i, name + "=" + value);
  }
}

AnsiString TStringList::Text() const {
  AnsiString r;
  for (const Item& it : FItems) {
    r += it.s;
    r += "\r\n";
  }
  return r;
}

void TStringList::SetText(const AnsiString& text) {
  BeginUpdate();
  Clear();
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t start = i;
    while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
    Add(text.substr(start, i - start));
    // Testing CR and then LF takes a CR LF pair as one break, while LF followed by CR counts as
    // two. "a", CR, LF, LF, "b" gives three entries, the middle one empty.
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
  }
  EndUpdate();
}

AnsiString TStringList::DelimitedText() const { return JoinQuoted(FDelimiter, FQuoteChar); }

void TStringList::SetDelimitedText(const AnsiString& text) {
  SplitQuoted(text, FDelimiter, FQuoteChar);
}

AnsiString TStringList::CommaText() const { return JoinQuoted(',', '"'); }

void TStringList::SetCommaText(const AnsiString& text) { SplitQuoted(text, ',', '"'); }

AnsiString TStringList::JoinQuoted(char delimiter, char quoteChar) const {
  // Without this case a list with one empty entry would give the same text as an empty list and be
  // lost when read back.
  if (Count() == 1 && FItems[0].s.empty()) return AnsiString(2, quoteChar);
  AnsiString r;
  for (size_t k = 0; k < FItems.size(); ++k) {
    const AnsiString& s = FItems[k].s;
    bool quote = false;
    for (char c : s) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and
      // would be quoted as if they were blanks.
      if (static_cast<unsigned char>(c) <= 0x20 || c == quoteChar || c == delimiter) {
        quote = true;
        break;
      }
    }
    if (k > 0) r += delimiter;
    r += quote ? AnsiQuotedStr(s, quoteChar) : s;
  }
  return r;
}

void TStringList::SplitQuoted(const AnsiString& text, char delimiter, char quoteChar) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  BeginUpdate();
  Clear();
  size_t p = 0, n = text.size();
  while (p < n && blank(text[p])) ++p;
  while (p < n) {
    AnsiString s;
    if (text[p] == quoteChar) {
      // The loop relies on this call moving p past the quoted part; the scan for blanks and the
      // delimiter continues from there.
      s = AnsiExtractQuotedStr(text, p, quoteChar);
    } else {
      size_t start = p;
      while (p < n && !blank(text[p]) && text[p] != delimiter) ++p;
      s = text.substr(start, p - start);
    }
    Add(s);
    while (p < n && blank(text[p])) ++p;
    if (p < n && text[p] == delimiter) {
      // The loop ends with the text, so the empty entry after a final delimiter must be added
      // here: "a,b," gives a, b and an empty one. In "a,,b" the empty middle entry comes from the
      // unquoted branch, which stops at once on the second comma.
      if (p + 1 == n) Add(AnsiString());
      do {
        ++p;
      } while (p < n && blank(text[p]));
    }
  }
  EndUpdate();
}

void TStringList::LoadFromFile(const AnsiString& fileName) { SetText(ReadFileBytes(fileName)); }

void TStringList::SaveToFile(const AnsiString& fileName) const {
  WriteFileBytes(fileName, Text());
}

// Duplicates already present survive the sort, since FDuplicates is consulted only when an entry
// is added.
void TStringList::SetSorted(bool sorted) {
  if (sorted && !FSorted) Sort();
  FSorted = sorted;
}

// The stable sort keeps entries that compare equal in their earlier order: B, a, b becomes a, B, b
// when case is ignored. FSorted is not touched, so on an unsorted list later additions still go to
// the end.
void TStringList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [this](const Item& a, const Item& b) {
    return CompareStrings(a.s, b.s) < 0;
  });
}

void TStringList::SetCaseSensitive(bool cs) {
  if (cs == FCaseSensitive) return;
  FCaseSensitive = cs;
  // The other comparison may order the entries differently, and Find would miss entries in a list
  // still in the old order.
  if (FSorted) Sort();
}

std::vector<AnsiString> TStringList::ToVector() const {
  std::vector<AnsiString> v;
  v.reserve(FItems.size());
  for (const Item& it : FItems) v.push_back(it.s);
  return v;
}
