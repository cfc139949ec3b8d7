/*
 * Checks how the frame size is read from a movie's header and how TFlashPlayer decides to install,
 * register, create and release the Flash control. The header tests build small movie files byte by
 * byte. The player tests run against FakeSystem, which keeps files and registration in memory and
 * creates FakeControl objects. Both write to one shared log, so comparing it checks which steps
 * ran and in which order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <deque>
#include <map>
#include <stdexcept>

#include "ui/FlashMovie.h"

namespace ui {
namespace {

// A RECT of n-bit fields, most significant bit first, padded to 17 bytes.
std::vector<uint8_t> Rect(unsigned n, std::vector<uint32_t> fields) {
  // The longest case is 5 bits for n plus four fields of 31 bits, 129 bits in all, which needs 17
  // bytes.
  std::vector<uint8_t> out(17, 0);
  size_t bit = 0;
  // bit runs on across calls, so fields are packed without gaps and may straddle bytes. The buffer
  // starts as zeros, so just the one bits have to be written.
  auto put = [&](uint32_t v, unsigned bits) {
    for (unsigned i = bits; i-- > 0; ++bit)
      if ((v >> i) & 1) out[bit / 8] |= uint8_t(0x80 >> (bit % 8));
  };
  put(n, 5);
  for (uint32_t f : fields) put(f, n);
  return out;
}

std::vector<uint8_t> Movie(const char* sig, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> m = {uint8_t(sig[0]), uint8_t(sig[1]), uint8_t(sig[2]), 9, 0, 0, 0, 0};
  if (std::string(sig) == "CWS") {
    // The eight header bytes stay uncompressed. compressBound gives an upper limit for the buffer;
    // compress then sets len to the real size, and just that many bytes are appended.
    uLongf len = compressBound(uLong(body.size()));
    std::vector<uint8_t> z(len);
    EXPECT_EQ(compress(z.data(), &len, body.data(), uLong(body.size())), Z_OK);
    m.insert(m.end(), z.begin(), z.begin() + long(len));
  } else {
    m.insert(m.end(), body.begin(), body.end());
  }
  return m;
}

TEST(FlashMovie, FrameSizeFromTheHeader) {
  std::vector<uint8_t> body = Rect(15, {0, 11000, 0, 8000});
  body.insert(body.end(), {0x00, 0x18, 0x01, 0x00});  // frame rate and count follow
  // Width and height are the second and fourth field divided by 20, rounded down: 11000 / 20 = 550
  // and 8039 / 20 = 401. The first and third field are not subtracted: the widest row has 7 and
  // 2000 and expects 100, where 1993 / 20 would give 99.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int width, height;
    bool readable;
  } cases[] = {
      {"550 x 400 from twips", Movie("FWS", body), 550, 400, true},
      {"remainder dropped", Movie("FWS", Rect(15, {0, 11019, 0, 8039})), 550, 401, true},
      {"compressed movie", Movie("CWS", body), 550, 400, true},
      {"widest fields", Movie("FWS", Rect(31, {5, 0x7FFFFFFF, 7, 2000})), 0x7FFFFFFF / 20, 100, true},
      {"no field bits", Movie("FWS", Rect(0, {})), 0, 0, true},
      {"LZMA movie", Movie("ZWS", body), 0, 0, false},
      {"not a movie", Movie("GIF", body), 0, 0, false},
      {"too short", std::vector<uint8_t>(body.begin(), body.begin() + 20), 0, 0, false},
      {"damaged stream", Movie("FWS", {}), 0, 0, false},
  };
  // The index must stay that of the damaged row, the last in the table. Byte 10 comes right after
  // the eight header bytes and the two-byte zlib header, so the flip hits the compressed data
  // itself.
  cases[8].file = Movie("CWS", body);
  cases[8].file[10] ^= 0xFF;
  for (const Case& c : cases) {
    std::vector<uint8_t> rect = SwfRectFromHeader(c.file.data(), c.file.size());
    EXPECT_EQ(!rect.empty(), c.readable) << c.what;
    if (rect.empty()) continue;
    EXPECT_EQ(rect.size(), 17u) << c.what;
    EXPECT_EQ(SwfFrameWidth(rect), c.width) << c.what;
    EXPECT_EQ(SwfFrameHeight(rect), c.height) << c.what;
  }
  EXPECT_EQ(SwfFrameWidth({}), 0);
}

// ---- the control decisions through a fake machine

struct FakeControl : TFlashControl {
  // Not owned: it points to the log of the FakeSystem that made the control, which has to outlive
  // the control because the destructor still writes to it.
  std::vector<std::string>* log;
  int percent;
  bool loopThrows;
  FakeControl(std::vector<std::string>* l, int p, bool t) : log(l), percent(p), loopThrows(t) {}
  ~FakeControl() override { log->push_back("free"); }
  void SetMovie(const std::string& f) override { log->push_back("movie " + f); }
  int PercentLoaded() override { return percent; }
  void SetLoop(bool loop) override {
    if (loopThrows) throw std::runtime_error("no loop property");
    log->push_back(loop ? "loop on" : "loop off");
  }
  void Play() override { log->push_back("play"); }
  void Stop() override { log->push_back("stop"); }
  void FillFrame() override { log->push_back("fill"); }
  void Place(int w, int h) override { log->push_back("place " + std::to_string(w) + "x" + std::to_string(h)); }
  void Activate() override { log->push_back("activate"); }
};

struct FakeSystem : TFlashSystem {
  std::map<std::string, std::optional<uint32_t>> files;  // path -> version
  bool registered = false;      // the class is registered
  bool registrationWorks = true;
  std::deque<int> percents;     // per created control; 100 when empty
  bool loopThrows = false;
  std::vector<uint8_t> rect;
  std::vector<std::string> log;

  std::string SystemFolder() override { return "C:\\sys"; }
  bool FileExists(const std::string& p) override { return files.count(p) > 0; }
  // The pattern is checked but not applied: whatever lies under the system folder, subfolders
  // included, counts as a match, so test tables should list just control files there.
  std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) override {
    EXPECT_EQ(folder, "C:\\sys");
    EXPECT_EQ(pattern, "*flash*.ocx");
    std::vector<std::string> out;
    for (auto& [p, v] : files)
      if (p.rfind("C:\\sys\\", 0) == 0) out.push_back(p);
    return out;
  }
  std::optional<uint32_t> FileVersion(const std::string& p) override {
    auto it = files.find(p);
    return it == files.end() ? std::nullopt : it->second;
  }
  bool CopyFileOver(const std::string& from, const std::string& to) override {
    log.push_back("copy " + to);
    files[to] = files.at(from);
    return true;
  }
  bool RegisterServer(const std::string& p) override {
    log.push_back("register " + p);
    if (registrationWorks) registered = true;
    return registrationWorks;
  }
  TFlashCreate CreateControl(std::unique_ptr<TFlashControl>& c) override {
    // Logged before the registration check, so that failed attempts show up too; a failed attempt
    // uses up no entry of percents.
    log.push_back("create");
    if (!registered) return TFlashCreate::ClassNotRegistered;
    int p = 100;
    if (!percents.empty()) {
      p = percents.front();
      percents.pop_front();
    }
    c = std::make_unique<FakeControl>(&log, p, loopThrows);
    return TFlashCreate::Created;
  }
  std::vector<uint8_t> ReadSwfRect(const std::string&) override { return rect; }
};

const std::string kCarried = "D:\\setup\\flash.ocx";
const std::string kSysOcx = "C:\\sys\\flash.ocx";
// With the major number in the high half, plain integer comparison follows version order: V(10, 0)
// is 0x000A0000 and greater than V(9, 5), 0x00090005.
constexpr uint32_t V(uint32_t major, uint32_t minor) { return (major << 16) | minor; }

TEST(FlashMovie, InstallsTheCarriedControlOnlyWhenNewer) {
  using Files = std::map<std::string, std::optional<uint32_t>>;
  struct Case {
    const char* what;
    Files files;
    bool registered, autoRegister, created;
    std::vector<std::string> log;
    // Empty means that this field checks nothing, not that the file is missing.
    std::optional<uint32_t> sysOcxAfter;
  } cases[] = {
      {"none installed", {{kCarried, V(10, 0)}}, false, true, true,
       {"copy " + kSysOcx, "register " + kSysOcx, "create", "movie m.swf"}, V(10, 0)},
      {"older installed", {{kCarried, V(10, 0)}, {"C:\\sys\\Macromed\\Flash\\flash9e.ocx", V(9, 5)}}, true, true, true,
       {"copy " + kSysOcx, "register " + kSysOcx, "create", "movie m.swf"}, V(10, 0)},
      {"newer installed", {{kCarried, V(10, 0)}, {"C:\\sys\\Macromed\\Flash\\Flash11.ocx", V(11, 2)}}, true, true,
       true, {"create", "movie m.swf"}, std::nullopt},
      {"installed without version", {{kCarried, V(10, 0)}, {"C:\\sys\\myflash.ocx", std::nullopt}}, true, true, true,
       {"copy " + kSysOcx, "register " + kSysOcx, "create", "movie m.swf"}, V(10, 0)},
      {"carried without version", {{kCarried, std::nullopt}, {"C:\\sys\\oldflash.ocx", V(11, 0)}}, true, true, true,
       {"copy " + kSysOcx, "register " + kSysOcx, "create", "movie m.swf"}, std::nullopt},
      {"nothing carried", {{"C:\\sys\\x\\flash8.ocx", V(8, 0)}}, true, true, true, {"create", "movie m.swf"},
       std::nullopt},
      {"auto-register off, none registered", {{kCarried, V(10, 0)}}, false, false, false, {"create"}, std::nullopt},
      // An unregistered class: register, then create once more.
      {"unregistered newer control", {{kCarried, V(10, 0)}, {kSysOcx, V(11, 0)}}, false, true, true,
       {"create", "register " + kSysOcx, "create", "movie m.swf"}, V(11, 0)},
      {"unregistered, nothing carried", {}, false, true, false, {"create"}, std::nullopt},
  };
  // With autoRegister on, the carried file is copied when nothing is installed, when its version
  // is higher (10.0 over 9.5) or when either version is unknown; an installed 11.2 is left alone.
  // In the unregistered row no copy is needed, so the first create fails, the installed file is
  // registered and the second create succeeds.
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.files = c.files;
    sys.registered = c.registered;
    // Declared after sys and so destroyed before it, which keeps the log alive for the control's
    // last entry.
    TFlashPlayer player(sys);
    player.settings.autoRegisterFlash = c.autoRegister;
    const bool hadCarried = c.files.count(kCarried) > 0;
    EXPECT_EQ(player.CreateFlash("m.swf", hadCarried ? kCarried : ""), c.created) << c.what;
    EXPECT_EQ(player.Control() != nullptr, c.created) << c.what;
    EXPECT_EQ(sys.log, c.log) << c.what;
    // The system's flash.ocx is the carried copy after a copy, else what was there.
    const bool copied = !c.log.empty() && c.log[0] == "copy " + kSysOcx;
    EXPECT_EQ(sys.files.count(kSysOcx) > 0, copied || c.files.count(kSysOcx) > 0) << c.what;
    if (copied) {
      EXPECT_EQ(sys.files[kSysOcx], c.files.at(kCarried)) << c.what;
    }
    if (c.sysOcxAfter) {
      EXPECT_EQ(sys.files[kSysOcx], c.sysOcxAfter) << c.what;
    }
  }
}

TEST(FlashMovie, RegistrationThatFailsLeavesNoControl) {
  FakeSystem sys;
  sys.files = {{kCarried, V(10, 0)}};
  sys.registrationWorks = false;
  TFlashPlayer player(sys);
  EXPECT_FALSE(player.CreateFlash("m.swf", kCarried));
  // The first create fails because the class is still unregistered, so copy and registration are
  // repeated; as that registration fails too, no second create follows.
  EXPECT_EQ(sys.log, (std::vector<std::string>{"copy " + kSysOcx, "register " + kSysOcx, "create",
                                                "copy " + kSysOcx, "register " + kSysOcx}));
  EXPECT_FALSE(player.Control());
  EXPECT_FALSE(player.LoadMovie("m.swf", kCarried).playing);
}

TEST(FlashMovie, LoadMoviePlacesAndStartsTheControl) {
  std::vector<uint8_t> rect = Rect(15, {0, 11000, 0, 8000});
  struct Case {
    const char* what;
    bool autoSize, autoScale, loop, loopThrows;
    std::vector<uint8_t> rect;
    std::deque<int> percents;
    bool playing;
    std::optional<std::pair<int, int>> size;
    std::vector<std::string> tail;  // the log after the first create
  } cases[] = {
      {"scaled, looping", true, true, true, false, rect, {}, true, std::make_pair(550, 400),
       {"movie m.swf", "fill", "loop on", "activate"}},
      {"placed at movie size", false, false, false, false, rect, {}, true, std::nullopt,
       {"movie m.swf", "place 548x398", "loop off", "activate"}},
      {"unreadable header keeps the size", true, false, false, true, {}, {}, true, std::nullopt,
       {"movie m.swf", "activate"}},
      {"not loaded: registered and created again", false, true, false, false, rect, {50, 100}, true, std::nullopt,
       {"movie m.swf", "free", "register " + kSysOcx, "create", "movie m.swf", "fill", "loop off", "activate"}},
      {"still not loaded", false, true, false, false, rect, {50, 99}, false, std::nullopt,
       {"movie m.swf", "free", "register " + kSysOcx, "create", "movie m.swf", "free"}},
  };
  // Without scaling the control is placed two pixels smaller each way, 548x398 for a 550 x 400
  // movie. In the last two rows the first control reports 50 percent, so it is freed, the file is
  // registered and a new control is created. With 100 that one plays; 99 still counts as not
  // loaded, and it is freed as well.
  for (const Case& c : cases) {
    FakeSystem sys;
    // The installed 11.0 is newer than the carried 10.0, so no copy comes before the first create.
    sys.files = {{kCarried, V(10, 0)}, {kSysOcx, V(11, 0)}};
    sys.registered = true;
    sys.percents = c.percents;
    sys.rect = c.rect;
    sys.loopThrows = c.loopThrows;
    TFlashPlayer player(sys);
    player.settings = {c.autoSize, true, c.autoScale, c.loop};
    TFlashPlayer::TLoaded got = player.LoadMovie("m.swf", kCarried);
    EXPECT_EQ(got.playing, c.playing) << c.what;
    EXPECT_EQ(got.clientSize, c.size) << c.what;
    ASSERT_FALSE(sys.log.empty()) << c.what;
    EXPECT_EQ(sys.log.front(), "create") << c.what;
    EXPECT_EQ(std::vector<std::string>(sys.log.begin() + 1, sys.log.end()), c.tail) << c.what;
    // The second Stop must add nothing, since the first has already freed the control. After a
    // failed load there is no control, so Play and Stop leave the log empty.
    sys.log.clear();
    player.Play();
    player.Stop();
    player.Stop();
    if (c.playing) {
      EXPECT_EQ(sys.log, (std::vector<std::string>{"play", "stop", "free"})) << c.what;
    } else {
      EXPECT_TRUE(sys.log.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace ui
