// The splash window: borderless, holding one picture ("setup.bmp" beside the executable) at 0, 0,
// sized to the picture.
#pragma once

#include <windows.h>

#include <string>

class TSetupSplash {
 public:
  TSetupSplash();
  ~TSetupSplash();
  TSetupSplash(const TSetupSplash&) = delete;
  TSetupSplash& operator=(const TSetupSplash&) = delete;

  HWND Handle() const { return FHandle; }
  // Loads the bitmap into Image and sizes picture and window to it.
  bool LoadPicture(const std::string& path);
  bool Visible() const { return FHandle && IsWindowVisible(FHandle); }
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void CenterOnScreen();
  void Show();
  void Hide();
  void Repaint();

 private:
  HWND FHandle = nullptr;
  HWND Image = nullptr;
  HBITMAP FBitmap = nullptr;
};
