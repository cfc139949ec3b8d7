// The start-up windows: the splash window with the setup's picture and the preparation window
// with its texts, logo and progress bar, as the entry drives them (no message loop runs).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/EngineMessages.h"
#include "core/SetupEntry.h"
#include "app/uSetupInit_w32.h"
#include "app/uSetupSplash_w32.h"
#include "ui/Screenshot_w32.h"
#include "core/tests/w32_temp_dir.h"

namespace {

// CREATE_ALWAYS replaces an existing file, which lets a test write a second picture over the
// first. A failed assertion here leaves only this helper; the calling test runs on.
void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD n = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

// Appends the low bytes of v, lowest first, as the .bmp header wants its numbers: 54 in 4 bytes
// becomes 54, 0, 0, 0. At most 4 bytes may be asked for, since a larger shift of a 32-bit value is
// undefined.
void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(char(v >> (8 * i)));
}

// Four colours, one a quadrant: a picture shown upside down or mirrored shows them elsewhere.
const COLORREF kQuadrants[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
// The lower half adds 2 and the right half adds 1. In a 40 x 30 picture the point 37, 27 gives 2 +
// 1 = 3, the last colour.
COLORREF QuadrantAt(int x, int y, int w, int h) { return kQuadrants[(y >= h / 2) * 2 + (x >= w / 2)]; }

// A 24-bit .bmp file, rows bottom-up as the format stores them.
std::string QuadrantBmp(int w, int h) {
  // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and are stored in 12, while 40
  // pixels take 120 and need no padding.
  const int stride = (w * 3 + 3) & ~3;
  std::string s = "BM";
  // The two headers take 14 + 40 = 54 bytes, so the pixels start at offset 54 and a 40 x 30 file
  // is 54 + 120 * 30 = 3654 bytes long.
  PutLe(s, 54 + stride * h, 4);
  PutLe(s, 0, 4);
  PutLe(s, 54, 4);
  PutLe(s, 40, 4);
  PutLe(s, w, 4);
  PutLe(s, h, 4);
  PutLe(s, 1, 2);
  PutLe(s, 24, 2);
  // Zero in these six fields means uncompressed pixels, no stated image size or resolution, and no
  // palette.
  for (int i = 0; i < 6; ++i) PutLe(s, 0, 4);
  // A positive height in the header means that the bottom row comes first, hence the loop from the
  // last row up.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const COLORREF c = QuadrantAt(x, y, w, h);
      // The format stores blue, green, red; the PNG helper below passes red, green, blue.
      s += {char(GetBValue(c)), char(GetGValue(c)), char(GetRValue(c))};
    }
    s.append(stride - w * 3, '\0');
  }
  return s;
}

std::string SolidPng(int w, int h, COLORREF c) {
  std::vector<unsigned char> rgb;
  for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
  return ui::EncodePngRgb(w, h, rgb.data());
}

// Screen pixels at points of a window's client area. Other test programs share the display and
// centre their windows too, so the window is moved to the screen's bottom-right corner (its place
// is checked before), put on top, and the check is repeated a few times.
bool ShowsColours(HWND w, const std::vector<std::pair<POINT, COLORREF>>& probes, std::string& why) {
  RECT r;
  GetWindowRect(w, &r);
  const int x = GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left) - 4;
  const int y = GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top) - 4;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Size and activation stay as they are; only the place and the topmost order change. This is
    // repeated in each attempt because another window may have come to the front meanwhile.
    SetWindowPos(w, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // RDW_UPDATENOW paints before the call returns. Without it the paint message would wait for a
    // message loop, and none runs here.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The device context of the whole screen shows what is really visible, including a foreign
    // window on top, so the points are converted to screen coordinates first.
    HDC screen = GetDC(nullptr);
    // Emptied for each attempt, so that on failure the caller gets only the points that were wrong
    // in the last one.
    why.clear();
    for (const auto& [pt, want] : probes) {
      POINT p = pt;
      ClientToScreen(w, &p);
      const COLORREF got = GetPixel(screen, p.x, p.y);
      if (got != want) why.append(" at ").append(std::to_string(pt.x)).append(",").append(std::to_string(pt.y));
    }
    ReleaseDC(nullptr, screen);
    if (why.empty()) return true;
    // Twenty attempts with this pause give a covered window about two seconds to come free.
    Sleep(100);
  }
  return false;
}

std::string Text(HWND w) {
  char buf[300] = {0};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

// Reads the window's own style bit. IsWindowVisible would also ask the parents, and the children
// are checked while their parent is still hidden.
bool StyleVisible(HWND w) { return (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) != 0; }

struct Children {
  std::vector<HWND> all;
};
BOOL CALLBACK CollectChild(HWND w, LPARAM p) {
  // TRUE keeps the enumeration going; FALSE would stop it after this child.
  reinterpret_cast<Children*>(p)->all.push_back(w);
  return TRUE;
}

// The child whose place in the parent's client area is x, y (the first when several are).
HWND ChildAt(HWND parent, int x, int y, const char* cls, DWORD style = 0) {
  Children c;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&c));
  for (HWND w : c.all) {
    RECT r;
    GetWindowRect(w, &r);
    // Passing 2 points converts both corners of the rectangle from screen coordinates to the
    // parent's client area.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    char name[64] = {0};
    GetClassNameA(w, name, sizeof name);
    // Class names are compared without case. All bits of style must be set in the child, so the
    // default 0 accepts any style.
    if (r.left == x && r.top == y && !lstrcmpiA(name, cls) && (GetWindowLongA(w, GWL_STYLE) & style) == style)
      return w;
  }
  return nullptr;
}

SIZE SizeOf(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return {r.right - r.left, r.bottom - r.top};
}

TEST(StartupWindows, SplashShowsThePictureCentredAndSizedToIt) {
  TempTree t("splash");
  TSetupSplash splash;
  ASSERT_NE(splash.Handle(), nullptr);
  const DWORD style = GetWindowLongA(splash.Handle(), GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER), 0u) << "borderless";
  // Both failures, a missing file and one that only begins like a bitmap, must return false and
  // leave the window hidden; the entry then goes on without a splash picture.
  EXPECT_FALSE(splash.LoadPicture(t.Path() + "missing.bmp"));
  WriteBytes(t.Path() + "broken.bmp", "BM not really a picture");
  EXPECT_FALSE(splash.LoadPicture(t.Path() + "broken.bmp"));
  EXPECT_FALSE(splash.Visible());

  WriteBytes(t.Path() + "setup.bmp", QuadrantBmp(40, 30));
  ASSERT_TRUE(splash.LoadPicture(t.Path() + "setup.bmp"));
  EXPECT_EQ(splash.Width(), 40);
  EXPECT_EQ(splash.Height(), 30);
  splash.CenterOnScreen();
  // The expected place uses the picture's size, so centring has to come after LoadPicture, the
  // order the entry keeps as well.
  EXPECT_EQ(splash.Left(), (GetSystemMetrics(SM_CXSCREEN) - 40) / 2);
  EXPECT_EQ(splash.Top(), (GetSystemMetrics(SM_CYSCREEN) - 30) / 2);
  EXPECT_FALSE(splash.Visible()) << "shown only when asked";
  splash.Show();
  splash.Repaint();
  EXPECT_TRUE(splash.Visible());
  std::string why;
  // One point lies near each corner, so each falls into a different quadrant and a flipped or
  // mirrored picture fails.
  EXPECT_TRUE(ShowsColours(splash.Handle(),
                           {{{2, 2}, kQuadrants[0]}, {{37, 2}, kQuadrants[1]}, {{2, 27}, kQuadrants[2]},
                            {{37, 27}, kQuadrants[3]}},
                           why))
      << why;
  splash.Hide();
  EXPECT_FALSE(splash.Visible());
}

class PreparationWindow : public ::testing::Test {
 protected:
  TempTree tree{"prepwin"};
  // SupportDir is a global that must be set before a test creates its TSetupInit. TearDown clears
  // it and restores the messages, so that neither the folder nor a loaded language reaches the
  // next test.
  void SetUp() override { SupportDir = tree.Path(); }
  void TearDown() override {
    SupportDir.clear();
    ResetEngineMessages();
  }
};

TEST_F(PreparationWindow, DesignOfTheGlassRoad) {
  // The test program carries no logo resource: the logo file already in the support folder
  // stays and is shown.
  const std::string logo = tree.Path() + "brambleworks.png";
  // Written before the window is created, because the constructed window is expected to have this
  // logo already.
  WriteBytes(logo, SolidPng(20, 12, RGB(255, 0, 255)));
  // A resource that does not exist must give false and leave no empty file behind.
  EXPECT_FALSE(WriteLogoResource("VORURU", tree.Path() + "other.png"));
  EXPECT_EQ(GetFileAttributesA((tree.Path() + "other.png").c_str()), INVALID_FILE_ATTRIBUTES);

  TSetupInit init;
  HWND w = init.Handle();
  ASSERT_NE(w, nullptr);
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 369);
  EXPECT_EQ(client.bottom, 89);
  EXPECT_EQ(Text(w), "Brambleworks Wizard");
  const DWORD style = GetWindowLongA(w, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, DWORD(WS_CAPTION));
  EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u) << "no border icons, fixed";
  EXPECT_FALSE(init.Visible());

  // Windows 7: the glow label and the logo instead of the plain label and icons.
  ASSERT_TRUE(init.HasAeroPngImage());
  HWND glow = ChildAt(w, 50, 10, "Static");
  HWND label = ChildAt(w, 56, 16, "Static");
  HWND picture = ChildAt(w, 16, 16, "Static", SS_OWNERDRAW);
  ASSERT_TRUE(glow && label && picture);
  EXPECT_TRUE(StyleVisible(glow));
  EXPECT_FALSE(StyleVisible(label));
  EXPECT_EQ(SizeOf(picture).cx, 20);
  EXPECT_EQ(SizeOf(picture).cy, 12);
  EXPECT_EQ(Text(label), "Brambleworks is preparing the Brambleworks Wizard which will install this application. "
                         "Please wait.");

  // The archive may replace the logo; loading it again takes the new picture's size.
  WriteBytes(logo, SolidPng(30, 14, RGB(0, 255, 255)));
  init.ReloadLogo();
  EXPECT_EQ(SizeOf(picture).cx, 30);
  EXPECT_EQ(SizeOf(picture).cy, 14);

  init.CenterOnScreen();
  init.Show();
  init.Repaint();
  EXPECT_TRUE(init.Visible());
  std::string why;
  // The logo starts at 16, 16. The second point, 44, 28, lies inside the new 30 x 14 picture but
  // outside the old 20 x 12 one, so it proves that the larger picture is drawn.
  EXPECT_TRUE(ShowsColours(w, {{{16 + 3, 16 + 3}, RGB(0, 255, 255)}, {{16 + 28, 16 + 12}, RGB(0, 255, 255)}}, why))
      << "the logo is drawn" << why;
  init.Hide();
  EXPECT_FALSE(init.Visible());
}

TEST_F(PreparationWindow, ShowingTakesTheTranslatedTexts) {
  std::string block;
  for (int i = 1; i <= kLanguageBlockLines; ++i)
    block += (i == 23 ? std::string("Assistant") : i == 24 ? std::string("Bitte warten") : std::string("x")) + "\r\n";
  ASSERT_EQ(LoadLanguageText(block, "English"), 1);
  TSetupInit init;
  ASSERT_NE(init.Handle(), nullptr);
  // The language is loaded before the window exists, yet the caption changes only with Show.
  EXPECT_EQ(Text(init.Handle()), "Brambleworks Wizard") << "until shown";
  init.Show();
  EXPECT_EQ(Text(init.Handle()), "Assistant");
  HWND glow = ChildAt(init.Handle(), 50, 10, "Static");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(Text(glow), "Bitte warten");
  HWND label = ChildAt(init.Handle(), 56, 16, "Static");
  ASSERT_NE(label, nullptr);
  EXPECT_NE(Text(label).find("is preparing"), std::string::npos) << "the plain label keeps its design text";
}

TEST_F(PreparationWindow, ProgressBarCountsTheLoadedDialogs) {
  TSetupInit init;
  HWND bar = ChildAt(init.Handle(), 16, 56, PROGRESS_CLASSA);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SizeOf(bar).cx, 337);
  EXPECT_EQ(SizeOf(bar).cy, 17);
  init.SetProgressRange(0, 3);
  init.SetProgressPosition(1);
  EXPECT_EQ(init.ProgressPosition(), 1);
  // Starts at 1 as the entry does, then takes one step for each of three dialogs: 2, 3, and a
  // fourth position that the bar holds at 3.
  for (int i = 0; i < 3; ++i) init.SetProgressPosition(init.ProgressPosition() + 1);
  EXPECT_EQ(init.ProgressPosition(), 3) << "the bar stops at its maximum";
  PBRANGE range{};
  // Asks the control itself, which fills the structure with both limits, so the range is checked
  // apart from the form's own methods.
  SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 3);
}

}  // namespace
