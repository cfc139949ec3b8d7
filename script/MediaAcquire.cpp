/*
 * Brings one media folder into the engine cache and reports whether the calling line may go on.
 * AcquireLineMedia enters through AcquireMediaInCache, which points DataDir at the cache and moves
 * earlier media along if the cache folder has changed; AcquireMedia then copies, or downloads and
 * extracts. A marker file written last separates a complete folder from a half-done one, which is
 * emptied and redone. Failures travel as exceptions up to AcquireLineMedia, which turns them into
 * script variables or a rollback. The rest are helpers for stored secrets, URLs and progress
 * texts.
 */
#include "script/MediaAcquire.h"

#include "core/EngineMessages.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/mscriptexec.h"

AnsiString MediaCacheFolder;
AnsiString MediaSourceDir;
TStringList RejectedLocalArchives;
TWebMedia WebMedia;
TDownloadSettings DownloadSettings;

namespace {

TMediaSystem* g_system = nullptr;

constexpr int kCopyFailed = 12, kDownloading = 13, kDownloadFailed = 14, kExtracting = 15,
              kExtractFailed = 16;
constexpr int kMaxOpenAttempts = 10;

[[noreturn]] void Fail(int message) { throw EMediaError(EngineMessage(message)); }

// Read afresh on each call, so a cancel that arrives while a worker runs is seen as soon as it
// returns.
bool IsCancelled() { return TextToBool(GetVariable("QORV_IsCancelled")); }

AnsiString WithoutTrailingBackslash(const AnsiString& s) {
  return !s.empty() && s.back() == '\\' ? s.substr(0, s.size() - 1) : s;
}

AnsiString WithTrailingBackslash(const AnsiString& s) {
  return s.empty() || s.back() == '\\' ? s : s + "\\";
}

AnsiString FileNameOf(const AnsiString& path) {
  const size_t at = path.find_last_of("\\:/");
  return at == AnsiString::npos ? path : path.substr(at + 1);
}

void EmptyAndRemove(TMediaSystem& sys, const AnsiString& folder) {
  sys.EmptyFolder(folder);
  sys.RemoveFolder(folder);
}

// The marker has to be the last step: AcquireMedia takes a folder that holds it as complete and
// does no further work there.
bool WriteMarker(TMediaSystem& sys, const AnsiString& folder) {
  sys.CreateFolder(folder);
  sys.WriteEmptyFile(folder + RevisionCode);
  return true;
}

// The archive beside the setup that takes the place of a download, or empty.
AnsiString LocalArchiveCopy(TMediaSystem& sys, const AnsiString& archivePath) {
  // The first of the three variables that is set decides the folder; the others are not tried if
  // the archive is absent there.
  AnsiString folder = GetVariable("GPOPATH");
  if (folder.empty()) folder = GetVariable("SFXPATH");
  if (folder.empty()) folder = GetVariable("EXEDIR");
  if (folder.empty()) return AnsiString();
  const AnsiString copy = WithTrailingBackslash(folder) + FileNameOf(archivePath);
  // Compared in upper case because entries are added that way; an archive the user chose to
  // replace is thus not picked up again.
  if (!sys.FileExists(copy) || RejectedLocalArchives.IndexOf(UpperCase(copy)) >= 0)
    return AnsiString();
  return copy;
}

// Returns only after a successful download; the other ways out raise. `settings` is the caller's
// object, so what the user enters in a retry form also serves later downloads.
void Download(TMediaSystem& sys, const AnsiString& name, const TStringList& mirrors,
              const AnsiString& archivePath, TDownloadSettings& settings) {
  for (;;) {
    TGrabMediaJob job;
    for (int i = 0; i < mirrors.Count(); ++i)
      if (!mirrors[i].empty()) job.mirrors.push_back(mirrors[i]);
    job.target = archivePath;
    job.settings = settings;
    job.caption = EngineMessage(kDownloading) + name;
    if (sys.GrabMedia(job)) return;
    // A cancel during the download is the user's answer already; asking again would loop.
    if (IsCancelled() || SilentMode) Fail(kDownloadFailed);
    if (sys.UrlMonInUse()) {
      bool resume = true;
      if (!sys.AskRetryResume(resume)) Fail(kDownloadFailed);
      settings.resume = resume;
    } else {
      // The form edits a copy, so dismissing it leaves the caller's settings as they were.
      TDownloadSettings asked = settings;
      if (!sys.AskRetryProxy(asked)) Fail(kDownloadFailed);
      settings.proxyServer = asked.proxyServer;
      settings.proxyPort = asked.proxyPort;
      settings.proxyUser = asked.proxyUser;
      settings.proxyPassword = asked.proxyPassword;
    }
  }
}

bool AcquireMedia(const AnsiString& media, const TStringList& mirrors,
                  const AnsiString& archivePath, const AnsiString& secret,
                  TDownloadSettings& settings) {
  TMediaSystem& sys = MediaSystem();
  // A removal needs no media, so nothing is fetched and the media counts as present.
  if (TextToBool(GetVariable("REMOVE"))) return true;
  const AnsiString folder = AnsiString(DataDir) + media;
  if (sys.FolderExists(folder)) {
    if (sys.FileExists(folder + RevisionCode)) return true;
    // No marker means an earlier acquisition broke off; its remains must not mix with the new
    // files.
    sys.EmptyFolder(folder);
  }

  if (media == kLocalMedia) {
    sys.CreateFolder(folder);
    TCopyMediaJob job;
    job.compress = TextToBool(GetVariable("QORV_COMPRESS_INSTALLER_CACHE"));
    job.source = MediaSourceDir;
    job.target = DataDir;
    if (!sys.CopyMedia(job)) {
      EmptyAndRemove(sys, folder);
      Fail(kCopyFailed);
    }
    return WriteMarker(sys, folder);
  }

  const AnsiString name = WithoutTrailingBackslash(media);
  const AnsiString local = LocalArchiveCopy(sys, archivePath);
  if (local.empty()) Download(sys, name, mirrors, archivePath, settings);

  sys.CreateFolder(folder);
  int attempts = 0;
  for (;;) {
    TExtractMediaJob job;
    job.archive = local.empty() ? archivePath : local;
    // An archive found beside the setup is not ours to use up, so the worker is told to keep it.
    job.keepArchive = !local.empty();
    job.target = DataDir;
    job.password = secret;
    job.caption = EngineMessage(kExtracting) + name;
    const TExtractMediaResult r = sys.ExtractMedia(job);
    // A cancel outweighs a finished extraction: the folder then gets no marker and is removed
    // below.
    if (r.extracted && !IsCancelled()) return WriteMarker(sys, folder);
    EmptyAndRemove(sys, folder);
    // Failures to open are retried without asking: the first nine loop back, the tenth falls
    // through to the question. The count is not reset when the user retries the same archive, so
    // each later failure asks at once.
    if (!IsCancelled() && r.cannotOpen && ++attempts < kMaxOpenAttempts) {
      sys.CreateFolder(folder);
      continue;
    }
    if (IsCancelled()) Fail(kExtractFailed);
    bool fresh = true;
    if (SilentMode || !sys.AskRetryExtract(fresh)) {
      // Recorded as a cancel, so later IsCancelled checks in the run stop too instead of asking
      // again.
      SetVariable("QORV_IsCancelled", "TRUE", "GrabMediaEx Extract Failure Cancel Trickle");
      Fail(kExtractFailed);
    }
    // A fresh start must first put the bad archive out of use, by deleting the download or
    // rejecting the local copy, and turn resumption off so that old data is not continued. The new
    // call starts its own attempt count.
    if (fresh) {
      if (local.empty())
        sys.DeleteFile(archivePath);
      else
        RejectedLocalArchives.Add(UpperCase(local));
      settings.resume = false;
      return AcquireMediaInCache(media, mirrors, archivePath, secret, settings);
    }
    sys.CreateFolder(folder);
  }
}

// Ties the busy state to a scope, so it also ends when Fail throws. Copying is barred because each
// copy's destructor would end it again.
class TBusy {
 public:
  explicit TBusy(TMediaSystem& sys) : sys_(sys) { sys_.SetBusy(true); }
  ~TBusy() { sys_.SetBusy(false); }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  TMediaSystem& sys_;
};

}  // namespace

#ifndef _WIN32
// The base class answers false to downloads and retry questions, so web media that is not yet
// cached ends in EMediaError.
TMediaSystem* CreatePlatformMediaSystem() {
  static TMediaSystem none;
  return &none;
}
#endif

TMediaSystem& MediaSystem() {
  if (g_system == nullptr) g_system = CreatePlatformMediaSystem();
  return *g_system;
}

// The pointer is kept but never deleted here; the caller must keep the object alive while it is
// set.
void SetMediaSystem(TMediaSystem* system) {
  g_system = system ? system : CreatePlatformMediaSystem();
}

bool AcquireMediaInCache(const AnsiString& media, const TStringList& mirrors,
                         const AnsiString& archivePath, const AnsiString& secret,
                         TDownloadSettings& settings) {
  TMediaSystem& sys = MediaSystem();
  TBusy busy(sys);
  if (CacheMode == 2) {
    // An empty root or revision would make the media folder the working folder or the whole
    // cache, and a half-done media there is emptied.
    AnsiString why;
    const AnsiString cache =
        SafeCacheFolder(GetCacheRoot(TextToBool(GetVariable("ALLUSERS"))), RevisionCode, why);
    if (cache.empty() || WithoutTrailingBackslash(media).empty() ||
        media.find_first_of("/:") != AnsiString::npos || media.find("..") != AnsiString::npos)
      Fail(media == kLocalMedia ? kCopyFailed : kDownloadFailed);
    DataDir = cache;
    SourceDataDir = cache;
    if (MediaCacheFolder.empty()) MediaCacheFolder = cache;
    // The cache folder can change between acquisitions, for instance when ALLUSERS does. Finished
    // media move along with their markers, before AcquireMedia looks for them, and so need no
    // second download.
    if (MediaCacheFolder != cache) {
      const std::vector<AnsiString> folders = sys.Subfolders(MediaCacheFolder);
      for (size_t i = folders.size(); i-- > 0;) {
        sys.CreateFolder(cache);
        sys.MoveTree(MediaCacheFolder + folders[i], cache + folders[i]);
      }
      MediaCacheFolder = cache;
    }
  }
  return AcquireMedia(media, mirrors, archivePath, secret, settings);
}

bool AcquireLineMedia(const AnsiString& media) {
  // Once ABORTEDONERROR is set, later lines skip acquisition and carry on without their media.
  if (CacheMode != 2 || media.empty() || TextToBool(GetVariable("ABORTEDONERROR"))) return false;
  TMediaSystem& sys = MediaSystem();
  try {
    AcquireMediaInCache(media, WebMedia.mirrors, WebMedia.archivePath, WebMedia.secret,
                        DownloadSettings);
  } catch (const Exception& e) {
    if (!SilentMode) sys.ShowError(e.Message());
    // With ABORTONERROR the changes are rolled back and the statement loop ends; otherwise the
    // error is only noted and the loop goes on.
    if (TextToBool(GetVariable("ABORTONERROR"))) {
      sys.RollbackNativeChanges();
      return true;
    }
    SetVariable("ABORTEDONERROR", "TRUE", "Zedevev Abort");
  }
  return false;
}

AnsiString FindMediaSecret(const AnsiString& mediaName) {
  if (MediaSecrets == nullptr) return AnsiString();
  // Names and secrets alternate, so the step is two; a last name without a partner is ignored.
  for (int i = 0; i + 1 < MediaSecrets->Count(); i += 2)
    if (SameText((*MediaSecrets)[i], mediaName)) return (*MediaSecrets)[i + 1];
  return AnsiString();
}

namespace {

// The cast wraps at 256: positions 0, 1 and 2 give 0xA7, 0xE4 and 0x21.
uint8_t SecretMask(size_t i) { return static_cast<uint8_t>(0xA7 + 0x3D * i); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

AnsiString ScrambleMediaSecret(const AnsiString& secret) {
  static const char kDigits[] = "0123456789ABCDEF";
  AnsiString out;
  for (size_t i = 0; i < secret.size(); ++i) {
    // XOR with the same mask undoes itself, which is what DescrambleMediaSecret relies on. "AB" is
    // 0x41, 0x42; masked with 0xA7 and 0xE4 it becomes "E6A6".
    const uint8_t v = static_cast<uint8_t>(secret[i]) ^ SecretMask(i);
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
  }
  return out;
}

AnsiString DescrambleMediaSecret(const AnsiString& stored) {
  AnsiString out;
  // Two digits make one byte, so the mask position is i / 2. An odd digit at the end is dropped.
  for (size_t i = 0; i + 1 < stored.size(); i += 2) {
    const int hi = HexValue(stored[i]), lo = HexValue(stored[i + 1]);
    // Not our form: no secret rather than a wrong one.
    if (hi < 0 || lo < 0) return AnsiString();
    out += static_cast<char>((hi << 4 | lo) ^ SecretMask(i / 2));
  }
  return out;
}

void SplitUrlCredentials(AnsiString& url, AnsiString& user, AnsiString& password) {
  user.clear();
  password.clear();
  const AnsiString upper = UpperCase(url);
  if (upper.rfind("HTTP://", 0) != 0 && upper.rfind("HTTPS://", 0) != 0) return;
  const size_t scheme = url.find("://");
  if (scheme == AnsiString::npos) return;
  const size_t start = scheme + 3;
  const size_t colon = url.find(':', start), at = url.find('@', start),
               slash = url.find('/', start);
  if (colon == AnsiString::npos || at == AnsiString::npos || slash == AnsiString::npos) return;
  if (!(colon < at && at < slash)) return;
  user = url.substr(start, colon - start);
  password = url.substr(colon + 1, at - colon - 1);
  url = url.substr(0, start) + url.substr(at + 1);
}

AnsiString FormatThousands(int64_t value) {
  const bool negative = value < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  AnsiString digits = std::to_string(v);
  AnsiString out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: for 1234567 before
    // the 2 (six left) and the 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

int TDownloadProgress::Next(int64_t received, int64_t total) {
  int percent;
  // With a known total, 50 of 200 gives 26, and 200 of 200 gives 101, cut to 100. With an unknown
  // one each report moves on by one and wraps from 100 to 0, so the bar shows activity, not
  // progress.
  if (total > 0)
    percent = static_cast<int>(received * 100 / total + 1);
  else
    percent = (last_ + 1) % 101;
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  last_ = percent;
  return percent;
}

AnsiString TDownloadProgress::Text(int64_t received, int64_t total, int percent) {
  AnsiString text = FormatThousands(received) + " " + EngineMessage(22);
  // The percent is left out when the total is unknown, since Next's value is then a mere counter.
  if (total > 0) text += ", " + std::to_string(percent) + EngineMessage(21);
  return text;
}

AnsiString BindStatusText(unsigned long code, const AnsiString& extra) {
  // Codes 0 to 33 map to messages 54 to 87; a higher code is treated as 0. Without a message the
  // extra text stands alone.
  if (code > 33) code = 0;
  const AnsiString message = EngineMessage(54 + static_cast<int>(code));
  if (message.empty()) return extra;
  return extra.empty() ? message : message + " " + extra;
}

int ExtractMediaPercent(uint64_t done, uint64_t total) {
  // The added 1 makes the first report 1 rather than 0; at the end it gives 101, hence the cap.
  if (total == 0) return 100;
  const uint64_t percent = done * 100 / total + 1;
  return percent > 100 ? 100 : static_cast<int>(percent);
}
