// Archive reader on arbitrary bytes: open, list, decode every entry (with a password offered,
// so encrypted headers and data are decoded too). No crash, no endless loop, bounded memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zimlib/ZimArchive.h"

extern "C" {
#include "7zCrc.h"
}

namespace {

class MemFile : public zim::InFile {
 public:
  MemFile(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool ReadAt(uint64_t pos, void* buf, size_t size, size_t* got) override {
    *got = 0;
    if (pos >= n_) return true;
    size_t k = static_cast<size_t>(std::min<uint64_t>(size, n_ - pos));
    std::memcpy(buf, d_ + pos, k);
    *got = k;
    return true;
  }
  uint64_t Size() override { return n_; }

 private:
  const uint8_t* d_;
  size_t n_;
};

// Takes the data and holds the archive to the sink's contract: in archive order, each file with
// data begun once, its bytes only while it is open and never more than its size, "ok" only for a
// whole file. A broken order aborts (the fuzzer reports it).
class CheckingSink : public zim::ExtractSink {
 public:
  explicit CheckingSink(const std::vector<zim::Entry>& entries) : entries_(entries) {}
  int BeginFile(uint32_t index) override {
    if (open_ || index >= entries_.size() || !entries_[index].hasStream) std::abort();
    if (begun_ && index <= last_) std::abort();
    begun_ = open_ = true;
    last_ = index;
    bytes_ = 0;
    return 0;
  }
  int Data(const uint8_t* data, size_t size) override {
    if (!open_ || (size > 0 && !data)) std::abort();
    bytes_ += size;
    if (bytes_ > entries_[last_].size) std::abort();
    return 0;
  }
  int EndFile(bool ok) override {
    if (!open_ || (ok && bytes_ != entries_[last_].size)) std::abort();
    open_ = false;
    return 0;
  }
  bool Open() const { return open_; }

 private:
  const std::vector<zim::Entry>& entries_;
  bool open_ = false, begun_ = false;
  uint32_t last_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zim::SetAllocationLimit(64u << 20);
  zim::InitTables();
  // Mend the two header CRCs so mutations reach the header parser and the decoders.
  std::vector<uint8_t> d(data, data + size);
  if (size >= 32 && std::memcmp(data, "7z\xBC\xAF\x27\x1C", 6) == 0) {
    uint64_t off = 0, len = 0;
    for (int i = 7; i >= 0; i--) {
      off = (off << 8) | d[12 + i];
      len = (len << 8) | d[20 + i];
    }
    if (off <= size && len <= size && 32 + off + len <= size) {
      uint32_t c = CrcCalc(d.data() + 32 + off, static_cast<size_t>(len));
      std::memcpy(d.data() + 28, &c, 4);
    }
    uint32_t c = CrcCalc(d.data() + 12, 20);
    std::memcpy(d.data() + 8, &c, 4);
  }
  MemFile f(d.data(), d.size());
  zim::Archive a;
  if (a.Open(&f, [](std::u16string* pw) { *pw = u"pw"; return true; }) != 0) return 0;
  std::vector<bool> all(a.Entries().size(), true);
  CheckingSink sink(a.Entries());
  a.Extract(all, sink);
  if (sink.Open()) std::abort();  // every begun file is ended, also after an error
  return 0;
}
