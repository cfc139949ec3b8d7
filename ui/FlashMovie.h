// What the Flash frame decides, platform-neutral: the movie header's frame size, and when the
// carried Flash control is installed, registered and created. The file system, file versions,
// registration and the ActiveX control sit behind TFlashSystem, which tests replace.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// The frame-size RECT of a movie: the 17 bytes from offset 8 of an uncompressed ("FWS") movie,
// or of the inflated body of a compressed ("CWS") one. `head` is the start of the file; empty
// when it is too short, damaged or of another kind.
std::vector<uint8_t> SwfRectFromHeader(const uint8_t* head, size_t size);
// Xmax and Ymax of the RECT in pixels (twips / 20, the remainder dropped); 0 when the RECT is
// too short for its fields.
int SwfFrameWidth(const std::vector<uint8_t>& rect);
int SwfFrameHeight(const std::vector<uint8_t>& rect);

// The Shockwave Flash control as the frame uses it.
class TFlashControl {
 public:
  virtual ~TFlashControl() = default;
  virtual void SetMovie(const std::string& file) = 0;  // dispatch 102
  virtual int PercentLoaded() = 0;
  virtual void SetLoop(bool loop) = 0;                 // dispatch 106; may throw
  virtual void Play() = 0;
  virtual void Stop() = 0;
  // Fill the frame, or sit at 0,0 with this size.
  virtual void FillFrame() = 0;
  virtual void Place(int width, int height) = 0;
  virtual void Activate() = 0;  // a left-button press at 0,0
};

enum class TFlashCreate { Created, ClassNotRegistered };

class TFlashSystem {
 public:
  virtual ~TFlashSystem() = default;
  virtual std::string SystemFolder() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Files matching the pattern in the folder and all its subfolders.
  virtual std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) = 0;
  // The 32-bit major-and-minor file version; none without version information.
  virtual std::optional<uint32_t> FileVersion(const std::string& path) = 0;
  virtual bool CopyFileOver(const std::string& from, const std::string& to) = 0;
  // Loads the library and calls its DllRegisterServer; true when the entry point was called.
  virtual bool RegisterServer(const std::string& path) = 0;
  // Other failures than an unregistered class raise.
  virtual TFlashCreate CreateControl(std::unique_ptr<TFlashControl>& control) = 0;
  virtual std::vector<uint8_t> ReadSwfRect(const std::string& movie) = 0;
};

struct TFlashSettings {
  bool autoSize = false;
  bool autoRegisterFlash = true;
  bool autoScale = true;
  bool loop = false;
};

// The frame's movie logic; the frame owns one and acts on its answers.
class TFlashPlayer {
 public:
  explicit TFlashPlayer(TFlashSystem& system) : system_(system) {}
  TFlashSettings settings;

  bool RegisterFlash(const std::string& ocxPath);
  bool CreateFlash(const std::string& movie, const std::string& ocxPath);
  // False when no usable control plays the movie (the frame then shows its message). A
  // movie size read for AutoSize goes to clientSize.
  struct TLoaded {
    bool playing = false;
    std::optional<std::pair<int, int>> clientSize;
  };
  TLoaded LoadMovie(const std::string& movie, const std::string& ocxPath);
  void Play();
  void Stop();
  TFlashControl* Control() const { return control_.get(); }

 private:
  std::optional<uint32_t> HighestInstalledVersion();
  TFlashSystem& system_;
  std::unique_ptr<TFlashControl> control_;
};

// Path of the Flash control the setup carries (the dialog binding sets it).
extern std::string FlashOcxPath;

}  // namespace ui
