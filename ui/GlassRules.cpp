/*
 * Stateless integer geometry: it tests whether a control touches a form's glass, and sizes a
 * glowing label and shifts its text so the glow has room.
 */
#include "ui/GlassRules.h"

namespace ui {

bool LiesOnGlass(const TBounds& c, int clientWidth, int clientHeight, const TGlassFrame& g) {
  if (!g.enabled || c.width <= 0 || c.height <= 0) return false;
  const int right = c.left + c.width, bottom = c.top + c.height;
  // A control wholly outside the client area is never on glass, not even on a sheet, so this test
  // comes first.
  if (right <= 0 || bottom <= 0 || c.left >= clientWidth || c.top >= clientHeight) return false;
  // Negative margins extend the glass over the whole client area.
  if (g.sheet || g.left < 0 || g.top < 0 || g.right < 0 || g.bottom < 0) return true;
  return c.left < g.left || c.top < g.top || right > clientWidth - g.right ||
         bottom > clientHeight - g.bottom;
}

int GlowMargin(bool glow, int glowSize) {
  if (!glow || glowSize <= 0) return 0;
  // Size 4 gives 5 / 2 + 1 = 3, size 5 gives 4.
  return (glowSize + 1) / 2 + 1;
}

TBounds GlowLabelBounds(const TBounds& current, int lastMargin, int textWidth, int textHeight,
                        THorzAlign align, bool wordWrap, int margin) {
  TBounds b{current.left + lastMargin, current.top + lastMargin, current.width - 2 * lastMargin,
            current.height - 2 * lastMargin};
  if (!wordWrap) {
    // b.width is still the old width here, so the right edge stays put; this must precede the next
    // assignment.
    if (align == THorzAlign::Right) b.left += b.width - textWidth;
    b.width = textWidth;
  }
  b.height = textHeight;
  return {b.left - margin, b.top - margin, b.width + 2 * margin, b.height + 2 * margin};
}

void GlowTextOffset(int margin, THorzAlign align, TVertLayout layout, int& dx, int& dy) {
  dx = align == THorzAlign::Left ? margin : align == THorzAlign::Right ? -margin : 0;
  dy = layout == TVertLayout::Top ? margin : layout == TVertLayout::Bottom ? -margin : 0;
}

}  // namespace ui
