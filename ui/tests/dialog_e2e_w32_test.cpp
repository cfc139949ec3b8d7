// Dialog files read into a windowed form and shown: real windows with the designed classes,
// texts, places and fonts, pictures decoded from the file, and events fired by real messages.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/Components.h"
#include "ui/FormReader.h"
#include "ui/Pictures.h"

namespace ui::win {
namespace {

// Written where windows.h's GetObject macro is in force: the model's GetObject still answers.
TPersistent* FontOfComponent(TComponent* c) { return c->GetObject("Font"); }

}  // namespace
}  // namespace ui::win

#include "ui/Forms_w32.h"
#include "ui/StdCtrls_w32.h"

namespace ui::win {
namespace {

std::string ClassOf(HWND w) {
  char buf[64] = "";
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

std::string TextA(HWND w) {
  char buf[256] = "";
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

std::wstring TextW(HWND w) {
  wchar_t buf[256] = L"";
  GetWindowTextW(w, buf, 256);
  return buf;
}

// The place of a window in its parent's client area.
RECT PlaceInParent(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A solid-colour JPEG from libjpeg's encoder.
std::vector<uint8_t> SolidJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int x = 0; x < w; ++x) {
    row[3 * x] = r;
    row[3 * x + 1] = g;
    row[3 * x + 2] = b;
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(buf, buf + len);
  jpeg_destroy_compress(&c);
  free(buf);
  return out;
}

// Binary data in the text form: { hex }.
std::string HexBlock(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "{";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) s += "\n      ";
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s + "}";
}

// Picture.Data as the class library writes it: the graphic's class name, then its data
// (a JPEG image puts its size first).
std::vector<uint8_t> PictureData(const std::string& cls, const std::vector<uint8_t>& data, bool sized) {
  std::vector<uint8_t> out;
  out.reserve(1 + cls.size() + 4 + data.size());
  out.push_back(uint8_t(cls.size()));
  for (char ch : cls) out.push_back(uint8_t(ch));
  if (sized) {
    uint32_t n = uint32_t(data.size());
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(n >> (8 * k)));
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A temporary folder for dialog files, removed again.
struct TempDir {
  std::string path;
  TempDir() {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    path = std::string(tmp) + "ui_e2e_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
  }
  ~TempDir() {
    for (const std::string& f : files) DeleteFileA(f.c_str());
    RemoveDirectoryA(path.c_str());
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string f = path + "\\" + name;
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             std::streamsize(bytes.size()));
    files.push_back(f);
    return f;
  }
  std::vector<std::string> files;
};

// A form with a published handler that logs its calls, as TPoolTemplate publishes its own.
struct Dialog {
  TForm* form = new TForm(nullptr);
  std::vector<std::string> events;
  std::vector<std::string> trace;
  Dialog() {
    for (const char* h : {"Button1Click", "Edit1Change"}) {
      std::string name = h;
      form->PublishMethod(name, [this, name](TComponent* sender, TEventArgs&) {
        events.push_back(name + ":" + sender->Name());
      });
    }
  }
  ~Dialog() { delete form; }
  void Load(const std::string& path) {
    TReadOptions opts;
    opts.trace = [this](const std::string& l) { trace.push_back(l); };
    LoadDialogFileInto(*form, path, opts);
  }
  TControl* C(const char* name) { return dynamic_cast<TControl*>(form->FindComponent(name)); }
  HWND W(const char* name) { return C(name)->WindowHandle(); }
};

TEST(DialogFiles, TextFormDialogShowsRealWindowsAndFiresEvents) {
  std::string dir = std::string(ENGINE_TEST_DATA) + "/pictures/";
  std::vector<uint8_t> png = ReadBytes(dir + "rgb8.png");
  ASSERT_FALSE(png.empty());
  TBitmap32 expect = DecodePng(png.data(), png.size());
  std::vector<uint8_t> jpg = SolidJpeg(12, 10, 0, 0, 255);

  std::string text = R"(object Welcome: TPoolForm
  Left = 120
  Top = 90
  BorderStyle = bsDialog
  Caption = 'Caf'#233' '#8364
  ClientHeight = 240
  ClientWidth = 400
  Color = clBtnFace
  Font.Height = -11
  Font.Name = 'Tahoma'
  Position = poDesigned
  object Label1: TLabel
    Left = 8
    Top = 8
    Width = 200
    Height = 20
    Caption = 'Caf'#233' '#8364
  end
  object Panel1: TPanel
    Left = 8
    Top = 40
    Width = 250
    Height = 130
    TabOrder = 0
    object Image1: TImage
      Left = 4
      Top = 4
      Width = 7
      Height = 5
      Picture.Data = )" + HexBlock(PictureData("TPngImage", png, false)) + R"(
    end
    object Image2: TImage
      Left = 4
      Top = 40
      Width = 12
      Height = 10
      Picture.Data = )" + HexBlock(PictureData("TJPEGImage", jpg, true)) + R"(
    end
    object Edit1: TEdit
      Left = 30
      Top = 4
      Width = 150
      Height = 24
      Font.Height = -16
      Font.Name = 'Arial'
      Font.Style = [fsBold]
      ParentFont = False
      TabOrder = 0
      Text = 'C:\Program Files'
      OnChange = Edit1Change
    end
  end
  object Button1: TButton
    Left = 300
    Top = 200
    Width = 75
    Height = 25
    Caption = '&Next >'
    Default = True
    TabOrder = 1
    OnClick = Button1Click
  end
end
)";
  TempDir tmp;
  std::string file = tmp.Write("Welcome.dfm", FormTextToDialogFile(text));
  Dialog d;
  d.Load(file);
  EXPECT_TRUE(d.trace.empty()) << d.trace[0];
  EXPECT_EQ(d.form->Name(), "");
  // The model's texts are ANSI code page texts.
  EXPECT_EQ(d.form->GetStr("Caption"), "Caf\xE9 \x80");
  EXPECT_EQ(FontOfComponent(d.C("Edit1"))->GetStr("Name"), "Arial");

  d.form->Show();
  ProcessMessages();
  HWND fw = d.form->WindowHandle();
  ASSERT_TRUE(fw && IsWindowVisible(fw));
  // Caption through the A functions, and the same text as the system sees it.
  EXPECT_EQ(TextA(fw), "Caf\xE9 \x80");
  EXPECT_EQ(TextW(fw), L"Caf\u00E9 \u20AC");
  EXPECT_EQ(TextW(d.W("Label1")), L"Caf\u00E9 \u20AC");
  RECT fr, cr;
  GetWindowRect(fw, &fr);
  GetClientRect(fw, &cr);
  EXPECT_EQ(fr.left, 120);
  EXPECT_EQ(fr.top, 90);
  EXPECT_EQ(cr.right, 400);
  EXPECT_EQ(cr.bottom, 240);

  // Classes, parents and places.
  EXPECT_EQ(ClassOf(d.W("Button1")), "Button");
  EXPECT_EQ(ClassOf(d.W("Edit1")), "Edit");
  EXPECT_EQ(GetParent(d.W("Edit1")), d.W("Panel1"));
  EXPECT_EQ(GetParent(d.W("Button1")), fw);
  RECT er = PlaceInParent(d.W("Edit1"));
  EXPECT_EQ(er.left, 30);
  EXPECT_EQ(er.top, 4);
  EXPECT_EQ(er.right - er.left, 150);
  RECT br = PlaceInParent(d.W("Button1"));
  EXPECT_EQ(br.left, 300);
  EXPECT_EQ(br.top, 200);
  EXPECT_EQ(TextA(d.W("Edit1")), "C:\\Program Files");
  EXPECT_EQ(TextA(d.W("Button1")), "&Next >");

  // Fonts: the edit's own, the button the form's.
  LOGFONTA lf{};
  ASSERT_TRUE(GetObjectA(HFONT(SendMessageA(d.W("Edit1"), WM_GETFONT, 0, 0)), sizeof lf, &lf));
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_GE(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  ASSERT_TRUE(GetObjectA(HFONT(SendMessageA(d.W("Button1"), WM_GETFONT, 0, 0)), sizeof lf, &lf));
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_STREQ(lf.lfFaceName, "Tahoma");

  // Pictures decoded from the file and painted.
  auto* image = dynamic_cast<TImageControl*>(d.C("Image1"));
  ASSERT_NE(image, nullptr);
  const TBitmapData& pic = image->Picture();
  EXPECT_EQ(pic.Width(), 7);
  EXPECT_EQ(pic.Height(), 5);
  auto* image2 = dynamic_cast<TImageControl*>(d.C("Image2"));
  EXPECT_EQ(image2->Picture().Width(), 12);
  EXPECT_EQ(image2->Picture().Height(), 10);
  UpdateWindow(fw);
  RedrawWindow(fw, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ProcessMessages();
  HDC dc = GetDC(d.W("Panel1"));
  for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {6, 4}}) {
    uint32_t want = expect.At(x, y);
    COLORREF got = GetPixel(dc, 4 + x, 4 + y);
    EXPECT_EQ(got, RGB((want >> 16) & 255, (want >> 8) & 255, want & 255)) << x << "," << y;
  }
  COLORREF blue = GetPixel(dc, 4 + 6, 40 + 5);
  ReleaseDC(d.W("Panel1"), dc);
  EXPECT_LT(GetRValue(blue), 40);
  EXPECT_GT(GetBValue(blue), 200);

  // A click through real mouse messages reaches the handler named in the file. A posted click
  // can be lost while other test programs on the display change the active window, so a click
  // that fired nothing is tried again, a few times.
  HWND bw = d.W("Button1");
  for (int attempt = 0; attempt < 5 && d.events.empty(); ++attempt) {
    PostMessageA(bw, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageA(bw, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    ProcessMessages();
  }
  EXPECT_EQ(d.events, (std::vector<std::string>{"Button1Click:Button1"}));
  // Typing into the edit fires its change event and lands in the model.
  d.events.clear();
  SendMessageA(d.W("Edit1"), WM_SETTEXT, 0, LPARAM("D:\\Apps"));
  ProcessMessages();
  EXPECT_EQ(d.C("Edit1")->GetStr("Text"), "D:\\Apps");
  EXPECT_EQ(d.events, (std::vector<std::string>{"Edit1Change:Edit1"}));

  // The window is recreated at every display; what was read from the file stays.
  d.form->RecreateWnd();
  d.form->Show();
  ProcessMessages();
  EXPECT_EQ(TextA(d.form->WindowHandle()), "Caf\xE9 \x80");
  EXPECT_EQ(TextA(d.W("Edit1")), "D:\\Apps");
  EXPECT_EQ(dynamic_cast<TImageControl*>(d.C("Image1"))->Picture().Width(), 7);
}

TEST(DialogFiles, BinaryDialogFromAnIndependentWriterShows) {
  // kinds.dfm is written by tools/dfm_fixture.py: ANSI, wide and UTF-8 strings, a child
  // position prefix, a reference, and the root's client width.
  Dialog d;
  d.Load(std::string(ENGINE_TEST_DATA) + "/kinds.dfm");
  d.form->Show();
  ProcessMessages();
  HWND fw = d.form->WindowHandle();
  ASSERT_TRUE(fw && IsWindowVisible(fw));
  EXPECT_EQ(TextA(fw), "Welcome");
  RECT cr;
  GetClientRect(fw, &cr);
  EXPECT_EQ(cr.right, 500);
  EXPECT_EQ(TextA(d.W("Label1")), "Caf\xE9 \x80");  // the stream's ANSI bytes
  EXPECT_EQ(TextW(d.W("Label1")), L"Caf\u00E9 \u20AC");
  EXPECT_EQ(TextW(d.W("Edit1")), L"\u00FCber");      // a wide string
  EXPECT_EQ(TextA(d.W("Button1")).substr(0, 5), "Next ");
  EXPECT_EQ(ClassOf(d.W("Button1")), "Button");
  EXPECT_EQ(PlaceInParent(d.W("Button1")).left, 300);
  EXPECT_EQ(d.C("Label1")->GetRef("FocusControl"), d.C("Edit1"));
  // The child position puts the label first among the form's children.
  EXPECT_EQ(d.form->Children().front(), d.C("Label1"));
  EXPECT_EQ(SendMessageA(d.W("Memo1"), EM_GETLINECOUNT, 0, 0) >= 2, true);
  // Designed tree nodes (Items.Data and Items.NodeData) are items of the real tree.
  auto itemText = [](HWND tree, HTREEITEM item) {
    char buf[64] = "";
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(tree, TVM_GETITEMA, 0, LPARAM(&it));
    return std::string(buf);
  };
  HWND tv = d.W("TreeView1");
  EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 4);
  auto first = HTREEITEM(SendMessageA(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  EXPECT_EQ(itemText(tv, first), "Program");
  auto child = HTREEITEM(SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(first)));
  EXPECT_EQ(itemText(tv, child), "Help \x80");
  EXPECT_EQ(itemText(tv, HTREEITEM(SendMessageA(tv, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(first)))), "Extras");
  auto* tree = dynamic_cast<TTreeViewControl*>(d.C("TreeView1"));
  ASSERT_EQ(tree->Roots().size(), 2u);
  EXPECT_EQ(tree->Roots()[0]->children[0]->Path(), "Program\\Help \x80");
  HWND tv2 = d.W("TreeView2");
  EXPECT_EQ(SendMessageA(tv2, TVM_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(itemText(tv2, HTREEITEM(SendMessageA(tv2, TVM_GETNEXTITEM, TVGN_ROOT, 0))), "Caf\xE9");
}

}  // namespace
}  // namespace ui::win
