// The preparation window shown while the setup prepares its wizard: a caption, the text of the
// engine's "preparing" message, the logo and a progress bar. Raw Win32 until the form layer's
// glass-aware controls take its place.
#pragma once

#include <windows.h>

#include <string>

#include "app/uSetupSplash_w32.h"

class TSetupInit : public TStartupWindow {
 public:
  TSetupInit();  // creates the hidden window and runs FormCreate
  ~TSetupInit() override;

  bool HasAeroPngImage() const { return AeroPngImage1 != nullptr; }
  void Show();  // runs FormShow, then shows the window
  void SetProgressRange(int minimum, int maximum);
  void SetProgressPosition(int position);
  int ProgressPosition() const;
  // Loads the logo file into AeroPngImage1 again (the resource archive may have replaced it).
  void ReloadLogo();

  // Design texts and sizes.
  static constexpr int kClientWidth = 369;
  static constexpr int kClientHeight = 89;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FormCreate();
  void FormShow();

  HFONT FFont = nullptr;
  HWND Image1 = nullptr, Image2 = nullptr, GlowLabel1 = nullptr, Label1 = nullptr;
  HWND ProgressBar = nullptr, AeroPngImage1 = nullptr;
  ui::win::TBitmapData FLogo;
  std::string FLogoPath;
};

// Writes the RCDATA resource `name` of this executable, whole, into a new file. False when the
// resource or the file is not there.
bool WriteLogoResource(const char* name, const std::string& path);
