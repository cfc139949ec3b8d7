// Geometry of the glass-aware controls, platform-neutral: where a form's glass lies, and how
// a glowing label is sized and where its text goes.
#pragma once

namespace ui {

struct TBounds {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TBounds&) const = default;
};

// A form's extended glass frame: margins into the client area, or the whole of it.
struct TGlassFrame {
  bool enabled = false;
  bool sheet = false;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// True when the control (in client coordinates) reaches into the glass part of a client area of
// the given size: anywhere on a sheet of glass, else outside the inner rectangle the four margins
// leave.
bool LiesOnGlass(const TBounds& control, int clientWidth, int clientHeight, const TGlassFrame& glass);

// The glow's margin: GlowSize / 2 rounded up, plus 1, when the glow is active; else 0.
int GlowMargin(bool glow, int glowSize);

enum class THorzAlign { Left, Right, Center };
enum class TVertLayout { Top, Center, Bottom };

// Automatic sizing of a glowing label: the margin added last time comes off, the label takes
// its text's size (right-aligned ones keep their right edge, word-wrapped ones their width),
// then it grows by the new margin on every side.
TBounds GlowLabelBounds(const TBounds& current, int lastMargin, int textWidth, int textHeight,
                        THorzAlign align, bool wordWrap, int margin);

// Where the text moves inward by the margin: right for left alignment, left for right
// alignment, down for the top layout, up for the bottom layout.
void GlowTextOffset(int margin, THorzAlign align, TVertLayout layout, int& dx, int& dy);

}  // namespace ui
