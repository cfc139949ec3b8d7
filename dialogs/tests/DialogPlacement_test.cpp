#include <gtest/gtest.h>

#include "dialogs/uDlgAPI.h"

namespace {

TEST(DialogPlacement, SameSizeFollowsTheLastPageOtherSizesAreCentred) {
  TDialogPlacement p;
  struct Step {
    int w, h;          // page size
    int movedX, movedY;  // where the page was left afterwards
    bool centre;
    int left, top;     // expected when not centred
  } steps[] = {
      {400, 300, 10, 20, true, 0, 0},    // first page: always centred
      {400, 300, 15, 25, false, 10, 20},  // same size: where the first was left
      {500, 300, 30, 40, true, 0, 0},    // other width: centred, new reference
      {500, 300, 31, 41, false, 30, 40},
      {500, 301, 0, 0, true, 0, 0},      // other height
      {400, 300, 0, 0, true, 0, 0},      // the old size is no reference any more
  };
  for (const Step& s : steps) {
    TDialogPlacement::TDecision d = p.Place(s.w, s.h);
    EXPECT_EQ(d.centre, s.centre) << s.w << "x" << s.h;
    if (!s.centre) {
      EXPECT_EQ(d.left, s.left);
      EXPECT_EQ(d.top, s.top);
    }
    EXPECT_FALSE(p.RecenterNextDialog);
    EXPECT_EQ(p.LastDialogWidth, s.w);
    EXPECT_EQ(p.LastDialogHeight, s.h);
    p.Remember(s.movedX, s.movedY);
  }
  p.RecenterNextDialog = true;
  EXPECT_TRUE(p.Place(400, 301).centre);
}

TEST(DialogOsTests, VersionRules) {
  struct Case {
    unsigned major, minor;
    bool older, xp, seven;
  } cases[] = {{4, 10, true, false, false}, {5, 0, true, false, false}, {5, 1, true, true, false},
               {5, 2, true, true, false},   {6, 0, false, true, false}, {6, 1, false, true, true},
               {6, 2, false, true, true},   {10, 0, false, true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsOlderThanVersion6(c.major), c.older) << c.major << "." << c.minor;
    EXPECT_EQ(IsXPOrLaterVersion(c.major, c.minor), c.xp) << c.major << "." << c.minor;
    EXPECT_EQ(Is7OrLaterVersion(c.major, c.minor), c.seven) << c.major << "." << c.minor;
  }
  // Glass: version 6 and an enabled frame, then composition (or themes when it is ignored).
  EXPECT_FALSE(GlassUsableFor(5, true, false, true, true));
  EXPECT_FALSE(GlassUsableFor(6, false, false, true, true));
  EXPECT_TRUE(GlassUsableFor(6, true, false, true, false));
  EXPECT_FALSE(GlassUsableFor(6, true, false, false, true));
  EXPECT_TRUE(GlassUsableFor(6, true, true, false, true));
  EXPECT_FALSE(GlassUsableFor(6, true, true, true, false));
}

}  // namespace
