// Archive reader on arbitrary bytes: open, list, decode every entry (with a password offered,
// so encrypted headers and data are decoded too). No crash, no endless loop, bounded memory.
#include <cstdint>
#include <cstring>
#include <vector>

#include "zimlib/ZimArchive.h"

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

class NullSink : public zim::ExtractSink {
 public:
  int BeginFile(uint32_t) override { return open_++ ? 1 : 0; }
  int Data(const uint8_t*, size_t) override { return open_ == 1 ? 0 : 1; }
  int EndFile(bool) override { return --open_ ? 1 : 0; }

 private:
  int open_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zim::SetAllocationLimit(64u << 20);
  MemFile f(data, size);
  zim::Archive a;
  if (a.Open(&f, [](std::u16string* pw) { *pw = u"pw"; return true; }) != 0) return 0;
  std::vector<bool> all(a.Entries().size(), true);
  NullSink sink;
  a.Extract(all, sink);
  return 0;
}
