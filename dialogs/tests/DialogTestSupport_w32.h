// Helpers of the dialog tests under Wine: work run from the message loop while a modal page or
// a message box waits, real clicks, and answering the engine's boxes.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/uDlgAPI_w32.h"
#include "ui/Controls_w32.h"

// Runs fn from the message loop shortly after the call; the modal wait dispatches it.
class Later {
 public:
  static void Run(std::function<void()> fn, UINT ms = 30) {
    Pending().push_back(std::move(fn));
    SetTimer(nullptr, 0, ms, &Later::Tick);
  }
  static std::vector<std::function<void()>>& Pending() {
    static std::vector<std::function<void()>> p;
    return p;
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (Pending().empty()) return;
    std::function<void()> fn = std::move(Pending().front());
    Pending().erase(Pending().begin());
    fn();
  }
};

// Writes a dialog file (or any bytes) for a test.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

// Posts a real click to a control of the form.
inline void ClickLater(const std::string& key, const char* control) {
  Later::Run([key, control] {
    TPoolTemplate* form = FindDialog(key);
    ASSERT_NE(form, nullptr);
    auto* c = dynamic_cast<ui::win::TControl*>(form->FindComponent(control));
    ASSERT_NE(c, nullptr);
    HWND button = c->WindowHandle();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(IsWindowVisible(button));
    PostMessageA(button, BM_CLICK, 0, 0);
  });
}

inline BOOL CALLBACK FindShownBox(HWND w, LPARAM lp) {
  char cls[16] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
  *reinterpret_cast<HWND*>(lp) = w;
  return FALSE;
}

// The message box open on this thread, or null.
inline HWND OpenMessageBox() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindShownBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Answers the next message box with the button id, remembering its text and caption.
struct TBoxAnswer {
  std::string text, caption;
  bool seen = false;
};
inline void AnswerBoxLater(int button, TBoxAnswer* seen, UINT ms = 60) {
  Later::Run([button, seen, ms] {
    HWND box = OpenMessageBox();
    if (box == nullptr) {  // not up yet: look again
      AnswerBoxLater(button, seen, ms);
      return;
    }
    char text[512] = {}, caption[256] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    GetWindowTextA(box, caption, sizeof caption);
    if (seen) *seen = {text, caption, true};
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  }, ms);
}
