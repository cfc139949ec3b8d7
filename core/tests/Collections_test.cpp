/*
 * Checks the string hash table from its hash functions up to its file form. Most tests drive a
 * table through Put and then compare the pairs its enumerator yields, because bucket and chain
 * order is part of the behaviour and also fixes the order of the saved bytes. Byte strings built
 * by hand stand for the stream form, both well formed and damaged. The last test runs the table
 * side by side with a plain model that applies the same growth and chaining rules, so a change to
 * those rules has to be made in both.
 */
#include "core/Collections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "base/Classes.h"

namespace {

using Pairs = std::vector<std::pair<AnsiString, AnsiString>>;

// Returns the pairs in enumeration order. The enumerator ends with this function, which matters
// because the table refuses changes while one is open.
Pairs Enumerate(const TStringHashTable& t) {
  Pairs out;
  auto e = t.GetEnumerator();
  while (e->MoveNext()) out.emplace_back(e->Current().Key, e->Current().Value);
  return out;
}

// Four bytes, lowest first, whatever the byte order of the host: 5 gives 05 00 00 00.
AnsiString Le32(uint32_t n) {
  AnsiString s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
  return s;
}

// One pair in the stream form: key length, key, value length, value. The lengths count bytes, and
// there is no terminator or record count.
AnsiString Record(const AnsiString& k, const AnsiString& v) {
  return Le32(static_cast<uint32_t>(k.size())) + k + Le32(static_cast<uint32_t>(v.size())) + v;
}

// For each byte the hash is rotated left by 5 and the byte is XORed in. "AB" gives 0x41 rotated to
// 0x820, then XOR 0x42 = 0x862. The version without case folds to lower case first: 0x61 becomes
// 0xC20, XOR 0x62 = 0xC42. These values decide the buckets, so changing them changes the
// enumeration and stream order.
TEST(HashFunctions, KnownValues) {
  EXPECT_EQ(HashStringCase(""), 0u);
  EXPECT_EQ(HashStringCase("A"), 0x41u);
  EXPECT_EQ(HashStringCase("AB"), 0x862u);
  EXPECT_EQ(HashStringNoCase("AB"), 0xC42u);
  EXPECT_EQ(HashStringNoCase("ab"), 0xC42u);
  EXPECT_EQ(HashStringNoCase("\xc4"), 0xC4u) << "only A to Z fold";
  // The rotation wraps: six rotations by 5 move bit 7 of the first byte round to bit 5.
  EXPECT_EQ(HashStringCase(AnsiString("\x80\x00\x00\x00\x00\x00\x00", 7)), 0x20u);
}

TEST(StringHashTable, CaseRules) {
  TStringHashTable noCase(false);
  noCase.Put("Path", "1");
  AnsiString v;
  EXPECT_TRUE(noCase.TryGetValue("PATH", v));
  EXPECT_EQ(v, "1");
  noCase.Put("PATH", "2");
  EXPECT_EQ(noCase.Count(), 1u);
  EXPECT_EQ(Enumerate(noCase), (Pairs{{"Path", "2"}})) << "the first spelling of the key stays";
  // These two bytes differ only in bit 0x20, as "a" and "A" do, so a fold that flipped that bit
  // for any byte would merge them.
  noCase.Put("\xe4", "lower");
  noCase.Put("\xc4", "upper");
  EXPECT_EQ(noCase.Count(), 3u) << "letters outside A to Z keep their case";

  TStringHashTable cs(true);
  cs.Put("Path", "1");
  EXPECT_FALSE(cs.ContainsKey("PATH"));
  EXPECT_TRUE(cs.ContainsKey("Path"));
}

TEST(StringHashTable, EmptyKeysAndMissingKeys) {
  TStringHashTable t;
  t.Put("", "x");
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_EQ(t.Capacity(), 0u) << "an ignored key does not even allocate the buckets";
  EXPECT_FALSE(t.ContainsKey(""));
  // The old text shows that a failed look-up empties the output instead of leaving it alone.
  AnsiString v = "stale";
  EXPECT_FALSE(t.TryGetValue("nothing", v));
  EXPECT_EQ(v, "");
  // An empty value is stored like any other, so only the result of the look-up, not the value,
  // tells it from a missing key.
  t.Put("k", "");
  EXPECT_TRUE(t.ContainsKey("k"));
}

// The threshold is capacity times load factor, here 32 x 2.0 = 64. Growth is tested as count >=
// threshold, so the 64th entry still fits in 32 buckets and the next Put doubles them, even when
// it only replaces a value.
TEST(StringHashTable, GrowsAtThreshold) {
  TStringHashTable t(false, 0, 2.0);
  EXPECT_EQ(t.Capacity(), 0u);
  t.Put("k0", "v");
  EXPECT_EQ(t.Capacity(), 32u);
  EXPECT_EQ(t.Threshold(), 64u);
  for (int i = 1; i < 64; ++i) t.Put(Format("k%d", i), "v");
  EXPECT_EQ(t.Count(), 64u);
  EXPECT_EQ(t.Capacity(), 32u);
  t.Put("k0", "replaced");
  EXPECT_EQ(t.Capacity(), 64u) << "the check runs before every insertion, replacements too";
  t.Put("k64", "v");
  EXPECT_EQ(t.Capacity(), 64u);
  EXPECT_EQ(t.Count(), 65u);
  // The upper-case "K" also checks that re-linking into 64 buckets used the hash without case.
  for (int i = 0; i <= 64; ++i) EXPECT_TRUE(t.ContainsKey(Format("K%d", i)));
}

// The products are 2.5, 1.5, 3.5, 3.2, 70 and 0.1. The first three are exact halves and go to the
// even neighbour: 2, 2 and 4. Rounding halves up would give 3 for the first. The last shows that a
// threshold may be 0 although there is a bucket.
TEST(StringHashTable, ThresholdRoundsHalfToEven) {
  struct {
    uint32_t capacity;
    double loadFactor;
    uint32_t threshold;
  } cases[] = {{5, 0.5, 2}, {3, 0.5, 2}, {7, 0.5, 4}, {32, 0.1, 3}, {10, 7.0, 70}, {1, 0.1, 0}};
  for (const auto& c : cases) {
    TStringHashTable t(false, c.capacity, c.loadFactor);
    EXPECT_EQ(t.Threshold(), c.threshold) << c.capacity << " x " << c.loadFactor;
  }
}

TEST(StringHashTable, EnumerationOrderIsBucketThenChainAfterGrowth) {
  // Case-sensitive, load factor 0.1: 32 buckets hold 3 entries, 64 hold 6. One-byte keys hash
  // to their byte, so the buckets are known.
  TStringHashTable t(true, 0, 0.1);
  t.Put("\x01", "1");   // bucket 1
  t.Put("A", "2");      // 0x41: bucket 1 of 32 and of 64
  t.Put("\x81", "3");   // bucket 1 of 32 and of 64
  EXPECT_EQ(Enumerate(t), (Pairs{{"\x81", "3"}, {"A", "2"}, {"\x01", "1"}}))
      << "each chain from its head, newest first";
  t.Put("B", "4");  // grows first: the chain is re-linked head first, so it turns round
  EXPECT_EQ(t.Capacity(), 64u);
  EXPECT_EQ(Enumerate(t), (Pairs{{"\x01", "1"}, {"A", "2"}, {"\x81", "3"}, {"B", "4"}}));

  // Growth splits a chain here. Bucket 1 of 32 holds "A" and "a"; of 64 buckets "A" keeps 1 while
  // "a" moves to 33, behind "b"'s old place. "!" (0x21) is put in after the growth and so becomes
  // the head of bucket 33.
  TStringHashTable u(true, 0, 0.1);
  u.Put("a", "x");  // 0x61: bucket 1 of 32, 33 of 64
  u.Put("b", "x");  // bucket 2, then 34
  u.Put("A", "x");  // bucket 1, stays 1
  u.Put("!", "x");  // after growth: bucket 33, before "a"
  Pairs order = Enumerate(u);
  std::vector<AnsiString> keys;
  for (auto& p : order) keys.push_back(p.first);
  EXPECT_EQ(keys, (std::vector<AnsiString>{"A", "!", "a", "b"}));
}

TEST(StringHashTable, ChangesWhileIteratingRaise) {
  TStringHashTable t;
  t.Put("a", "1");
  t.Put("b", "2");
  {
    // The enumerator lives only in this inner block. Leaving the block lifts the lock although the
    // enumeration was not finished, which is why the Clear after it succeeds.
    auto e = t.GetEnumerator();
    ASSERT_TRUE(e->MoveNext());
    try {
      t.Clear();
      FAIL();
    } catch (const ENotSupportedException& ex) {
      EXPECT_EQ(ex.Message(), "Can not modify a collection while iterating");
    }
    EXPECT_THROW(t.Put("c", "3"), ENotSupportedException);
    // Replacing the value of an existing key counts as a change too, though no link would move.
    EXPECT_THROW(t.Put("a", "new"), ENotSupportedException);
    EXPECT_EQ(t.Count(), 2u);
    AnsiString v;
    // Reading stays allowed, and the refused Put left the old value in place.
    EXPECT_TRUE(t.TryGetValue("a", v));
    EXPECT_EQ(v, "1");
  }
  t.Clear();
  EXPECT_EQ(t.Count(), 0u);
}

TEST(StringHashTable, LoadFactorBounds) {
  for (double ok : {0.1, 7.0, 2.0}) EXPECT_NO_THROW(TStringHashTable(false, 0, ok));
  // Both limits are inclusive. NaN needs care: its comparisons are false, so a test written as
  // "below 0.1 or above 7.0" would let it through.
  for (double bad : {0.09, 7.01, 0.0, -1.0, std::nan("")}) {
    try {
      TStringHashTable t(false, 0, bad);
      ADD_FAILURE() << bad;
    } catch (const EArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.Message(), "Argument out of range");
    }
  }
}

// A fixed table does not grow. With no buckets there is nowhere to put an entry, so Put raises;
// with four buckets the chains simply get longer, here to 50 entries against a threshold of 4 x
// 0.5 = 2.
TEST(StringHashTable, FixedTables) {
  TStringHashTable empty(false, 0, 2.0);
  empty.SetFixed(true);
  try {
    empty.Put("a", "1");
    FAIL();
  } catch (const ENotSupportedException& e) {
    EXPECT_EQ(e.Message(), "Hash table is fixed with size 0");
  }
  EXPECT_EQ(empty.Count(), 0u);

  TStringHashTable four(false, 4, 0.5);
  four.SetFixed(true);
  for (int i = 0; i < 50; ++i) four.Put(Format("k%d", i), "v");
  EXPECT_EQ(four.Capacity(), 4u);
  EXPECT_EQ(four.Count(), 50u);
}

TEST(StringHashTable, ClearReturnsToInitialCapacity) {
  TStringHashTable zero(false, 0, 2.0);
  for (int i = 0; i < 100; ++i) zero.Put(IntToStr(i), "v");
  zero.Clear();
  EXPECT_EQ(zero.Capacity(), 0u);
  EXPECT_EQ(zero.Threshold(), 0u);
  EXPECT_FALSE(zero.ContainsKey("1"));
  TStringHashTable eight(false, 8, 2.0);
  for (int i = 0; i < 100; ++i) eight.Put(IntToStr(i), "v");
  eight.Clear();
  EXPECT_EQ(eight.Capacity(), 8u);
  EXPECT_EQ(eight.Threshold(), 16u);
  eight.Put("x", "y");
  EXPECT_EQ(eight.Count(), 1u);
}

TEST(StringHashTable, Assign) {
  TStringHashTable src;
  src.Put("a", "1");
  src.Put("b", "2");
  TStringHashTable dst;
  dst.Put("old", "x");
  dst.Assign(&src);
  EXPECT_EQ(dst.Count(), 2u);
  EXPECT_FALSE(dst.ContainsKey("old"));
  // The copy must not leave the source marked as being iterated, or its next Put would raise.
  EXPECT_FALSE(src.Iterating());
  // Emptying the target before reading the source would lose everything here.
  dst.Assign(&dst);
  EXPECT_EQ(dst.Count(), 2u) << "assigning a table to itself keeps it";

  // Returns the exception text, so that the class names in it can be compared. The source is named
  // first, then the target, and a different class is refused in both directions.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const EConvertError& e) {
      return e.Message();
    }
    return AnsiString("no exception");
  };
  EXPECT_EQ(message([&] { dst.Assign(nullptr); }), "Cannot assign a nil to a TStringHashTable");
  TCustomStringHashTable other(false, 0, 2.0);
  EXPECT_EQ(message([&] { other.Assign(&src); }),
            "Cannot assign a TStringHashTable to a TCustomStringHashTable");
  EXPECT_EQ(message([&] { dst.Assign(&other); }),
            "Cannot assign a TCustomStringHashTable to a TStringHashTable");
}

// Both keys fall into bucket 1, so the newer "A" is written before "\x01". The empty value is
// still written, as a length of 0.
TEST(StringHashTable, StreamFormIsLengthPrefixedPairsInEnumerationOrder) {
  TStringHashTable t(true, 0, 0.1);
  t.Put("\x01", "one");
  t.Put("A", "");
  EXPECT_EQ(t.SaveToBytes(), Record("A", "") + Record("\x01", "one"));

  TStringHashTable back;
  // The default table ignores case, so "k" replaces the value of "K", and the empty key is dropped
  // as Put drops it. The value of 300 bytes needs a second length byte: 300 is 2C 01 00 00.
  back.LoadFromBytes(Record("K", "1") + Record("", "dropped") + Record("k", "2") +
                     Record("L", std::string(300, 'x')));
  EXPECT_EQ(back.Count(), 2u);
  AnsiString v;
  EXPECT_TRUE(back.TryGetValue("K", v));
  EXPECT_EQ(v, "2") << "a repeated key keeps the last value";
  EXPECT_TRUE(back.TryGetValue("L", v));
  EXPECT_EQ(v.size(), 300u);

  std::stringstream ss;
  back.SaveToStream(ss);
  TStringHashTable again;
  // This entry must be gone afterwards: loading replaces the contents and does not merge.
  again.Put("gone", "x");
  again.LoadFromStream(ss);
  // Order can be compared directly here because "K" and "L" sit in different buckets, so no chain
  // has two entries to turn round.
  EXPECT_EQ(Enumerate(again), Enumerate(back));
}

// The whole stream has to be read and checked before the table is touched. The last case shows
// why: its first record is good, yet neither that record may appear nor "keep" vanish.
TEST(StringHashTable, CorruptStreamsRaiseAndChangeNothing) {
  const AnsiString bad[] = {
      AnsiString("\x01\x00\x00", 3),               // short length
      Le32(5) + "ab",                               // key shorter than its length
      Le32(1) + "K",                                // value length missing
      Le32(1) + "K" + Le32(2) + "v",                // value shorter than its length
      Le32(0xFFFFFFFFu) + "K",                      // absurd length: no allocation
      Record("ok", "1") + Le32(0x7FFFFFFF),         // good record, then garbage
  };
  for (const auto& bytes : bad) {
    TStringHashTable t;
    t.Put("keep", "me");
    try {
      t.LoadFromBytes(bytes);
      ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "Stream read error");
    }
    EXPECT_EQ(Enumerate(t), (Pairs{{"keep", "me"}}));
  }
}

TEST(StringHashTable, FileRoundTrip) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "engine_core_hash_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  TStringHashTable t;
  // The line breaks in the values would be altered by a file opened in text mode on Windows, and
  // the stored lengths would then no longer fit.
  for (int i = 0; i < 200; ++i) t.Put(Format("Name%d", i), Format("value\r\n%d", i));
  const AnsiString file = (dir / "table.bin").string();
  t.SaveToFile(file);
  TStringHashTable back;
  back.LoadFromFile(file);
  // Re-putting in enumeration order turns each chain round, so compare the contents.
  Pairs a = Enumerate(back), b = Enumerate(t);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  // A file that cannot be opened raises before the contents are dropped, so the 200 entries
  // remain.
  EXPECT_THROW(back.LoadFromFile((dir / "missing").string()), EFOpenError);
  EXPECT_EQ(back.Count(), 200u);
  fs::remove_all(dir);
}

}  // namespace

namespace {
// The table's rules written out plainly (a vector per bucket, head first), to check the
// entry pool and the separate link array against: growth, chain order and enumeration order.
struct ChainedModel {
  explicit ChainedModel(bool caseSensitive, double loadFactor)
      : cs(caseSensitive), lf(loadFactor) {}
  uint32_t Hash(const AnsiString& k) const { return cs ? HashStringCase(k) : HashStringNoCase(k); }
  bool Equal(const AnsiString& a, const AnsiString& b) const {
    return cs ? CompareStrInvariant(a, b) : CompareTextInvariant(a, b);
  }
  void Put(const AnsiString& k, const AnsiString& v) {
    if (k.empty()) return;
    // Both numbers start at 0, so the first Put creates the 32 buckets. The test comes before the
    // key search, as in the table, so a replacement can trigger growth as well.
    if (count >= threshold) {
      size_t cap = buckets.empty() ? 32 : buckets.size() * 2;
      std::vector<Pairs> grown(cap);
      for (auto& chain : buckets)
        for (auto& p : chain) {
          auto& dest = grown[Hash(p.first) % cap];
          // Walking a chain from its head and inserting at the front turns round the entries that
          // share a new bucket.
          dest.insert(dest.begin(), p);
        }
      buckets.swap(grown);
      // In the default rounding mode nearbyint takes exact halves to the even neighbour, which is
      // the rounding the threshold test expects.
      threshold = static_cast<uint64_t>(std::nearbyint(static_cast<double>(cap) * lf));
    }
    auto& chain = buckets[Hash(k) % buckets.size()];
    for (auto& p : chain)
      if (Equal(p.first, k)) {
        // Only the value changes; the key keeps its first spelling and the entry its place in the
        // chain.
        p.second = v;
        return;
      }
    chain.insert(chain.begin(), {k, v});
    ++count;
  }
  Pairs Order() const {
    Pairs out;
    for (auto& chain : buckets) out.insert(out.end(), chain.begin(), chain.end());
    return out;
  }
  bool cs;
  double lf;
  uint64_t count = 0, threshold = 0;
  std::vector<Pairs> buckets;
};
}  // namespace

TEST(StringHashTable, ManyEntriesKeepOrderValuesAndLinksThroughGrowthAndClear) {
  // Thousands of entries fill several blocks of the entry pool; names that differ only in a
  // number make long chains; long keys and values live outside the entries' inline text.
  for (bool cs : {false, true}) {
    TStringHashTable t(cs, 0, 2.0);
    ChainedModel m(cs, 2.0);
    auto put = [&](const AnsiString& k, const AnsiString& v) {
      t.Put(k, v);
      m.Put(k, v);
    };
    // The second round fills the same table again after Clear, so entries and links left over from
    // the first would show up as a wrong order or count.
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 3000; ++i) {
        put(Format("VARIABLE_%d", i), IntToStr(i));
        put(Format("a rather long variable name number %d", i),
            Format("a value long enough to need its own buffer, %d", i));
      }
      // Lower-case names for every seventh number, 429 in all. Without case they update existing
      // entries and the count ends at 6002; with case they are new entries and it ends at 6431.
      // Either way the buckets double seven times, from 32 to 4096.
      for (int i = 0; i < 3000; i += 7) put(Format("variable_%d", i), "updated");
      // Equal full hashes, different keys: the key comparison still decides.
      put(" ", "blank");
      const AnsiString bytes("\x80\x00\x00\x00\x00\x00\x00", 7);
      put(bytes, "bytes");
      ASSERT_EQ(HashStringCase(" "), HashStringCase(bytes));

      EXPECT_EQ(t.Count(), m.count);
      EXPECT_EQ(t.Capacity(), m.buckets.size());
      EXPECT_EQ(Enumerate(t), m.Order()) << "case-sensitive " << cs << ", round " << round;
      AnsiString v;
      EXPECT_TRUE(t.TryGetValue(" ", v));
      EXPECT_EQ(v, "blank");
      EXPECT_TRUE(t.TryGetValue("VARIABLE_2999", v));
      EXPECT_EQ(v, "2999");
      EXPECT_TRUE(t.TryGetValue("VARIABLE_7", v));
      EXPECT_EQ(v, cs ? "7" : "updated");
      EXPECT_FALSE(t.ContainsKey("VARIABLE_3000"));

      t.Clear();
      // A new model matches the cleared table, which starts again without buckets because its
      // initial capacity was 0.
      m = ChainedModel(cs, 2.0);
      EXPECT_EQ(Enumerate(t), Pairs{});
    }
  }
}
