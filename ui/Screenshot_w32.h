// Screen and window pictures as PNG files, so a test or a reviewer can look at a dialog.
#pragma once
#include <windows.h>
#include <string>

namespace ui {

// Writes the given rectangle of the screen (the whole screen when rect is null) as a 24-bit PNG.
// Returns false when the screen cannot be read or the file cannot be written.
bool SaveScreenPng(const std::string& path, const RECT* rect = nullptr);

// The window's outer rectangle on the screen (the window is brought up to date first).
bool SaveWindowPng(HWND window, const std::string& path);

// PNG bytes of a top-down 24-bit RGB picture (3 bytes a pixel, rows of width*3 bytes).
std::string EncodePngRgb(int width, int height, const unsigned char* rgb);

}  // namespace ui
