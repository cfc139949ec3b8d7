/*
 * Shows a modal language choice built from an in-memory template. ShowLanguageForm fills the
 * template and passes a TFormData through the dialog's creation parameter; LanguageProc keeps its
 * address in the window, lays out the controls, loads the pictures and fills the list. On OK the
 * procedure writes the list index back into that structure, and ShowLanguageForm copies it to the
 * caller after freeing the font and icons. The structure lives on the caller's stack, which works
 * because the dialog call returns only when the dialog has closed.
 */
#include "dialogs/LanguageForm_w32.h"

#include <shellapi.h>

#include "core/EngineMessages.h"
#include "core/FileUtils_w32.h"
#include "dialogs/DialogTemplate_w32.h"
#include "dialogs/uDlgAPI_w32.h"

namespace {

enum : WORD { kImage2 = 100, kImage1 = 101, kLabel1 = 102, kLangCombo = 103 };

struct TFormData {
  const std::vector<AnsiString>* names;
  int selected;
  HFONT font = nullptr;
  HICON icons[2] = {nullptr, nullptr};  // extracted from the shell: destroyed afterwards
};

void Place(HWND dlg, int id, int x, int y, int cx, int cy) {
  // Leaving the z-order alone keeps the tab order of the template.
  SetWindowPos(GetDlgItem(dlg, id), nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Client area and children in pixels, as designed; the template's dialog units only get the
// window made.
void Layout(HWND dlg, TFormData& data) {
  HDC dc = GetDC(dlg);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(dlg, dc);
  // A negative height asks for character height without internal leading: 8 points at 96 dpi give
  // -11 pixels.
  data.font = CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
  for (int id : {int(kLabel1), int(kLangCombo), IDOK, IDCANCEL})
    SendDlgItemMessageA(dlg, id, WM_SETFONT, reinterpret_cast<WPARAM>(data.font), FALSE);
  // Both pictures share one place; ShowPicture hides one of them.
  Place(dlg, kImage2, 16, 16, 32, 32);
  Place(dlg, kImage1, 16, 16, 32, 32);
  Place(dlg, kLabel1, 56, 16, 169, 33);
  Place(dlg, kLangCombo, 56, 56, 169, 160);  // height with the list dropped down
  Place(dlg, IDOK, 72, 88, 75, 25);
  Place(dlg, IDCANCEL, 152, 88, 75, 25);
  // The client size, which AdjustWindowRectEx enlarges by the caption and frame before the window
  // is centred on the primary screen.
  RECT r{0, 0, 241, 127};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongA(dlg, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongA(dlg, GWL_EXSTYLE)));
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  SetWindowPos(dlg, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The newer picture from XP on, the older one before.
void ShowPicture(HWND dlg, TFormData& data) {
  char shell[MAX_PATH];
  UINT n = GetSystemDirectoryA(shell, MAX_PATH);
  std::string path = std::string(shell, n) + "\\shell32.dll";
  ExtractIconExA(path.c_str(), 13, &data.icons[0], nullptr, 1);   // globe, large
  ExtractIconExA(path.c_str(), 14, &data.icons[1], nullptr, 1);
  HICON fallback = LoadIconA(nullptr, IDI_APPLICATION);
  // The fallback is a shared system icon and is not stored in data.icons, so the clean-up does not
  // destroy it.
  auto shown = [&](int i) { return data.icons[i] ? data.icons[i] : fallback; };
  SendDlgItemMessageA(dlg, kImage1, STM_SETICON, reinterpret_cast<WPARAM>(shown(0)), 0);
  SendDlgItemMessageA(dlg, kImage2, STM_SETICON, reinterpret_cast<WPARAM>(shown(1)), 0);
  const bool newer = IsWindowsXPOrLater();
  ShowWindow(GetDlgItem(dlg, kImage1), newer ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dlg, kImage2), newer ? SW_HIDE : SW_SHOW);
}

INT_PTR CALLBACK LanguageProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG has stored the address; messages such as WM_SETFONT arrive earlier
  // and must not use it.
  auto* data = reinterpret_cast<TFormData*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      data = reinterpret_cast<TFormData*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, LONG_PTR(lp));
      Layout(dlg, *data);
      ShowPicture(dlg, *data);
      // The texts in the engine's current language.
      SetWindowTextA(dlg, EngineMessage(89).c_str());
      SetDlgItemTextA(dlg, kLabel1, EngineMessage(90).c_str());
      SetDlgItemTextA(dlg, IDOK, EngineMessage(38).c_str());
      SetDlgItemTextA(dlg, IDCANCEL, EngineMessage(39).c_str());
      // The list is not sorted, so an item's index equals its index in names.
      for (const AnsiString& name : *data->names)
        SendDlgItemMessageA(dlg, kLangCombo, CB_ADDSTRING, 0, LPARAM(name.c_str()));
      SendDlgItemMessageA(dlg, kLangCombo, CB_SETCURSEL, WPARAM(data->selected), 0);
      SetFocus(GetDlgItem(dlg, kLangCombo));
      return FALSE;  // focus set here
    }
    // Enter arrives here as IDOK; Escape and the close box arrive as IDCANCEL.
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        data->selected = int(SendDlgItemMessageA(dlg, kLangCombo, CB_GETCURSEL, 0, 0));
        EndDialog(dlg, IDOK);
      } else if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
      }
      return TRUE;
  }
  return FALSE;
}

}  // namespace

bool ShowLanguageForm(HWND owner, const std::vector<AnsiString>& names, int& selected) {
  // The count of 6 must match the Item calls below, as Windows reads that many items from the
  // template.
  TDialogTemplate t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 6, 160, 85,
                    L"Select Setup Language", 8, L"Tahoma");
  t.Item(SS_ICON, 0, 0, 21, 20, kImage2, TDialogTemplate::kStatic, L"");
  t.Item(SS_ICON, 0, 0, 21, 20, kImage1, TDialogTemplate::kStatic, L"");
  t.Item(SS_LEFT, 0, 0, 110, 20, kLabel1, TDialogTemplate::kStatic,
         L"Please select the language to use during the installation:");
  t.Item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 0, 110, 100, kLangCombo,
         TDialogTemplate::kComboBox, L"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0, 50, 14, IDOK, TDialogTemplate::kButton, L"OK");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 50, 14, IDCANCEL, TDialogTemplate::kButton, L"Cancel");
  TFormData data{&names, selected};
  // The template's memory belongs to t, which must outlive this call.
  const INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Data(), owner,
                                            LanguageProc, reinterpret_cast<LPARAM>(&data));
  // Freed only now, when the controls that used the font and icons are gone.
  if (data.font) DeleteObject(data.font);
  for (HICON icon : data.icons)
    if (icon) DestroyIcon(icon);
  // A dialog that could not be created also ends here, as if cancelled, with selected unchanged.
  if (r != IDOK) return false;
  // With no item selected the list reports -1, and the caller's value is kept.
  if (data.selected >= 0) selected = data.selected;
  return true;
}
