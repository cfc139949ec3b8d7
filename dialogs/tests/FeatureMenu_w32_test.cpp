// The shared pieces of the feature tree: the image list and the feature menu's items.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "dialogs/ImageListPool_w32.h"

namespace {

TEST(FeatureMenuPieces, ImageListAndMenuItemsInOrderWithTheirTexts) {
  TImageListPool pool;
  ASSERT_NE(pool.ImageList, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(pool.ImageList), kFeatureImageCount);
  int w = 0, h = 0;
  ASSERT_TRUE(ImageList_GetIconSize(pool.ImageList, &w, &h));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 16);

  ASSERT_NE(pool.Popup, nullptr);
  // The two hidden items are not in the menu; the separator sits between install and not.
  const char* texts[] = {"&Entire feature will be installed on local hard drive",
                         "Will be &installed on local hard drive", nullptr,
                         "Entire feature will be &unavailable"};
  ASSERT_EQ(GetMenuItemCount(pool.Popup), 4);
  for (int i = 0; i < 4; ++i) {
    MENUITEMINFOA info{};
    char text[128] = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_BITMAP;
    info.dwTypeData = text;
    info.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(pool.Popup, UINT(i), TRUE, &info)) << i;
    if (texts[i] == nullptr) {
      EXPECT_TRUE(info.fType & MFT_SEPARATOR) << i;
      continue;
    }
    EXPECT_EQ(std::string(text), texts[i]) << i;
    EXPECT_NE(info.hbmpItem, nullptr) << i;  // each item shows its picture
  }
}

}  // namespace
