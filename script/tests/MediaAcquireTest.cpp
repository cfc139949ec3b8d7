/*
 * Checks how media get into the cache: local copy, download, extraction, the retry forms, the
 * marker file that ends the work, and the small text helpers around them. The fixture installs a
 * fake media system and sets the global state, then the tests call AcquireMediaInCache or
 * AcquireLineMedia and look at the jobs and calls the fake recorded. Answers for the workers are
 * queued beforehand; an empty queue means success. The code under test works through global
 * variables, so SetUp has to run before each acquisition test and TearDown puts back what other
 * tests rely on.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/EngineMessages.h"
#include "core/SetupEntry.h"
#include "core/VariableManager.h"
#include "script/EngineCache.h"
#include "script/MediaAcquire.h"
#include "script/mscriptexec.h"

namespace {

// The three belong together: kData is kRoot, kRev and a backslash, the folder the media are
// expected in.
const char kRev[] = "{REV}";
const char kRoot[] = "C:\\Cache\\";
const char kData[] = "C:\\Cache\\{REV}\\";

// Files and folders as sets of paths; the workers and forms answer from scripted queues.
class FakeMedia : public TMediaSystem {
 public:
  std::set<std::string> files, folders;
  // Changes to existing folders and files, in order. Creating a folder, writing a marker and the
  // worker jobs are not logged here, so an empty list means nothing was emptied, removed, deleted
  // or moved.
  std::vector<std::string> calls;
  // Taken from the front, one per job. Once the queue is empty, further jobs succeed.
  std::vector<bool> grabAnswers, copyAnswers;
  std::vector<TExtractMediaResult> extractAnswers;
  std::vector<TGrabMediaJob> grabs;
  std::vector<TExtractMediaJob> extracts;
  std::vector<TCopyMediaJob> copies;
  bool urlMon = true;
  // Form answers: OK/Yes and the choice made.
  bool resumeOk = false, resumeChoice = true, proxyOk = false, extractOk = false,
       extractFresh = true;
  TDownloadSettings proxyAnswer;
  int resumeAsked = 0, proxyAsked = 0, extractAsked = 0, rollbacks = 0;
  std::vector<std::string> errors;
  bool cancelDuringGrab = false;

  bool FolderExists(const AnsiString& f) override { return folders.count(f) > 0; }
  bool FileExists(const AnsiString& f) override { return files.count(f) > 0; }
  void CreateFolder(const AnsiString& f) override { folders.insert(f); }
  // Drops the files whose path starts with the folder and keeps the folder itself. The iterator
  // comes from erase because the erased one is no longer valid.
  void EmptyFolder(const AnsiString& f) override {
    calls.push_back("empty " + f);
    for (auto it = files.begin(); it != files.end();)
      it = it->rfind(f, 0) == 0 ? files.erase(it) : std::next(it);
  }
  void RemoveFolder(const AnsiString& f) override {
    calls.push_back("remove " + f);
    folders.erase(f);
  }
  void DeleteFile(const AnsiString& f) override {
    calls.push_back("delete " + f);
    files.erase(f);
  }
  void WriteEmptyFile(const AnsiString& f) override { files.insert(f); }
  // The same two names for whatever folder is asked; the test of a changed cache root relies on
  // their order.
  std::vector<AnsiString> Subfolders(const AnsiString& f) override {
    return {"OFFLINE", "web1"};
  }
  bool MoveTree(const AnsiString& s, const AnsiString& t) override {
    calls.push_back("move " + s + " > " + t);
    return true;
  }
  // Records the job and creates no files, so a marker seen afterwards was written by the code
  // under test.
  bool CopyMedia(const TCopyMediaJob& job) override {
    copies.push_back(job);
    return Next(copyAnswers, true);
  }
  // The cancel is set before the answer is given, as if the user had stopped a running download. A
  // successful job leaves its target in the file set, so later checks find the archive.
  bool GrabMedia(const TGrabMediaJob& job) override {
    grabs.push_back(job);
    if (cancelDuringGrab) SetVariable("QORV_IsCancelled", "TRUE", "test");
    const bool ok = Next(grabAnswers, true);
    if (ok) files.insert(job.target);
    return ok;
  }
  TExtractMediaResult ExtractMedia(const TExtractMediaJob& job) override {
    extracts.push_back(job);
    if (extractAnswers.empty()) return {true, false};
    TExtractMediaResult r = extractAnswers.front();
    extractAnswers.erase(extractAnswers.begin());
    return r;
  }
  bool UrlMonInUse() override { return urlMon; }
  // The answer is used up: a form says OK once and Cancel from then on, which keeps a retry loop
  // from running forever. The choice is written even when the form is cancelled.
  bool AskRetryResume(bool& resume) override {
    ++resumeAsked;
    resume = resumeChoice;
    return std::exchange(resumeOk, false);
  }
  // Fills in the four proxy fields and leaves the resume flag as the caller had it.
  bool AskRetryProxy(TDownloadSettings& s) override {
    ++proxyAsked;
    s.proxyServer = proxyAnswer.proxyServer;
    s.proxyPort = proxyAnswer.proxyPort;
    s.proxyUser = proxyAnswer.proxyUser;
    s.proxyPassword = proxyAnswer.proxyPassword;
    return std::exchange(proxyOk, false);
  }
  bool AskRetryExtract(bool& fresh) override {
    ++extractAsked;
    fresh = extractFresh;
    return std::exchange(extractOk, false);
  }
  void ShowError(const AnsiString& m) override { errors.push_back(m); }
  void RollbackNativeChanges() override { ++rollbacks; }

 private:
  static bool Next(std::vector<bool>& q, bool dflt) {
    if (q.empty()) return dflt;
    bool v = q.front();
    q.erase(q.begin());
    return v;
  }
};

// Holds the fake, the settings passed to the code and the global values found at construction,
// which is before SetUp changes them.
class MediaAcquire : public ::testing::Test {
 protected:
  FakeMedia fake;
  TCacheSystem noCache;  // no machine folders: an empty override leaves no root
  TDownloadSettings settings;
  TStringList mirrors;
  std::string savedData = DataDir, savedRev = RevisionCode;
  int savedMode = CacheMode;

  void SetUp() override {
    SetMediaSystem(&fake);
    SetCacheSystem(&noCache);
    CacheMode = 2;
    RevisionCode = kRev;
    SilentMode = false;
    // Empty means no earlier cache folder is known, so no media are moved along unless a test sets
    // one.
    MediaCacheFolder.clear();
    MediaSourceDir = "D:\\setup\\data\\";
    RejectedLocalArchives.Clear();
    for (const char* v : {"REMOVE", "GPOPATH", "SFXPATH", "QORV_IsCancelled", "ABORTEDONERROR",
                          "ABORTONERROR", "QORV_COMPRESS_INSTALLER_CACHE"})
      SetVariable(v, "", "test");
    SetVariable("OVERRIDECACHE", kRoot, "test");
    SetVariable("EXEDIR", "D:\\setup\\", "test");
    mirrors.SetText("http://one/web1.7zip\r\nhttp://two/web1.7zip");
  }
  // The hooks point at members of this fixture, so they have to be taken back before it is
  // destroyed.
  void TearDown() override {
    SetMediaSystem(nullptr);
    SetCacheSystem(nullptr);
    DataDir = savedData;
    RevisionCode = savedRev;
    CacheMode = savedMode;
    SetVariable("OVERRIDECACHE", "", "test");
    MediaCacheFolder.clear();
  }
  // The settings object is the fixture's own and lives through several calls, so a choice made on
  // a form can be checked afterwards.
  bool Acquire(const std::string& media, const std::string& archive = "") {
    return AcquireMediaInCache(media, mirrors, archive, "pw", settings);
  }
  // For "OFFLINE\" this gives "C:\Cache\{REV}\OFFLINE\{REV}", a file inside the media's own
  // folder.
  std::string Marker(const std::string& media) { return std::string(kData) + media + kRev; }
  // Stands beside the media folders, not in them, so emptying "web1\" does not touch the download.
  std::string Archive() { return std::string(kData) + "web1.7zip"; }
  // In these tests message 12 belongs to a failed local copy, 14 to a failed download and 16 to a
  // failed extraction. An exception of another type is not caught here and fails the test.
  void ExpectRaised(const std::string& media, int message) {
    try {
      Acquire(media, Archive());
      ADD_FAILURE() << "no error";
    } catch (const EMediaError& e) {
      EXPECT_EQ(e.Message(), EngineMessage(message));
    }
  }
};

TEST_F(MediaAcquire, LocalMediaIsCopiedOnceAndMarked) {
  SetVariable("QORV_COMPRESS_INSTALLER_CACHE", "TRUE", "test");
  EXPECT_TRUE(Acquire("OFFLINE\\"));
  ASSERT_EQ(fake.copies.size(), 1u);
  EXPECT_EQ(fake.copies[0].source, "D:\\setup\\data\\");
  // The target is the revision folder without the media name.
  EXPECT_EQ(fake.copies[0].target, kData);
  EXPECT_TRUE(fake.copies[0].compress);
  EXPECT_EQ(DataDir, kData);
  EXPECT_TRUE(fake.files.count(Marker("OFFLINE\\")));
  // A later line (or a maintenance run) finds the marker and copies nothing.
  EXPECT_TRUE(Acquire("OFFLINE\\"));
  EXPECT_EQ(fake.copies.size(), 1u);
}

// Files without a marker are what an interrupted run leaves, so they must not be mixed with a new
// copy.
TEST_F(MediaAcquire, AFolderWithoutMarkerIsEmptiedFirst) {
  fake.folders.insert(std::string(kData) + "OFFLINE\\");
  fake.files.insert(std::string(kData) + "OFFLINE\\half.dat");
  EXPECT_TRUE(Acquire("OFFLINE\\"));
  EXPECT_EQ(fake.calls.front(), std::string("empty ") + kData + "OFFLINE\\");
  EXPECT_FALSE(fake.files.count(std::string(kData) + "OFFLINE\\half.dat"));
}

TEST_F(MediaAcquire, RemovalAcquiresNothing) {
  SetVariable("REMOVE", "TRUE", "test");
  EXPECT_TRUE(Acquire("OFFLINE\\"));
  EXPECT_TRUE(Acquire("web1\\", Archive()));
  EXPECT_TRUE(fake.copies.empty());
  EXPECT_TRUE(fake.grabs.empty());
}

// The folder has to go as well as the marker, so the next run starts from nothing.
TEST_F(MediaAcquire, FailedCopyLeavesNoFolderAndNoMarker) {
  fake.copyAnswers = {false};
  ExpectRaised("OFFLINE\\", 12);
  EXPECT_FALSE(fake.folders.count(std::string(kData) + "OFFLINE\\"));
  EXPECT_FALSE(fake.files.count(Marker("OFFLINE\\")));
}

// With a part of the path missing or relative, the folder to empty would not be the cache. The
// error therefore has to come before the first change, for local and for web media.
TEST_F(MediaAcquire, EmptyRevisionOrRootIsRefusedBeforeAnythingIsEmptied) {
  struct Case {
    const char* root;
    const char* rev;
  } cases[] = {{kRoot, ""}, {"", kRev}, {"relative\\", kRev}};
  for (const Case& c : cases) {
    SetVariable("OVERRIDECACHE", c.root, "test");
    CacheMode = 2;
    RevisionCode = c.rev;
    // With an empty override the root comes from the (empty) cache system.
    fake.calls.clear();
    ExpectRaised("OFFLINE\\", 12);
    ExpectRaised("web1\\", 14);
    EXPECT_TRUE(fake.calls.empty()) << c.root << "|" << c.rev;
    EXPECT_TRUE(fake.copies.empty());
    EXPECT_TRUE(fake.grabs.empty());
  }
}

TEST_F(MediaAcquire, MediaNamesThatLeaveTheCacheAreRefused) {
  // Below "C:\Cache\{REV}\", the name "a\..\..\" goes down one folder and up two and would end at
  // "C:\Cache\". A lone backslash would mean the revision folder itself, which holds the other
  // media too.
  for (const char* media : {"\\", "..\\", "a\\..\\..\\", "C:\\x\\", "a/b\\"}) {
    fake.calls.clear();
    EXPECT_THROW(Acquire(media, Archive()), EMediaError) << media;
    EXPECT_TRUE(fake.calls.empty()) << media;
  }
  EXPECT_TRUE(fake.grabs.empty());
}

TEST_F(MediaAcquire, WebMediaIsDownloadedExtractedAndMarked) {
  EXPECT_TRUE(Acquire("web1\\", Archive()));
  ASSERT_EQ(fake.grabs.size(), 1u);
  EXPECT_EQ(fake.grabs[0].mirrors, (std::vector<AnsiString>{"http://one/web1.7zip",
                                                           "http://two/web1.7zip"}));
  EXPECT_EQ(fake.grabs[0].target, Archive());
  // The caption shows the media name without its trailing backslash.
  EXPECT_EQ(fake.grabs[0].caption, EngineMessage(13) + "web1");
  ASSERT_EQ(fake.extracts.size(), 1u);
  EXPECT_EQ(fake.extracts[0].archive, Archive());
  // A downloaded archive need not be kept after extraction, unlike one found beside the setup.
  EXPECT_FALSE(fake.extracts[0].keepArchive);
  EXPECT_EQ(fake.extracts[0].password, "pw");
  EXPECT_EQ(fake.extracts[0].target, kData);
  EXPECT_EQ(fake.extracts[0].caption, EngineMessage(15) + "web1");
  EXPECT_TRUE(fake.files.count(Marker("web1\\")));
  EXPECT_TRUE(Acquire("web1\\", Archive()));
  EXPECT_EQ(fake.grabs.size(), 1u);
}

// SFXPATH is set without a trailing backslash, yet the archive is looked up as "E:\sfx\web1.7zip".
// After the failed extraction the form's answer sends the code to the download, which gives one
// grab and two extractions.
TEST_F(MediaAcquire, ArchiveBesideTheSetupIsUsedInPlaceUntilRejected) {
  // SFXPATH wins over EXEDIR.
  SetVariable("SFXPATH", "E:\\sfx", "test");
  fake.files.insert("E:\\sfx\\web1.7zip");
  fake.files.insert("D:\\setup\\web1.7zip");
  fake.extractAnswers = {{false, false}};
  fake.extractOk = true;  // "download a fresh copy"
  EXPECT_TRUE(Acquire("web1\\", Archive()));
  ASSERT_EQ(fake.extracts.size(), 2u);
  EXPECT_EQ(fake.extracts[0].archive, "E:\\sfx\\web1.7zip");
  EXPECT_TRUE(fake.extracts[0].keepArchive);
  // Rejected: the same file is not used again; the download takes its place.
  EXPECT_EQ(RejectedLocalArchives.IndexOf("E:\\SFX\\WEB1.7ZIP"), 0);
  EXPECT_EQ(fake.grabs.size(), 1u);
  EXPECT_EQ(fake.extracts[1].archive, Archive());
  // The file beside the setup is not ours to delete, even when it was rejected.
  EXPECT_TRUE(fake.files.count("E:\\sfx\\web1.7zip"));
}

TEST_F(MediaAcquire, FailedDownloadOffersTheFormOfItsRoad) {
  // URL monikers: resume or a new copy.
  fake.grabAnswers = {false, true};
  fake.resumeOk = true;
  EXPECT_TRUE(Acquire("web1\\", Archive()));
  EXPECT_EQ(fake.resumeAsked, 1);
  EXPECT_TRUE(fake.grabs[1].settings.resume);
  EXPECT_TRUE(settings.resume);
  // HTTP client: the proxy settings asked go into the next attempt and stay for the run.
  fake = FakeMedia();
  // The new fake has no marker, so the same media name is acquired once more.
  SetMediaSystem(&fake);
  fake.urlMon = false;
  fake.grabAnswers = {false, true};
  fake.proxyOk = true;
  fake.proxyAnswer = {"proxy", "3128", "u", "p", false};
  EXPECT_TRUE(Acquire("web1\\", Archive()));
  ASSERT_EQ(fake.grabs.size(), 2u);
  EXPECT_EQ(fake.grabs[1].settings.proxyServer, "proxy");
  EXPECT_EQ(fake.grabs[1].settings.proxyPort, "3128");
  // The answer also reaches the caller's settings, so a later download can use it without asking
  // again.
  EXPECT_EQ(settings.proxyUser, "u");
  EXPECT_EQ(settings.proxyPassword, "p");
}

// Each row ends after one download with message 14. With the forms left at their default of
// Cancel, the number of forms shown is what tells the rows apart.
TEST_F(MediaAcquire, DownloadEndsWithItsErrorWhenNobodyAsksAgain) {
  struct Case {
    const char* name;
    bool silent, cancelDuringGrab, urlMon;
    int asked;  // forms shown
  } cases[] = {
      {"cancel on the form", false, false, true, 1},
      {"no on the proxy form", false, false, false, 1},
      {"silent", true, false, true, 0},
      {"cancelled while downloading", false, true, true, 0},
  };
  for (const Case& c : cases) {
    fake = FakeMedia();
    SetMediaSystem(&fake);
    SilentMode = c.silent;
    // A cancel recorded in one row must not decide the next.
    SetVariable("QORV_IsCancelled", "", "test");
    fake.cancelDuringGrab = c.cancelDuringGrab;
    fake.urlMon = c.urlMon;
    // More failures than needed, so an unwanted second attempt would fail too and show in the
    // count of grabs.
    fake.grabAnswers = {false, false, false};
    ExpectRaised("web1\\", 14);
    EXPECT_EQ(fake.grabs.size(), 1u) << c.name;
    EXPECT_EQ(fake.resumeAsked + fake.proxyAsked, c.asked) << c.name;
    EXPECT_TRUE(fake.extracts.empty()) << c.name;
  }
  // TearDown does not restore SilentMode, so the test does it.
  SilentMode = false;
}

TEST_F(MediaAcquire, UnopenableArchiveIsTriedTenTimesBeforeTheForm) {
  // The second flag marks an archive that could not be opened, which is tried again without
  // asking. Exactly ten failures are queued: an eleventh attempt would succeed and no error would
  // be raised.
  fake.extractAnswers.assign(10, {false, true});
  ExpectRaised("web1\\", 16);
  EXPECT_EQ(fake.extracts.size(), 10u);
  EXPECT_EQ(fake.extractAsked, 1);
  // Cancel on the form counts as a cancel of the whole run, not just of this media.
  EXPECT_EQ(GetVariable("QORV_IsCancelled"), "TRUE");
  EXPECT_FALSE(fake.folders.count(std::string(kData) + "web1\\"));
  EXPECT_FALSE(fake.files.count(Marker("web1\\")));
  // The download is kept for a later run (Cancel preserves it).
  EXPECT_TRUE(fake.files.count(Archive()));
}

TEST_F(MediaAcquire, ExtractionRetryChoices) {
  // "Extract again": the same archive once more, no new download.
  fake.extractAnswers = {{false, false}};
  fake.extractOk = true;
  fake.extractFresh = false;
  EXPECT_TRUE(Acquire("web1\\", Archive()));
  EXPECT_EQ(fake.grabs.size(), 1u);
  EXPECT_EQ(fake.extracts.size(), 2u);
  // "Download a fresh copy": the archive is deleted and fetched again from the start.
  fake = FakeMedia();
  SetMediaSystem(&fake);
  // Set to show that a fresh copy clears it: resuming would carry on from the archive just
  // rejected.
  settings.resume = true;
  fake.extractAnswers = {{false, false}};
  fake.extractOk = true;
  EXPECT_TRUE(Acquire("web2\\", Archive()));
  EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), "delete " + Archive()),
            fake.calls.end());
  ASSERT_EQ(fake.grabs.size(), 2u);
  EXPECT_FALSE(fake.grabs[1].settings.resume);
}

// Subfolders lists OFFLINE before web1, and the moves come in the opposite order. They are the
// first two calls, ahead of any work on the media itself.
TEST_F(MediaAcquire, ChangedCacheRootTakesTheAcquiredMediaAlong) {
  MediaCacheFolder = "C:\\Old\\{REV}\\";
  EXPECT_TRUE(Acquire("OFFLINE\\"));
  // From the last entry to the first.
  EXPECT_EQ(fake.calls[0], std::string("move C:\\Old\\{REV}\\web1 > ") + kData + "web1");
  EXPECT_EQ(fake.calls[1], std::string("move C:\\Old\\{REV}\\OFFLINE > ") + kData + "OFFLINE");
  // The new folder is remembered, so the next line does not move the media again.
  EXPECT_EQ(MediaCacheFolder, kData);
}

// With ABORTONERROR the changes are rolled back and the result is true. Without it the result is
// false and ABORTEDONERROR is set, which stops later lines from acquiring anything.
TEST_F(MediaAcquire, LineErrorIsShownThenAbortOnErrorDecides) {
  fake.copyAnswers = {false, false, false};
  SetVariable("ABORTONERROR", "TRUE", "test");
  EXPECT_TRUE(AcquireLineMedia("OFFLINE\\"));
  EXPECT_EQ(fake.rollbacks, 1);
  EXPECT_EQ(fake.errors, (std::vector<std::string>{EngineMessage(12)}));

  SetVariable("ABORTONERROR", "FALSE", "test");
  SilentMode = true;
  EXPECT_FALSE(AcquireLineMedia("OFFLINE\\"));
  EXPECT_EQ(GetVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(fake.errors.size(), 1u);  // silent: no box
  SilentMode = false;
  // ABORTEDONERROR stands: later lines acquire nothing.
  const size_t copies = fake.copies.size();
  EXPECT_FALSE(AcquireLineMedia("OFFLINE\\"));
  EXPECT_EQ(fake.copies.size(), copies);
  // Outside cache mode 2 and for lines without media nothing is done either.
  SetVariable("ABORTEDONERROR", "FALSE", "test");
  // ABORTEDONERROR was put back first; otherwise it would answer false by itself and the cache
  // mode and the empty name would not be tested.
  CacheMode = 0;
  EXPECT_FALSE(AcquireLineMedia("OFFLINE\\"));
  CacheMode = 2;
  EXPECT_FALSE(AcquireLineMedia(""));
  EXPECT_EQ(fake.copies.size(), copies);
}

// Each byte is stored as two upper-case hex digits, so the nine characters of "pass word" take 18.
// Blanks and bytes above 0x7F have to survive the round trip.
TEST(MediaSecrets, ScrambledSecretsComeBackAndAreNotReadable) {
  for (const char* secret : {"", "a", "pass word", "\xe9t\xe9", "0123456789abcdef0123456789"}) {
    const AnsiString stored = ScrambleMediaSecret(secret);
    EXPECT_EQ(stored.size(), 2 * std::string(secret).size());
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), AnsiString::npos);
    EXPECT_EQ(DescrambleMediaSecret(stored), secret);
    // An empty text is found at position 0 of any string, so the search below makes sense for a
    // real secret alone.
    if (*secret) {
      EXPECT_EQ(stored.find(secret), AnsiString::npos);
    }
  }
  // Not our form: no secret at all rather than a wrong one.
  EXPECT_EQ(DescrambleMediaSecret("zz"), "");
}

// The list holds names and secrets in turn. "Web1" meets "web1" first and gives S1; the later pair
// "WEB1" and S2 is not reached.
TEST(MediaSecrets, FoundByNameWithoutRegardToCase) {
  TStringList saved;
  // MediaSecrets is shared by the whole program, so its content is kept here and put back at the
  // end. EXPECT checks let the test run on after a failure, so the restore is still reached.
  saved.AddStrings(*MediaSecrets);
  MediaSecrets->Clear();
  for (const char* s : {"web1", "S1", "WEB1", "S2", "offline", "S3"}) MediaSecrets->Add(s);
  EXPECT_EQ(FindMediaSecret("Web1"), "S1");
  EXPECT_EQ(FindMediaSecret("OFFLINE"), "S3");
  EXPECT_EQ(FindMediaSecret("S1"), "");  // secrets are not names
  MediaSecrets->Clear();
  MediaSecrets->AddStrings(saved);
}

TEST(WebDownloadTexts, UrlCredentials) {
  struct Case {
    const char *url, *left, *user, *password;
  } cases[] = {
      {"http://me:pw@host/a.7zip", "http://host/a.7zip", "me", "pw"},
      {"HTTPS://me:p:w@host/a", "HTTPS://host/a", "me", "p:w"},
      {"http://host/a@b:c", "http://host/a@b:c", "", ""},     // "@" after the first "/"
      {"http://me@host:80/a", "http://me@host:80/a", "", ""},  // ":" after the "@"
      {"http://me:pw@host", "http://me:pw@host", "", ""},      // no "/"
      {"ftp://me:pw@host/a", "ftp://me:pw@host/a", "", ""},
  };
  for (const Case& c : cases) {
    // User and password start with other text to show that they are cleared when the URL holds
    // none.
    AnsiString url = c.url, user = "x", password = "y";
    SplitUrlCredentials(url, user, password);
    EXPECT_EQ(url, c.left) << c.url;
    EXPECT_EQ(user, c.user) << c.url;
    EXPECT_EQ(password, c.password) << c.url;
  }
}

TEST(WebDownloadTexts, ThousandsAndProgress) {
  struct Case {
    int64_t v;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
               {123456789012LL, "123,456,789,012"}};
  for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.v), c.text);

  // The results fit the whole percent plus one, held at 100: 100 of 200 gives 50 + 1 = 51, and 200
  // of 200 gives 100 rather than 101.
  TDownloadProgress known;
  EXPECT_EQ(known.Next(0, 200), 1);
  EXPECT_EQ(known.Next(100, 200), 51);
  EXPECT_EQ(known.Next(200, 200), 100);
  EXPECT_EQ(TDownloadProgress::Text(1000, 2000, 51), "1,000 bytes received, 51% complete");
  // Without a length the percent only counts reports and wraps after 100.
  TDownloadProgress unknown;
  int last = 0;
  // The first 100 reports count from 1 to 100 and the 101st goes back to 0, whatever the byte
  // counts are.
  for (int i = 0; i < 101; ++i) last = unknown.Next(i * 10, 0);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(unknown.Next(5, 0), 1);
  EXPECT_EQ(TDownloadProgress::Text(5, 0, 1), "5 bytes received");

  EXPECT_EQ(BindStatusText(5, ""), "Transferring data");
  EXPECT_EQ(BindStatusText(2, "127.0.0.1"), "Connecting to 127.0.0.1");
  // A code without a text of its own returns the given text unchanged.
  EXPECT_EQ(BindStatusText(0, "x"), "x");
  EXPECT_EQ(BindStatusText(99, "x"), "x");
  // A total of zero counts as finished, which also avoids dividing by it.
  EXPECT_EQ(ExtractMediaPercent(0, 0), 100);
  EXPECT_EQ(ExtractMediaPercent(50, 100), 51);
  EXPECT_EQ(ExtractMediaPercent(100, 100), 100);
}

}  // namespace
