/*
 * Opens 7z archives and unpacks chosen files from them through chains of pull-driven streams.
 * Archive::Open has the 7-Zip C code read the headers and copies the result into entries_; packed
 * headers come back into the same pipeline through zim_SzAr_DecodeFolder, which finds its archive
 * in t_current. Archive::Extract then builds one chain per folder that holds a selected file and
 * cuts the decoded bytes into files for the sink, checking CRCs on the way. Streams pull from the
 * one behind them down to a PackStream on the file, so the InFile passed to Open must outlive the
 * last Extract.
 */
#include "zimlib/ZimArchive.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include "7z.h"
#include "7zCrc.h"
#include "Aes.h"
#include "Bcj2.h"
#include "Bra.h"
#include "CpuArch.h"
#include "Delta.h"
#include "Lzma2Dec.h"
#include "LzmaDec.h"
#include "Ppmd7.h"
#include "Sha256.h"

// 7zArcIn.c is compiled with its folder decoder renamed to this one, so packed (and encrypted)
// headers go through the same pipeline as file data.
SRes zim_SzAr_DecodeFolder(const CSzAr* p, UInt32 folderIndex, ILookInStreamPtr stream,
                           UInt64 startPos, Byte* outBuffer, size_t outSize,
                           ISzAllocPtr allocMain);
}

namespace zim {
namespace {

// Our own SRes values beside the 7-Zip ones.
constexpr SRes kSzNoPassword = 100;

constexpr size_t kInBufSize = 1 << 18;

// Bytes are widened before the shift, since p[3] << 24 on a promoted int could run into the sign
// bit. Bytes 00 00 00 01 give 0x01000000.
UInt32 LoadLe32(const Byte* p) {
  return p[0] | (UInt32(p[1]) << 8) | (UInt32(p[2]) << 16) | (UInt32(p[3]) << 24);
}
constexpr size_t kChunk = 1 << 18;

size_t g_allocLimit = SIZE_MAX;

// Size 0 is answered with one byte, so null means failure and nothing else. The limit holds for a
// single request, not for a running total, and AlignedBuf takes its memory from new, outside the
// limit.
void* AllocFn(ISzAllocPtr, size_t size) {
  if (size > g_allocLimit) return nullptr;
  return std::malloc(size ? size : 1);
}
void FreeFn(ISzAllocPtr, void* p) { std::free(p); }
const ISzAlloc g_alloc = {AllocFn, FreeFn};

// Buffer aligned for AES blocks and the branch converters.
class AlignedBuf {
 public:
  // Asks for 64 spare bytes and moves the start up to the next multiple of 64: an address that is
  // 16 modulo 64 moves by 48. The outer & 63 turns the 64 of an already aligned address into 0.
  explicit AlignedBuf(size_t size) : raw_(new uint8_t[size + 64]) {
    auto addr = reinterpret_cast<uintptr_t>(raw_.get());
    p_ = raw_.get() + ((64 - (addr & 63)) & 63);
  }
  uint8_t* data() { return p_; }

 private:
  std::unique_ptr<uint8_t[]> raw_;
  uint8_t* p_;
};

// One link of a decoder chain. A short read is not the end, so callers loop until they have
// enough. After an error *got and the remaining count may disagree, so the chain is given up, not
// read on.
class Stream {
 public:
  virtual ~Stream() = default;
  // Reads up to size bytes; *got == 0 only at the end of the stream.
  virtual SRes Read(Byte* buf, size_t size, size_t* got) = 0;
};

// One packed stream of the archive.
class PackStream : public Stream {
 public:
  PackStream(InFile* f, uint64_t pos, uint64_t size) : f_(f), pos_(pos), rem_(size) {}
  // The request is cut to what is left of this packed stream. A file that ends earlier gives an
  // error, not a quiet end. The position is kept here and passed with each ReadAt, so several
  // PackStreams can share one InFile.
  SRes Read(Byte* buf, size_t size, size_t* got) override {
    *got = 0;
    if (size > rem_) size = static_cast<size_t>(rem_);
    if (size == 0) return SZ_OK;
    size_t n = 0;
    if (!f_->ReadAt(pos_, buf, size, &n)) return SZ_ERROR_READ;
    if (n == 0) return SZ_ERROR_INPUT_EOF;
    pos_ += n;
    rem_ -= n;
    *got = n;
    return SZ_OK;
  }

 private:
  InFile* f_;
  uint64_t pos_, rem_;
};

// Input window of a decoder: mem[pos, lim) is still unused. Fill drops whatever is left, so it may
// be called at pos == lim only. At the end of the source it succeeds with eof set and an empty
// window, which lets a decoder still give out bytes it holds back.
struct InBuf {
  explicit InBuf(Stream* s) : src(s), mem(kInBufSize) {}
  SRes Fill() {
    pos = lim = 0;
    if (eof) return SZ_OK;
    size_t got = 0;
    SRes r = src->Read(mem.data(), kInBufSize, &got);
    if (r != SZ_OK) return r;
    if (got == 0) eof = true;
    lim = got;
    return SZ_OK;
  }
  Stream* src;
  AlignedBuf mem;
  size_t pos = 0, lim = 0;
  bool eof = false;
};

class CopyStream : public Stream {
 public:
  CopyStream(Stream* in, uint64_t size) : in_(in), rem_(size) {}
  // Joins short reads, so a caller gets less than it asked for only at the end of the stream.
  SRes Read(Byte* buf, size_t size, size_t* got) override {
    *got = 0;
    if (size > rem_) size = static_cast<size_t>(rem_);
    while (*got < size) {
      size_t n = 0;
      SRes r = in_->Read(buf + *got, size - *got, &n);
      if (r != SZ_OK) return r;
      if (n == 0) return SZ_ERROR_INPUT_EOF;
      *got += n;
    }
    rem_ -= *got;
    return SZ_OK;
  }

 private:
  Stream* in_;
  uint64_t rem_;
};

// A dictionary never needs to be larger than what the stream unpacks to.
size_t DictionaryBytes(uint64_t dictSize, uint64_t unpackSize) {
  // A 64 MiB dictionary becomes 10,000 bytes for a stream of 10,000, and 4096 for a stream of 100.
  // No match can reach back past the start of the data, so the smaller buffer loses nothing.
  uint64_t d = std::min(dictSize, unpackSize);
  if (d < (1 << 12)) d = 1 << 12;
  return static_cast<size_t>(std::min<uint64_t>(d, SIZE_MAX));
}

class LzmaStream : public Stream {
 public:
  explicit LzmaStream(Stream* in) : in_(in) { LzmaDec_CONSTRUCT(&dec_); }
  ~LzmaStream() override {
    LzmaDec_FreeProbs(&dec_, &g_alloc);
    std::free(dic_);
  }
  // LzmaDec_AllocateProbs gets the probability tables only; the dictionary is our own buffer, so
  // dic and dicBufSize must be set before the first decode. An early return leaves a state the
  // destructor can free, as dic_ is still null.
  SRes Init(const Byte* props, unsigned propsSize, uint64_t unpackSize) {
    CLzmaProps p;
    SRes r = LzmaProps_Decode(&p, props, propsSize);
    if (r != SZ_OK) return SZ_ERROR_UNSUPPORTED;
    r = LzmaDec_AllocateProbs(&dec_, props, propsSize, &g_alloc);
    if (r != SZ_OK) return r;
    size_t ds = DictionaryBytes(p.dicSize, unpackSize);
    dic_ = static_cast<Byte*>(AllocFn(&g_alloc, ds));
    if (!dic_) return SZ_ERROR_MEM;
    dec_.dic = dic_;
    dec_.dicBufSize = ds;
    LzmaDec_Init(&dec_);
    rem_ = unpackSize;
    return SZ_OK;
  }
  // Decodes straight into the caller's buffer. LZMA_FINISH_ANY is needed because a read may stop
  // in the middle of the stream, where no end mark can be demanded.
  SRes Read(Byte* buf, size_t size, size_t* got) override {
    *got = 0;
    if (size > rem_) size = static_cast<size_t>(rem_);
    while (*got < size) {
      if (in_.pos == in_.lim) {
        SRes r = in_.Fill();
        if (r != SZ_OK) return r;
      }
      SizeT srcLen = in_.lim - in_.pos;
      SizeT destLen = size - *got;
      ELzmaStatus st;
      SRes r = LzmaDec_DecodeToBuf(&dec_, buf + *got, &destLen, in_.mem.data() + in_.pos, &srcLen,
                                   LZMA_FINISH_ANY, &st);
      in_.pos += srcLen;
      *got += destLen;
      if (r != SZ_OK) return r;
      // A round without progress would repeat for ever. An end mark before rem_ bytes is bad data,
      // an exhausted source is a truncated stream, and input the decoder will not take is bad data
      // too. With an empty window and no eof yet, the loop goes round to Fill.
      if (destLen == 0 && srcLen == 0) {
        if (st == LZMA_STATUS_FINISHED_WITH_MARK) return SZ_ERROR_DATA;
        if (in_.eof) return SZ_ERROR_INPUT_EOF;
        if (in_.pos < in_.lim) return SZ_ERROR_DATA;
      }
    }
    rem_ -= *got;
    return SZ_OK;
  }

 private:
  InBuf in_;
  CLzmaDec dec_;
  Byte* dic_ = nullptr;
  uint64_t rem_ = 0;
};

// The dictionary size an LZMA2 property byte (at most 40) stands for.
uint64_t Lzma2DictSize(unsigned prop) {
  // 0 gives 2 << 11 = 4096, 1 gives 3 << 11 = 6144 and 24 gives 2 << 23 = 16 MiB. The formula
  // would make 40 exactly 4 GiB, one more than 32 bits hold, hence its own value.
  return prop == 40 ? 0xFFFFFFFFu : uint64_t(2 | (prop & 1)) << (prop / 2 + 11);
}

class Lzma2Stream : public Stream {
 public:
  explicit Lzma2Stream(Stream* in) : in_(in) { Lzma2Dec_CONSTRUCT(&dec_); }
  ~Lzma2Stream() override {
    Lzma2Dec_FreeProbs(&dec_, &g_alloc);
    std::free(dic_);
  }
  // Same steps as LzmaStream::Init, with the dictionary set in the inner LZMA decoder. The
  // property byte is checked first because Lzma2DictSize holds for 0 to 40 only.
  SRes Init(const Byte* props, unsigned propsSize, uint64_t unpackSize) {
    if (propsSize != 1 || props[0] > 40) return SZ_ERROR_UNSUPPORTED;
    unsigned prop = props[0];
    uint64_t dictSize = Lzma2DictSize(prop);
    SRes r = Lzma2Dec_AllocateProbs(&dec_, props[0], &g_alloc);
    if (r != SZ_OK) return r;
    size_t ds = DictionaryBytes(dictSize, unpackSize);
    dic_ = static_cast<Byte*>(AllocFn(&g_alloc, ds));
    if (!dic_) return SZ_ERROR_MEM;
    dec_.decoder.dic = dic_;
    dec_.decoder.dicBufSize = ds;
    Lzma2Dec_Init(&dec_);
    rem_ = unpackSize;
    return SZ_OK;
  }
  // The loop and its dead-end checks match LzmaStream::Read, so a change to one belongs in the
  // other.
  SRes Read(Byte* buf, size_t size, size_t* got) override {
    *got = 0;
    if (size > rem_) size = static_cast<size_t>(rem_);
    while (*got < size) {
      if (in_.pos == in_.lim) {
        SRes r = in_.Fill();
        if (r != SZ_OK) return r;
      }
      SizeT srcLen = in_.lim - in_.pos;
      SizeT destLen = size - *got;
      ELzmaStatus st;
      SRes r = Lzma2Dec_DecodeToBuf(&dec_, buf + *got, &destLen, in_.mem.data() + in_.pos,
                                    &srcLen, LZMA_FINISH_ANY, &st);
      in_.pos += srcLen;
      *got += destLen;
      if (r != SZ_OK) return r;
      if (destLen == 0 && srcLen == 0) {
        if (st == LZMA_STATUS_FINISHED_WITH_MARK) return SZ_ERROR_DATA;
        if (in_.eof) return SZ_ERROR_INPUT_EOF;
        if (in_.pos < in_.lim) return SZ_ERROR_DATA;
      }
    }
    rem_ -= *got;
    return SZ_OK;
  }

 private:
  InBuf in_;
  CLzma2Dec dec_;
  Byte* dic_ = nullptr;
  uint64_t rem_ = 0;
};

// A dictionary reset in an LZMA2 stream starts a block that needs no byte before it, so the
// blocks of a large solid folder decode side by side: each on a thread of its own into a ring the
// reader drains in order. Memory stays bounded whatever the number of files: at most
// kMaxBlockThreads rings, each the dictionary or kAheadBytes, whichever is larger, and no more
// than kRingBudget in all.
struct Lzma2Block {
  // packPos counts from the start of the packed stream while the scan runs, and from the start of
  // the file once it has succeeded.
  uint64_t packPos = 0, packSize = 0, unpackSize = 0;
};

constexpr unsigned kMaxBlockThreads = 4;
constexpr uint64_t kAheadBytes = uint64_t(64) << 20;  // how far a later block may run ahead
constexpr uint64_t kRingBudget = uint64_t(128) << 20;  // all rings; the block read now always gets one
constexpr uint64_t kFirstRingBytes = 128 << 10;  // the block read now; its reader keeps up
// One block only: a decoding thread of its own pays off for large folders only.
constexpr uint64_t kSingleBlockMin = uint64_t(8) << 20;
constexpr size_t kStepBytes = 1 << 20;  // decoded between two hand-overs to the reader
// The headers are walked one read each; beyond this many chunks the serial decoder is used.
constexpr size_t kMaxScannedChunks = 1 << 18;

// The blocks of the LZMA2 stream [pos, pos + size) that hold its first `need` bytes. False when
// the chunk headers do not add up (the serial decoder then reports what is wrong).
bool ScanLzma2Blocks(InFile* f, uint64_t pos, uint64_t size, uint64_t unpackSize, uint64_t need,
                     std::vector<Lzma2Block>* blocks) {
  // Hops from chunk header to chunk header without decoding. off is the place in the packed
  // stream, unpacked the bytes the chunks so far stand for, and cut tells that the walk stopped at
  // a block that need does not reach.
  blocks->clear();
  uint64_t off = 0, unpacked = 0;
  bool cut = false;
  for (size_t chunks = 0; off < size; chunks++) {
    if (chunks == kMaxScannedChunks) return false;
    Byte h[6];
    size_t got = 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof h, size - off));
    if (!f->ReadAt(pos + off, h, want, &got) || got == 0) return false;
    Byte c = h[0];
    if (c == 0) break;  // end of the stream
    uint64_t chunkUnpacked, chunkPacked;
    unsigned header;
    if (c == 1 || c == 2) {
      // Uncompressed chunk: a control byte and a 16-bit size less one. 01 0F FF stands for 0x0FFF
      // + 1 = 4096 bytes, so off moves on by 3 + 4096.
      header = 3;
      if (got < header) return false;
      chunkUnpacked = chunkPacked = ((uint64_t(h[1]) << 8) | h[2]) + 1;
    } else if (c >= 0x80) {
      // From 0xC0 up a sixth header byte carries new LZMA properties. The low five control bits
      // are the top of the unpacked size: E0 FF FF 12 34 gives 0xFFFF + 1 = 65536 bytes unpacked
      // and 0x1234 + 1 = 4661 packed.
      header = c >= 0xC0 ? 6 : 5;
      if (got < header) return false;
      chunkUnpacked = ((uint64_t(c & 0x1F) << 16) | (uint64_t(h[1]) << 8) | h[2]) + 1;
      chunkPacked = ((uint64_t(h[3]) << 8) | h[4]) + 1;
    } else {
      return false;
    }
    // Only these control values reset the dictionary. The first chunk must be one of them, or the
    // first block would refer to bytes that do not exist.
    bool reset = c == 1 || c >= 0xE0;
    if (blocks->empty() && !reset) return false;
    if (reset) {
      // With need at 0 this stops before a first block exists, and the empty list makes the scan
      // return false below.
      if (unpacked >= need) {
        cut = true;  // what follows is not needed
        break;
      }
      if (!blocks->empty()) blocks->back().packSize = off - blocks->back().packPos;
      blocks->push_back({off, 0, 0});
    }
    blocks->back().unpackSize += chunkUnpacked;
    off += header + chunkPacked;
    unpacked += chunkUnpacked;
    if (off > size || unpacked > unpackSize) return false;
  }
  // A full walk must add up to exactly the size the folder states; after a cut only part of the
  // stream was seen, so the sum may be lower.
  if (blocks->empty() || (cut ? unpacked > unpackSize : unpacked != unpackSize)) return false;
  // Positions become absolute first, because the last packSize is worked out from an absolute one.
  // Without a cut that block runs to the end of the packed stream and takes in the end marker.
  for (Lzma2Block& b : *blocks) b.packPos += pos;
  blocks->back().packSize = pos + (cut ? off : size) - blocks->back().packPos;
  return true;
}

// One block's decoder and the ring it fills. Driven by its own thread, or by the reader when no
// thread could be had.
class Lzma2BlockDecoder {
 public:
  // in_ holds the address of pack_ and the thread holds this, so a decoder must stay where it was
  // built.
  Lzma2BlockDecoder(InFile* f, const Lzma2Block& b)
      : pack_(f, b.packPos, b.packSize), in_(&pack_), size_(b.unpackSize) {
    Lzma2Dec_CONSTRUCT(&dec_);
  }
  ~Lzma2BlockDecoder() {
    {
      // stop_ is set under the lock, so Run cannot check it and then miss the notification on its
      // way into wait. The join comes before the frees because a Step under way still writes to
      // the ring; the thread ends after that step.
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    Lzma2Dec_FreeProbs(&dec_, &g_alloc);
    std::free(ring_);
  }
  // The ring doubles as the LZMA dictionary, so ringSize must cover the dictionary the block
  // needs; TopUp sees to that. Start may follow only when this succeeded.
  SRes Init(Byte prop, size_t ringSize) {
    SRes r = Lzma2Dec_AllocateProbs(&dec_, prop, &g_alloc);
    if (r != SZ_OK) return r;
    ring_ = static_cast<Byte*>(AllocFn(&g_alloc, ringSize));
    if (!ring_) return SZ_ERROR_MEM;
    ringSize_ = ringSize;
    dec_.decoder.dic = ring_;
    dec_.decoder.dicBufSize = ringSize;
    Lzma2Dec_Init(&dec_);
    return SZ_OK;
  }
  size_t RingSize() const { return ringSize_; }
  void Start() {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      // No thread to be had: the reader decodes this block itself as it reads.
    }
  }
  // The decoded bytes not read yet that lie in one piece of the ring; waits for at least one.
  // *n == 0 when the block is read to its end.
  SRes Peek(const Byte** p, size_t* n) {
    // Decoded bytes are handed out before err_ is looked at, so data ahead of a damaged spot still
    // reaches the reader. The pointer stays good until Consume, as the decoder does not write over
    // bytes that are not consumed.
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      if (produced_ > consumed_) break;
      if (err_ != SZ_OK) return err_;
      if (consumed_ == size_) {
        *n = 0;
        return SZ_OK;
      }
      // Joinable means that Start got its thread. Otherwise the reader takes a step itself, with
      // m_ released because Step locks it again.
      if (thread_.joinable()) {
        cv_.wait(lock);
      } else {
        lock.unlock();
        Step();
        lock.lock();
      }
    }
    // With a ring of 131072, 140000 bytes produced and 130000 consumed, this gives offset 130000
    // and 1072 bytes; the other 8928 come with the next call, from offset 0.
    size_t at = static_cast<size_t>(consumed_ % ringSize_);
    *p = ring_ + at;
    *n = static_cast<size_t>(std::min<uint64_t>(produced_ - consumed_, ringSize_ - at));
    return SZ_OK;
  }
  void Consume(size_t n) {
    {
      // n must not exceed what Peek gave. The decoder may be asleep on a full ring, so it is woken
      // once the room is there.
      std::lock_guard<std::mutex> lock(m_);
      consumed_ += n;
    }
    cv_.notify_all();
  }

 private:
  void Run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_);
        // A difference of ringSize_ is a full ring, a difference of 0 an empty one. The counters
        // run on through the whole block instead of wrapping, which keeps the two apart.
        cv_.wait(lock, [&] { return stop_ || produced_ - consumed_ < ringSize_; });
        if (stop_) return;
      }
      if (!Step()) return;
    }
  }
  // Decodes into the free part of the ring and hands it over; false once the block is done
  // or failed.
  bool Step() {
    // Runs on one thread only, the decoder's own or else the reader's, so dec_ and in_ need no
    // lock. Decoding itself runs with m_ released, so the reader can copy out older bytes
    // meanwhile.
    uint64_t produced, room;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (err_ != SZ_OK || produced_ == size_) return false;
      produced = produced_;
      room = ringSize_ - (produced_ - consumed_);
    }
    // The decoder fills the dictionary up to a limit and leaves the wrap to its caller. From here
    // on dicPos equals produced_ % ringSize_, which Peek's arithmetic depends on.
    if (dec_.decoder.dicPos == ringSize_) dec_.decoder.dicPos = 0;
    size_t from = dec_.decoder.dicPos;
    // The smallest of four limits: free room, the straight piece up to the ring's end, one
    // hand-over step and the rest of the block. consumed_ can only grow meanwhile, so the room
    // found above stays free.
    size_t want = static_cast<size_t>(std::min<uint64_t>(
        {room, ringSize_ - from, kStepBytes, size_ - produced}));
    SRes r = SZ_OK;
    while (r == SZ_OK && dec_.decoder.dicPos - from < want) {
      if (in_.pos == in_.lim) {
        r = in_.Fill();
        if (r != SZ_OK) break;
      }
      SizeT srcLen = in_.lim - in_.pos;
      size_t before = dec_.decoder.dicPos;
      ELzmaStatus st;
      r = Lzma2Dec_DecodeToDic(&dec_, from + want, in_.mem.data() + in_.pos, &srcLen,
                               LZMA_FINISH_ANY, &st);
      in_.pos += srcLen;
      // The same dead ends as in the serial readers. They go into r instead of returning, so the
      // bytes decoded before them are still published below.
      if (r == SZ_OK && srcLen == 0 && dec_.decoder.dicPos == before) {
        if (st == LZMA_STATUS_FINISHED_WITH_MARK) r = SZ_ERROR_DATA;  // ended before its size
        else if (in_.eof) r = SZ_ERROR_INPUT_EOF;
        else if (in_.pos < in_.lim) r = SZ_ERROR_DATA;
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      produced_ += dec_.decoder.dicPos - from;
      if (r != SZ_OK) err_ = r;
    }
    cv_.notify_all();
    // produced_ can be read without the lock here, as only this function changes it and only one
    // thread runs it.
    return r == SZ_OK && produced_ < size_;
  }

  PackStream pack_;
  InBuf in_;
  CLzma2Dec dec_;
  Byte* ring_ = nullptr;
  size_t ringSize_ = 0;
  const uint64_t size_;
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t produced_ = 0, consumed_ = 0;  // under m_
  SRes err_ = SZ_OK;                      // under m_
  bool stop_ = false;                     // under m_
  std::thread thread_;                    // last: starts once the members above exist
};

class ParallelLzma2Stream : public Stream {
 public:
  ParallelLzma2Stream(InFile* f, std::vector<Lzma2Block> blocks, Byte prop, uint64_t dictSize)
      : file_(f), blocks_(std::move(blocks)), prop_(prop), dictSize_(dictSize) {
    // hardware_concurrency may answer 0 when the number is unknown; the clamp makes that one
    // thread.
    threads_ = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxBlockThreads);
  }
  SRes Read(Byte* buf, size_t size, size_t* got) override {
    *got = 0;
    while (*got < size) {
      if (SRes r = TopUp()) return r;
      if (active_.empty()) break;  // every block read
      const Byte* p = nullptr;
      size_t n = 0;
      if (SRes r = active_.front()->Peek(&p, &n)) return r;
      if (n == 0) {
        // The ring leaves the budget together with its decoder, so the next TopUp can start
        // another block in its place.
        ringBytes_ -= active_.front()->RingSize();
        active_.erase(active_.begin());  // this block is read; the next one becomes first
        continue;
      }
      n = std::min(n, size - *got);
      std::memcpy(buf + *got, p, n);
      active_.front()->Consume(n);
      *got += n;
    }
    return SZ_OK;
  }

 private:
  // Starts decoders for the next blocks while threads and memory allow; the first block to
  // read always gets one.
  SRes TopUp() {
    // With a 16 MiB dictionary and 48 MiB blocks the first ring is 16 MiB and later ones 48 MiB.
    // 16 + 48 + 48 = 112 MiB fit the budget of 128, a fourth ring would make 160, so three
    // decoders run even where four threads are allowed.
    while (active_.size() < threads_ && next_ < blocks_.size()) {
      const Lzma2Block& b = blocks_[next_];
      uint64_t dict = DictionaryBytes(dictSize_, b.unpackSize);
      bool first = active_.empty();
      // Never less than the dictionary, or matches would reach back to bytes already overwritten.
      size_t ring = static_cast<size_t>(std::max<uint64_t>(
          dict, std::min<uint64_t>(b.unpackSize, first ? kFirstRingBytes : kAheadBytes)));
      if (!first && ringBytes_ + ring > kRingBudget) break;
      auto d = std::make_unique<Lzma2BlockDecoder>(file_, b);
      SRes r = d->Init(prop_, ring);
      // A failure counts only when the reader has no other block to read; for a later block next_
      // stays put.
      if (r != SZ_OK) {
        if (first) return r;
        break;  // started again once the blocks ahead of it are read
      }
      d->Start();
      ringBytes_ += ring;
      active_.push_back(std::move(d));
      next_++;
    }
    return SZ_OK;
  }

  // Decoders read this from their own threads at the same time, so ReadAt must cope with
  // simultaneous calls.
  InFile* file_;
  std::vector<Lzma2Block> blocks_;
  Byte prop_;
  uint64_t dictSize_;
  unsigned threads_ = 1;
  size_t next_ = 0;  // the first block without a decoder
  uint64_t ringBytes_ = 0;  // the rings of active_
  std::vector<std::unique_ptr<Lzma2BlockDecoder>> active_;  // in block order
};

class PpmdStream : public Stream {
 public:
  explicit PpmdStream(Stream* in) : in_(in) {
    // The range decoder fetches input through a C callback that gets only &byteIn_.vt. vt is the
    // first member of ByteIn, so ReadByteFn can cast the pointer back and reach the stream through
    // self.
    byteIn_.vt.Read = ReadByteFn;
    byteIn_.self = this;
    Ppmd7_Construct(&ppmd_);
  }
  ~PpmdStream() override { Ppmd7_Free(&ppmd_, &g_alloc); }
  SRes Init(const Byte* props, unsigned propsSize, uint64_t unpackSize) {
    // Five property bytes: the model order, then the memory size as a little-endian number. Both
    // come from the archive, so they are held to the library's limits before any memory is taken.
    if (propsSize != 5) return SZ_ERROR_UNSUPPORTED;
    unsigned order = props[0];
    UInt32 memSize = LoadLe32(props + 1);
    if (order < PPMD7_MIN_ORDER || order > PPMD7_MAX_ORDER || memSize < PPMD7_MIN_MEM_SIZE ||
        memSize > PPMD7_MAX_MEM_SIZE)
      return SZ_ERROR_UNSUPPORTED;
    if (!Ppmd7_Alloc(&ppmd_, memSize, &g_alloc)) return SZ_ERROR_MEM;
    Ppmd7_Init(&ppmd_, order);
    ppmd_.rc.dec.Stream = &byteIn_.vt;
    rem_ = unpackSize;
    return SZ_OK;
  }
  SRes Read(Byte* buf, size_t size, size_t* got) override {
    *got = 0;
    if (size > rem_) size = static_cast<size_t>(rem_);
    if (size == 0) return SZ_OK;
    // Initialising the range decoder already reads input, so it waits for the first Read instead
    // of pulling on the chain while that is being built.
    if (!started_) {
      started_ = true;
      if (!Ppmd7z_RangeDec_Init(&ppmd_.rc.dec) || extra_) return Fail();
    }
    for (size_t i = 0; i < size; i++) {
      int sym = Ppmd7z_DecodeSymbol(&ppmd_);
      // The callback can only answer 0 when input runs out, and the decoder would go on with
      // made-up bytes; hence the check after each symbol.
      if (extra_ || sym < 0) return Fail();
      buf[i] = static_cast<Byte>(sym);
    }
    *got = size;
    rem_ -= size;
    return SZ_OK;
  }

 private:
  struct ByteIn {
    IByteIn vt;
    PpmdStream* self;
  };
  static Byte ReadByteFn(IByteInPtr pp) {
    PpmdStream* s = reinterpret_cast<const ByteIn*>(pp)->self;
    InBuf& in = s->in_;
    if (in.pos == in.lim) {
      // A read error is kept in res_ as well, so Fail can tell it from input that simply ended,
      // which it reports as bad data.
      SRes r = in.Fill();
      if (r != SZ_OK || in.lim == 0) {
        s->extra_ = true;
        if (r != SZ_OK) s->res_ = r;
        return 0;
      }
    }
    return in.mem.data()[in.pos++];
  }
  SRes Fail() { return res_ != SZ_OK ? res_ : SZ_ERROR_DATA; }

  InBuf in_;
  ByteIn byteIn_;
  CPpmd7 ppmd_;
  bool started_ = false, extra_ = false;
  SRes res_ = SZ_OK;
  uint64_t rem_ = 0;
};

// Branch converters work on whole instructions; a tail shorter than their look-ahead waits for
// the next input, and the very end passes unconverted, as in one-buffer decoding.
class BranchStream : public Stream {
 public:
  BranchStream(Stream* in, UInt32 method, UInt32 pc, uint64_t size)
      : in_(in), buf_(kInBufSize), method_(method), pc_(pc), rem_(size) {}
  SRes Read(Byte* out, size_t size, size_t* got) override {
    *got = 0;
    if (size > rem_) size = static_cast<size_t>(rem_);
    while (*got < size) {
      // buf_ holds [outPos_, convEnd_) converted and ready, then [convEnd_, dataLim_) raw bytes
      // the converter could not finish. Once the ready part is used up, the raw tail moves to the
      // front and new input is added behind it.
      if (outPos_ < convEnd_) {
        size_t n = std::min(size - *got, convEnd_ - outPos_);
        std::memcpy(out + *got, buf_.data() + outPos_, n);
        outPos_ += n;
        *got += n;
        continue;
      }
      Byte* b = buf_.data();
      std::memmove(b, b + convEnd_, dataLim_ - convEnd_);
      dataLim_ -= convEnd_;
      convEnd_ = outPos_ = 0;
      if (!eof_) {
        size_t n = 0;
        SRes r = in_->Read(b + dataLim_, kInBufSize - dataLim_, &n);
        if (r != SZ_OK) return r;
        if (n == 0) eof_ = true;
        dataLim_ += n;
      }
      if (dataLim_ == 0) return SZ_ERROR_INPUT_EOF;
      // pc_ moves on by the finished bytes only, so a tail that waits is converted later with its
      // true address. With 262142 bytes of ARM code, 262140 are done and 2 wait for the rest of
      // their instruction.
      size_t done = static_cast<size_t>(Convert(b, dataLim_) - b);
      if (eof_) done = dataLim_;
      pc_ += static_cast<UInt32>(done);
      convEnd_ = done;
    }
    rem_ -= *got;
    return SZ_OK;
  }

 private:
  // Keep the cases in step with IsBranch, which BuildFolder asks first; a method missing here
  // would pass through unconverted. Of these converters x86 alone carries a state from call to
  // call.
  Byte* Convert(Byte* d, size_t n) {
    switch (method_) {
      case 0x3030103: return z7_BranchConvSt_X86_Dec(d, n, pc_, &x86State_);
      case 0x3030205: return z7_BranchConv_PPC_Dec(d, n, pc_);
      case 0x3030401: return z7_BranchConv_IA64_Dec(d, n, pc_);
      case 0x3030501: return z7_BranchConv_ARM_Dec(d, n, pc_);
      case 0x3030701: return z7_BranchConv_ARMT_Dec(d, n, pc_);
      case 0x3030805: return z7_BranchConv_SPARC_Dec(d, n, pc_);
      case 0xa: return z7_BranchConv_ARM64_Dec(d, n, pc_);
      case 0xb: return z7_BranchConv_RISCV_Dec(d, n, pc_);
      default: return d;
    }
  }

  Stream* in_;
  AlignedBuf buf_;
  UInt32 method_, pc_;
  UInt32 x86State_ = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
  size_t outPos_ = 0, convEnd_ = 0, dataLim_ = 0;
  bool eof_ = false;
  uint64_t rem_;
};

class DeltaStream : public Stream {
 public:
  DeltaStream(Stream* in, unsigned delta, uint64_t size) : in_(in, size), delta_(delta) {
    Delta_Init(state_);
  }
  SRes Read(Byte* buf, size_t size, size_t* got) override {
    // Decodes in place. state_ carries the last bytes over to the next call, so the result does
    // not depend on how the reads are sliced.
    SRes r = in_.Read(buf, size, got);
    if (r == SZ_OK) Delta_Decode(state_, delta_, buf, *got);
    return r;
  }

 private:
  CopyStream in_;
  unsigned delta_;
  Byte state_[DELTA_STATE_SIZE];
};

class Bcj2Stream : public Stream {
 public:
  // Each input starts with bufs equal to lims, that is empty, so the decoder asks for it by number
  // when it first needs it.
  Bcj2Stream(Stream* const in[4], uint64_t size) : rem_(size) {
    for (int i = 0; i < BCJ2_NUM_STREAMS; i++) {
      src_[i] = in[i];
      bufs_[i] = std::make_unique<AlignedBuf>(kInBufSize);
      dec_.bufs[i] = dec_.lims[i] = bufs_[i]->data();
    }
    Bcj2Dec_Init(&dec_);
  }
  SRes Read(Byte* out, size_t size, size_t* got) override {
    *got = 0;
    if (size > rem_) size = static_cast<size_t>(rem_);
    if (size == 0) return SZ_OK;
    dec_.dest = out;
    dec_.destLim = out + size;
    for (;;) {
      // The decoder stops when dest is full or an input runs dry; a state below BCJ2_NUM_STREAMS
      // names the dry input. If Refill then adds nothing usable, that input has ended too soon.
      if (Bcj2Dec_Decode(&dec_) != SZ_OK) return SZ_ERROR_DATA;
      if (dec_.dest == dec_.destLim) break;
      if (dec_.state < BCJ2_NUM_STREAMS) {
        unsigned s = dec_.state;
        SRes r = Refill(s);
        if (r != SZ_OK) return r;
        if (dec_.lims[s] == dec_.bufs[s]) return SZ_ERROR_INPUT_EOF;
      } else {
        break;
      }
    }
    *got = static_cast<size_t>(dec_.dest - out);
    rem_ -= *got;
    return SZ_OK;
  }

 private:
  // The call and jump streams are handed over in whole 32-bit words; a partial word waits.
  SRes Refill(unsigned s) {
    Byte* base = bufs_[s]->data();
    const Byte* cur = dec_.bufs[s];
    // The bytes of a partial word lie just behind the old limit, where cur stands once the decoder
    // has used everything before it. Of 10 bytes read, 8 are handed over and 2 stay for the next
    // refill.
    size_t total = extra_[s];
    std::memmove(base, cur, total);
    dec_.bufs[s] = dec_.lims[s] = base;
    bool word = BCJ2_IS_32BIT_STREAM(s);
    do {
      size_t n = 0;
      SRes r = src_[s]->Read(base + total, kInBufSize - total, &n);
      if (r != SZ_OK) return r;
      if (n == 0) break;
      total += n;
    } while (total < 4 && word);
    if (word) {
      extra_[s] = total & 3;
      if (total < 4) return SZ_OK;
      total -= extra_[s];
    }
    dec_.lims[s] = base + total;
    return SZ_OK;
  }

  Stream* src_[BCJ2_NUM_STREAMS];
  std::unique_ptr<AlignedBuf> bufs_[BCJ2_NUM_STREAMS];
  size_t extra_[BCJ2_NUM_STREAMS] = {0, 0, 0, 0};
  CBcj2Dec dec_;
  uint64_t rem_;
};

class AesStream : public Stream {
 public:
  AesStream(Stream* in, uint64_t size) : in_(in), buf_(kInBufSize), rem_(size) {}
  // ivAes_ holds the IV in its first four words and the key schedule behind it, hence the + 4.
  // Must be called before the first Read.
  void SetKey(const Byte key[32], const Byte iv[16]) {
    Aes_SetKey_Dec(ivAes_ + 4, key, 32);
    AesCbc_Init(ivAes_, iv);
  }
  SRes Read(Byte* out, size_t size, size_t* got) override {
    *got = 0;
    if (size > rem_) size = static_cast<size_t>(rem_);
    while (*got < size) {
      if (outPos_ < decEnd_) {
        size_t n = std::min(size - *got, decEnd_ - outPos_);
        std::memcpy(out + *got, buf_.data() + outPos_, n);
        outPos_ += n;
        *got += n;
        continue;
      }
      Byte* b = buf_.data();
      std::memmove(b, b + decEnd_, dataLim_ - decEnd_);
      dataLim_ -= decEnd_;
      decEnd_ = outPos_ = 0;
      // Decryption takes whole 16-byte blocks, so short reads are gathered until there is one. Of
      // 100 bytes 96 are decrypted and 4 wait for the next round.
      while (!eof_ && dataLim_ < AES_BLOCK_SIZE) {
        size_t n = 0;
        SRes r = in_->Read(b + dataLim_, kInBufSize - dataLim_, &n);
        if (r != SZ_OK) return r;
        if (n == 0) eof_ = true;
        dataLim_ += n;
      }
      size_t blocks = dataLim_ / AES_BLOCK_SIZE;
      if (blocks == 0) return SZ_ERROR_INPUT_EOF;
      g_AesCbc_Decode(ivAes_, b, blocks);
      decEnd_ = blocks * AES_BLOCK_SIZE;
    }
    rem_ -= *got;
    return SZ_OK;
  }

 private:
  Stream* in_;
  AlignedBuf buf_;
  alignas(16) UInt32 ivAes_[AES_NUM_IVMRK_WORDS];
  size_t outPos_ = 0, decEnd_ = 0, dataLim_ = 0;
  bool eof_ = false;
  uint64_t rem_;
};

constexpr UInt32 kCopy = 0, kLzma = 0x30101, kLzma2 = 0x21, kPpmd = 0x30401, kDelta = 3,
                 kBcj2 = 0x303011B, kAes = 0x6F10701;

bool IsBranch(UInt32 m) {
  switch (m) {
    case 0x3030103: case 0x3030205: case 0x3030401: case 0x3030501: case 0x3030701:
    case 0x3030805: case 0xa: case 0xb:
      return true;
    default:
      return false;
  }
}

// A folder's coder graph. The C sources' own parser stops at four coders, but an encrypted
// BCJ2 folder has eight (each of its packed streams behind its own AES coder).
constexpr unsigned kMaxCoders = 16, kMaxStreams = 32;

// propsOffset counts from the start of the folder's coder data; the properties are not copied, so
// that data must still be there when a decoder is set up.
struct CoderInfo {
  UInt32 method = 0;
  unsigned numStreams = 1;
  size_t propsOffset = 0;
  unsigned propsSize = 0;
};

// Bond i feeds the output of coder bondOut[i] into input bondIn[i], and packed stream k feeds
// input packStreams[k]. Inputs are numbered through all coders: if the first coder has four, the
// second one's starts at 4. unpackStream is the coder whose output no bond takes, which makes it
// the folder's result.
struct FolderInfo {
  unsigned numCoders = 0, numBonds = 0, numPackStreams = 0, unpackStream = 0;
  CoderInfo coders[kMaxCoders];
  UInt32 bondIn[kMaxCoders], bondOut[kMaxCoders];
  UInt32 packStreams[kMaxStreams];
};

class Reader {
 public:
  Reader(const Byte* p, size_t n) : p_(p), end_(p + n) {}
  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  const Byte* Pos() const { return p_; }
  SRes Byte1(Byte* b) {
    if (p_ == end_) return SZ_ERROR_ARCHIVE;
    *b = *p_++;
    return SZ_OK;
  }
  SRes Skip(size_t n) {
    if (n > Left()) return SZ_ERROR_ARCHIVE;
    p_ += n;
    return SZ_OK;
  }
  // The leading one bits of the first byte tell how many bytes follow, lowest first; its remaining
  // bits are the top of the number. 81 23 is 0x123: one byte follows and gives 0x23, and 0x81 &
  // 0x3F = 1 goes in above it.
  SRes Number32(UInt32* out) {
    Byte first;
    if (SRes r = Byte1(&first)) return r;
    UInt64 value = 0;
    unsigned mask = 0x80;
    for (unsigned i = 0; i < 8; i++) {
      if ((first & mask) == 0) {
        value |= static_cast<UInt64>(first & (mask - 1)) << (8 * i);
        break;
      }
      Byte b;
      if (SRes r = Byte1(&b)) return r;
      value |= static_cast<UInt64>(b) << (8 * i);
      mask >>= 1;
    }
    if (value > 0xFFFFFFFFu) return SZ_ERROR_UNSUPPORTED;
    *out = static_cast<UInt32>(value);
    return SZ_OK;
  }

 private:
  const Byte* p_;
  const Byte* end_;
};

SRes ParseFolder(const Byte* data, size_t size, FolderInfo* f) {
  Reader rd(data, size);
  UInt32 numCoders;
  if (SRes r = rd.Number32(&numCoders)) return r;
  if (numCoders == 0 || numCoders > kMaxCoders) return SZ_ERROR_UNSUPPORTED;
  f->numCoders = numCoders;
  unsigned numIn = 0;
  for (unsigned i = 0; i < numCoders; i++) {
    Byte main;
    if (SRes r = rd.Byte1(&main)) return r;
    // The low four bits are the id length, 0x10 says that stream counts follow and 0x20 that
    // properties do. 23 03 01 01 is a coder with the three-byte id 0x30101 = kLzma and with
    // properties.
    if (main & 0xC0) return SZ_ERROR_UNSUPPORTED;
    unsigned idSize = main & 0xF;
    if (idSize > 4) return SZ_ERROR_UNSUPPORTED;
    if (idSize > rd.Left()) return SZ_ERROR_ARCHIVE;
    UInt32 id = 0;
    for (unsigned j = 0; j < idSize; j++) id = (id << 8) | rd.Pos()[j];
    rd.Skip(idSize);
    CoderInfo& c = f->coders[i];
    c.method = id;
    if (main & 0x10) {
      UInt32 ns, no;
      if (SRes r = rd.Number32(&ns)) return r;
      if (SRes r = rd.Number32(&no)) return r;
      // Just one output per coder is accepted, which is why a bond's output number can serve as a
      // coder number below.
      if (ns == 0 || ns > kMaxStreams || no != 1) return SZ_ERROR_UNSUPPORTED;
      c.numStreams = ns;
    }
    numIn += c.numStreams;
    if (numIn > kMaxStreams) return SZ_ERROR_UNSUPPORTED;
    if (main & 0x20) {
      UInt32 ps;
      if (SRes r = rd.Number32(&ps)) return r;
      if (ps > rd.Left()) return SZ_ERROR_ARCHIVE;
      if (ps >= 0x80) return SZ_ERROR_UNSUPPORTED;
      c.propsOffset = static_cast<size_t>(rd.Pos() - data);
      c.propsSize = ps;
      rd.Skip(ps);
    }
  }
  // All coders but one feed another coder, and inputs without a bond take packed streams. An
  // encrypted BCJ2 folder of eight coders has 4 + 7 = 11 inputs, 7 bonds and so 4 packed streams.
  unsigned numBonds = numCoders - 1;
  if (numIn < numBonds) return SZ_ERROR_ARCHIVE;
  f->numBonds = numBonds;
  f->numPackStreams = numIn - numBonds;
  bool streamUsed[kMaxStreams] = {};
  bool coderUsed[kMaxCoders] = {};
  for (unsigned i = 0; i < numBonds; i++) {
    if (SRes r = rd.Number32(&f->bondIn[i])) return r;
    // An input may be fed once and an output used once, or two decoders would pull on the same
    // stream.
    if (f->bondIn[i] >= numIn || streamUsed[f->bondIn[i]]) return SZ_ERROR_ARCHIVE;
    streamUsed[f->bondIn[i]] = true;
    if (SRes r = rd.Number32(&f->bondOut[i])) return r;
    if (f->bondOut[i] >= numCoders || coderUsed[f->bondOut[i]]) return SZ_ERROR_ARCHIVE;
    coderUsed[f->bondOut[i]] = true;
  }
  f->unpackStream = 0;
  while (f->unpackStream < numCoders && coderUsed[f->unpackStream]) f->unpackStream++;
  if (f->unpackStream == numCoders) return SZ_ERROR_ARCHIVE;
  // A single packed stream has no input number in the data; it belongs to the one input no bond
  // feeds.
  if (f->numPackStreams == 1) {
    unsigned i = 0;
    while (i < numIn && streamUsed[i]) i++;
    if (i == numIn) return SZ_ERROR_ARCHIVE;
    f->packStreams[0] = i;
  } else {
    for (unsigned i = 0; i < f->numPackStreams; i++) {
      UInt32 idx;
      if (SRes r = rd.Number32(&idx)) return r;
      if (idx >= numIn || streamUsed[idx]) return SZ_ERROR_ARCHIVE;
      streamUsed[idx] = true;
      f->packStreams[i] = idx;
    }
  }
  if (rd.Left() != 0) return SZ_ERROR_ARCHIVE;
  return SZ_OK;
}

// vt comes first, so the pointer the library hands to the two callbacks can be cast back to the
// whole struct.
struct SeekIn {
  ISeekInStream vt;
  InFile* file;
  uint64_t pos;
};

SRes SeekInRead(ISeekInStreamPtr pp, void* buf, size_t* size) {
  auto* p = reinterpret_cast<SeekIn*>(const_cast<ISeekInStream*>(pp));
  size_t got = 0;
  if (*size && !p->file->ReadAt(p->pos, buf, *size, &got)) {
    *size = 0;
    return SZ_ERROR_READ;
  }
  p->pos += got;
  *size = got;
  return SZ_OK;
}

// *pos comes in as an offset and goes out as the new absolute position. A target before the start
// is refused and leaves the position as it was.
SRes SeekInSeek(ISeekInStreamPtr pp, Int64* pos, ESzSeek origin) {
  auto* p = reinterpret_cast<SeekIn*>(const_cast<ISeekInStream*>(pp));
  Int64 base = origin == SZ_SEEK_SET ? 0
               : origin == SZ_SEEK_CUR ? static_cast<Int64>(p->pos)
                                       : static_cast<Int64>(p->file->Size());
  Int64 np = base + *pos;
  if (np < 0) return SZ_ERROR_PARAM;
  p->pos = static_cast<uint64_t>(np);
  *pos = np;
  return SZ_OK;
}

}  // namespace

struct Archive::Impl {
  InFile* file = nullptr;
  PasswordSource passwordSource;
  // The source is asked at most once, when an AES coder first needs a key, and a refusal is
  // remembered like an answer.
  bool passwordAsked = false, havePassword = false;
  std::u16string password;
  bool cryptoSeen = false;  // an AES coder took part in the current decode
  // Deriving a key can take millions of hash rounds, so results are kept by cycles and salt. The
  // password does not change after it was asked for and needs no place in the match.
  struct CachedKey {
    unsigned cycles;
    std::vector<Byte> salt;
    Byte key[32];
  };
  std::vector<CachedKey> keys;
  CSzArEx db;
  bool dbOpen = false;
  std::vector<bool> folderEncrypted;

  ~Impl() {
    if (dbOpen) SzArEx_Free(&db, &g_alloc);
  }

  // Turns an AES coder's properties into key and IV. 53 07 and eight more bytes mean 0x13 = 19, so
  // 2^19 = 524288 rounds, no salt and 1 + 7 = 8 IV bytes; the rest of the IV stays 0. Neither
  // length can exceed 1 + 15 = 16, the size of iv.
  SRes DeriveKey(const Byte* props, unsigned size, Byte key[32], Byte iv[16]) {
    std::memset(iv, 0, 16);
    if (size == 0) return SZ_ERROR_UNSUPPORTED;
    unsigned cycles = props[0] & 0x3F;
    std::vector<Byte> salt;
    if ((props[0] & 0xC0) != 0) {
      if (size < 2) return SZ_ERROR_UNSUPPORTED;
      unsigned saltSize = ((props[0] >> 7) & 1) + (props[1] >> 4);
      unsigned ivSize = ((props[0] >> 6) & 1) + (props[1] & 0x0F);
      if (size != 2 + saltSize + ivSize) return SZ_ERROR_UNSUPPORTED;
      salt.assign(props + 2, props + 2 + saltSize);
      std::memcpy(iv, props + 2 + saltSize, ivSize);
    } else if (size != 1) {
      return SZ_ERROR_UNSUPPORTED;
    }
    // Each step doubles the work, so 24, or 16,777,216 rounds, is the most accepted. 0x3F means no
    // hashing: the key is then salt and password themselves, cut or zero-filled to 32 bytes.
    if (cycles > 24 && cycles != 0x3F) return SZ_ERROR_UNSUPPORTED;
    if (!passwordAsked) {
      passwordAsked = true;
      havePassword = passwordSource && passwordSource(&password);
    }
    if (!havePassword) return kSzNoPassword;
    for (const CachedKey& k : keys) {
      if (k.cycles == cycles && k.salt == salt) {
        std::memcpy(key, k.key, 32);
        return SZ_OK;
      }
    }
    std::vector<Byte> pw;
    // The hash runs over UTF-16 code units, low byte first, written out byte by byte so the result
    // does not depend on the machine.
    for (char16_t c : password) {
      pw.push_back(static_cast<Byte>(c & 0xFF));
      pw.push_back(static_cast<Byte>(c >> 8));
    }
    CachedKey k;
    k.cycles = cycles;
    k.salt = salt;
    if (cycles == 0x3F) {
      size_t pos = 0;
      std::memset(k.key, 0, 32);
      for (size_t i = 0; i < salt.size() && pos < 32; i++) k.key[pos++] = salt[i];
      for (size_t i = 0; i < pw.size() && pos < 32; i++) k.key[pos++] = pw[i];
    } else {
      // Salt, password and an eight-byte counter go into one running SHA-256 round after round;
      // only the counter changes in between.
      std::vector<Byte> block(salt);
      block.insert(block.end(), pw.begin(), pw.end());
      size_t ctr = block.size();
      block.resize(ctr + 8, 0);
      CSha256 sha;
      Sha256_Init(&sha);
      for (uint64_t round = 0, n = uint64_t(1) << cycles; round < n; round++) {
        Sha256_Update(&sha, block.data(), block.size());
        // Adds one to the little-endian counter: a byte that wraps from 0xFF to 0 carries into the
        // next, and the first that does not wrap ends the loop.
        for (int i = 0; i < 8; i++)
          if (++block[ctr + i] != 0) break;
      }
      Sha256_Final(&sha, k.key);
    }
    std::memcpy(key, k.key, 32);
    keys.push_back(std::move(k));
    return SZ_OK;
  }

  // A folder that is one LZMA2 coder over one packed stream, split into blocks decoded side by
  // side; null where the folder is anything else or not worth it (the serial pipeline then).
  std::unique_ptr<Stream> ParallelLzma2(const CSzAr* p, UInt32 fi, UInt64 startPos, uint64_t need,
                                        UInt64* unpackSize) {
    // A mismatch of any kind answers null, not an error: BuildFolder then looks at the same folder
    // and reports what is wrong with it.
    const Byte* data = p->CodersData + p->FoCodersOffsets[fi];
    FolderInfo folder;
    if (ParseFolder(data, p->FoCodersOffsets[fi + 1] - p->FoCodersOffsets[fi], &folder) != SZ_OK)
      return nullptr;
    const CoderInfo& c = folder.coders[0];
    if (folder.numCoders != 1 || folder.numPackStreams != 1 || folder.numBonds != 0 ||
        folder.unpackStream != 0 || folder.packStreams[0] != 0 || c.method != kLzma2 ||
        c.numStreams != 1 || c.propsSize != 1 || data[c.propsOffset] > 40 ||
        p->FoToMainUnpackSizeIndex[fi] != 0 ||
        p->FoStartPackStreamIndex[fi + 1] - p->FoStartPackStreamIndex[fi] != 1)
      return nullptr;
    const UInt64* packPos = p->PackPositions + p->FoStartPackStreamIndex[fi];
    if (packPos[1] < packPos[0]) return nullptr;
    *unpackSize = p->CoderUnpackSizes[p->FoToCoderUnpackSizes[fi]];
    std::vector<Lzma2Block> blocks;
    if (!ScanLzma2Blocks(file, startPos + packPos[0], packPos[1] - packPos[0], *unpackSize, need,
                         &blocks))
      return nullptr;
    // A single block gains only by decoding ahead of the reader, so below 8 MiB it stays serial;
    // two blocks or more go side by side whatever their size.
    if (blocks.size() < 2 && need < kSingleBlockMin) return nullptr;
    Byte prop = data[c.propsOffset];
    uint64_t dictSize = Lzma2DictSize(prop);
    return std::make_unique<ParallelLzma2Stream>(file, std::move(blocks), prop, dictSize);
  }

  // Builds the decoder pipeline of one folder; *root yields the folder's unpacked stream.
  SRes BuildFolder(const CSzAr* p, UInt32 fi, UInt64 startPos,
                   std::vector<std::unique_ptr<Stream>>& owned, Stream** root,
                   UInt64* unpackSize) {
    // Starts at the coder that yields the folder's output and works back: coderOut builds a coder
    // after its inputs, inputFor finds what feeds an input. The links are raw pointers to streams
    // held in owned; these stay put when the vector grows, but owned must live as long as *root is
    // read.
    const Byte* data = p->CodersData + p->FoCodersOffsets[fi];
    FolderInfo folder;
    SRes r = ParseFolder(data, p->FoCodersOffsets[fi + 1] - p->FoCodersOffsets[fi], &folder);
    if (r != SZ_OK) return r;
    if (folder.unpackStream != p->FoToMainUnpackSizeIndex[fi]) return SZ_ERROR_ARCHIVE;
    const UInt64* unpackSizes = p->CoderUnpackSizes + p->FoToCoderUnpackSizes[fi];
    const UInt64* packPos = p->PackPositions + p->FoStartPackStreamIndex[fi];
    if (p->FoStartPackStreamIndex[fi + 1] - p->FoStartPackStreamIndex[fi] != folder.numPackStreams)
      return SZ_ERROR_ARCHIVE;
    // base[c] is the number of coder c's first input: for coders with 4, 1, 1 and 1 inputs the
    // bases are 0, 4, 5 and 6.
    UInt32 base[kMaxCoders];
    UInt32 total = 0;
    for (UInt32 c = 0; c < folder.numCoders; c++) {
      base[c] = total;
      total += folder.coders[c].numStreams;
    }
    bool used[kMaxCoders] = {};
    bool packUsed[kMaxStreams] = {};

    // Recursion depth is bounded by the four coders a folder may hold.
    std::function<SRes(UInt32, Stream**)> coderOut;
    auto inputFor = [&](UInt32 s, Stream** out) -> SRes {
      for (UInt32 b = 0; b < folder.numBonds; b++)
        if (folder.bondIn[b] == s) return coderOut(folder.bondOut[b], out);
      for (UInt32 k = 0; k < folder.numPackStreams; k++) {
        if (folder.packStreams[k] == s) {
          if (packUsed[k]) return SZ_ERROR_ARCHIVE;
          packUsed[k] = true;
          UInt64 pos = packPos[k], end = packPos[k + 1];
          if (end < pos) return SZ_ERROR_ARCHIVE;
          owned.push_back(std::make_unique<PackStream>(file, startPos + pos, end - pos));
          *out = owned.back().get();
          return SZ_OK;
        }
      }
      return SZ_ERROR_ARCHIVE;
    };
    coderOut = [&](UInt32 c, Stream** out) -> SRes {
      // A coder is marked before its inputs are built, so bonds that lead in a circle come back to
      // a used coder and end here.
      if (c >= folder.numCoders || used[c]) return SZ_ERROR_ARCHIVE;
      used[c] = true;
      const CoderInfo& ci = folder.coders[c];
      const Byte* props = data + ci.propsOffset;
      unsigned propsSize = ci.propsSize;
      UInt64 size = unpackSizes[c];
      if (ci.method == kBcj2) {
        if (ci.numStreams != 4) return SZ_ERROR_UNSUPPORTED;
        Stream* in[4];
        for (UInt32 j = 0; j < 4; j++) {
          SRes rr = inputFor(base[c] + j, &in[j]);
          if (rr != SZ_OK) return rr;
        }
        owned.push_back(std::make_unique<Bcj2Stream>(in, size));
        *out = owned.back().get();
        return SZ_OK;
      }
      if (ci.numStreams != 1) return SZ_ERROR_UNSUPPORTED;
      Stream* in = nullptr;
      SRes rr = inputFor(base[c], &in);
      if (rr != SZ_OK) return rr;
      switch (ci.method) {
        case kCopy:
          owned.push_back(std::make_unique<CopyStream>(in, size));
          break;
        case kLzma: {
          auto s = std::make_unique<LzmaStream>(in);
          rr = s->Init(props, propsSize, size);
          owned.push_back(std::move(s));
          break;
        }
        case kLzma2: {
          auto s = std::make_unique<Lzma2Stream>(in);
          rr = s->Init(props, propsSize, size);
          owned.push_back(std::move(s));
          break;
        }
        case kPpmd: {
          auto s = std::make_unique<PpmdStream>(in);
          rr = s->Init(props, propsSize, size);
          owned.push_back(std::move(s));
          break;
        }
        case kDelta:
          if (propsSize != 1) return SZ_ERROR_UNSUPPORTED;
          // The property is the distance less one: 3 stands for 4 bytes, and one byte covers 1 to
          // 256.
          owned.push_back(std::make_unique<DeltaStream>(in, props[0] + 1u, size));
          break;
        case kAes: {
          cryptoSeen = true;
          Byte key[32], iv[16];
          rr = DeriveKey(props, propsSize, key, iv);
          if (rr != SZ_OK) return rr;
          auto s = std::make_unique<AesStream>(in, size);
          s->SetKey(key, iv);
          owned.push_back(std::move(s));
          break;
        }
        default: {
          if (!IsBranch(static_cast<UInt32>(ci.method))) return SZ_ERROR_UNSUPPORTED;
          UInt32 pc = 0;
          // Only these two filters may carry a start address. It must lie on an instruction
          // boundary, a multiple of 4 for 0xa and of 2 for 0xb.
          if (ci.method == 0xa || ci.method == 0xb) {
            if (propsSize == 4) {
              pc = LoadLe32(props);
              if (pc & (ci.method == 0xa ? 3u : 1u)) return SZ_ERROR_UNSUPPORTED;
            } else if (propsSize != 0) {
              return SZ_ERROR_UNSUPPORTED;
            }
          } else if (propsSize != 0) {
            return SZ_ERROR_UNSUPPORTED;
          }
          owned.push_back(
              std::make_unique<BranchStream>(in, static_cast<UInt32>(ci.method), pc, size));
          break;
        }
      }
      // A failed Init is reported only now, when the stream is already in owned and will be freed
      // with it.
      if (rr != SZ_OK) return rr;
      *out = owned.back().get();
      return SZ_OK;
    };
    *unpackSize = unpackSizes[folder.unpackStream];
    return coderOut(folder.unpackStream, root);
  }
};

namespace {
// The header parser calls zim_SzAr_DecodeFolder without any pointer of ours, so Open leaves its
// Impl here for the length of that call. One per thread keeps archives opened on different threads
// apart.
thread_local Archive::Impl* t_current = nullptr;

// A folder that cannot be parsed counts as not encrypted; its error comes up when the folder is
// extracted.
bool FolderHasAes(const CSzAr* p, UInt32 fi) {
  FolderInfo folder;
  if (ParseFolder(p->CodersData + p->FoCodersOffsets[fi],
                  p->FoCodersOffsets[fi + 1] - p->FoCodersOffsets[fi], &folder) != SZ_OK)
    return false;
  for (UInt32 c = 0; c < folder.numCoders; c++)
    if (folder.coders[c].method == kAes) return true;
  return false;
}

// A wrong password goes unnoticed while the key is derived and shows later as bad data or a CRC
// mismatch. With crypto set such errors therefore become kErrCannotOpen, while lack of memory and
// read failures keep their own codes.
int MapError(SRes r, bool crypto) {
  switch (r) {
    case SZ_OK: return kErrNone;
    case SZ_ERROR_NO_ARCHIVE:
    case SZ_ERROR_UNSUPPORTED:
    case kSzNoPassword:
      return kErrCannotOpen;
    case SZ_ERROR_MEM: return kErrMemory;
    case SZ_ERROR_READ: return kErrGeneral;
    default: return crypto ? kErrCannotOpen : kErrData;
  }
}
}  // namespace

void SetAllocationLimit(size_t bytes) { g_allocLimit = bytes; }

// Must run before any CRC, AES or SHA-256 work. call_once lets Open be called on several threads
// at the same time.
void InitTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    CrcGenerateTable();
    AesGenTables();
    Sha256Prepare();
  });
}

Archive::Archive() : impl_(std::make_unique<Impl>()) {}
Archive::~Archive() = default;

int Archive::Open(InFile* file, PasswordSource password) {
  InitTables();
  Impl& m = *impl_;
  m.file = file;
  m.passwordSource = std::move(password);
  Byte sig[k7zSignatureSize];
  size_t got = 0;
  if (file->Size() < k7zStartHeaderSize || !file->ReadAt(0, sig, sizeof sig, &got) ||
      got != sizeof sig || std::memcmp(sig, k7zSignature, sizeof sig) != 0)
    return kErrCannotOpen;

  SeekIn seekIn;
  seekIn.vt.Read = SeekInRead;
  seekIn.vt.Seek = SeekInSeek;
  seekIn.file = file;
  seekIn.pos = 0;
  std::vector<Byte> lookBuf(1 << 16);
  CLookToRead2 look;
  LookToRead2_CreateVTable(&look, False);
  look.buf = lookBuf.data();
  look.bufSize = lookBuf.size();
  look.realStream = &seekIn.vt;
  LookToRead2_INIT(&look);

  SzArEx_Init(&m.db);
  m.cryptoSeen = false;
  t_current = &m;
  SRes r = SzArEx_Open(&m.db, &look.vt, &g_alloc, &g_alloc);
  t_current = nullptr;
  // Set even when the parser failed, so the destructor releases whatever is in db.
  m.dbOpen = true;
  if (r != SZ_OK) return MapError(r, m.cryptoSeen);

  const CSzArEx& db = m.db;
  m.folderEncrypted.assign(db.db.NumFolders, false);
  for (UInt32 f = 0; f < db.db.NumFolders; f++) m.folderEncrypted[f] = FolderHasAes(&db.db, f);
  entries_.assign(db.NumFiles, Entry());
  std::vector<UInt16> name;
  for (UInt32 i = 0; i < db.NumFiles; i++) {
    Entry& e = entries_[i];
    // The length counts the closing NUL, which the loop below leaves out. Its test k + 1 < len
    // also copes with a length of 0, where len - 1 would wrap.
    size_t len = SzArEx_GetFileNameUtf16(&db, i, nullptr);
    name.assign(len, 0);
    SzArEx_GetFileNameUtf16(&db, i, name.data());
    for (size_t k = 0; k + 1 < len; k++) e.name.push_back(static_cast<char16_t>(name[k]));
    e.isDir = SzArEx_IsDir(&db, i);
    e.size = SzArEx_GetFileSize(&db, i);
    if (SzBitWithVals_Check(&db.Attribs, i)) {
      e.hasAttrib = true;
      e.attrib = db.Attribs.Vals[i];
    }
    if (SzBitWithVals_Check(&db.MTime, i)) {
      e.hasMTime = true;
      e.mtime = (uint64_t(db.MTime.Vals[i].High) << 32) | db.MTime.Vals[i].Low;
    }
    if (SzBitWithVals_Check(&db.CRCs, i)) {
      e.hasCrc = true;
      e.crc = db.CRCs.Vals[i];
    }
    UInt32 f = db.FileToFolder[i];
    if (f != UINT32_MAX) {
      e.hasStream = true;
      e.folder = f;
      e.encrypted = m.folderEncrypted[f];
      // UnpackPositions run on through all folders, so the first file's position is taken off:
      // files of 10, 20 and 30 bytes get offsets 0, 10 and 30.
      e.offsetInFolder = db.UnpackPositions[i] - db.UnpackPositions[db.FolderToFile[f]];
      // The packed size belongs to the folder as a whole; with only the first file carrying it, a
      // sum over the entries counts it once.
      if (db.FolderToFile[f] == i) {
        const CSzAr& ar = db.db;
        e.packSize = ar.PackPositions[ar.FoStartPackStreamIndex[f + 1]] -
                     ar.PackPositions[ar.FoStartPackStreamIndex[f]];
      }
    }
  }
  return kErrNone;
}

int Archive::Extract(const std::vector<bool>& selected, ExtractSink& sink) {
  Impl& m = *impl_;
  if (!m.dbOpen) return kErrGeneral;
  const CSzArEx& db = m.db;
  if (db.NumFiles == 0 || !db.FolderToFile || !db.FileToFolder) return kErrNone;
  AlignedBuf chunk(kChunk);
  for (UInt32 f = 0; f < db.db.NumFolders; f++) {
    // Lists the folder's files in stream order, selected or not, since decoding must pass through
    // them; lastSelected is an index into this list. Entries without a stream belong to no folder,
    // so the sink is not told of them here.
    std::vector<UInt32> files;
    UInt32 lastSelected = UINT32_MAX;
    for (UInt32 i = db.FolderToFile[f]; i < db.FolderToFile[f + 1] && i < db.NumFiles; i++) {
      if (db.FileToFolder[i] != f) continue;
      if (i < selected.size() && selected[i]) lastSelected = static_cast<UInt32>(files.size());
      files.push_back(i);
    }
    if (lastSelected == UINT32_MAX) continue;
    const Entry& last = entries_[files[lastSelected]];
    // Reading stops after the last selected file. With files of 100, 50 and 200 bytes and only the
    // second chosen, needEnd is 150: the first is decoded and checked but not passed on, the third
    // is not read.
    uint64_t needEnd = last.offsetInFolder + last.size;

    std::vector<std::unique_ptr<Stream>> owned;
    Stream* root = nullptr;
    UInt64 folderSize = 0;
    m.cryptoSeen = false;
    SRes r = SZ_OK;
    if (auto parallel = m.ParallelLzma2(&db.db, f, db.dataPos, needEnd, &folderSize)) {
      root = parallel.get();
      owned.push_back(std::move(parallel));
    } else {
      r = m.BuildFolder(&db.db, f, db.dataPos, owned, &root, &folderSize);
    }
    if (r != SZ_OK) return MapError(r, m.cryptoSeen || m.folderEncrypted[f]);
    if (needEnd > folderSize) return kErrData;
    // The folder CRC covers the entire output, so it can be compared only when all of it is read.
    bool whole = needEnd == folderSize;
    bool checkFolderCrc = whole && SzBitWithVals_Check(&db.db.FolderCRCs, f);
    UInt32 folderCrc = CRC_INIT_VAL;

    size_t cur = 0;
    bool open = false, sel = false;
    uint64_t left = 0;
    UInt32 crc = CRC_INIT_VAL;
    int err = kErrNone;
    // Opens the next file; files without bytes finish at once.
    auto openNext = [&]() -> int {
      // Several empty files may follow one another, hence the loop. It ends with a file open or
      // with cur past lastSelected.
      while (!open && cur <= lastSelected) {
        UInt32 idx = files[cur];
        sel = idx < selected.size() && selected[idx];
        if (sel) {
          // open is still false here, so a file the sink turned down gets no EndFile.
          int e = sink.BeginFile(idx);
          if (e) return e;
        }
        open = true;
        left = entries_[idx].size;
        crc = CRC_INIT_VAL;
        if (left == 0) {
          const Entry& e = entries_[idx];
          bool ok = !e.hasCrc || e.crc == 0;
          open = false;
          cur++;
          if (sel) {
            int se = sink.EndFile(ok);
            if (se) return se;
          }
          if (!ok) return m.folderEncrypted[f] ? kErrCannotOpen : kErrData;
        }
      }
      return kErrNone;
    };
    err = openNext();
    uint64_t pos = 0;
    while (!err && pos < needEnd) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, needEnd - pos));
      size_t got = 0;
      r = root->Read(chunk.data(), want, &got);
      // An early end without an error would keep this loop running for ever, so it becomes an
      // error.
      if (r == SZ_OK && got == 0) r = SZ_ERROR_INPUT_EOF;
      if (r != SZ_OK) {
        err = MapError(r, m.cryptoSeen || m.folderEncrypted[f]);
        break;
      }
      if (checkFolderCrc) folderCrc = CrcUpdate(folderCrc, chunk.data(), got);
      pos += got;
      const Byte* p = chunk.data();
      while (got > 0 && !err) {
        if (!open) {
          err = kErrData;  // bytes beyond the files of the folder
          break;
        }
        // One chunk may hold the end of a file and several whole ones after it, so it is cut at
        // each file's end.
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, got));
        const Entry& e = entries_[files[cur]];
        if (e.hasCrc) crc = CrcUpdate(crc, p, n);
        if (sel) err = sink.Data(p, n);
        if (err) break;
        p += n;
        got -= n;
        left -= n;
        if (left == 0) {
          bool ok = !e.hasCrc || CRC_GET_DIGEST(crc) == e.crc;
          // Cleared before EndFile, so the clean-up after the loop cannot end the same file twice.
          // A bad CRC stops the run even for a file that was not selected.
          open = false;
          cur++;
          if (sel) err = sink.EndFile(ok);
          if (!err && !ok) err = m.folderEncrypted[f] ? kErrCannotOpen : kErrData;
          if (!err) err = openNext();
        }
      }
    }
    // Still open means that decoding or the sink failed midway. The selected file gets its EndFile
    // to match BeginFile; err already holds the result to return.
    if (open && sel) sink.EndFile(false);
    if (err) return err;
    if (checkFolderCrc && CRC_GET_DIGEST(folderCrc) != db.db.FolderCRCs.Vals[f])
      return m.folderEncrypted[f] ? kErrCannotOpen : kErrData;
  }
  return kErrNone;
}

}  // namespace zim

using zim::Archive;

// Decodes a packed header in one go while Open is running. The look stream and the allocator are
// not used, as the PackStreams read the InFile themselves. For an encrypted header the password is
// first asked for in here.
extern "C" SRes zim_SzAr_DecodeFolder(const CSzAr* p, UInt32 folderIndex, ILookInStreamPtr,
                                      UInt64 startPos, Byte* outBuffer, size_t outSize,
                                      ISzAllocPtr) {
  Archive::Impl* m = zim::t_current;
  if (!m) return SZ_ERROR_FAIL;
  std::vector<std::unique_ptr<zim::Stream>> owned;
  zim::Stream* root = nullptr;
  UInt64 size = 0;
  SRes r = m->BuildFolder(p, folderIndex, startPos, owned, &root, &size);
  if (r != SZ_OK) return r;
  if (size != outSize) return SZ_ERROR_ARCHIVE;
  size_t pos = 0;
  // A Read may return less than it was asked for, so the buffer is filled piece by piece.
  while (pos < outSize) {
    size_t got = 0;
    r = root->Read(outBuffer + pos, outSize - pos, &got);
    if (r != SZ_OK) return r;
    if (got == 0) return SZ_ERROR_INPUT_EOF;
    pos += got;
  }
  // An empty folder has no buffer to hand the CRC routine; its CRC is 0.
  const UInt32 crc = outSize == 0 ? 0 : CrcCalc(outBuffer, outSize);
  // Without a stored CRC the data passes unchecked. Open turns a mismatch into kErrCannotOpen or
  // kErrData, depending on cryptoSeen.
  if (SzBitWithVals_Check(&p->FolderCRCs, folderIndex) && crc != p->FolderCRCs.Vals[folderIndex])
    return SZ_ERROR_CRC;
  return SZ_OK;
}
