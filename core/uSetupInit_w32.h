// The preparation window shown while the setup prepares its wizard: a caption, the text of the
// engine's "preparing" message, the logo and a progress bar. Raw Win32 until the form layer's
// glass-aware controls take its place.
#pragma once

#include <windows.h>

#include <string>

class TSetupInit {
 public:
  TSetupInit();  // creates the hidden window and runs FormCreate
  ~TSetupInit();
  TSetupInit(const TSetupInit&) = delete;
  TSetupInit& operator=(const TSetupInit&) = delete;

  HWND Handle() const { return FHandle; }
  bool HasAeroPngImage() const { return AeroPngImage1 != nullptr; }
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetPosition(int left, int top);
  void CenterOnScreen();
  void Show();  // runs FormShow, then shows the window
  void Hide();
  void Repaint();
  void SetProgressRange(int minimum, int maximum);
  void SetProgressPosition(int position);
  int ProgressPosition() const;
  // Loads the logo file into AeroPngImage1 again (the resource archive may have replaced it).
  void ReloadLogo();

  // Design texts and sizes.
  static constexpr int kClientWidth = 369;
  static constexpr int kClientHeight = 89;

 private:
  void FormCreate();
  void FormShow();

  HWND FHandle = nullptr;
  HFONT FFont = nullptr;
  HWND Image1 = nullptr, Image2 = nullptr, GlowLabel1 = nullptr, Label1 = nullptr;
  HWND ProgressBar = nullptr, AeroPngImage1 = nullptr;
  std::string FLogoPath;
};

// Writes the RCDATA resource `name` of this executable, whole, into a new file. False when the
// resource or the file is not there.
bool WriteLogoResource(const char* name, const std::string& path);
