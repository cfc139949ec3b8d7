/*
 * Turns payload text into a TSetupPayload and back, finds the end of a PE image, and copies the
 * bytes behind such an offset to a file. Nothing in the text names an item, so the reader and the
 * writer agree only through the order of their calls: an item added to one must be added at the
 * same place in the other, or the items after it are misread. Lists end at a lone "$", and both
 * sides treat that text specially.
 */
#include "core/SetupPayload.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

#ifdef _WIN32
int Seek64(FILE* f, int64_t off, int whence) { return _fseeki64(f, off, whence); }
int64_t Tell64(FILE* f) { return _ftelli64(f); }
#else
int Seek64(FILE* f, int64_t off, int whence) { return fseeko(f, static_cast<off_t>(off), whence); }
int64_t Tell64(FILE* f) { return static_cast<int64_t>(ftello(f)); }
#endif

struct FileCloser {
  void operator()(FILE* f) const { if (f) fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Line reader over the payload bytes with the text-file rules the reader needs.
class LineReader {
 public:
  LineReader(const char* data, size_t size) : p_(data), end_(data + size) {}

  bool AtEnd() const { return p_ >= end_; }
  size_t LineNumber() const { return line_; }

  // The next line without its end; empty at the end of the data.
  std::string Next() {
    if (AtEnd()) return std::string();
    const char* start = p_;
    while (p_ < end_ && *p_ != '\r' && *p_ != '\n') ++p_;
    std::string line(start, p_);
    // CR and LF are each skipped at most once, so CR LF, a bare CR and a bare LF count as one line
    // end, and blank lines between items survive as empty texts.
    if (p_ < end_ && *p_ == '\r') ++p_;
    if (p_ < end_ && *p_ == '\n') ++p_;
    ++line_;
    return line;
  }

  void ReadList(TPayloadList& list) {
    while (!AtEnd()) {
      std::string line = Next();
      if (line == "$") return;
      list.push_back(std::move(line));
    }
  }

  // A decimal number, leading blanks skipped, ending at the next blank or the line end; the rest
  // of the line is skipped. A blank line (or the end of the data) reads as 0. A line that holds
  // no decimal number in range reads as 0 too and is not reported: the payload carries no check,
  // so a payload from another build of the tool is read item by item as it comes.
  int64_t ReadNumber(bool wide) {
    bool atEnd = AtEnd();
    std::string line = Next();
    if (atEnd) return 0;
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return 0;
    bool negative = false;
    if (line[i] == '+' || line[i] == '-') {
      negative = line[i] == '-';
      ++i;
    }
    size_t digitsStart = i;
    uint64_t magnitude = 0;
    // The negative limit is one higher than the positive one: 2147483648 is in range behind a
    // minus sign and out of range without it.
    const uint64_t limit = wide ? (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)
                                : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      uint64_t digit = static_cast<uint64_t>(line[i] - '0');
      // Tested before the multiplication, so magnitude cannot pass limit or wrap. With limit
      // 2147483647 and magnitude 214748364, digit 7 compares against 214748364 and is taken, while
      // digit 8 compares against 214748363 and the line reads as 0.
      if (magnitude > (limit - digit) / 10) return 0;
      magnitude = magnitude * 10 + digit;
    }
    // At least one digit is needed, and a blank or the line end must follow the last one: "12 x"
    // reads as 12, "12x" and "-" read as 0.
    if (i == digitsStart || (i < line.size() && line[i] != ' ' && line[i] != '\t')) return 0;
    // 2^63 has no positive int64_t to negate, so the lowest value is returned directly.
    if (negative) return magnitude == 0x8000000000000000ull ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
  }

 private:
  const char* p_;
  const char* end_;
  size_t line_ = 0;
};

// Folds only a to z, which keeps marker matching independent of the locale.
bool EqualsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Built byte by byte as little-endian, so p needs no alignment and the host's byte order does not
// matter.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Lists are appended to, not replaced, so out should be a fresh record.
void ReadSetupPayload(const char* data, size_t size, TSetupPayload& out) {
  LineReader r(data, size);
  r.ReadList(out.ScriptCommands);
  r.ReadList(out.ScriptParamKeys);
  r.ReadList(out.ScriptParamList);
  // A lone "$" would end the list, so parameter values that are one travel as a marker.
  for (auto& entry : out.ScriptParamList)
    if (EqualsNoCase(entry, "$WILD_DOLLAR$")) entry = "$";
  // A second accepted spelling of the marker; WriteSetupPayload produces only the first one.
  for (auto& entry : out.ScriptParamList)
    if (EqualsNoCase(entry, "$DOLLAR$")) entry = "$";
  r.ReadList(out.ScriptLineFlags);
  out.ProductCode = r.Next();
  out.ProductTitle = r.Next();
  r.ReadList(out.PluginCommandList);
  out.ArpPublisher = r.Next();
  out.ArpContact = r.Next();
  out.ArpHelpLink = r.Next();
  out.ArpUrlUpdateInfo = r.Next();
  out.ArpComments = r.Next();
  out.ProductVersion = r.Next();
  r.ReadList(out.MediaSecrets);
  r.ReadList(out.ScriptLineMedia);
  // ReadNumber(false) stays within 32 bits, so the cast loses nothing.
  out.CacheMode = static_cast<int32_t>(r.ReadNumber(false));
  r.ReadList(out.ComponentSizes);
  out.RevisionCode = r.Next();
  r.ReadList(out.MediaFileMap);
  // The match is exact: "true", an empty line or the end of the data gives false.
  out.AskSetupLanguage = r.Next() == "TRUE";
  out.DefaultLanguage = r.Next();
  r.ReadList(out.CommandHeaders);
  r.ReadList(out.CompilerConstants);
  // Read wide and then masked, so values above 2147483647 survive and a negative one wraps: -1
  // becomes 4294967295.
  out.MediaCodePage = static_cast<uint32_t>(static_cast<uint64_t>(r.ReadNumber(true)) & 0xFFFFFFFFu);
  r.ReadList(out.ScriptSourceRefs);
  out.NativeProgressTotal = r.ReadNumber(true);
  r.ReadList(out.InstallFileTable);
}

namespace {

class PayloadWriter {
 public:
  void Text(const std::string& s, const char* what) {
    // A line break inside a text would read back as an extra item and shift what follows.
    if (s.find_first_of("\r\n") != std::string::npos)
      throw EPayloadError(std::string("Setup payload: a line break in ") + what);
    out_ += s;
    out_ += "\r\n";
  }
  void List(const TPayloadList& items, const char* what, bool parameters = false) {
    for (const std::string& item : items) {
      if (parameters && item == "$") {
        Text("$WILD_DOLLAR$", what);
        continue;
      }
      // A "$" would close the list early, and a parameter spelled like either marker, in upper or
      // lower case, would come back as "$". Both are refused instead of being altered silently.
      if (item == "$" || (parameters && (EqualsNoCase(item, "$WILD_DOLLAR$") || EqualsNoCase(item, "$DOLLAR$"))))
        throw EPayloadError(std::string("Setup payload: an entry of ") + what + " would read back as another");
      Text(item, what);
    }
    Text("$", what);
  }
  void Number(int64_t v) { Text(std::to_string(v), "a number"); }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace

std::string WriteSetupPayload(const TSetupPayload& p) {
  PayloadWriter w;
  w.List(p.ScriptCommands, "the commands");
  w.List(p.ScriptParamKeys, "the parameter keys");
  w.List(p.ScriptParamList, "the parameters", true);
  w.List(p.ScriptLineFlags, "the line flags");
  w.Text(p.ProductCode, "the product code");
  w.Text(p.ProductTitle, "the title");
  w.List(p.PluginCommandList, "the plug-in commands");
  w.Text(p.ArpPublisher, "the publisher");
  w.Text(p.ArpContact, "the contact");
  w.Text(p.ArpHelpLink, "the help link");
  w.Text(p.ArpUrlUpdateInfo, "the update link");
  w.Text(p.ArpComments, "the comments");
  w.Text(p.ProductVersion, "the version");
  w.List(p.MediaSecrets, "the media secrets");
  w.List(p.ScriptLineMedia, "the line media");
  w.Number(p.CacheMode);
  w.List(p.ComponentSizes, "the component sizes");
  w.Text(p.RevisionCode, "the revision code");
  w.List(p.MediaFileMap, "the media files");
  w.Text(p.AskSetupLanguage ? "TRUE" : "FALSE", "the language question");
  w.Text(p.DefaultLanguage, "the default language");
  w.List(p.CommandHeaders, "the command headers");
  w.List(p.CompilerConstants, "the constants");
  w.Number(p.MediaCodePage);
  w.List(p.ScriptSourceRefs, "the source references");
  w.Number(p.NativeProgressTotal);
  w.List(p.InstallFileTable, "the install files");
  return w.Take();
}

void ReadSetupPayload(const std::string& data, TSetupPayload& out) {
  ReadSetupPayload(data.data(), data.size(), out);
}

void ReadSetupPayloadFile(const std::string& path, TSetupPayload& out) {
  // Binary mode hands the line ends to LineReader unchanged.
  FilePtr f(fopen(path.c_str(), "rb"));
  if (!f) throw EPayloadError("Setup payload: cannot open " + path);
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f.get())) > 0) data.append(buf, n);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart, so a
  // partly read payload is not parsed.
  if (ferror(f.get())) throw EPayloadError("Setup payload: cannot read " + path);
  ReadSetupPayload(data, out);
}

uint32_t GetImageEndOffset(const uint8_t* headers, size_t size) {
  if (!headers || size < 64) return 0;
  // Offset 60 of the DOS header holds the position of the PE signature.
  uint32_t pe = ReadU32(headers + 60);
  // Signature (4) + file header (20) must fit.
  if (pe > size || size - pe < 24) return 0;
  // Counted from the signature, the number of sections is at 6 and the optional header's size at
  // 20.
  uint16_t sections = ReadU16(headers + pe + 6);
  uint16_t optionalSize = ReadU16(headers + pe + 20);
  // The optional header differs in size between 32-bit and 64-bit images, so the table's start is
  // computed: pe 128 and size 224 give 376. The 64-bit sum cannot wrap.
  uint64_t table = static_cast<uint64_t>(pe) + 24 + optionalSize;
  uint32_t result = 0;
  for (uint32_t i = 0; i < sections; ++i) {
    uint64_t entry = table + 40ull * i;
    // An entry that does not fit in size ends the walk; the sections read before it still count.
    if (entry + 40 > size) break;
    // The entry has the raw data's size at 16 and its file position at 20: position 0x400 and size
    // 0x600 end at 0xA00. The maximum is kept because sections need not be in file order.
    uint64_t end = static_cast<uint64_t>(ReadU32(headers + entry + 20)) + ReadU32(headers + entry + 16);
    // An end beyond 4 GB cannot be a file offset of a 32-bit image; clamp so that it reads as
    // "no payload" rather than wrapping to a small offset.
    uint32_t clamped = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
    if (clamped > result) result = clamped;
  }
  return result;
}

int64_t PayloadFileSize(const std::string& path) {
  FilePtr f(fopen(path.c_str(), "rb"));
  if (!f || Seek64(f.get(), 0, SEEK_END) != 0) return -1;
  return Tell64(f.get());
}

bool CopyFileOverlay(const std::string& filePath, const std::string& targetPath, uint64_t offset) {
  FilePtr in(fopen(filePath.c_str(), "rb"));
  if (!in || Seek64(in.get(), 0, SEEK_END) != 0) return false;
  int64_t size = Tell64(in.get());
  // Checked before the target is opened, so an existing target is not truncated when there is
  // nothing to copy.
  if (size < 0 || static_cast<uint64_t>(size) <= offset) return false;
  if (Seek64(in.get(), static_cast<int64_t>(offset), SEEK_SET) != 0) return false;
  FilePtr out(fopen(targetPath.c_str(), "wb"));
  if (!out) return false;
  uint64_t left = static_cast<uint64_t>(size) - offset;
  std::unique_ptr<char[]> buf(new char[1 << 20]);
  bool ok = true;
  while (left > 0 && ok) {
    size_t want = left < (1u << 20) ? static_cast<size_t>(left) : (1u << 20);
    size_t got = fread(buf.get(), 1, want, in.get());
    // want never exceeds what the measured size leaves, so a short read means an error or a file
    // that shrank, and the copy counts as failed.
    if (got != want || fwrite(buf.get(), 1, got, out.get()) != got) ok = false;
    left -= got;
  }
  // Buffered bytes may fail to reach the disk only at this point, so the result of closing counts.
  // release() keeps FileCloser from closing the file twice, and Windows needs it closed before the
  // removal below.
  if (fclose(out.release()) != 0) ok = false;
  if (!ok) std::remove(targetPath.c_str());
  return ok;
}
