// The setup payload: the text that the build tool appends behind the stub's image end. It has no
// header or count, so the reader relies on the fixed order of its items. Platform-neutral: the
// reader works on bytes, the PE walk on a copy of the image headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/SysUtils.h"

using TPayloadList = std::vector<std::string>;

// Everything the payload carries, in reading order. The entry hands these to the interpreter's
// globals; the reader itself keeps nothing.
struct TSetupPayload {
  TPayloadList ScriptCommands;      // 1
  TPayloadList ScriptParamKeys;     // 2
  TPayloadList ScriptParamList;     // 3 (lone "$" restored from its markers)
  TPayloadList ScriptLineFlags;     // 4
  std::string ProductCode;          // 5
  std::string ProductTitle;         // 6 (also the original title)
  TPayloadList PluginCommandList;   // 7
  std::string ArpPublisher;         // 8
  std::string ArpContact;
  std::string ArpHelpLink;
  std::string ArpUrlUpdateInfo;
  std::string ArpComments;
  std::string ProductVersion;
  TPayloadList MediaSecrets;        // 9
  TPayloadList ScriptLineMedia;     // 10
  int32_t CacheMode = 0;            // 11
  TPayloadList ComponentSizes;      // 12
  std::string RevisionCode;         // 13
  TPayloadList MediaFileMap;        // 14
  bool AskSetupLanguage = false;    // 15
  std::string DefaultLanguage;      // 16
  TPayloadList CommandHeaders;      // 17
  TPayloadList CompilerConstants;   // 18
  uint32_t MediaCodePage = 0;       // 19 (low 32 bits of a 64-bit number)
  TPayloadList ScriptSourceRefs;    // 20
  int64_t NativeProgressTotal = 0;  // 21
  TPayloadList InstallFileTable;    // 22

  bool operator==(const TSetupPayload&) const = default;
};

// The payload's temporary copy cannot be read.
ENGINE_DECLARE_EXCEPTION(EPayloadError, Exception);

// Reads the payload text. Lines end with CR LF (a bare LF or CR is accepted too). The end of the
// data inside a list ends that list; later lines read as empty texts, later numbers as 0. A number
// line that holds no decimal number in range reads as 0, unreported.
void ReadSetupPayload(const char* data, size_t size, TSetupPayload& out);
void ReadSetupPayload(const std::string& data, TSetupPayload& out);

// Writes a payload that ReadSetupPayload reads back as `p` (the build tool's format: CR LF line
// ends, every list closed by a lone "$", a parameter value "$" written as "$WILD_DOLLAR$").
// Throws EPayloadError for an item the format cannot carry: a line break in any text, a lone "$"
// in a list other than the parameters, or a parameter that would read back as "$".
std::string WriteSetupPayload(const TSetupPayload& p);

// Reads the payload from a file (the temporary copy). Throws EPayloadError when it cannot be read.
void ReadSetupPayloadFile(const std::string& path, TSetupPayload& out);

// End of the image described by PE headers: the largest PointerToRawData + SizeOfRawData over the
// section table, which is found through the optional header's own size field. `headers` holds the
// first `size` bytes of the image (in memory or in the file). 0 when there are no sections or the
// headers do not fit in `size`.
uint32_t GetImageEndOffset(const uint8_t* headers, size_t size);

// Copies the bytes of `filePath` from `offset` to its end into `targetPath` (created or
// truncated). False, with nothing left behind, when the file cannot be read, holds nothing behind
// `offset` (a size equal to the offset, or a truncated file whose size is below it), or the copy
// cannot be written whole.
bool CopyFileOverlay(const std::string& filePath, const std::string& targetPath, uint64_t offset);

// Size of a file in bytes; -1 when it cannot be opened.
int64_t PayloadFileSize(const std::string& path);
