/*
 * Draws the small feature pictures pixel by pixel into a 32-bit bitmap with alpha. FeatureImage
 * starts a fresh painter, combines its drawing steps by index and moves the bitmap out, so nothing
 * is kept between calls. The steps use separate columns: drive or cross up to 14, branches 17 to
 * 22, arrow 24 to 28, and so parts combined in one picture do not overpaint each other.
 */
#include "dialogs/FeatureImages.h"

#include "dialogs/FeatureMenu.h"

namespace {

constexpr uint32_t kOutline = 0xFF404040, kBody = 0xFFC8C8C8, kShine = 0xFFFFFFFF,
                   kLamp = 0xFF00B000, kCross = 0xFFD01010, kInk = 0xFF000000, kSub = 0xFF3060C0;

struct TPainter {
  ui::TBitmap32 bmp;
  TPainter() {
    bmp.width = kFeatureImageWidth;
    bmp.height = kFeatureImageHeight;
    bmp.hasAlpha = true;
    // Zero is alpha 0, so whatever is not painted stays transparent; an unknown index returns this
    // empty picture.
    bmp.pixels.assign(size_t(bmp.width) * bmp.height, 0);
  }
  void Dot(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < bmp.width && y < bmp.height) bmp.pixels[size_t(y) * bmp.width + x] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, uint32_t c) {  // inclusive corners
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Dot(x, y, c);
  }
  void Frame(int x0, int y0, int x1, int y1, uint32_t c) {
    Fill(x0, y0, x1, y0, c);
    Fill(x0, y1, x1, y1, c);
    Fill(x0, y0, x0, y1, c);
    Fill(x1, y0, x1, y1, c);
  }
  // A hard drive: a flat box with a lit lamp.
  void Drive() {
    Fill(1, 5, 14, 11, kBody);
    Fill(2, 6, 13, 6, kShine);
    Frame(1, 5, 14, 11, kOutline);
    Fill(11, 9, 12, 9, kLamp);
  }
  // A red cross: not installed.
  void Cross() {
    // Two strokes, each two pixels wide, over rows 3 to 12: i = 0 paints columns 3-4 and 11-12, i
    // = 9 paints 12-13 and 2-3.
    for (int i = 0; i < 10; ++i) {
      Fill(3 + i, 3 + i, 4 + i, 3 + i, kCross);
      Fill(11 - i, 3 + i, 12 - i, 3 + i, kCross);
    }
  }
  // Two branches beside the picture: the same for everything below the feature.
  void Branches() {
    Fill(17, 2, 17, 12, kSub);
    Fill(18, 6, 19, 6, kSub);
    Fill(18, 12, 19, 12, kSub);
    Fill(20, 5, 22, 7, kSub);
    Fill(20, 11, 22, 13, kSub);
  }
  // A small arrow: the node opens a menu.
  void Arrow() {
    Fill(24, 7, 28, 7, kInk);
    Fill(25, 8, 27, 8, kInk);
    Dot(26, 9, kInk);
  }
};

}  // namespace

ui::TBitmap32 FeatureImage(int index) {
  TPainter p;
  switch (index) {
    case kFeatureImageAbsent: p.Cross(); p.Arrow(); break;
    case kFeatureImageInstalled: p.Drive(); p.Arrow(); break;
    case kFeatureImageUnavailable: p.Cross(); break;
    case kFeatureImageNoneWithSub: p.Cross(); p.Branches(); break;
    case kFeatureImageLocal: p.Drive(); break;
    case kFeatureImageEntireLocal: p.Drive(); p.Branches(); break;
    default: break;
  }
  // A member of a local is not moved implicitly; without std::move the pixels would be copied.
  return std::move(p.bmp);
}
