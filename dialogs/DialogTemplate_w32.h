// An in-memory dialog template (DLGTEMPLATE with its items) for the engine's small built-in
// dialogs, shown with DialogBoxIndirectParam: no resource script, and the texts may be
// translated at run time.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct TDialogTemplate {
  // Predefined window classes of the item list.
  enum : WORD { kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kComboBox = 0x0085 };

  std::vector<WORD> w;

  // The template header; positions in dialog units, the font named by DS_SETFONT.
  TDialogTemplate(DWORD style, WORD items, short cx, short cy, const std::wstring& caption,
                  WORD pointSize, const std::wstring& font) {
    Dword(style | DS_SETFONT);
    Dword(0);
    w.push_back(items);
    for (short v : {short(0), short(0), cx, cy}) w.push_back(static_cast<WORD>(v));
    w.push_back(0);  // menu
    w.push_back(0);  // class
    Text(caption);
    w.push_back(pointSize);
    Text(font);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
            const std::wstring& text) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    for (short v : {x, y, cx, cy}) w.push_back(static_cast<WORD>(v));
    w.push_back(id);
    w.push_back(0xFFFF);
    w.push_back(cls);
    Text(text);
    w.push_back(0);
  }
  LPCDLGTEMPLATEA Data() {
    Align();
    return reinterpret_cast<LPCDLGTEMPLATEA>(w.data());
  }

 private:
  void Align() {
    if (w.size() % 2) w.push_back(0);
  }
  void Dword(DWORD d) {
    w.push_back(LOWORD(d));
    w.push_back(HIWORD(d));
  }
  void Text(const std::wstring& s) {
    for (wchar_t c : s) w.push_back(c);
    w.push_back(0);
  }
};
