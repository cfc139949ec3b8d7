// The pictures of the feature tree and its menu, drawn here rather than carried as resources
// (a few hundred bytes of code instead of bitmaps in setup.exe). Platform-neutral.
#pragma once

#include "ui/Pictures.h"

inline constexpr int kFeatureImageWidth = 32;
inline constexpr int kFeatureImageHeight = 16;

// Picture number index (TFeatureImage, dialogs/FeatureMenu.h): 32 x 16 pixels, transparent
// (alpha 0) around the drawing, every other pixel opaque.
ui::TBitmap32 FeatureImage(int index);
