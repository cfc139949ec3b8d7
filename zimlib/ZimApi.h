// The interface of zim.lib as its callers see it: four stdcall exports, 8-bit ANSI texts.
#pragma once

#include <cstdint>

#define ZIM_CALL __stdcall

extern "C" {

// Size of the buffer handed to the password callback (the password and its NUL must fit).
enum { ZIM_PASSWORD_BUFFER = 1024 };

// Returns 1 after copying the password into buffer, 0 when there is none.
typedef int(ZIM_CALL* ZimPasswordCallback)(char* buffer);
// Per file: done and total bytes of that file. 1 goes on, 0 stops the extraction.
typedef int(ZIM_CALL* ZimProgressCallback)(const char* fileName, uint64_t done, uint64_t total);
// After each written file: files done and files to write. The result is not used.
typedef int(ZIM_CALL* ZimSecondCallback)(int32_t filesDone, int32_t filesTotal);
// Asked when a file to write already exists: the entry's name, the existing file's size
// (low, high), last-write time (low, high) and attributes, the archived file's size (low,
// high) and time (low, high). Answers: 4 overwrite this and every later file, 2 overwrite this
// one, 3 keep this and every later file, anything else (1) keeps this one.
typedef int(ZIM_CALL* ZimOverwriteCallback)(const char* fileName, uint32_t oldSizeLo,
                                            uint32_t oldSizeHi, uint32_t oldTimeLo,
                                            uint32_t oldTimeHi, uint32_t oldAttributes,
                                            uint32_t newSizeLo, uint32_t newSizeHi,
                                            uint32_t newTimeLo, uint32_t newTimeHi);

enum { ZIM_OVERWRITE_KEEP = 1, ZIM_OVERWRITE_YES = 2, ZIM_OVERWRITE_KEEP_ALL = 3,
       ZIM_OVERWRITE_ALL = 4 };

// The names to extract, as the listing reports them.
struct ZimTargetFiles {
  char** names;
  int32_t count;
};

// One listed entry, 48 bytes.
struct ZimListEntry {
  const char* name;    // 0: relative path, '\' separated, ANSI code page
  uint32_t reserved0;  // 4
  uint64_t size;       // 8: unpacked size
  uint64_t packSize;   // 16: packed size of the entry's block, on its first entry only
  uint32_t crc;        // 24
  uint32_t flags;      // 28: ZIM_ENTRY_*
  uint32_t timeLow;    // 32: last-write FILETIME (0 when not stored)
  uint32_t timeHigh;   // 36
  uint32_t attributes; // 40: Windows attributes (Unix mode bits removed)
  uint32_t reserved1;  // 44
};
static_assert(sizeof(ZimListEntry) == 48 || sizeof(void*) != 4, "entry layout");

enum { ZIM_ENTRY_FOLDER = 1, ZIM_ENTRY_ENCRYPTED = 2 };

// mode 0 keeps the archive's folders, mode 1 writes every file straight into destination.
// Returns nonzero on success.
int32_t ZIM_CALL ExtractArchive(const char* archive, int32_t one, const char* destination,
                                const ZimTargetFiles* files, int32_t mode,
                                const char* password, ZimPasswordCallback passwordCallback,
                                ZimProgressCallback progress, ZimSecondCallback second,
                                ZimOverwriteCallback overwrite);
// Returns a listing handle (0 on failure); entries stay valid until CloseListArchive.
void* ZIM_CALL OpenListArchive(const char* archive, int32_t zero,
                               ZimPasswordCallback passwordCallback, int32_t reserved1,
                               int32_t reserved2, int32_t reserved3, const char* password,
                               ZimListEntry** entries, int32_t* count);
void ZIM_CALL CloseListArchive(void* handle);
// Error code of the calling thread's last failed call.
int32_t ZIM_CALL GetLastArchiveError();
}
