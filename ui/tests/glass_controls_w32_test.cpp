// The glass-aware controls read from a dialog file and shown under the system's plain road
// (no desktop composition), pictures checked through their own painting; the glass road chosen
// through the seam; the PNG button driven by real mouse messages; the Flash frame without a
// Flash control.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ui/Dib_w32.h"
#include "ui/FormReader.h"
#include "ui/FormStream.h"
#include "ui/Forms_w32.h"
#include "ui/Screenshot_w32.h"
#include "setup_resources_w32.h"

namespace ui::win {
namespace {

// Writes bytes in the text form's binary syntax, 32 to a line, with a break before the first;
// empty input gives {}. The cast to uint8_t keeps bytes from 0x80 up from turning into negative
// indexes.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "{";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) s += "\n      ";
    s += digits[uint8_t(bytes[i]) >> 4];
    s += digits[uint8_t(bytes[i]) & 15];
  }
  return s + "}";
}

// A solid-colour PNG (RGB, no alpha).
std::string SolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<unsigned char> rgb;
  for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {r, g, b});
  return EncodePngRgb(w, h, rgb.data());
}

// Answers the glass code's questions about the system from fields, so a test can pick a road
// whatever the machine offers. The defaults choose the plain road at 96 dots per inch.
struct Seam : TSetupResourcesGlass {
  bool themes = false, composition = false;
  int dpi = 96;
  bool ThemesActive() override { return themes; }
  bool CompositionEnabled() override { return composition; }
  bool VistaOrLater() override { return true; }
  int DpiX(HDC) override { return dpi; }
};

// Installs its seam for one scope and sets the pointer back to null at the end. Declare it before
// the Page: locals are destroyed in reverse order, so the form goes while the seam is still alive.
struct SeamInstalled {
  Seam seam;
  SeamInstalled() { SetGlassSystem(&seam); }
  ~SeamInstalled() { SetGlassSystem(nullptr); }
};

// Puts a test's controls through the path of a dialog file: text is built, turned into binary,
// read into the form and shown. Properties stand before child objects in the text, so formProps is
// placed ahead of body, although the constructor takes body first.
struct Page {
  TForm form{nullptr};
  explicit Page(const std::string& body, const std::string& formProps = "",
                const std::function<void(TForm&)>& beforeReading = nullptr) {
    RegisterWindowedClasses();
    // Handlers must be published here, before ReadDialogInto meets names such as OnClick =
    // Png1Click.
    if (beforeReading) beforeReading(form);
    std::string text = "object Dlg: TDlg\n  BorderStyle = bsDialog\n  Caption = 'Glass page'\n"
                       "  Position = poDesigned\n  Left = 10\n  Top = 10\n  ClientWidth = 420\n"
                       "  ClientHeight = 300\n  Color = clBtnFace\n" + formProps + body + "end\n";
    std::vector<uint8_t> file = FormTextToDialogFile(text);
    TReadOptions opts;
    // Whatever the reader traces counts as a test failure, so a page must be read without remarks.
    opts.trace = [](const std::string& l) { ADD_FAILURE() << l; };
    ReadDialogInto(form, file.data(), file.size(), opts);
    form.Show();
    ProcessMessages();
  }
  template <class T = TControl>
  T& C(const char* name) {
    auto* c = dynamic_cast<T*>(form.FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return *c;
  }
};

// The control's own painting, into a 32-bit bitmap: pixels as 0x00RRGGBB.
struct Painted {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  // Has the window draw itself into a memory bitmap through WM_PRINTCLIENT, so other windows on
  // the screen cannot change the result.
  explicit Painted(TControl& c) {
    HWND wnd = c.WindowHandle();
    RECT cr;
    GetClientRect(wnd, &cr);
    w = cr.right, h = cr.bottom;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = ui::CreateTopDownDib32(screen, w, h, &bits);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    SendMessageA(wnd, WM_PRINTCLIENT, WPARAM(mem), PRF_CLIENT);
    // GDI may batch drawing calls; the flush completes them before the bits are read directly.
    GdiFlush();
    // The bits belong to the bitmap, so they are copied out before DeleteObject.
    px.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(w) * h);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    ReleaseDC(nullptr, screen);
  }
  // Rows run from top to bottom without padding at 32 bits a pixel. The mask drops the top byte,
  // which is no part of the colour.
  uint32_t At(int x, int y) const { return px[size_t(y) * w + x] & 0xFFFFFF; }
};

std::string PngButton(const char* name, int left, const std::string& png, const std::string& extra = "") {
  return std::string("  object ") + name + ": TAeroPngButton\n    Left = " + std::to_string(left) +
         "\n    Top = 8\n" + extra + "    PngImage.Data = " + Hex(png) + "\n  end\n";
}

TEST(GlassControls, PlainRoadPaintsEveryGlassAwareClass) {
  SeamInstalled s;  // no themes, no composition: what Wine has
  const std::string red = SolidPng(20, 20, 255, 0, 0);
  Page p(PngButton("Png1", 8, red) + PngButton("Png2", 40, red, "    Enabled = False\n") +
         "  object Back1: TAeroBackButton\n    Left = 80\n    Top = 8\n  end\n"
         "  object Back2: TAeroBackButton\n    Left = 120\n    Top = 8\n    Enabled = False\n  end\n"
         "  object Aero1: TAeroButton\n    Left = 8\n    Top = 60\n    Width = 90\n    Height = 25\n"
         "    Caption = '&Next'\n  end\n"
         "  object Glow1: TGlowLabel\n    Left = 120\n    Top = 60\n    Caption = 'Glowing label'\n  end\n"
         "  object Img1: TAeroPngImage\n    Left = 8\n    Top = 100\n    Enabled = False\n"
         "    PngImage.Data = " + Hex(red) + "\n  end\n"
         "  object Img2: TAeroPngImage\n    Left = 40\n    Top = 100\n"
         "    PngImage.Data = " + Hex(red) + "\n  end\n");
  for (int i = 0; i < 5; ++i) ProcessMessages(), Sleep(20);

  // PNG buttons take their picture's size plus 2 on each side.
  auto& png1 = p.C<TAeroPngButtonControl>("Png1");
  EXPECT_EQ(png1.Width(), 24);
  EXPECT_EQ(png1.Height(), 24);
  Painted normal(png1);
  EXPECT_EQ(normal.At(12, 12), 0xFF0000u);
  EXPECT_EQ(png1.LastLook(), TAeroPngButtonControl::TLook::Own);
  // Without hot and down pictures: lighter by 20 under the mouse, darker by 20 when pressed.
  SendMessageA(png1.WindowHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(png1.MouseInside());
  // The expected numbers fit a lightness scale up to 255 on which pure red lies at 128. Lighter
  // gives 148, so green and blue become 2 * 148 - 255 = 41 = 0x29. Darker gives 108, so red
  // becomes 2 * 108 = 216 = 0xD8.
  EXPECT_EQ(Painted(png1).At(12, 12), 0xFF2929u);
  EXPECT_EQ(png1.LastLook(), TAeroPngButtonControl::TLook::Lighter);
  SendMessageA(png1.WindowHandle(), WM_KEYDOWN, VK_SPACE, 0);
  // The mouse is still inside, so the pressed look must win over the hot one.
  EXPECT_EQ(Painted(png1).At(12, 12), 0xD80000u);
  EXPECT_EQ(png1.LastLook(), TAeroPngButtonControl::TLook::Darker);
  SendMessageA(png1.WindowHandle(), WM_KEYUP, VK_SPACE, 0);
  SendMessageA(png1.WindowHandle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(png1.MouseInside());
  // Disabled without a disabled picture: the normal one in grey, round(0.3 * 255) = 77.
  auto& png2 = p.C<TAeroPngButtonControl>("Png2");
  Painted grey(png2);
  EXPECT_EQ(grey.At(12, 12), 0x4D4D4Du);
  EXPECT_EQ(png2.LastLook(), TAeroPngButtonControl::TLook::Greyed);

  // The back buttons: the program's 30-pixel pictures at 96 dots per inch.
  for (const char* name : {"Back1", "Back2"}) {
    auto& back = p.C<TAeroBackButtonControl>(name);
    EXPECT_EQ(back.Width(), 34) << name;
    EXPECT_EQ(back.Height(), 34) << name;
    EXPECT_EQ(back.Image(TAeroPngButtonControl::Normal).width, 30) << name;
    Painted b(back);
    EXPECT_EQ(back.LastLook(), TAeroPngButtonControl::TLook::Own) << name;
    // Pixel (1, 1) lies in the 2-pixel margin, (17, 17) in the middle of the picture.
    EXPECT_NE(b.At(17, 17), b.At(1, 1)) << name << " shows its picture";
  }

  // The owner-drawn button takes the plain drawing.
  auto& aero = p.C<TAeroButtonControl>("Aero1");
  EXPECT_EQ(GetWindowLongA(aero.WindowHandle(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  // RDW_UPDATENOW paints before the call returns, so LastDrawPath below reflects this drawing.
  RedrawWindow(aero.WindowHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(aero.LastDrawPath(), TAeroButtonControl::TDrawPath::Button);
  EXPECT_EQ(aero.Caption(), "&Next");
  // Becoming the default button keeps it owner-drawn.
  EXPECT_FALSE(aero.IsDefault());
  aero.SetBool("Default", true);
  EXPECT_TRUE(aero.IsDefault());
  // The default-button style shares the type bits with BS_OWNERDRAW, so setting it in the usual
  // way would end owner drawing.
  EXPECT_EQ(GetWindowLongA(aero.WindowHandle(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

  // A disabled PNG picture is drawn half transparent over the form's face colour.
  Painted faded(p.C("Img1")), full(p.C("Img2"));
  const uint32_t face = GetSysColor(COLOR_BTNFACE);
  const uint32_t faceBlue = (face >> 16) & 255;  // COLORREF is 0x00BBGGRR
  EXPECT_EQ(p.C("Img1").Width(), 20);
  EXPECT_EQ(full.At(10, 10), 0xFF0000u);
  const uint32_t f = faded.At(10, 10);
  // Half of the picture's red 255 and half of the face's red: a face red of 240 gives 247.5. The
  // picture has no blue, so a face blue of 240 gives 120. The tolerance of 2 leaves room for
  // rounding.
  EXPECT_NEAR(double((f >> 16) & 255), (255 + (face & 255)) / 2.0, 2.0);
  EXPECT_NEAR(double(f & 255), faceBlue / 2.0, 2.0);

  // The glow label grows by GlowSize / 2 + 1 on every side when the glow comes on, and back.
  auto& glow = p.C<TGlowLabelControl>("Glow1");
  const int l = glow.Left(), t = glow.Top(), w = glow.Width(), h = glow.Height();
  EXPECT_GT(w, 0);
  glow.SetBool("Glow", true);
  // The margin is 6, as a GlowSize of 10 gives: 10 / 2 + 1. The corner moves by 6 and each
  // dimension gains 12.
  EXPECT_EQ(glow.Left(), l - 6);
  EXPECT_EQ(glow.Top(), t - 6);
  EXPECT_EQ(glow.Width(), w + 12);
  EXPECT_EQ(glow.Height(), h + 12);
  glow.SetOrd("GlowSize", 4);
  // 4 / 2 + 1 = 3 on both sides. The growth counts from the plain width w, not from the already
  // grown one.
  EXPECT_EQ(glow.Width(), w + 6);
  glow.SetBool("Glow", false);
  EXPECT_EQ(glow.Left(), l);
  EXPECT_EQ(glow.Width(), w);
  EXPECT_EQ(glow.Height(), h);

  // A picture of the page for the records.
  for (int i = 0; i < 5; ++i) ProcessMessages(), Sleep(20);
  const char* env = std::getenv("ENGINE_ARTIFACTS");
  char exe[MAX_PATH];
  std::string dir(exe, GetModuleFileNameA(nullptr, exe, MAX_PATH));
  // Strips the program's name, then its folder: a program in C:\a\bin leaves C:\a, and the picture
  // lands in C:\a\artifacts unless ENGINE_ARTIFACTS names another folder.
  for (int up = 0; up < 2; ++up) dir = dir.substr(0, dir.find_last_of("\\/"));
  std::string folder = env && *env ? std::string(env) : dir + "\\artifacts";
  CreateDirectoryA(folder.c_str(), nullptr);
  EXPECT_TRUE(SaveWindowPng(p.form.WindowHandle(), folder + "\\glass_controls.png"));
}

TEST(GlassControls, BackButtonAt120DpiTakesTheLargerPictures) {
  SeamInstalled s;
  // Set before the page is built, so the control finds 120 dots per inch from the start.
  s.seam.dpi = 120;
  Page p("  object Back1: TAeroBackButton\n    Left = 8\n    Top = 8\n  end\n");
  auto& back = p.C<TAeroBackButtonControl>("Back1");
  EXPECT_EQ(back.Width(), 42);
  EXPECT_EQ(back.Height(), 42);
  EXPECT_EQ(back.Image(TAeroPngButtonControl::Hot).width, 38);
}

TEST(GlassControls, GlassRoadDrawsButtonsThroughTheBitmap) {
  struct Case {
    // Themes are on in both cases, so composition alone decides. OnGlass starts at 10, within the
    // 60-pixel top margin; Below starts at 200 and takes the plain drawing either way.
    bool composition;
    TAeroButtonControl::TDrawPath onTop, below;
  } cases[] = {
      {true, TAeroButtonControl::TDrawPath::Glass, TAeroButtonControl::TDrawPath::Button},
      {false, TAeroButtonControl::TDrawPath::Button, TAeroButtonControl::TDrawPath::Button},
  };
  for (const Case& c : cases) {
    SeamInstalled s;
    s.seam.themes = true;
    s.seam.composition = c.composition;
    Page p("  object OnGlass: TAeroButton\n    Left = 8\n    Top = 10\n    Caption = 'Top'\n  end\n"
           "  object Below: TAeroButton\n    Left = 8\n    Top = 200\n    Caption = 'Below'\n  end\n"
           "  object Pic: TAeroPngButton\n    Left = 200\n    Top = 10\n  end\n",
           "  GlassFrame.Enabled = True\n  GlassFrame.Top = 60\n");
    for (const char* name : {"OnGlass", "Below"})
      RedrawWindow(p.C(name).WindowHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(p.C<TAeroButtonControl>("OnGlass").LastDrawPath(), c.onTop) << c.composition;
    EXPECT_EQ(p.C<TAeroButtonControl>("Below").LastDrawPath(), c.below) << c.composition;
    // Double buffering is off exactly on glass.
    EXPECT_EQ(p.C("Pic").Bool("DoubleBuffered"), !c.composition) << c.composition;
    EXPECT_EQ(p.C("Below").Bool("DoubleBuffered"), true) << c.composition;
  }
}

// Installs no seam, as it checks properties and not drawing. The component's margins read and
// write the form's GlassFrame, while the values in the file, GlassTop 40 and SheetofGlass True,
// must leave the form's own 5 and False alone.
TEST(GlassControls, VistaGlassIsTheFormsGlassFrame) {
  Page p("  object Glass1: TVistaGlass\n    GlassTop = 40\n    SheetofGlass = True\n  end\n"
         "  object Edit1: TEdit\n    Left = 8\n    Top = 8\n  end\n"
         "  object Btn1: TButton\n    Left = 8\n    Top = 40\n  end\n"
         "  object Aero1: TAeroButton\n    Left = 8\n    Top = 80\n  end\n"
         "  object Panel1: TPanel\n    Left = 8\n    Top = 120\n  end\n",
         "  GlassFrame.Top = 5\n");
  TComponent& glass = *p.form.FindComponent("Glass1");
  // What the file gave the component while the form was read does not change the form.
  EXPECT_EQ(p.form.GetOrd("GlassFrame.Top"), 5);
  EXPECT_FALSE(p.form.GetBool("GlassFrame.SheetOfGlass"));
  // Its margins are the form's, both ways.
  EXPECT_EQ(glass.GetOrd("GlassTop"), 5);
  glass.SetOrd("GlassBottom", 30);
  glass.SetBool("SheetofGlass", true);
  EXPECT_EQ(p.form.GetOrd("GlassFrame.Bottom"), 30);
  EXPECT_TRUE(p.form.GetBool("GlassFrame.SheetOfGlass"));
  p.form.SetOrd("GlassFrame.Left", 7);
  EXPECT_EQ(glass.GetOrd("GlassLeft"), 7);

  // GlassEnabled switches the frame and the double buffering of the listed classes.
  const bool aeroBefore = p.C("Aero1").Bool("DoubleBuffered");
  struct Case {
    bool enabled;
  } cases[] = {{true}, {false}};
  // On comes first, then off, so the second round proves that buffering is switched back, and the
  // Tag check below starts from a disabled frame.
  for (const Case& c : cases) {
    glass.SetBool("GlassEnabled", c.enabled);
    EXPECT_EQ(glass.GetBool("GlassEnabled"), c.enabled);
    EXPECT_EQ(p.form.GetBool("GlassFrame.Enabled"), c.enabled);
    for (const char* name : {"Edit1", "Btn1", "Panel1"})
      EXPECT_EQ(p.C(name).Bool("DoubleBuffered"), c.enabled) << name;
    EXPECT_EQ(p.C("Aero1").Bool("DoubleBuffered"), aeroBefore);
  }
  // A form with Tag 1 keeps its frame.
  p.form.SetTag(1);
  glass.SetBool("GlassEnabled", true);
  EXPECT_TRUE(glass.GetBool("GlassEnabled"));
  // The component reports the new value, yet the frame and Edit1 stay as the last round left them:
  // off.
  EXPECT_FALSE(p.form.GetBool("GlassFrame.Enabled"));
  EXPECT_FALSE(p.C("Edit1").Bool("DoubleBuffered"));
}

// Runs windriver against this process while handling our messages.
int Drive(const std::string& args) {
  // Returns the driver's exit code, or -1 when it cannot be started; windriver.exe is expected
  // beside the test program.
  char exe[MAX_PATH];
  std::string dir(exe, GetModuleFileNameA(nullptr, exe, MAX_PATH));
  dir = dir.substr(0, dir.find_last_of("\\/"));
  std::string cmd = "\"" + dir + "\\windriver.exe\" --pid " + std::to_string(GetCurrentProcessId()) +
                    " --title \"Glass page\" " + args;
  STARTUPINFOA si{sizeof si};
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  // This thread owns the windows the driver acts on, so it must keep handling messages while it
  // waits. WAIT_OBJECT_0 + 1 means messages are queued; the end of the process, or 10 seconds
  // without either, leaves the loop.
  while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
    ProcessMessages();
  DWORD code = 0;
  // After a timeout the driver still runs and the code is STILL_ACTIVE, 259, so a caller expecting
  // 0 fails.
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (int i = 0; i < 10; ++i) ProcessMessages(), Sleep(10);
  return int(code);
}

TEST(GlassControls, PngButtonClicksOnlyWhenReleasedInside) {
  SeamInstalled s;
  // The handlers capture the counters by reference, so the counters are declared before the Page
  // and outlive it.
  int clicks = 0;
  int aeroClicks = 0;
  Page p(PngButton("Png1", 20, SolidPng(20, 20, 0, 128, 255), "    OnClick = Png1Click\n") +
             "  object Edit1: TEdit\n    Left = 20\n    Top = 60\n  end\n"
             "  object Aero1: TAeroButton\n    Left = 20\n    Top = 100\n    Caption = 'Go'\n"
             "    OnClick = Aero1Click\n  end\n",
         "", [&](TForm& f) {
           f.PublishMethod("Png1Click", [&](TComponent*, TEventArgs&) { ++clicks; });
           f.PublishMethod("Aero1Click", [&](TComponent*, TEventArgs&) { ++aeroClicks; });
         });
  // The owner-drawn push button still clicks as a button.
  ASSERT_EQ(Drive("--click Go"), 0);
  EXPECT_EQ(aeroClicks, 1);
  auto& b = p.C<TAeroPngButtonControl>("Png1");

  // The button is 24 pixels square: 60 to the right or 40 up leaves it, 3 and 2 can stay within.
  // Only a release inside counts as a click.
  struct Case {
    const char* what;
    const char* drag;
    int clicks;
  } cases[] = {
      {"pressed, moved out and released outside", "%TAeroPngButton:0 60 0", 0},
      {"pressed and released inside", "%TAeroPngButton:0 3 2", 1},
      {"moved out above", "%TAeroPngButton:0 0 -40", 0},
  };
  for (const Case& c : cases) {
    clicks = 0;
    ASSERT_EQ(Drive(std::string("--drag ") + c.drag), 0) << c.what;
    EXPECT_EQ(clicks, c.clicks) << c.what;
    // Whether or not it clicked, the release must end tracking and the pressed state.
    EXPECT_FALSE(b.Tracking()) << c.what;
    EXPECT_FALSE(b.Pressed()) << c.what;
    // Tests of other processes on the same display may hold the foreground, and a window of a
    // background process has no focus to take.
    if (GetForegroundWindow() == p.form.WindowHandle()) {
      EXPECT_EQ(GetFocus(), b.WindowHandle()) << c.what << ": a press takes the focus";
    }
  }

  // Space presses and clicks on release; Enter clicks at once.
  clicks = 0;
  SendMessageA(b.WindowHandle(), WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(b.Pressed());
  EXPECT_TRUE(b.Tracking());
  EXPECT_EQ(clicks, 0);
  SendMessageA(b.WindowHandle(), WM_KEYUP, VK_SPACE, 0);
  EXPECT_FALSE(b.Pressed());
  EXPECT_EQ(clicks, 1);
  // No key-up is sent: the count goes from 1 to 2 on the key press alone.
  SendMessageA(b.WindowHandle(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(clicks, 2);

  // A disabled button neither tracks nor clicks.
  b.SetEnabled(false);
  clicks = 0;
  ASSERT_EQ(Drive("--wait 300 --drag %TAeroPngButton:0 1 1"), 2);  // windriver waits for it to be enabled
  // The system gives no mouse input to a disabled window, but SendMessage reaches its procedure
  // all the same, so here the control itself must refuse.
  SendMessageA(b.WindowHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(b.WindowHandle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(b.Tracking());
}

TEST(GlassControls, FlashFrameWithoutAFlashControlShowsTheText) {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string folder = std::string(tmp) + "glass_flash_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string movie = folder + "movie.swf";
  // The length is given because the data holds zero bytes, at which a plain C string would end.
  const std::string header("FWS\x09\x20\0\0\0\x78\0\x05\x5F\0\0\x0F\xA0\0", 17);
  HANDLE h = CreateFileA(movie.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(h, header.data(), DWORD(header.size()), &n, nullptr);
  CloseHandle(h);
  // The path is shared state: it names a file this test never creates, and it is cleared at the
  // end so that later tests do not inherit it.
  FlashOcxPath = folder + "flash.ocx";  // carried by nobody
  Page p("  object Flash1: TFlashFrame\n    Left = 8\n    Top = 8\n    Width = 200\n    Height = 80\n"
         "    AutoSize = True\n  end\n");
  auto& frame = p.C<TFlashFrameControl>("Flash1");
  EXPECT_EQ(frame.Int("BevelOuter"), 0);
  EXPECT_TRUE(frame.Bool("AutoRegisterFlash"));
  frame.LoadMovie(movie, "Unable to play Flash movie");
  frame.Play();
  // The second argument of LoadMovie becomes the caption when the movie cannot be played.
  EXPECT_EQ(frame.Caption(), "Unable to play Flash movie");
  EXPECT_EQ(frame.FlashWindow(), nullptr);
  EXPECT_EQ(frame.Width(), 200);  // no movie: the designed size stays
  frame.Stop();
  // Nothing was put into the system folder for it.
  char sys[MAX_PATH];
  GetSystemDirectoryA(sys, MAX_PATH);
  EXPECT_EQ(GetFileAttributesA((std::string(sys) + "\\myflash.ocx").c_str()), INVALID_FILE_ATTRIBUTES);
  FlashOcxPath.clear();
  DeleteFileA(movie.c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
}  // namespace ui::win
