// A dialog file that holds every registered class, read into a windowed form and shown: each
// control gets a visible window that paints something, and a picture of the dialog is kept as
// a test artefact (folder: ENGINE_ARTIFACTS, else "artifacts" beside the test's bin folder).
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ui/Components.h"
#include "ui/FormReader.h"
#include "ui/FormStream.h"
#include "ui/Forms_w32.h"
#include "ui/Screenshot_w32.h"
#include "setup_resources_w32.h"

namespace ui::win {
namespace {

std::string ArtifactsDir() {
  if (const char* env = std::getenv("ENGINE_ARTIFACTS"); env && *env) return env;
  char exe[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir(exe, n);
  for (int up = 0; up < 2; ++up) dir = dir.substr(0, dir.find_last_of("\\/"));  // bin\x.exe
  return dir + "\\artifacts";
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "{";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) s += "\n      ";
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s + "}";
}

// The text form of a dialog with one object of every class in a grid; the tab sheet sits in
// the page control, the non-visual glass component at the top level.
std::string AllClassesText(const std::vector<uint8_t>& png) {
  std::string t = "object AllClasses: TPoolForm\n  BorderStyle = bsDialog\n  Caption = 'All classes'\n"
                  "  ClientHeight = 600\n  ClientWidth = 790\n  Position = poScreenCenter\n";
  // Classes without a caption of their own.
  static const std::set<std::string> noCaption = {
      "TVistaGlass", "TImage", "TAeroPngImage", "TRzFormShape", "TShape", "TBevel", "TTrackBar",
      "TProgressBar", "TUpDown", "TAnimate", "TGauge", "TListBox", "TCheckListBox", "TTreeView",
      "THTMLViewer", "TFileListBox", "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox",
      "TPTShellTree", "TPTShellList", "TPTShellCombo", "TPageControl", "TAeroBackButton",
      "TAeroPngButton"};
  int col = 0, row = 0;
  for (const std::string& cls : DialogControlClasses()) {
    if (cls == "TTabSheet") continue;
    std::string name = cls.substr(1) + "1";
    t += "  object " + name + ": " + cls + "\n";
    if (cls != "TVistaGlass") {
      t += "    Left = " + std::to_string(6 + col * 130) + "\n    Top = " + std::to_string(6 + row * 74) + "\n";
      t += "    Width = 124\n    Height = 68\n";
      if (++col == 6) col = 0, ++row;
    }
    if (cls == "TEdit" || cls == "TMaskEdit" || cls == "TComboBox" || cls == "TMemo" || cls == "TRichEdit")
      t += "    Text = '" + cls + "'\n";
    else if (!noCaption.count(cls))
      t += "    Caption = '" + cls + "'\n";
    if (cls == "TListBox" || cls == "TCheckListBox")
      t += "    Items.Strings = (\n      'one'\n      'two')\n";
    if (cls == "TAeroPngButton") t += "    PngImage.Data = " + Hex(png) + "\n";
    if (cls == "TImage" || cls == "TAeroPngImage" || cls == "TRzFormShape") {
      if (cls != "TAeroPngImage") t += "    Stretch = True\n";
      std::vector<uint8_t> data;
      data.push_back(uint8_t(9));
      for (char ch : std::string("TPngImage")) data.push_back(uint8_t(ch));
      data.insert(data.end(), png.begin(), png.end());
      t += std::string(cls == "TAeroPngImage" ? "    PngImage.Data = " : "    Picture.Data = ") + Hex(data) + "\n";
    }
    if (cls == "TProgressBar" || cls == "TTrackBar") t += "    Position = 40\n";
    if (cls == "TGauge") t += "    Progress = 40\n";
    if (cls == "TPageControl")
      t += "    object TabSheet1: TTabSheet\n      Caption = 'Sheet'\n    end\n";
    t += "  end\n";
  }
  return t + "end\n";
}

// The colours inside a window's rectangle, read from a picture of the whole dialog.
struct Picture {
  RECT at{};
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  explicit Picture(HWND top) {
    GetWindowRect(top, &at);
    w = at.right - at.left, h = at.bottom - at.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, at.left, at.top, SRCCOPY);
    GdiFlush();
    px.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(w) * h);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
  }
  size_t ColoursIn(HWND w) const {
    RECT r;
    GetWindowRect(w, &r);
    std::set<uint32_t> seen;
    for (int y = std::max(r.top, at.top); y < std::min(r.bottom, at.bottom); ++y)
      for (int x = std::max(r.left, at.left); x < std::min(r.right, at.right); ++x)
        seen.insert(px[size_t(y - at.top) * this->w + (x - at.left)] & 0xFFFFFF);
    return seen.size();
  }
};

TEST(AllClasses, DialogFileWithEveryClassShowsThemAllAndKeepsAPicture) {
  RegisterWindowedClasses();
  // The back button's pictures are setup.exe's.
  TSetupResourcesGlass glass;
  SetGlassSystem(&glass);
  struct Restore {
    ~Restore() { SetGlassSystem(nullptr); }
  } restore;
  std::ifstream in(std::string(ENGINE_TEST_DATA) + "/pictures/rgb8.png", std::ios::binary);
  std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(png.empty());
  std::vector<uint8_t> file = FormTextToDialogFile(AllClassesText(png));

  TForm form(nullptr);
  std::vector<std::string> trace;
  TReadOptions opts;
  opts.trace = [&](const std::string& l) { trace.push_back(l); };
  ReadDialogInto(form, file.data(), file.size(), opts);
  for (const std::string& l : trace) ADD_FAILURE() << l;
  ASSERT_EQ(form.ComponentCount(), int(DialogControlClasses().size()));

  form.Show();
  // Other test programs may show windows on the same display meanwhile: stay above them.
  SetWindowPos(form.WindowHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(form.WindowHandle());
  for (int i = 0; i < 20; ++i) {
    ProcessMessages();
    Sleep(20);
  }
  RedrawWindow(form.WindowHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ProcessMessages();
  // Other test programs may show windows on the same display meanwhile; a picture is taken
  // again until no control looks flat or a few seconds have passed.
  auto flat = [&](const Picture& p) {
    for (TComponent* k : form.Components()) {
      auto* c = dynamic_cast<TControl*>(k);
      if (c && c->HandleAllocated() && k->ClassName() != "TAnimate" && k->ClassName() != "TTabSheet" &&
          p.ColoursIn(c->WindowHandle()) < 2)
        return true;
    }
    return false;
  };
  Picture shot(form.WindowHandle());
  for (int tries = 0; tries < 50 && flat(shot); ++tries) {
    ProcessMessages();
    Sleep(100);
    RedrawWindow(form.WindowHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ProcessMessages();
    shot = Picture(form.WindowHandle());
  }

  int windows = 0;
  for (const std::string& cls : DialogControlClasses()) {
    if (cls == "TVistaGlass") continue;  // a component without a window of its own
    std::string name = cls == "TTabSheet" ? "TabSheet1" : cls.substr(1) + "1";
    auto* c = dynamic_cast<TControl*>(form.FindComponent(name));
    ASSERT_NE(c, nullptr) << cls << " is no control";
    EXPECT_EQ(c->ClassName(), cls);
    ASSERT_TRUE(c->HandleAllocated()) << cls << " has no window";
    EXPECT_TRUE(IsWindowVisible(c->WindowHandle())) << cls;
    // Something was painted: a control drawn in one flat colour shows nothing. An animation
    // without a clip is empty by design, and so is a tab sheet with no controls (its page
    // control draws the tab).
    if (cls != "TAnimate" && cls != "TTabSheet") {
      EXPECT_GE(shot.ColoursIn(c->WindowHandle()), 2u) << cls << " painted nothing";
    }
    ++windows;
  }
  EXPECT_EQ(windows, 43);

  std::string dir = ArtifactsDir();
  CreateDirectoryA(dir.c_str(), nullptr);
  std::string path = dir + "\\all_classes.png";
  ASSERT_TRUE(SaveWindowPng(form.WindowHandle(), path)) << path;
  std::ifstream saved(path, std::ios::binary);
  char sig[4] = {};
  saved.read(sig, 4);
  EXPECT_EQ(std::string(sig, 4), "\x89PNG");
  std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace
}  // namespace ui::win
