// The start-up windows' common ground (a top-level window of our own class, its place and
// repaint), the picture loader they share, and the splash window: borderless, holding one
// picture ("setup.bmp" beside the executable) at 0, 0, sized to the picture.
#pragma once

#include <windows.h>

#include <string>

#include "ui/Controls_w32.h"

// Reads a picture file (PNG, BMP, ICO or JPEG, told by its signature). False when the file
// cannot be read or decoded; the picture is then left empty.
bool LoadPictureFile(const std::string& path, ui::win::TBitmapData& picture);

class TStartupWindow {
 public:
  TStartupWindow() = default;
  virtual ~TStartupWindow();
  TStartupWindow(const TStartupWindow&) = delete;
  TStartupWindow& operator=(const TStartupWindow&) = delete;

  HWND Handle() const { return FHandle; }
  bool Visible() const { return FHandle && IsWindowVisible(FHandle); }
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetPosition(int left, int top);
  void CenterOnScreen();
  void Hide();
  // Paints the window and its children at once (no message loop runs during start-up).
  void Repaint();

 protected:
  // Creates the window (hidden) of a class registered once under className.
  void CreateHandle(const char* className, DWORD exStyle, DWORD style, const char* caption, int width,
                    int height);
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND FHandle = nullptr;

 private:
  static LRESULT CALLBACK StaticWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

class TSetupSplash : public TStartupWindow {
 public:
  TSetupSplash();
  // Loads the picture into Image and sizes the window to it. False when it cannot be read.
  bool LoadPicture(const std::string& path);
  void Show();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  ui::win::TBitmapData Image;
};
