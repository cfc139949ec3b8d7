// Reading of 7z archives for zim.lib: the archive database comes from the 7-Zip C sources, the
// folder decoding is a streaming pipeline over their codecs, so memory stays bounded by the
// dictionary and a few buffers whatever the size of a solid block. The blocks of a large LZMA2
// folder decode on threads of their own, a few at a time. Platform-neutral: the DLL front end
// supplies the file access and writes the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zim {

// Error codes as GetLastArchiveError reports them.
enum ArchiveError : int {
  kErrNone = 0,
  kErrGeneral = 1000,
  kErrNotFound = 1001,
  kErrIllegalPath = 1002,
  kErrCannotOpen = 1003,  // not an archive, unsupported method, missing or wrong password
  kErrData = 1004,        // corrupt or truncated data, CRC mismatch
  kErrWrite = 1005,       // a file or folder could not be written
  kErrStopped = 1006,     // a callback asked to stop
  kErrUnsafeName = 1007,  // an entry name would leave the destination
  kErrMemory = 1008,
  kErrNoMatch = 1009,     // a requested name is not in the archive
};

// Random-access input; ReadAt may be called from several threads at once.
class InFile {
 public:
  virtual ~InFile() = default;
  virtual bool ReadAt(uint64_t pos, void* buf, size_t size, size_t* got) = 0;
  virtual uint64_t Size() = 0;
};

// Asked at most once per archive, when the first encrypted coder is met. Returns false when
// there is no password. The password is UTF-16 (what the key derivation hashes).
using PasswordSource = std::function<bool(std::u16string* password)>;

struct Entry {
  std::u16string name;  // as stored, '/' and '\' both separators
  uint64_t size = 0;
  uint64_t packSize = 0;  // the folder's packed size on its first file, else 0
  uint32_t attrib = 0;    // raw as stored (p7zip keeps Unix mode bits above the low 16)
  bool hasAttrib = false;
  uint64_t mtime = 0;  // FILETIME ticks
  bool hasMTime = false;
  uint32_t crc = 0;
  bool hasCrc = false;
  bool isDir = false;
  bool hasStream = false;
  bool encrypted = false;
  uint32_t folder = UINT32_MAX;
  uint64_t offsetInFolder = 0;
};

// Receives extracted data file by file; the archive drives it in archive order.
class ExtractSink {
 public:
  virtual ~ExtractSink() = default;
  // Start of entry `index` (a file with data). Return an error code to stop, 0 to go on.
  virtual int BeginFile(uint32_t index) = 0;
  virtual int Data(const uint8_t* data, size_t size) = 0;
  // ok: the file's data was whole and its CRC matched. Returns an error code or 0.
  virtual int EndFile(bool ok) = 0;
};

class Archive {
 public:
  Archive();
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Reads the archive database. Returns 0 or an ArchiveError.
  int Open(InFile* file, PasswordSource password);
  const std::vector<Entry>& Entries() const { return entries_; }

  // Decodes every folder holding a selected file with data and hands the selected files to
  // the sink, on the calling thread and in archive order; unselected files of a solid block are
  // decoded and dropped. Stops at the first error (data, CRC, sink).
  int Extract(const std::vector<bool>& selected, ExtractSink& sink);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::vector<Entry> entries_;
};

// Largest single allocation the decoders may make (dictionaries, PPMd memory, header buffers).
// Unlimited by default; the fuzz target lowers it.
void SetAllocationLimit(size_t bytes);

// One-time table set-up (CRC, AES, SHA-256); safe to call repeatedly.
void InitTables();

}  // namespace zim
