/*
 * Tests the geometry behind the glow label and the glass frame with plain numbers, so no window is
 * needed.
 */
#include <gtest/gtest.h>

#include "ui/GlassRules.h"

namespace ui {
namespace {

// Half the size is rounded up before 1 is added: 9 gives 5 + 1 = 6 and 1 gives 2. A size of zero
// or less, or no glow, gives no margin.
TEST(GlassRules, GlowMargin) {
  struct Case {
    bool glow;
    int size, margin;
  } cases[] = {{true, 10, 6}, {true, 9, 6}, {true, 1, 2}, {true, 0, 0}, {true, -4, 0}, {false, 10, 0}};
  for (const Case& c : cases) EXPECT_EQ(GlowMargin(c.glow, c.size), c.margin) << c.glow << " " << c.size;
}

TEST(GlassRules, GlowLabelGrowsAndShrinksBack) {
  // The second argument is the margin already inside the given bounds, the last one the margin
  // wanted. Right-aligned, the edge stays at 40 + 75 = 115, so a 95-pixel text starts at 20. With
  // word wrap the height becomes 26 + 12 = 38.
  const TBounds plain{40, 30, 75, 13};
  // Switched on with GlowSize 10: 6 pixels more on every side.
  TBounds on = GlowLabelBounds(plain, 0, 75, 13, THorzAlign::Left, false, GlowMargin(true, 10));
  EXPECT_EQ(on, (TBounds{34, 24, 87, 25}));
  // Sized again with the glow on: no growth on growth.
  EXPECT_EQ(GlowLabelBounds(on, 6, 75, 13, THorzAlign::Left, false, 6), on);
  // Switched off: back to the plain bounds.
  EXPECT_EQ(GlowLabelBounds(on, 6, 75, 13, THorzAlign::Left, false, 0), plain);
  // A longer text, right-aligned: the right edge stays.
  EXPECT_EQ(GlowLabelBounds(plain, 0, 95, 13, THorzAlign::Right, false, 0), (TBounds{20, 30, 95, 13}));
  // Word wrap keeps the width, takes the text's height.
  EXPECT_EQ(GlowLabelBounds(on, 6, 20, 26, THorzAlign::Left, true, 6), (TBounds{34, 24, 87, 38}));
}

TEST(GlassRules, GlowTextMovesInward) {
  struct Case {
    THorzAlign align;
    TVertLayout layout;
    int dx, dy;
  } cases[] = {
      {THorzAlign::Left, TVertLayout::Top, 6, 6},
      {THorzAlign::Right, TVertLayout::Bottom, -6, -6},
      {THorzAlign::Center, TVertLayout::Center, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at 99 shows that both outputs are written, even when the offset is 0.
    int dx = 99, dy = 99;
    GlowTextOffset(6, c.align, c.layout, dx, dy);
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, c.dy);
  }
}

TEST(GlassRules, WhereGlassLies) {
  // After the two flags come the left, top, right and bottom margins. In a client area of 400 by
  // 300, a bottom margin of 25 starts at 275, so a control from 280 to 300 lies on it.
  const TGlassFrame top{true, false, 0, 50, 0, 0};
  struct Case {
    const char* what;
    TBounds control;
    TGlassFrame glass;
    bool onGlass;
  } cases[] = {
      {"inside the top margin", {10, 10, 34, 34}, top, true},
      {"reaching into it", {10, 40, 34, 34}, top, true},
      {"below it", {10, 60, 34, 34}, top, false},
      {"frame off", {10, 10, 34, 34}, {false, true, 0, 50, 0, 0}, false},
      {"sheet of glass", {100, 100, 20, 20}, {true, true, 0, 0, 0, 0}, true},
      {"negative margin is a sheet", {100, 100, 20, 20}, {true, false, -1, 0, 0, 0}, true},
      {"bottom margin", {10, 280, 50, 20}, {true, false, 0, 0, 0, 25}, true},
      {"outside the client area", {500, 10, 20, 20}, top, false},
      {"no size", {10, 10, 0, 0}, top, false},
  };
  for (const Case& c : cases) EXPECT_EQ(LiesOnGlass(c.control, 400, 300, c.glass), c.onGlass) << c.what;
}

}  // namespace
}  // namespace ui
