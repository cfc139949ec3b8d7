// Properties that designers store in dialog files and that change what a page shows: read from
// the file into a shown form and checked on the real windows (fonts, styles, layout, pixels).
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/FormReader.h"
#include "ui/FormStream.h"
#include "ui/Forms_w32.h"
#include "ui/StdCtrls_w32.h"

namespace ui::win {
namespace {

// A form read from a dialog text and shown; every skipped property fails the test.
struct Page {
  TForm form{nullptr};
  explicit Page(const std::string& text) {
    RegisterWindowedClasses();
    std::vector<uint8_t> file = FormTextToDialogFile(text);
    TReadOptions opts;
    opts.trace = [](const std::string& l) { ADD_FAILURE() << l; };
    ReadDialogInto(form, file.data(), file.size(), opts);
    form.Show();
    ProcessMessages();
  }
  TControl* C(const char* name) { return dynamic_cast<TControl*>(form.FindComponent(name)); }
  // Re-creating a window gives it a new handle, so tests call this again after such a change. A
  // null control gives a null handle that ASSERT_NE can catch.
  HWND W(const char* name) {
    TControl* c = C(name);
    return c ? c->WindowHandle() : nullptr;
  }
};

// Both arguments are pasted in as whole lines and need their own indentation and final newline.
// The fixed client size of 400 by 300 is the base of the numbers in the layout test.
std::string Form(const std::string& body, const std::string& formProps = "") {
  return "object Dlg: TDlg\n  BorderStyle = bsDialog\n  Position = poDesigned\n  Left = 20\n"
         "  Top = 20\n  ClientWidth = 400\n  ClientHeight = 300\n" + formProps + body + "end\n";
}

// WM_GETFONT returns null for a window that still uses the system font, which fails here; the
// zero-filled structure then gives the caller defined values to compare.
LOGFONTA FontOfWindow(HWND w) {
  LOGFONTA lf{};
  HFONT f = reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0));
  EXPECT_TRUE(f && GetObjectA(f, sizeof lf, &lf));
  return lf;
}

// Label1 has no font of its own and shows what the form passes down, while Edit1 follows the form
// or overrides it. In the third row the form is Greek and the edit East European, so the edit's
// own charset has to win.
TEST(DialogProperties, FontCharsetAndQualityReachTheWindowsFonts) {
  struct Case {
    const char* formFont;  // the form's font (the controls follow it)
    const char* ownFont;   // the edit's own font
    int formCharset, editCharset, quality;
  } cases[] = {
      {"", "", DEFAULT_CHARSET, DEFAULT_CHARSET, DEFAULT_QUALITY},
      {"  Font.Charset = RUSSIAN_CHARSET\n", "", RUSSIAN_CHARSET, RUSSIAN_CHARSET, DEFAULT_QUALITY},
      {"  Font.Charset = GREEK_CHARSET\n  Font.Quality = fqClearType\n",
       "    Font.Charset = EASTEUROPE_CHARSET\n", GREEK_CHARSET, EASTEUROPE_CHARSET, CLEARTYPE_QUALITY},
      {"  Font.Charset = 204\n", "    Font.Charset = ANSI_CHARSET\n", RUSSIAN_CHARSET, ANSI_CHARSET,
       DEFAULT_QUALITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.formFont) + c.ownFont);
    // (A designer stores ParentFont = False beside a control's own font.)
    Page p(Form("  object Label1: TLabel\n    Left = 8\n    Top = 8\n    Caption = 'Text'\n  end\n"
                "  object Edit1: TEdit\n    Left = 8\n    Top = 40\n" +
                    std::string(c.ownFont) + (*c.ownFont ? "    ParentFont = False\n" : "") + "  end\n",
                c.formFont));
    EXPECT_EQ(FontOfWindow(p.W("Label1")).lfCharSet, c.formCharset);
    EXPECT_EQ(FontOfWindow(p.W("Label1")).lfQuality, c.quality);
    EXPECT_EQ(FontOfWindow(p.W("Edit1")).lfCharSet, c.editCharset);
  }
}

// The masked bits are compared as a whole, because most of these styles are values inside a field
// and not separate flags. ES_LEFT is zero, so expecting it proves that neither ES_CENTER nor
// ES_RIGHT is set.
TEST(DialogProperties, StylesOfLabelsEditsAndButtons) {
  constexpr LONG kCommandLink = 0xE, kDefCommandLink = 0xF, kSplitButton = 0xC;
  struct Case {
    const char* cls;
    const char* props;
    LONG mask, want;
  } cases[] = {
      {"TLabel", "", SS_ELLIPSISMASK, 0},
      {"TLabel", "EllipsisPosition = epEndEllipsis", SS_ELLIPSISMASK, SS_ENDELLIPSIS},
      {"TLabel", "EllipsisPosition = epPathEllipsis", SS_ELLIPSISMASK, SS_PATHELLIPSIS},
      {"TLabel", "EllipsisPosition = epWordEllipsis", SS_ELLIPSISMASK, SS_WORDELLIPSIS},
      {"TEdit", "", ES_CENTER | ES_RIGHT, ES_LEFT},
      {"TEdit", "Alignment = taRightJustify", ES_CENTER | ES_RIGHT, ES_RIGHT},
      {"TEdit", "Alignment = taCenter", ES_CENTER | ES_RIGHT, ES_CENTER},
      {"TMaskEdit", "Alignment = taRightJustify", ES_CENTER | ES_RIGHT, ES_RIGHT},
      {"TEdit", "NumbersOnly = True", ES_NUMBER, ES_NUMBER},
      {"TEdit", "", ES_NUMBER | ES_OEMCONVERT, 0},
      {"TEdit", "OEMConvert = True", ES_OEMCONVERT, ES_OEMCONVERT},
      {"TButton", "", BS_TYPEMASK, BS_PUSHBUTTON},
      {"TButton", "Style = bsCommandLink", BS_TYPEMASK, kCommandLink},
      {"TButton", "Style = bsCommandLink\n    Default = True", BS_TYPEMASK, kDefCommandLink},
      {"TButton", "Style = bsSplitButton", BS_TYPEMASK, kSplitButton},
      {"TButton", "Style = bsPushButton\n    Default = True", BS_TYPEMASK, BS_DEFPUSHBUTTON},
      {"TBitBtn", "Style = bsNew", BS_TYPEMASK, BS_PUSHBUTTON},
      {"TAeroButton", "Style = bsCommandLink", BS_TYPEMASK, BS_OWNERDRAW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.props);
    Page p(Form(std::string("  object C1: ") + c.cls +
                "\n    Left = 8\n    Top = 8\n    Width = 120\n    Height = 40\n"
                "    " + c.props + "\n  end\n"));
    HWND w = p.W("C1");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & c.mask, c.want);
    // A change at run time recreates the window with the new style.
    if (std::string(c.props).rfind("Alignment = ", 0) == 0) {
      // The handle is asked for again below, since w may belong to the destroyed window. Rows that
      // get here mask ES_CENTER | ES_RIGHT, and both bits must now be gone.
      p.C("C1")->SetPropText("Alignment", "taLeftJustify");
      EXPECT_EQ(GetWindowLongA(p.W("C1"), GWL_STYLE) & c.mask, ES_LEFT);
    }
  }
}

// The second texts of command links and edits, kept across window re-creation.
TEST(DialogProperties, CommandLinkHintAndEditTextHint) {
  constexpr UINT kGetNoteLength = 0x160B, kGetNote = 0x160A, kGetCueBanner = 0x1502;
  Page p(Form("  object Button1: TButton\n    Left = 8\n    Top = 8\n    Width = 240\n"
              "    Height = 60\n    Caption = 'Install'\n    Style = bsCommandLink\n"
              "    CommandLinkHint = 'Everything on this computer'\n  end\n"
              "  object Edit1: TEdit\n    Left = 8\n    Top = 80\n    TextHint = 'Folder'\n  end\n"));
  // The first round reads the windows as built from the file, the second those made by
  // RecreateWnd. Handles are looked up inside the loop because the old ones are no longer valid.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    HWND w = p.W("Button1");
    ASSERT_NE(w, nullptr);
    // The length leaves out the terminating null: the words and blanks make 10 + 1 + 2 + 1 + 4 + 1
    // + 8 = 27 characters.
    EXPECT_EQ(SendMessageW(w, kGetNoteLength, 0, 0), 27);
    wchar_t note[64] = L"";
    // On entry this is the buffer's size in characters, not bytes, so it has to match the length
    // of note.
    DWORD size = 64;
    SendMessageW(w, kGetNote, WPARAM(&size), LPARAM(note));
    EXPECT_EQ(std::wstring(note), L"Everything on this computer");
    wchar_t cue[64] = L"";
    SendMessageW(p.W("Edit1"), kGetCueBanner, WPARAM(cue), 64);
    EXPECT_EQ(std::wstring(cue), L"Folder");
    p.form.RecreateWnd();
    p.form.Show();
  }
}

// The colours a control paints into a bitmap of its own.
size_t ColoursPainted(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  // The negative height makes a top-down bitmap, and 32-bit rows have no padding, so the pixels
  // form one plain array.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  SendMessageA(w, WM_PRINTCLIENT, WPARAM(mem), PRF_CLIENT);
  // GDI may hold drawing calls back in a batch; without the flush the bits could be read before
  // the drawing reaches them.
  GdiFlush();
  std::set<uint32_t> seen;
  auto* px = static_cast<uint32_t*>(bits);
  // The top byte of a BI_RGB pixel carries no colour and is masked off, or equal colours could
  // count as different ones.
  for (int i = 0; i < r.right * r.bottom; ++i) seen.insert(px[i] & 0xFFFFFF);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return seen.size();
}

// With no bevel, a white background and no parent background, the caption is what adds a second
// colour: the count is 1 without it and at least 2 with it.
TEST(DialogProperties, PanelShowsItsCaptionOnlyWhenAsked) {
  struct Case {
    const char* show;
    bool painted;
  } cases[] = {{"", true}, {"    ShowCaption = True\n", true}, {"    ShowCaption = False\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show);
    Page p(Form("  object Panel1: TPanel\n    Left = 8\n    Top = 8\n    Width = 200\n"
                "    Height = 60\n    BevelOuter = bvNone\n    Color = clWhite\n"
                "    ParentBackground = False\n    Caption = 'WWWW'\n    Font.Height = -24\n" +
                std::string(c.show) + "  end\n"));
    EXPECT_EQ(ColoursPainted(p.W("Panel1")) > 1, c.painted);
  }
}

// Aligned controls keep their margins when AlignWithMargins is set, and a container's padding
// narrows the area its children are aligned in.
TEST(DialogProperties, AlignWithMarginsAndPadding) {
  Page p(Form(R"(  object Top1: TPanel
    Align = alTop
    Height = 40
    AlignWithMargins = True
    Margins.Left = 5
    Margins.Top = 6
    Margins.Right = 7
    Margins.Bottom = 4
  end
  object Top2: TPanel
    Align = alTop
    Height = 30
    Margins.Left = 20
  end
  object Left1: TPanel
    Align = alLeft
    Width = 50
    AlignWithMargins = True
  end
  object Client1: TPanel
    Align = alClient
    BevelOuter = bvNone
    Padding.Left = 9
    Padding.Bottom = 11
    object Inner1: TPanel
      Align = alClient
    end
  end
)",
              "  Padding.Left = 10\n  Padding.Top = 8\n  Padding.Right = 12\n  Padding.Bottom = 6\n"));
  // The form's padding leaves the area from 10, 8 to 388, 294. Top1 is inset by its margins to 15,
  // 14 and ends at 14 + 40 = 54; its bottom margin of 4 puts Top2 at 58. Top2 has a left margin
  // but not AlignWithMargins, so it starts at the plain edge 10.
  struct Case {
    const char* name;
    RECT want;  // left, top, right, bottom in the parent's client area
  } cases[] = {
      {"Top1", {15, 14, 381, 54}},  {"Top2", {10, 58, 388, 88}},
      {"Left1", {13, 91, 63, 291}}, {"Client1", {66, 88, 388, 294}},
      {"Inner1", {9, 0, 322, 195}},
  };
  // Left1 sets no margins and gets the default of 3: top 88 + 3 = 91, right 13 + 50 = 63, and
  // Client1 starts at 63 + 3 = 66. Client1 is 322 by 206, so the bottom padding of 11 ends Inner1
  // at 195.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = p.W(c.name);
    ASSERT_NE(w, nullptr);
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
  // A margin changed at run time moves the control at once.
  p.C("Top1")->SetOrd("Margins.Left", 25);
  RECT r;
  GetWindowRect(p.W("Top1"), &r);
  MapWindowPoints(nullptr, p.form.WindowHandle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 35);
}

// A fresh folder with a few files, current while a dialog file is read.
class FolderWithFiles {
 public:
  FolderWithFiles() {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // The process id keeps test processes that run at the same time apart. GetTempPathA ends its
    // result with a backslash, so none is added.
    path_ = std::string(tmp) + "dlgprops_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path_.c_str(), nullptr);
    CreateDirectoryA((path_ + "\\sub").c_str(), nullptr);
    // The files are created out of alphabetical order although the expected lists are sorted, and
    // the subfolder must not show up in them.
    for (const char* f : {"b.dat", "a.txt", "c.txt"}) {
      HANDLE h = CreateFileA((path_ + "\\" + f).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                             nullptr);
      CloseHandle(h);
    }
  }
  // RemoveDirectoryA removes only empty folders, so the contents go first. It also fails while the
  // folder is the current directory of the process.
  ~FolderWithFiles() {
    for (const char* f : {"b.dat", "a.txt", "c.txt"}) DeleteFileA((path_ + "\\" + f).c_str());
    RemoveDirectoryA((path_ + "\\sub").c_str());
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(DialogProperties, FileListWithoutDirectoryListsTheFolderCurrentWhenItWasRead) {
  FolderWithFiles folder;
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  struct Case {
    const char* props;
    std::vector<std::string> items;
  } cases[] = {{"", {"a.txt", "b.dat", "c.txt"}}, {"    Mask = '*.txt'\n", {"a.txt", "c.txt"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.props);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
    std::vector<uint8_t> file = FormTextToDialogFile(
        Form("  object FileListBox1: TFileListBox\n    Left = 8\n    Top = 8\n    Width = 150\n"
             "    Height = 100\n" + std::string(c.props) + "  end\n"));
    // Page is not used here, because the current directory has to change back between reading the
    // form and showing it.
    TForm form(nullptr);
    ReadDialogInto(form, file.data(), file.size());
    // With the old directory back before Show, a list that looked up the current directory late
    // would show the wrong files. This also lets the folder be removed at the end.
    SetCurrentDirectoryA(saved);  // the list keeps the folder it was read in
    form.Show();
    ProcessMessages();
    auto* list = dynamic_cast<TFileListBoxControl*>(form.FindComponent("FileListBox1"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(lstrcmpiA(list->Directory().c_str(), folder.Path().c_str()), 0) << list->Directory();
    EXPECT_EQ(list->Items(), c.items);
    EXPECT_EQ(SendMessageA(list->WindowHandle(), LB_GETCOUNT, 0, 0), LRESULT(c.items.size()));
  }
}

TEST(DialogProperties, FilterComboHasTheDefaultFilter) {
  struct Case {
    const char* props;
    std::vector<std::string> items;
    std::string mask;
  } cases[] = {
      {"", {"All files (*.*)"}, "*.*"},
      {"    Filter = 'Text files|*.txt|All|*.*'\n", {"Text files", "All"}, "*.txt"},
  };
  // A filter is a list of description and mask pairs split by '|'. The first pair is selected at
  // the start, so the second row expects the mask *.txt and the window text Text files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.props);
    Page p(Form("  object FilterComboBox1: TFilterComboBox\n    Left = 8\n    Top = 8\n" +
                std::string(c.props) + "  end\n"));
    auto* combo = dynamic_cast<TFilterComboBoxControl*>(p.C("FilterComboBox1"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Items(), c.items);
    EXPECT_EQ(combo->Mask(), c.mask);
    EXPECT_EQ(WindowText(combo->WindowHandle()), c.items[0]);
  }
}

}  // namespace
}  // namespace ui::win
