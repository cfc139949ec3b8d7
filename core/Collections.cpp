/*
 * Implements a chained hash table with string keys, hashed and compared either byte for byte or
 * with A to Z folded. An add may first grow the bucket array, then walks one chain and either
 * replaces a value or links a pooled entry at the chain's head. Buckets and links hold entry
 * indexes, so growing relinks chains while entries stay put. Enumerators walk the same chains and
 * set a flag that adding, clearing and loading check first. Saving and assigning build on that
 * enumeration.
 */
#include "core/Collections.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <iterator>
#include <vector>

#include "base/Classes.h"

namespace {
inline uint32_t Rol5(uint32_t h) { return (h << 5) | (h >> 27); }
inline char FoldAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }
}  // namespace

// Rotates, then XORs, so byte order matters: "ab" gives 0x61, then 0xC20 ^ 0x62 = 0xC42. The
// unsigned loop variable keeps bytes from 0x80 up from sign-extending into the high bits.
uint32_t HashStringCase(const AnsiString& s) {
  uint32_t h = 0;
  for (unsigned char b : s) h = Rol5(h) ^ b;
  return h;
}

uint32_t HashStringNoCase(const AnsiString& s) {
  uint32_t h = 0;
  for (char c : s) h = Rol5(h) ^ static_cast<unsigned char>(FoldAZ(c));
  return h;
}

// Keys are equal byte for byte, or (without case) after folding A to Z: the same equality the
// hash functions imply, so two keys that hash apart are never equal and vice versa.
bool CompareStrInvariant(const AnsiString& a, const AnsiString& b) { return a == b; }

bool CompareTextInvariant(const AnsiString& a, const AnsiString& b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // names are mostly looked up as they were stored
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAZ(a[i]) != FoldAZ(b[i])) return false;
  return true;
}

// ---- TCustomHashTable

TCustomHashTable::TCustomHashTable(TKeyComparer comparer, uint32_t capacity, double loadFactor)
    : FComparer(comparer), FInitialCapacity(capacity), FLoadFactor(loadFactor) {
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  if (!(loadFactor >= 0.1 && loadFactor <= 7.0))
    throw EArgumentOutOfRangeException("Argument out of range");
  // With capacity 0 there are no buckets and the threshold stays 0, so the first add grows the
  // table.
  if (capacity != 0) AllocateBuckets(capacity);
}

// Entries go without a cnRemoved notification here, unlike in Clear.
TCustomHashTable::~TCustomHashTable() { FreeEntries(); }

void TCustomHashTable::AllocateBuckets(uint32_t capacity) {
  FBuckets.reset(new uint32_t[capacity]);
  std::fill_n(FBuckets.get(), capacity, kNoEntry);
  FCapacity = capacity;
  // Round half to even, as the default floating-point rounding does.
  double t = std::nearbyint(static_cast<double>(capacity) * FLoadFactor);
  FThreshold = t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
}

// Blocks hold 32, 64, 128 ... entries: block b starts at entry 32 * (2^b - 1).
TCustomHashTable::Entry& TCustomHashTable::EntryAt(uint32_t index) const {
  // For index 100, 100 / 32 + 1 = 4 has bit width 3, so the entry is in block 2, which starts at
  // 96, at offset 4.
  uint32_t block = static_cast<uint32_t>(std::bit_width(index / kFirstBlock + 1)) - 1;
  return FBlocks[block][index - kFirstBlock * ((1u << block) - 1)];
}

uint32_t TCustomHashTable::NewEntry(const AnsiString& key, const AnsiString& value,
                                    uint32_t hash) {
  size_t index = FLinks.size();
  if (index >= kNoEntry) throw std::bad_alloc();
  uint32_t i = static_cast<uint32_t>(index);
  uint32_t block = static_cast<uint32_t>(std::bit_width(i / kFirstBlock + 1)) - 1;
  if (block >= FBlocks.size()) FBlocks.push_back(std::make_unique<Entry[]>(kFirstBlock << block));
  Entry& e = EntryAt(i);
  try {
    e.key = key;
    e.value = value;
    // Pushed last: the number of links is the next free index, so a failed copy leaves this slot
    // for the next add.
    FLinks.push_back(Link{kNoEntry, hash});
  } catch (...) {
    // Only the half-filled entry is undone; the caller still sees the failure.
    e.key.clear();
    e.value.clear();
    throw;
  }
  return i;
}

void TCustomHashTable::FreeEntries() {
  FBuckets.reset();
  FLinks = std::vector<Link>();
  FBlocks.clear();
  FCount = 0;
}

void TCustomHashTable::CheckNotIterating() const {
  if (FIterating) throw ENotSupportedException("Can not modify a collection while iterating");
}

// Relinks by the stored hashes, without reading keys. Old chains are read from the head and pushed
// onto new heads, so entries that stay together swap order: a chain with hashes 65, 33, 1 at
// capacity 32 becomes 1, 65 in bucket 1 and 33 in bucket 33 at capacity 64. Enumeration order
// depends on this.
void TCustomHashTable::Grow() {
  uint32_t old = FCapacity;
  uint32_t cap = GrowCapacity(old);
  if (cap == old) return;
  std::unique_ptr<uint32_t[]> oldBuckets = std::move(FBuckets);
  AllocateBuckets(cap);
  for (uint32_t b = 0; b < old; ++b) {
    uint32_t i = oldBuckets[b];
    while (i != kNoEntry) {
      Link& l = FLinks[i];
      uint32_t next = l.next;
      uint32_t nb = l.hash % cap;
      l.next = FBuckets[nb];
      FBuckets[nb] = i;
      i = next;
    }
  }
}

void TCustomHashTable::AddOrSet(const AnsiString& key, const AnsiString& value, uint32_t hash) {
  CheckNotIterating();
  // Growth comes before the bucket is computed, since b depends on FCapacity, and happens even if
  // the key turns out to be present. From capacity 0 with load factor 2.0, the first add makes 32
  // buckets and the 65th distinct key makes 64. A fixed table just gets longer chains.
  if (FCount >= FThreshold && !FFixed) Grow();
  if (!FBuckets) throw ENotSupportedException("Hash table is fixed with size 0");
  uint32_t b = hash % FCapacity;
  for (uint32_t i = FBuckets[b]; i != kNoEntry; i = FLinks[i].next) {
    if (FLinks[i].hash != hash) continue;
    Entry& e = EntryAt(i);
    if (FComparer(e.key, key)) {
      // An override of Notify sees the old value at cnReplacing and the new one at cnReplaced. The
      // stored key keeps its first spelling.
      Notify(e, cnReplacing);
      e.value = value;
      Notify(e, cnReplaced);
      return;
    }
  }
  uint32_t i = NewEntry(key, value, hash);
  FLinks[i].next = FBuckets[b];
  FBuckets[b] = i;
  ++FCount;
  Notify(EntryAt(i), cnAdded);
}

// The returned pointer survives later adds, because entries never move, but not Clear or the
// table's destruction.
const TCustomHashTable::Entry* TCustomHashTable::Lookup(const AnsiString& key,
                                                        uint32_t hash) const {
  if (!FBuckets) return nullptr;
  for (uint32_t i = FBuckets[hash % FCapacity]; i != kNoEntry; i = FLinks[i].next) {
    if (FLinks[i].hash != hash) continue;
    const Entry& e = EntryAt(i);
    if (FComparer(e.key, key)) return &e;
  }
  return nullptr;
}

void TCustomHashTable::Clear() {
  CheckNotIterating();
  if (FBuckets) {
    for (uint32_t b = 0; b < FCapacity && FCount > 0; ++b) {
      for (uint32_t i = FBuckets[b]; i != kNoEntry; i = FLinks[i].next) {
        Notify(EntryAt(i), cnRemoved);
        --FCount;
      }
    }
  }
  FreeEntries();
  // The table returns to its initial capacity, not the grown one; if that is 0, these zeros make
  // the next add allocate.
  FCapacity = 0;
  FThreshold = 0;
  if (FInitialCapacity != 0) AllocateBuckets(FInitialCapacity);
}

void TCustomHashTable::Assign(const TCustomHashTable* source) {
  if (!source) throw EConvertError(Format("Cannot assign a %s to a %s", "nil", ClassName()));
  if (source == this) return;  // copying a table onto itself would first empty it
  // The source drives the copy, since its override knows which destination classes it can fill;
  // the base version refuses them all.
  source->AssignTo(*this);
}

void TCustomHashTable::AssignTo(TCustomHashTable& dest) const {
  throw EConvertError(Format("Cannot assign a %s to a %s", ClassName(), dest.ClassName()));
}

// ---- THashEnumerator

THashEnumerator::THashEnumerator(const TCustomHashTable& table) : FTable(table) {
  const_cast<TCustomHashTable&>(FTable).FIterating = true;
}

THashEnumerator::~THashEnumerator() { const_cast<TCustomHashTable&>(FTable).FIterating = false; }

bool THashEnumerator::MoveNext() {
  // Follows the current chain first and scans for the next non-empty bucket only at its end. After
  // the last bucket, further calls keep returning false.
  if (FIndex != TCustomHashTable::kNoEntry) FIndex = FTable.FLinks[FIndex].next;
  while (FIndex == TCustomHashTable::kNoEntry && FTable.FBuckets &&
         FNextBucket < FTable.FCapacity)
    FIndex = FTable.FBuckets[FNextBucket++];
  FCurrent = FIndex == TCustomHashTable::kNoEntry ? nullptr : &FTable.EntryAt(FIndex);
  return FCurrent != nullptr;
}

// ---- TCustomStringHashTable

TCustomStringHashTable::TCustomStringHashTable(bool caseSensitive, uint32_t capacity,
                                               double loadFactor)
    : TCustomHashTable(caseSensitive ? CompareStrInvariant : CompareTextInvariant, capacity,
                       loadFactor),
      FCaseSensitive(caseSensitive),
      FHash(caseSensitive ? HashStringCase : HashStringNoCase) {}

// ---- TStringHashTable

TStringHashTable::~TStringHashTable() = default;

void TStringHashTable::Put(const AnsiString& key, const AnsiString& value) {
  if (key.empty()) return;
  AddOrSet(key, value, HashOf(key));
}

bool TStringHashTable::TryGetValue(const AnsiString& key, AnsiString& value) const {
  const Entry* e = key.empty() ? nullptr : Lookup(key, HashOf(key));
  if (!e) {
    value.clear();
    return false;
  }
  value = e->value;
  return true;
}

bool TStringHashTable::ContainsKey(const AnsiString& key) const {
  return !key.empty() && Lookup(key, HashOf(key)) != nullptr;
}

std::unique_ptr<TStringHashTable::TPairEnumerator> TStringHashTable::GetEnumerator() const {
  return std::make_unique<TPairEnumerator>(*this);
}

void TStringHashTable::AssignTo(TCustomHashTable& dest) const {
  auto* d = dynamic_cast<TStringHashTable*>(&dest);
  if (!d) {
    TCustomHashTable::AssignTo(dest);
    return;
  }
  d->Clear();
  // Put hashes by the destination's own rule: copying "A" and "a" into a case-insensitive table
  // leaves one entry, with the first key enumerated and the last value.
  ForEach([d](const AnsiString& k, const AnsiString& v) { d->Put(k, v); });
}

namespace {

void PutLength(AnsiString& out, size_t n) {
  uint32_t v = static_cast<uint32_t>(n);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads one length-prefixed text; every length is checked against what is left before any
// allocation, so a corrupt length cannot make us read past the data or allocate wildly.
AnsiString ReadText(const AnsiString& data, size_t& pos) {
  // pos never exceeds data.size(), so the subtraction can't wrap, and comparing the remainder
  // avoids an overflow in pos + n.
  if (data.size() - pos < 4) throw EReadError("Stream read error");
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= static_cast<uint32_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
  pos += 4;
  if (data.size() - pos < n) throw EReadError("Stream read error");
  AnsiString s = data.substr(pos, n);
  pos += n;
  return s;
}

}  // namespace

AnsiString TStringHashTable::SaveToBytes() const {
  AnsiString out;
  ForEach([&out](const AnsiString& k, const AnsiString& v) {
    PutLength(out, k.size());
    out += k;
    PutLength(out, v.size());
    out += v;
  });
  return out;
}

void TStringHashTable::LoadFromBytes(const AnsiString& bytes) {
  CheckNotIterating();
  // Parsing into a side list first is what keeps the table intact when a later pair is malformed.
  // Empty input just clears the table.
  std::vector<std::pair<AnsiString, AnsiString>> pairs;
  size_t pos = 0;
  while (pos < bytes.size()) {
    AnsiString k = ReadText(bytes, pos);
    AnsiString v = ReadText(bytes, pos);
    pairs.emplace_back(std::move(k), std::move(v));
  }
  Clear();
  // Duplicate keys collapse to the last value. Two entries sharing a bucket were saved head first,
  // so re-adding them without growth reverses their order.
  for (const auto& p : pairs) Put(p.first, p.second);
}

void TStringHashTable::SaveToFile(const AnsiString& fileName) const {
  WriteFileBytes(fileName, SaveToBytes());
}

void TStringHashTable::LoadFromFile(const AnsiString& fileName) {
  LoadFromBytes(ReadFileBytes(fileName));
}
