// Chained hash table from 8-bit string keys to 8-bit string values, with or without case
// (A to Z only). Enumeration order is part of the contract: buckets in ascending index, each
// chain from its head (the most recently added or re-linked entry first); the variable export
// hands variables to plug-ins in this order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "base/SysUtils.h"

uint32_t HashStringCase(const AnsiString& s);
uint32_t HashStringNoCase(const AnsiString& s);
bool CompareStrInvariant(const AnsiString& a, const AnsiString& b);
bool CompareTextInvariant(const AnsiString& a, const AnsiString& b);

enum TCollectionNotification { cnAdded = 0, cnRemoved = 1, cnReplacing = 2, cnReplaced = 3 };

class TCustomHashTable {
public:
  // An entry's key and value. Its chain link and its key's full hash live apart from it (see
  // Link), so that a chain walk compares hashes without touching the entries of other keys.
  struct alignas(64) Entry {
    AnsiString key;
    AnsiString value;
  };
  using TKeyComparer = bool (*)(const AnsiString&, const AnsiString&);

  // Load factor outside 0.1..7: EArgumentOutOfRangeException "Argument out of range".
  TCustomHashTable(TKeyComparer comparer, uint32_t capacity, double loadFactor);
  virtual ~TCustomHashTable();
  TCustomHashTable(const TCustomHashTable&) = delete;
  TCustomHashTable& operator=(const TCustomHashTable&) = delete;

  virtual const char* ClassName() const { return "TCustomHashTable"; }

  uint64_t Count() const { return FCount; }
  uint32_t Capacity() const { return FCapacity; }
  uint32_t Threshold() const { return FThreshold; }
  double LoadFactor() const { return FLoadFactor; }
  bool Fixed() const { return FFixed; }
  void SetFixed(bool fixed) { FFixed = fixed; }
  bool Iterating() const { return FIterating; }

  // Copies source into this table (EConvertError "Cannot assign a %s to a %s" for nothing or
  // an unsuited class).
  void Assign(const TCustomHashTable* source);
  virtual void Clear();

protected:
  friend class THashEnumerator;
  static constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

  virtual uint32_t GrowCapacity(uint32_t old) { return old == 0 ? 32 : old * 2; }
  virtual void AssignTo(TCustomHashTable& dest) const;
  virtual void Notify(Entry& entry, TCollectionNotification event) {}

  void AddOrSet(const AnsiString& key, const AnsiString& value, uint32_t hash);
  const Entry* Lookup(const AnsiString& key, uint32_t hash) const;
  void CheckNotIterating() const;

  // Entries are numbered in the order they were added (no single entry is ever removed) and
  // kept in a pool of blocks that double in size: an entry never moves, there is no
  // allocation per entry, and entries added together lie together.
  static constexpr uint32_t kFirstBlock = 32;
  Entry& EntryAt(uint32_t index) const;

private:
  // The chain link of entry i and its key's hash, in one small array: a look-up walks its
  // chain here and reads only the entry whose hash matches.
  struct Link {
    uint32_t next;
    uint32_t hash;
  };

  void Grow();
  void AllocateBuckets(uint32_t capacity);
  void FreeEntries();
  uint32_t NewEntry(const AnsiString& key, const AnsiString& value, uint32_t hash);

  TKeyComparer FComparer;
  uint64_t FCount = 0;
  uint32_t FInitialCapacity;
  bool FFixed = false;
  bool FIterating = false;
  double FLoadFactor;
  uint32_t FThreshold = 0;
  std::unique_ptr<uint32_t[]> FBuckets;  // index of each chain's head, or kNoEntry
  uint32_t FCapacity = 0;
  std::vector<Link> FLinks;                       // one per entry, by entry index
  std::vector<std::unique_ptr<Entry[]>> FBlocks;  // block b holds kFirstBlock << b entries
};

// Walks a table in bucket order; while one exists, every change of the table raises.
class THashEnumerator {
public:
  explicit THashEnumerator(const TCustomHashTable& table);
  ~THashEnumerator();
  THashEnumerator(const THashEnumerator&) = delete;
  THashEnumerator& operator=(const THashEnumerator&) = delete;
  bool MoveNext();

protected:
  const TCustomHashTable::Entry* FCurrent = nullptr;

private:
  const TCustomHashTable& FTable;
  uint32_t FIndex = TCustomHashTable::kNoEntry;
  uint32_t FNextBucket = 0;
};

class TCustomStringHashTable : public TCustomHashTable {
public:
  TCustomStringHashTable(bool caseSensitive, uint32_t capacity, double loadFactor);
  const char* ClassName() const override { return "TCustomStringHashTable"; }
  bool CaseSensitive() const { return FCaseSensitive; }

protected:
  uint32_t HashOf(const AnsiString& s) const { return FHash(s); }

private:
  bool FCaseSensitive;
  uint32_t (*FHash)(const AnsiString&);
};

class TStringHashTable : public TCustomStringHashTable {
public:
  struct TPair {
    AnsiString Key;
    AnsiString Value;
  };
  class TPairEnumerator : public THashEnumerator {
  public:
    using THashEnumerator::THashEnumerator;
    TPair Current() const { return TPair{FCurrent->key, FCurrent->value}; }
    const AnsiString& CurrentKey() const { return FCurrent->key; }
    const AnsiString& CurrentValue() const { return FCurrent->value; }
  };

  explicit TStringHashTable(bool caseSensitive = false, uint32_t capacity = 0,
                            double loadFactor = 2.0)
      : TCustomStringHashTable(caseSensitive, capacity, loadFactor) {}
  ~TStringHashTable() override;
  const char* ClassName() const override { return "TStringHashTable"; }

  void Put(const AnsiString& key, const AnsiString& value);  // an empty key is ignored
  bool TryGetValue(const AnsiString& key, AnsiString& value) const;
  bool ContainsKey(const AnsiString& key) const;
  // The enumerator holds the table's iterating flag until it is destroyed.
  std::unique_ptr<TPairEnumerator> GetEnumerator() const;
  template <class F>
  void ForEach(F f) const {
    TPairEnumerator e(*this);
    while (e.MoveNext()) f(e.CurrentKey(), e.CurrentValue());
  }

  // Stream form: per pair, 32-bit little-endian length + key bytes, then length + value bytes,
  // in enumeration order, no header. A truncated or inconsistent stream raises EReadError
  // "Stream read error" and leaves the table as it was.
  void SaveToStream(std::ostream& out) const;
  void LoadFromStream(std::istream& in);
  void SaveToFile(const AnsiString& fileName) const;
  void LoadFromFile(const AnsiString& fileName);
  AnsiString SaveToBytes() const;
  void LoadFromBytes(const AnsiString& bytes);

protected:
  void AssignTo(TCustomHashTable& dest) const override;
};
