#include "ui/FlashMovie.h"

#include <zlib.h>

#include <cstring>

namespace ui {

std::string FlashOcxPath;

namespace {

constexpr size_t kRectOffset = 8;
constexpr size_t kRectSize = 17;

// An unsigned field of `bits` bits starting at bit `first` (bit 0: the top bit of byte 0).
std::optional<uint32_t> Bits(const std::vector<uint8_t>& data, size_t first, size_t bits) {
  if (bits == 0 || first + bits > data.size() * 8) return std::nullopt;
  uint64_t v = 0;
  for (size_t i = first; i < first + bits; ++i) v = (v << 1) | ((data[i / 8] >> (7 - i % 8)) & 1);
  return uint32_t(v);
}

int FieldPixels(const std::vector<uint8_t>& rect, size_t index) {
  if (rect.empty()) return 0;
  const size_t n = rect[0] >> 3;
  std::optional<uint32_t> twips = Bits(rect, 5 + index * n, n);
  return twips ? int(*twips / 20) : 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') return folder + "\\" + name;
  return folder + name;
}

// A file without version information counts lower than every version.
bool Lower(const std::optional<uint32_t>& a, const std::optional<uint32_t>& b) {
  if (!b) return false;
  return !a || *a < *b;
}

}  // namespace

std::vector<uint8_t> SwfRectFromHeader(const uint8_t* head, size_t size) {
  if (size < 3) return {};
  if (std::memcmp(head, "FWS", 3) == 0) {
    if (size < kRectOffset + kRectSize) return {};
    return std::vector<uint8_t>(head + kRectOffset, head + kRectOffset + kRectSize);
  }
  if (std::memcmp(head, "CWS", 3) != 0 || size <= kRectOffset) return {};
  // A compressed movie: everything after the 8-byte header is one zlib stream.
  std::vector<uint8_t> rect(kRectSize);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return {};
  zs.next_in = const_cast<uint8_t*>(head + kRectOffset);
  zs.avail_in = uInt(size - kRectOffset);
  zs.next_out = rect.data();
  zs.avail_out = uInt(rect.size());
  int rc = inflate(&zs, Z_SYNC_FLUSH);
  const size_t got = rect.size() - zs.avail_out;
  inflateEnd(&zs);
  if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || got != kRectSize) return {};
  return rect;
}

int SwfFrameWidth(const std::vector<uint8_t>& rect) { return FieldPixels(rect, 1); }
int SwfFrameHeight(const std::vector<uint8_t>& rect) { return FieldPixels(rect, 3); }

std::optional<uint32_t> TFlashPlayer::HighestInstalledVersion() {
  std::optional<uint32_t> best;
  for (const std::string& f : system_.FindFiles(system_.SystemFolder(), "*flash*.ocx")) {
    std::optional<uint32_t> v = system_.FileVersion(f);
    if (Lower(best, v)) best = v;
  }
  return best;
}

bool TFlashPlayer::RegisterFlash(const std::string& ocxPath) {
  if (!settings.autoRegisterFlash) return false;
  const std::string target = Join(system_.SystemFolder(), "flash.ocx");
  // The carried control never replaces a newer one; the one in place is registered then.
  bool keep = false;
  if (system_.FileExists(target)) {
    std::optional<uint32_t> carried = system_.FileVersion(ocxPath), present = system_.FileVersion(target);
    keep = carried && present && *present > *carried;
  }
  if (!keep && (!system_.FileExists(ocxPath) || !system_.CopyFileOver(ocxPath, target))) return false;
  return system_.RegisterServer(target);
}

bool TFlashPlayer::CreateFlash(const std::string& movie, const std::string& ocxPath) {
  control_.reset();
  TFlashCreate created;
  {
    // The carried control is installed when the computer has none as new; its version is read
    // where it is (a carried file without version information counts as newer).
    std::optional<uint32_t> installed = HighestInstalledVersion();
    if (!ocxPath.empty() && system_.FileExists(ocxPath)) {
      std::optional<uint32_t> carried = system_.FileVersion(ocxPath);
      if (!carried || Lower(installed, carried)) RegisterFlash(ocxPath);
    }
    created = system_.CreateControl(control_);
  }
  if (created == TFlashCreate::ClassNotRegistered) {
    control_.reset();
    if (!RegisterFlash(ocxPath) || system_.CreateControl(control_) != TFlashCreate::Created) {
      control_.reset();
      return false;
    }
  }
  if (!control_) return false;
  control_->SetMovie(movie);
  return true;
}

TFlashPlayer::TLoaded TFlashPlayer::LoadMovie(const std::string& movie, const std::string& ocxPath) {
  TLoaded out;
  if (!CreateFlash(movie, ocxPath)) return out;
  if (control_->PercentLoaded() < 100) {
    control_.reset();
    if (!RegisterFlash(ocxPath) || !CreateFlash(movie, ocxPath) || control_->PercentLoaded() < 100) {
      control_.reset();
      return out;
    }
  }
  std::vector<uint8_t> rect = system_.ReadSwfRect(movie);
  const int w = SwfFrameWidth(rect), h = SwfFrameHeight(rect);
  if (settings.autoSize && !rect.empty()) out.clientSize = std::make_pair(w, h);
  if (settings.autoScale)
    control_->FillFrame();
  else if (!rect.empty())
    control_->Place(w - 2, h - 2);
  try {
    control_->SetLoop(settings.loop);
  } catch (...) {  // a control without the loop property plays once; nothing else depends on it
  }
  control_->Activate();
  out.playing = true;
  return out;
}

void TFlashPlayer::Play() {
  if (control_) control_->Play();
}

void TFlashPlayer::Stop() {
  if (!control_) return;
  control_->Stop();
  control_.reset();
}

}  // namespace ui
