/*
 * Builds and shows the About message box and, behind a key combination, a second modal dialog made
 * from an in-memory template. ShowAboutBox reads the keys twice, first to choose the text and
 * again once the box has closed. ShowMemorialForm keeps a TMemorialData on its stack and passes
 * its address to MemorialProc, which creates the brush and, through Layout, the fonts. These are
 * deleted after the dialog call has returned.
 */
#include "dialogs/AboutBox_w32.h"

#include <string>

#include "core/OsFunctions_w32.h"
#include "dialogs/DialogTemplate_w32.h"
#include "dialogs/Progress.h"

const char* const kAboutCaption = "Brambleworks Wizard";

namespace {

const char* const kNotice =
    "The setup engine that runs this installation.\r\n"
    "All rights reserved.";
const char* const kRememberedName = "Elsa Marwood";
const char* const kRememberedDates = "12 March 1931 - 4 June 2008";

// TQuorbix, as designed: client area and pieces in pixels.
constexpr int kClientWidth = 369, kClientHeight = 182;
// RGB puts red in the lowest byte, so EC, F6, F9 gives the value 0x00F9F6EC.
const COLORREF kBackground = RGB(0xEC, 0xF6, 0xF9);  // $F9F6EC
enum : WORD { kNameLabel = 100, kDateLabel = 101 };
// Written as origin plus size; the right and bottom edges are exclusive, so this one covers x 16
// to 142.
const RECT kPicture1{16, 16, 16 + 127, 16 + 119};
const RECT kPicture2{144, 32, 144 + 215, 32 + 87};

struct TMemorialData {
  HBRUSH background = nullptr;
  HFONT font = nullptr, bold = nullptr;
};

// The negative height asks for character height rather than cell height: 8 points at 96 dpi is
// -MulDiv(8, 96, 72) = -11. The caller owns the font.
HFONT TahomaFont(HWND dlg, bool bold) {
  HDC dc = GetDC(dlg);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(dlg, dc);
  return CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
}

// Runs once, from WM_INITDIALOG, and replaces the template's placeholder sizes with pixel
// positions.
void Layout(HWND dlg, TMemorialData& data) {
  data.font = TahomaFont(dlg, false);
  data.bold = TahomaFont(dlg, true);
  SendDlgItemMessageA(dlg, kNameLabel, WM_SETFONT, WPARAM(data.bold), FALSE);
  SendDlgItemMessageA(dlg, kDateLabel, WM_SETFONT, WPARAM(data.font), FALSE);
  SetWindowPos(GetDlgItem(dlg, kNameLabel), nullptr, 37, 136, 300, 16, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(GetDlgItem(dlg, kDateLabel), nullptr, 30, 152, 300, 16, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r{0, 0, kClientWidth, kClientHeight};
  // Grows the wanted client area by frame and caption. Left and top turn negative, so the window
  // size is the difference of the edges.
  AdjustWindowRectEx(&r, DWORD(GetWindowLongA(dlg, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongA(dlg, GWL_EXSTYLE)));
  const int w = r.right - r.left, h = r.bottom - r.top;
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Without an owner the dialog is centred on the primary screen.
  if (HWND owner = GetWindow(dlg, GW_OWNER)) GetWindowRect(owner, &around);
  const int x = around.left + (around.right - around.left - w) / 2;
  const int y = around.top + (around.bottom - around.top - h) / 2;
  SetWindowPos(dlg, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE);
}

// The two pictures, stretched into their places: the program's icon and a quiet band of
// the form's own colours.
void PaintPictures(HWND dlg) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dlg, &ps);
  // LoadIconA returns shared icons, so neither one is destroyed here.
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
  if (!icon) icon = LoadIconA(nullptr, IDI_APPLICATION);
  DrawIconEx(dc, kPicture1.left, kPicture1.top, icon, kPicture1.right - kPicture1.left,
             kPicture1.bottom - kPicture1.top, 0, nullptr, DI_NORMAL);
  const int bands = 16, height = kPicture2.bottom - kPicture2.top;
  for (int i = 0; i < bands; ++i) {
    // Multiplying before dividing makes neighbouring bands meet without gaps: for a height of 87
    // the first covers 0 to 5, the second 5 to 10 and the last 81 to 87.
    RECT band{kPicture2.left, kPicture2.top + height * i / bands, kPicture2.right,
              kPicture2.top + height * (i + 1) / bands};
    HBRUSH b = CreateSolidBrush(RGB(0xEC - 4 * i, 0xF6 - 3 * i, 0xF9 - i));
    FillRect(dc, &band, b);
    DeleteObject(b);
  }
  FrameRect(dc, &kPicture2, HBRUSH(GetStockObject(GRAY_BRUSH)));
  EndPaint(dlg, &ps);
}

INT_PTR CALLBACK MemorialProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG stores the pointer; messages such as WM_SETFONT arrive before that.
  auto* data = reinterpret_cast<TMemorialData*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      data = reinterpret_cast<TMemorialData*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, LONG_PTR(lp));
      data->background = CreateSolidBrush(kBackground);
      Layout(dlg, *data);
      SetDlgItemTextA(dlg, kNameLabel, kRememberedName);
      SetDlgItemTextA(dlg, kDateLabel, kRememberedDates);
      return TRUE;
    case WM_CTLCOLORDLG:
      return INT_PTR(data->background);
    case WM_CTLCOLORSTATIC:
      // The brush fills the label, but the cells behind the letters take the text background
      // colour, which has to match it.
      SetBkColor(HDC(wp), kBackground);
      return INT_PTR(data->background);
    case WM_PAINT:
      PaintPictures(dlg);
      return TRUE;
    case WM_CLOSE:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    case WM_COMMAND:
      // The template has no buttons; the dialog manager itself sends IDOK for Enter and IDCANCEL
      // for Esc.
      if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK) EndDialog(dlg, LOWORD(wp));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

AnsiString AboutBoxText(bool withDedication) {
  // The first operand is made an AnsiString because two plain character pointers cannot be added.
  AnsiString text = AnsiString(kAboutCaption) + "\r\n\r\n" + kNotice;
  if (withDedication)
    text += AnsiString("\r\n\r\n###\r\n\r\nIn Loving Memory of ") + kRememberedName + ".";
  return text;
}

void ShowMemorialForm(HWND owner) {
  TDialogTemplate t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 2, 200, 100,
                    L"In Loving Memory Of...", 8, L"Tahoma");
  t.Item(SS_LEFT, 0, 0, 150, 8, kNameLabel, TDialogTemplate::kStatic, L"");
  t.Item(SS_LEFT, 0, 0, 150, 8, kDateLabel, TDialogTemplate::kStatic, L"");
  TMemorialData data;
  DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Data(), owner, MemorialProc,
                          reinterpret_cast<LPARAM>(&data));
  // Deleted only here, since the labels use the fonts, and the dialog the brush, until the window
  // is gone.
  for (HGDIOBJ o : {HGDIOBJ(data.background), HGDIOBJ(data.font), HGDIOBJ(data.bold)})
    if (o) DeleteObject(o);
}

void ShowAboutBox(HWND owner) {
  SetTaskbarProgressState(true, false, false);
  const AnsiString text = AboutBoxText(IsCtrlAltShiftDown());
  MessageBoxA(owner, text.c_str(), kAboutCaption, MB_OK | MB_ICONINFORMATION);
  if (IsCtrlAltShiftDown()) ShowMemorialForm(owner);
  SetTaskbarProgressState(false, false, false);
}
