// zim.lib: the engine's archive DLL. Lists and extracts 7z archives with ANSI names; files are
// created through the wide API so names outside the code page still extract.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zimlib/ZimApi.h"
#include "zimlib/ZimArchive.h"

namespace {

thread_local int t_lastError = zim::kErrGeneral;

std::wstring Widen(const char* s) {
  if (!s || !*s) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  return w;
}

// Characters the code page cannot hold become "?" (never a look-alike: a best-fit mapping could
// turn a name into another file's or into "." and "\"); *lossy tells whether that happened.
std::string Narrow(const std::wstring& w, bool* lossy = nullptr) {
  if (lossy) *lossy = false;
  if (w.empty()) return std::string();
  BOOL used = FALSE;
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int n = WideCharToMultiByte(CP_ACP, flags, w.c_str(), -1, nullptr, 0, "?", &used);
  if (n <= 0) {  // code pages such as UTF-8 take no flags and no default character
    flags = 0;
    n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  }
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1)
    WideCharToMultiByte(CP_ACP, flags, w.c_str(), -1, s.data(), n, flags ? "?" : nullptr,
                        flags ? &used : nullptr);
  if (lossy) *lossy = used != FALSE;
  return s;
}

std::string Upper(std::string s) {
  if (!s.empty()) CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

class Win32InFile : public zim::InFile {
 public:
  explicit Win32InFile(HANDLE h) : h_(h) {
    LARGE_INTEGER li;
    size_ = GetFileSizeEx(h, &li) ? static_cast<uint64_t>(li.QuadPart) : 0;
  }
  ~Win32InFile() override { CloseHandle(h_); }
  bool ReadAt(uint64_t pos, void* buf, size_t size, size_t* got) override {
    *got = 0;
    if (pos >= size_) return true;
    OVERLAPPED ov = {};
    ov.Offset = static_cast<DWORD>(pos);
    ov.OffsetHigh = static_cast<DWORD>(pos >> 32);
    DWORD n = 0;
    if (!ReadFile(h_, buf, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &n, &ov))
      return GetLastError() == ERROR_HANDLE_EOF;
    *got = n;
    return true;
  }
  uint64_t Size() override { return size_; }

 private:
  HANDLE h_;
  uint64_t size_;
};

// An open archive with its entries' names as the caller sees them.
struct Opened {
  std::unique_ptr<Win32InFile> file;  // declared first: the archive reads through it to the end
  zim::Archive archive;
  std::vector<std::wstring> paths;  // '\' separated, trailing separators removed
  std::vector<std::string> names;   // the same in the ANSI code page
  std::vector<bool> lossy;          // names[i] lost characters the code page cannot hold
};

std::wstring NormalisePath(const std::u16string& n) {
  std::wstring w(n.begin(), n.end());
  std::replace(w.begin(), w.end(), L'/', L'\\');
  while (!w.empty() && w.back() == L'\\') w.pop_back();
  return w;
}

int OpenArchive(const char* path, const char* password, ZimPasswordCallback callback,
                Opened& o) {
  std::wstring wpath = Widen(path);
  if (wpath.empty()) return zim::kErrNotFound;
  // A folder is no archive file (opening it would fail with access denied).
  DWORD attr = GetFileAttributesW(wpath.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return zim::kErrNotFound;
  HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME
               ? zim::kErrNotFound
               : zim::kErrGeneral;
  }
  o.file = std::make_unique<Win32InFile>(h);
  std::string given = password ? password : "";
  // The caller's callback first (once per call), then the password argument.
  auto source = [callback, given](std::u16string* out) {
    std::string pw;
    if (callback) {
      std::vector<char> buf(ZIM_PASSWORD_BUFFER, '\0');
      if (callback(buf.data()) == 1) {
        buf.back() = '\0';
        pw = buf.data();
      }
    }
    if (pw.empty()) pw = given;
    if (pw.empty()) return false;
    std::wstring w = Widen(pw.c_str());
    out->assign(w.begin(), w.end());
    return true;
  };
  int rc = o.archive.Open(o.file.get(), source);
  if (rc) return rc;
  for (const zim::Entry& e : o.archive.Entries()) {
    o.paths.push_back(NormalisePath(e.name));
    bool lossy = false;
    o.names.push_back(Narrow(o.paths.back(), &lossy));
    o.lossy.push_back(lossy);
  }
  return 0;
}

uint32_t WindowsAttributes(const zim::Entry& e) {
  uint32_t a = e.hasAttrib ? e.attrib : 0;
  // p7zip keeps the Unix mode above the low 16 bits and flags it with 0x8000.
  if (a & 0x8000) a &= 0x7FFF;
  a &= 0xFFFF;
  if (e.isDir) a |= FILE_ATTRIBUTE_DIRECTORY;
  return a;
}

// Attributes that may be applied to a written file or folder.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool IsDeviceName(std::wstring c) {
  size_t dot = c.find(L'.');
  if (dot != std::wstring::npos) c.resize(dot);
  while (!c.empty() && c.back() == L' ') c.pop_back();
  for (auto& ch : c) ch = static_cast<wchar_t>(towupper(ch));
  static const wchar_t* const fixed[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* f : fixed)
    if (c == f) return true;
  if (c.size() == 4 && (c.compare(0, 3, L"COM") == 0 || c.compare(0, 3, L"LPT") == 0) &&
      c[3] >= L'0' && c[3] <= L'9')
    return true;
  return false;
}

// A relative path that stays inside the destination: no root, drive, UNC, "." or "..",
// stream or device names, no characters Windows rejects or silently drops.
bool IsSafeRelative(const std::wstring& p) {
  if (p.empty()) return false;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(L'\\', start);
    if (end == std::wstring::npos) end = p.size();
    std::wstring c = p.substr(start, end - start);
    if (c.empty() || c == L"." || c == L"..") return false;
    for (wchar_t ch : c)
      if (ch < 32 || wcschr(L"<>:\"|?*", ch)) return false;
    if (c.back() == L'.' || c.back() == L' ') return false;
    if (IsDeviceName(c)) return false;
    start = end + 1;
  }
  return true;
}

std::wstring LongForm(const std::wstring& full) {
  if (full.size() < MAX_PATH - 12 || full.compare(0, 4, L"\\\\?\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool CreateFolders(const std::wstring& path) {
  DWORD a = GetFileAttributesW(LongForm(path).c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  size_t cut = path.find_last_of(L'\\');
  if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':' && path[cut - 1] != L'\\') {
    if (!CreateFolders(path.substr(0, cut))) return false;
  }
  if (CreateDirectoryW(LongForm(path).c_str(), nullptr)) return true;
  a = GetFileAttributesW(LongForm(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ParentOf(const std::wstring& p) {
  size_t cut = p.find_last_of(L'\\');
  return cut == std::wstring::npos ? std::wstring() : p.substr(0, cut);
}

struct Callbacks {
  ZimProgressCallback progress;
  ZimSecondCallback second;
  ZimOverwriteCallback overwrite;
};

// Writes new files on a thread of its own, in the order given. Under Wine every create, first
// write and close is a round trip to the server; done beside the decoder they cost no time.
// A file still open when the writer stops (its data never ended) is removed again; files whose
// end was queued are written out before the thread ends.
class AsyncWriter {
 public:
  AsyncWriter() : thread_([this] { Run(); }) {}
  ~AsyncWriter() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void Open(const std::wstring& target) {
    Op op;
    op.kind = Op::kOpen;
    op.path = target;
    Push(std::move(op));
  }
  void Data(const uint8_t* data, size_t size) {
    Op op;
    op.kind = Op::kData;
    op.data.assign(data, data + size);
    Push(std::move(op));
  }
  // ok false: the data was not whole; the file is removed.
  void End(bool ok, const FILETIME* mtime, DWORD attributes) {
    Op op;
    op.kind = Op::kEnd;
    op.ok = ok;
    op.hasTime = mtime != nullptr;
    if (mtime) op.mtime = *mtime;
    op.attributes = attributes;
    Push(std::move(op));
  }
  // Waits until everything queued is done; the first error or 0.
  int Drain() {
    std::unique_lock<std::mutex> l(m_);
    idle_.wait(l, [this] { return q_.empty() && !busy_; });
    return error_.load();
  }
  bool Failed() const { return error_.load() != 0; }

 private:
  struct Op {
    enum Kind { kOpen, kData, kEnd } kind = kOpen;
    std::wstring path;
    std::vector<uint8_t> data;
    bool ok = false, hasTime = false;
    FILETIME mtime = {};
    DWORD attributes = 0;
  };
  // Bounds the memory held by queued data.
  static constexpr size_t kMaxQueued = 8u << 20;

  void Push(Op&& op) {
    std::unique_lock<std::mutex> l(m_);
    room_.wait(l, [this] { return queued_ < kMaxQueued; });
    queued_ += op.data.size();
    q_.push_back(std::move(op));
    wake_.notify_one();
  }

  void Run() {
    for (;;) {
      Op op;
      {
        std::unique_lock<std::mutex> l(m_);
        wake_.wait(l, [this] { return !q_.empty() || stop_; });
        if (q_.empty()) break;
        op = std::move(q_.front());
        q_.pop_front();
        busy_ = true;
      }
      Execute(op);
      {
        std::lock_guard<std::mutex> l(m_);
        queued_ -= op.data.size();
        busy_ = false;
      }
      room_.notify_all();
      idle_.notify_all();
    }
    Abandon();
  }

  void Fail() {
    int none = 0;
    error_.compare_exchange_strong(none, zim::kErrWrite);
    Abandon();
  }

  void Abandon() {
    if (h_ != INVALID_HANDLE_VALUE) {
      CloseHandle(h_);
      h_ = INVALID_HANDLE_VALUE;
      DeleteFileW(LongForm(path_).c_str());
    }
  }

  void Execute(Op& op) {
    switch (op.kind) {
      case Op::kOpen: {
        Abandon();
        if (Failed()) return;  // after a failure no new file is started
        path_ = op.path;
        std::wstring parent = ParentOf(path_);
        if (parent != lastFolder_) {
          if (!CreateFolders(parent)) return Fail();
          lastFolder_ = parent;
        }
        h_ = CreateFileW(LongForm(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h_ == INVALID_HANDLE_VALUE) return Fail();
        return;
      }
      case Op::kData: {
        if (h_ == INVALID_HANDLE_VALUE) return;
        const uint8_t* p = op.data.data();
        size_t left = op.data.size();
        while (left > 0) {
          DWORD n = 0;
          DWORD want = static_cast<DWORD>(std::min<size_t>(left, 1u << 24));
          if (!WriteFile(h_, p, want, &n, nullptr) || n == 0) return Fail();
          p += n;
          left -= n;
        }
        return;
      }
      case Op::kEnd: {
        if (h_ == INVALID_HANDLE_VALUE) return;
        if (!op.ok) return Abandon();
        if (op.hasTime) SetFileTime(h_, nullptr, nullptr, &op.mtime);
        CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        // A new file already carries the archive attribute alone.
        if (op.attributes && op.attributes != FILE_ATTRIBUTE_ARCHIVE)
          SetFileAttributesW(LongForm(path_).c_str(), op.attributes);
        return;
      }
    }
  }

  std::mutex m_;
  std::condition_variable wake_, room_, idle_;
  std::deque<Op> q_;
  size_t queued_ = 0;
  bool busy_ = false, stop_ = false;
  std::atomic<int> error_{0};
  // Used by the writing thread only.
  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::wstring path_, lastFolder_;
  std::thread thread_;  // last: starts once the members above exist
};

std::wstring FoldCase(std::wstring s) {
  if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

// A failed or stopped file never stays behind as if whole and never replaces an existing one:
// new files are removed again, existing ones are replaced by a temporary file only at the end.
class FileWriter : public zim::ExtractSink {
 public:
  FileWriter(Opened& o, const std::vector<std::wstring>& targets, size_t prefixSize,
             const Callbacks& cb, int32_t filesTotal)
      : o_(o), targets_(targets), prefixSize_(prefixSize), cb_(cb), filesTotal_(filesTotal) {}
  ~FileWriter() override { Discard(); }

  int BeginFile(uint32_t index) override {
    index_ = index;
    skip_ = false;
    async_ = false;
    done_ = 0;
    if (io_.Failed()) return zim::kErrWrite;
    const zim::Entry& e = o_.archive.Entries()[index];
    const std::wstring& target = targets_[index];
    // A name met twice: the first copy must be on disk before the second is weighed.
    std::wstring key = FoldCase(target);
    bool seen = queuedNames_.count(key) != 0;
    if (seen) {
      int rc = io_.Drain();
      if (rc) return rc;
    }
    bool isNew = !seen && InNewFolder(target);
    WIN32_FILE_ATTRIBUTE_DATA old;
    if (isNew || !GetFileAttributesExW(LongForm(target).c_str(), GetFileExInfoStandard, &old)) {
      DWORD err = isNew ? ERROR_FILE_NOT_FOUND : GetLastError();
      if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return zim::kErrWrite;
      // A new file is written in place by the writing thread (removed again on failure).
      async_ = true;
      queuedNames_.insert(std::move(key));
      io_.Open(target);
      if (o_.lossy[index]) {
        // Its short name exists once the file does.
        int rc = io_.Drain();
        if (rc) return rc;
        ReportShortName(index);
      }
      return Progress(0, e.size);
    }
    // An existing one is only replaced once the new data is whole.
    if (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return zim::kErrWrite;
    if (o_.lossy[index]) ReportShortName(index);
    if (!overwriteAll_) {
      int answer = ZIM_OVERWRITE_KEEP;
      if (keepAll_) {
        answer = ZIM_OVERWRITE_KEEP;
      } else if (cb_.overwrite) {
        uint64_t t = e.hasMTime ? e.mtime : 0;
        answer = cb_.overwrite(Name(index), old.nFileSizeLow, old.nFileSizeHigh,
                               old.ftLastWriteTime.dwLowDateTime,
                               old.ftLastWriteTime.dwHighDateTime, old.dwFileAttributes,
                               static_cast<uint32_t>(e.size),
                               static_cast<uint32_t>(e.size >> 32), static_cast<uint32_t>(t),
                               static_cast<uint32_t>(t >> 32));
      }
      if (answer == ZIM_OVERWRITE_ALL) overwriteAll_ = true;
      if (answer == ZIM_OVERWRITE_KEEP_ALL) keepAll_ = true;
      if (answer != ZIM_OVERWRITE_ALL && answer != ZIM_OVERWRITE_YES) {
        skip_ = true;
        return 0;
      }
    }
    std::wstring dir = ParentOf(target);
    for (int attempt = 0; attempt < 1000; attempt++) {
      wchar_t tail[64];
      wsprintfW(tail, L"\\~zim%lx_%lx.tmp", GetCurrentProcessId(), ++tempCounter_);
      temp_ = dir + tail;
      h_ = CreateFileW(LongForm(temp_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h_ == INVALID_HANDLE_VALUE) {
      temp_.clear();
      return zim::kErrWrite;
    }
    return Progress(0, e.size);
  }

  int Data(const uint8_t* data, size_t size) override {
    if (skip_) return 0;
    if (async_) {
      if (io_.Failed()) return zim::kErrWrite;
      io_.Data(data, size);
      done_ += size;
    } else {
      while (size > 0) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 24));
        if (!WriteFile(h_, data, want, &n, nullptr) || n == 0) return zim::kErrWrite;
        data += n;
        size -= n;
        done_ += n;
      }
    }
    const zim::Entry& e = o_.archive.Entries()[index_];
    if (done_ - lastReport_ >= (1u << 20) && done_ < e.size) return Progress(done_, e.size);
    return 0;
  }

  int EndFile(bool ok) override {
    if (skip_) {
      skip_ = false;
      return 0;
    }
    const zim::Entry& e = o_.archive.Entries()[index_];
    if (async_) {
      async_ = false;
      FILETIME ft = {static_cast<DWORD>(e.mtime), static_cast<DWORD>(e.mtime >> 32)};
      io_.End(ok, e.hasMTime ? &ft : nullptr, WindowsAttributes(e) & kSettable);
      if (!ok) return 0;
      return Finished(e);
    }
    if (!ok) {
      Discard();
      return 0;
    }
    return Commit(e, targets_[index_]);
  }

  // Empty files have no data in any block; they go through the same steps.
  int WriteEmpty(uint32_t index) {
    int rc = BeginFile(index);
    if (rc || skip_) {
      skip_ = false;
      return rc;
    }
    return EndFile(true);
  }

  // Everything handed to the writing thread is on disk; the first write error or 0.
  int Flush() { return io_.Drain(); }

 private:
  const char* Name(uint32_t index) const {
    auto it = reported_.find(index);
    return it == reported_.end() ? o_.names[index].c_str() : it->second.c_str();
  }

  // A name the code page cannot hold is reported as the extracted file's path below the
  // destination with each such part in its 8.3 short form, which the ANSI file functions open.
  // Where no short form exists the "?" form stays.
  void ReportShortName(uint32_t index) {
    const std::wstring& target = targets_[index];
    std::vector<wchar_t> buf(32768);
    DWORD n = GetShortPathNameW(LongForm(target).c_str(), buf.data(),
                                static_cast<DWORD>(buf.size()));
    if (n == 0 || n >= buf.size()) return;
    auto split = [](const std::wstring& p) {
      std::vector<std::wstring> parts;
      size_t start = 0;
      for (;;) {
        size_t end = p.find(L'\\', start);
        parts.push_back(p.substr(start, end == std::wstring::npos ? end : end - start));
        if (end == std::wstring::npos) return parts;
        start = end + 1;
      }
    };
    std::vector<std::wstring> rel = split(target.substr(prefixSize_));
    std::vector<std::wstring> shortParts = split(std::wstring(buf.data(), n));
    if (shortParts.size() < rel.size()) return;
    size_t skip = shortParts.size() - rel.size();
    std::string out;
    for (size_t i = 0; i < rel.size(); i++) {
      bool lossy = false;
      std::string part = Narrow(rel[i], &lossy);
      if (lossy) {
        part = Narrow(shortParts[skip + i], &lossy);
        if (lossy || part.empty()) return;
      }
      if (i) out += '\\';
      out += part;
    }
    reported_[index] = out;
  }

  int Progress(uint64_t done, uint64_t total) {
    lastReport_ = done;
    if (cb_.progress && cb_.progress(Name(index_), done, total) == 0)
      return zim::kErrStopped;
    return 0;
  }

  // True when the target's folder did not exist when first met: every file in it is ours, so
  // a new one needs no look-up (names met twice are caught by queuedNames_).
  bool InNewFolder(const std::wstring& target) {
    std::wstring key = FoldCase(ParentOf(target));
    if (key == lastFolder_) return lastFolderNew_;
    auto it = folderIsNew_.find(key);
    if (it == folderIsNew_.end()) {
      DWORD a = GetFileAttributesW(LongForm(ParentOf(target)).c_str());
      DWORD err = GetLastError();
      bool isNew = a == INVALID_FILE_ATTRIBUTES &&
                   (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND);
      it = folderIsNew_.emplace(key, isNew).first;
    }
    lastFolder_ = key;
    lastFolderNew_ = it->second;
    return lastFolderNew_;
  }

  int Finished(const zim::Entry& e) {
    filesDone_++;
    int rc = Progress(e.size, e.size);
    if (cb_.second) cb_.second(filesDone_, filesTotal_);
    return rc;
  }

  // Replaces an existing file by the finished temporary one.
  int Commit(const zim::Entry& e, const std::wstring& target) {
    if (e.hasMTime) {
      FILETIME ft;
      ft.dwLowDateTime = static_cast<DWORD>(e.mtime);
      ft.dwHighDateTime = static_cast<DWORD>(e.mtime >> 32);
      SetFileTime(h_, nullptr, nullptr, &ft);
    }
    CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    std::wstring lt = LongForm(target);
    DWORD old = GetFileAttributesW(lt.c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY))
      SetFileAttributesW(lt.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
    if (!MoveFileExW(LongForm(temp_).c_str(), lt.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      Discard();
      return zim::kErrWrite;
    }
    temp_.clear();
    DWORD a = WindowsAttributes(e) & kSettable;
    if (a) SetFileAttributesW(lt.c_str(), a);
    return Finished(e);
  }

  void Discard() {
    if (h_ != INVALID_HANDLE_VALUE) {
      CloseHandle(h_);
      h_ = INVALID_HANDLE_VALUE;
    }
    if (!temp_.empty()) {
      DeleteFileW(LongForm(temp_).c_str());
      temp_.clear();
    }
  }

  Opened& o_;
  const std::vector<std::wstring>& targets_;
  size_t prefixSize_;
  Callbacks cb_;
  int32_t filesTotal_, filesDone_ = 0;
  uint32_t index_ = 0;
  bool skip_ = false, overwriteAll_ = false, keepAll_ = false, async_ = false;
  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::wstring temp_;
  uint64_t done_ = 0, lastReport_ = 0;
  unsigned long tempCounter_ = 0;
  std::set<std::wstring> queuedNames_;
  std::map<uint32_t, std::string> reported_;  // short forms of names the code page cannot hold
  std::map<std::wstring, bool> folderIsNew_;
  std::wstring lastFolder_;
  bool lastFolderNew_ = false;
  AsyncWriter io_;  // last: its thread ends (writing out what is queued) before the rest goes
};

int DoExtract(const char* archivePath, const char* destination, const ZimTargetFiles* files,
              int32_t mode, const char* password, ZimPasswordCallback passwordCallback,
              const Callbacks& cb) {
  Opened o;
  int rc = OpenArchive(archivePath, password, passwordCallback, o);
  if (rc) return rc;
  const auto& entries = o.archive.Entries();

  std::multimap<std::string, uint32_t> byName;
  for (uint32_t i = 0; i < o.names.size(); i++) byName.emplace(Upper(o.names[i]), i);
  std::vector<bool> selected(entries.size(), false);
  int32_t count = files && files->names ? files->count : 0;
  for (int32_t k = 0; k < count; k++) {
    const char* n = files->names[k];
    if (!n) return zim::kErrIllegalPath;
    std::string key = n;
    std::replace(key.begin(), key.end(), '/', '\\');
    while (!key.empty() && key.back() == '\\') key.pop_back();
    auto range = byName.equal_range(Upper(key));
    if (range.first == range.second) return zim::kErrNoMatch;
    for (auto it = range.first; it != range.second; ++it) selected[it->second] = true;
  }

  std::wstring dest = Widen(destination);
  if (dest.empty()) return zim::kErrIllegalPath;
  {
    std::vector<wchar_t> full(32768);
    DWORD n = GetFullPathNameW(dest.c_str(), static_cast<DWORD>(full.size()), full.data(),
                               nullptr);
    if (n == 0 || n >= full.size()) return zim::kErrIllegalPath;
    dest.assign(full.data(), n);
  }
  while (dest.size() > 3 && dest.back() == L'\\') dest.pop_back();
  std::wstring prefix = dest.back() == L'\\' ? dest : dest + L"\\";

  // Every selected name is checked before anything is written.
  std::vector<std::wstring> targets(entries.size());
  int32_t filesTotal = 0;
  for (uint32_t i = 0; i < entries.size(); i++) {
    if (!selected[i]) continue;
    if (!IsSafeRelative(o.paths[i])) return zim::kErrUnsafeName;
    if (mode == 1) {
      if (entries[i].isDir) {
        selected[i] = false;
        continue;
      }
      size_t cut = o.paths[i].find_last_of(L'\\');
      targets[i] = prefix + (cut == std::wstring::npos ? o.paths[i] : o.paths[i].substr(cut + 1));
    } else {
      targets[i] = prefix + o.paths[i];
    }
    if (!entries[i].isDir) filesTotal++;
  }
  if (!CreateFolders(dest)) return zim::kErrWrite;

  FileWriter writer(o, targets, prefix.size(), cb, filesTotal);
  std::vector<bool> withData(entries.size(), false);
  for (uint32_t i = 0; i < entries.size(); i++)
    withData[i] = selected[i] && !entries[i].isDir && entries[i].hasStream;
  // Data first: a wrong password fails on the first block, before anything is written.
  rc = o.archive.Extract(withData, writer);
  if (!rc) rc = writer.Flush();
  if (rc) return rc;
  for (uint32_t i = 0; i < entries.size(); i++) {
    if (!selected[i] || withData[i]) continue;
    if (entries[i].isDir) {
      if (!CreateFolders(targets[i])) return zim::kErrWrite;
    } else {
      rc = writer.WriteEmpty(i);
      if (rc) return rc;
    }
  }
  rc = writer.Flush();
  if (rc) return rc;
  // Folder times last (writing into a folder changes its time), deepest first.
  for (uint32_t i = static_cast<uint32_t>(entries.size()); i-- > 0;) {
    if (!selected[i] || !entries[i].isDir) continue;
    std::wstring lt = LongForm(targets[i]);
    if (entries[i].hasMTime) {
      HANDLE h = CreateFileW(lt.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ |
                             FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        FILETIME ft;
        ft.dwLowDateTime = static_cast<DWORD>(entries[i].mtime);
        ft.dwHighDateTime = static_cast<DWORD>(entries[i].mtime >> 32);
        SetFileTime(h, nullptr, nullptr, &ft);
        CloseHandle(h);
      }
    }
    DWORD a = WindowsAttributes(entries[i]) & kSettable;
    if (a) SetFileAttributesW(lt.c_str(), a | FILE_ATTRIBUTE_DIRECTORY);
  }
  return 0;
}

constexpr uint32_t kListMagic = 0x5453494C;  // "LIST"

struct Listing {
  uint32_t magic = kListMagic;
  std::vector<std::string> names;
  std::vector<ZimListEntry> entries;
};

}  // namespace

extern "C" {

int32_t ZIM_CALL ExtractArchive(const char* archive, int32_t, const char* destination,
                                const ZimTargetFiles* files, int32_t mode,
                                const char* password, ZimPasswordCallback passwordCallback,
                                ZimProgressCallback progress, ZimSecondCallback second,
                                ZimOverwriteCallback overwrite) {
  int rc;
  try {
    rc = DoExtract(archive, destination, files, mode, password, passwordCallback,
                   Callbacks{progress, second, overwrite});
  } catch (...) {
    // No exception may cross the DLL's exports; what can throw here is allocation.
    rc = zim::kErrMemory;
  }
  if (rc) {
    t_lastError = rc;
    return 0;
  }
  return 1;
}

void* ZIM_CALL OpenListArchive(const char* archive, int32_t, ZimPasswordCallback passwordCallback,
                               int32_t, int32_t, int32_t, const char* password,
                               ZimListEntry** entries, int32_t* count) {
  if (entries) *entries = nullptr;
  if (count) *count = 0;
  try {
    Opened o;
    int rc = OpenArchive(archive, password, passwordCallback, o);
    if (rc) {
      t_lastError = rc;
      return nullptr;
    }
    auto* l = new Listing;
    l->names = std::move(o.names);
    const auto& es = o.archive.Entries();
    l->entries.resize(es.size());
    for (size_t i = 0; i < es.size(); i++) {
      ZimListEntry& z = l->entries[i];
      z = ZimListEntry{};
      z.name = l->names[i].c_str();
      z.size = es[i].size;
      z.packSize = es[i].packSize;
      z.crc = es[i].crc;
      z.flags = (es[i].isDir ? ZIM_ENTRY_FOLDER : 0) | (es[i].encrypted ? ZIM_ENTRY_ENCRYPTED : 0);
      if (es[i].hasMTime) {
        z.timeLow = static_cast<uint32_t>(es[i].mtime);
        z.timeHigh = static_cast<uint32_t>(es[i].mtime >> 32);
      }
      z.attributes = WindowsAttributes(es[i]);
    }
    if (entries) *entries = l->entries.empty() ? nullptr : l->entries.data();
    if (count) *count = static_cast<int32_t>(l->entries.size());
    return l;
  } catch (...) {
    // No exception may cross the DLL's exports; what can throw here is allocation.
    t_lastError = zim::kErrMemory;
    return nullptr;
  }
}

void ZIM_CALL CloseListArchive(void* handle) {
  auto* l = static_cast<Listing*>(handle);
  if (!l || l->magic != kListMagic) return;
  l->magic = 0;
  delete l;
}

int32_t ZIM_CALL GetLastArchiveError() { return t_lastError; }

}  // extern "C"
