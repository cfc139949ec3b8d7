// Media acquisition in cache mode 2: the local media "OFFLINE\" copied from the setup's data
// folder, web media downloaded from their mirrors (or taken from an archive beside the setup)
// and extracted, each completed folder marked by an empty file named by the revision code.
// The order of the steps and the retry decisions live here; the files, the three workers and
// the retry forms go through a seam, whose platform form is in MediaAcquire_w32.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Classes.h"
#include "base/SysUtils.h"

ENGINE_DECLARE_EXCEPTION(EMediaError, Exception);

inline constexpr const char* kLocalMedia = "OFFLINE\\";

// Proxy and resumption settings: empty at first, changed only by the retry forms.
struct TDownloadSettings {
  AnsiString proxyServer, proxyPort, proxyUser, proxyPassword;
  bool resume = false;
};

// What "Web Media Block" describes, kept until the next one.
struct TWebMedia {
  TStringList mirrors;
  AnsiString archivePath, secret;
};

extern AnsiString MediaCacheFolder;  // DataDir of the run's previous acquisition
extern AnsiString MediaSourceDir;    // the setup's own data folder (cache mode 2)
extern TStringList RejectedLocalArchives;  // upper-cased local archives not to use again
extern TWebMedia WebMedia;
extern TDownloadSettings DownloadSettings;

struct TCopyMediaJob {
  bool compress = false;
  AnsiString source, target;
};

struct TGrabMediaJob {
  std::vector<AnsiString> mirrors;
  AnsiString target, caption;
  TDownloadSettings settings;
};

struct TExtractMediaJob {
  AnsiString archive, target, password, caption;
  bool keepArchive = false;
};

struct TExtractMediaResult {
  bool extracted = false;
  bool cannotOpen = false;  // the archive library could not open it (or the password is wrong)
};

class TMediaSystem {
 public:
  virtual ~TMediaSystem() = default;
  virtual bool FolderExists(const AnsiString& folder) { return false; }
  virtual bool FileExists(const AnsiString& file) { return false; }
  // Creates the folder with its parents, compressed per QORV_COMPRESS_INSTALLER_CACHE.
  virtual void CreateFolder(const AnsiString& folder) {}
  // Three passes over the folder's files and subfolders.
  virtual void EmptyFolder(const AnsiString& folder) {}
  virtual void RemoveFolder(const AnsiString& folder) {}
  virtual void DeleteFile(const AnsiString& file) {}
  virtual void WriteEmptyFile(const AnsiString& file) {}
  // The entries of a folder that are folders themselves (names without path), in listing order.
  virtual std::vector<AnsiString> Subfolders(const AnsiString& folder) { return {}; }
  virtual bool MoveTree(const AnsiString& source, const AnsiString& target) { return false; }

  // The three workers, each run and awaited.
  virtual bool CopyMedia(const TCopyMediaJob& job) { return false; }
  virtual bool GrabMedia(const TGrabMediaJob& job) { return false; }
  virtual TExtractMediaResult ExtractMedia(const TExtractMediaJob& job) { return {}; }
  // True while the URL-moniker downloader is in use (it decides which retry form is asked).
  virtual bool UrlMonInUse() { return true; }

  // The retry forms (never asked in silent mode). True: OK or Yes.
  virtual bool AskRetryResume(bool& resume) { return false; }
  virtual bool AskRetryProxy(TDownloadSettings& settings) { return false; }
  virtual bool AskRetryExtract(bool& freshDownload) { return false; }

  // The calling line's handling of an acquisition error.
  virtual void ShowError(const AnsiString& message) {}
  virtual void RollbackNativeChanges() {}
  virtual void SetBusy(bool busy) {}
};

TMediaSystem& MediaSystem();
// Replace the seam (tests); null restores the platform's own.
void SetMediaSystem(TMediaSystem* system);
TMediaSystem* CreatePlatformMediaSystem();

// The whole acquisition of one media folder name ("OFFLINE\" or "<web media>\"). True: the
// media is complete; a failure raises EMediaError with the engine message.
bool AcquireMediaInCache(const AnsiString& media, const TStringList& mirrors,
                         const AnsiString& archivePath, const AnsiString& secret,
                         TDownloadSettings& settings);

// What a line that needs media does first: acquire it in cache mode 2 (unless ABORTEDONERROR),
// showing an error and applying ABORTONERROR. True: the statement loop is to end.
bool AcquireLineMedia(const AnsiString& media);

// The secret that follows the first name in MediaSecrets equal to the media name (any case).
AnsiString FindMediaSecret(const AnsiString& mediaName);
// The stored form of a secret and back: two hex digits per character, each byte mixed with a
// position-dependent mask so the secret is not readable in the payload as it is.
AnsiString ScrambleMediaSecret(const AnsiString& secret);
AnsiString DescrambleMediaSecret(const AnsiString& stored);

// "http(s)://user:password@host/..." → URL without them; other URLs stay and both are empty.
void SplitUrlCredentials(AnsiString& url, AnsiString& user, AnsiString& password);
// 1234567 → "1,234,567".
AnsiString FormatThousands(int64_t value);

// The percent and text of download progress, one per download.
class TDownloadProgress {
 public:
  // received and total in bytes (total 0: unknown); the percent of this report.
  int Next(int64_t received, int64_t total);
  // "<n> bytes received[, p% complete]".
  static AnsiString Text(int64_t received, int64_t total, int percent);

 private:
  int last_ = 0;
};

// The status text shown for a URL-moniker bind status (with its extra text).
AnsiString BindStatusText(unsigned long code, const AnsiString& extra);

// The extraction progress percent: done × 100 div total + 1, at most 100 (total 0: 100).
int ExtractMediaPercent(uint64_t done, uint64_t total);
