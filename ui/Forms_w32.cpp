/*
 * Runs a top-level window from a property store: styles, size and place are worked out from stored
 * properties when the window is created, and the live window's bounds are stored back after moves
 * and before destruction. ApplyProperty carries a later property change to the window; while the
 * form loads it leaves size, position and visibility alone, and Loaded then builds the window
 * again. HandleMessage and ProcessMessages offer messages to the dialog-key handling before
 * dispatching them. ShowModal loops over HandleMessage until ModalResult is set or the window is
 * gone or hidden, and WM_CLOSE acts differently while that loop runs.
 */
#include "ui/Forms_w32.h"

namespace ui::win {

namespace {

const TClassInfo& FormClass() {
  RegisterModelClasses();
  return *TClassRegistry::Instance().Find("TForm");
}

// Returns true when the key has been used up; the caller must then neither translate nor dispatch
// the message.
bool TranslateDialogKeys(MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  if (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE && msg.wParam != VK_TAB) return false;
  HWND top = GetAncestor(msg.hwnd, GA_ROOT);
  auto* form = dynamic_cast<TForm*>(TControl::FromHandle(top));
  if (!form) return false;
  if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) {
    // Multi-line edits and buttons keep their own Enter.
    char cls[32] = "";
    GetClassNameA(msg.hwnd, cls, sizeof cls);
    LONG style = GetWindowLongA(msg.hwnd, GWL_STYLE);
    // Class names are compared without regard to case. An edit keeps Enter only with both
    // ES_MULTILINE and ES_WANTRETURN. The flag is tested for Enter alone, so Escape in such a
    // control still reaches the cancel button.
    bool ownEnter = (lstrcmpiA(cls, "Edit") == 0 && (style & ES_MULTILINE) && (style & ES_WANTRETURN)) ||
                    lstrcmpiA(cls, "Button") == 0 || lstrcmpiA(cls, "SysTreeView32") == 0 ||
                    lstrcmpiA(cls, "TAeroPngButton") == 0 || lstrcmpiA(cls, "TAeroBackButton") == 0;
    if (msg.wParam == VK_RETURN && ownEnter) return false;
    TControl* b = msg.wParam == VK_RETURN ? form->DefaultButton() : form->CancelButton();
    if (b && b->Enabled() && b->Visible()) {
      b->Click();
      return true;
    }
    // With no usable button the key goes on to the focused control as an ordinary key press.
    return false;
  }
  // Only Tab gets this far. A nonzero result means that IsDialogMessageA has already processed the
  // message.
  return IsDialogMessageA(top, &msg) != 0;
}

}  // namespace

void HandleMessage() {
  MSG msg;
  int r = GetMessageA(&msg, nullptr, 0, 0);
  if (r == 0) {
    PostQuitMessage(int(msg.wParam));
    return;
  }
  // On an error (-1) msg holds nothing that could be dispatched.
  if (r < 0) return;
  if (TranslateDialogKeys(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

void ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT goes back into the queue with its exit code for the loop that called us. Returning
      // at once matters, as this loop would otherwise fetch it again without end.
      PostQuitMessage(int(msg.wParam));
      return;
    }
    if (TranslateDialogKeys(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// ---------------------------------------------------------------------------------------------

TForm::TForm(const TClassInfo& cls, TComponent* owner) : TWinControl(cls, owner) {
  // A dialog file read into a form must get our windowed controls, not the bare model's.
  RegisterWindowedClasses();
  // A form is hidden until it is shown.
  StoreOrd("Visible", 0);
}

TForm::TForm(TComponent* owner) : TForm(FormClass(), owner) {}

// Destroyed here, while the property store still exists, because DestroyWnd writes the last bounds
// into it.
TForm::~TForm() {
  if (handle_) DestroyWnd();
}

// The live window is asked first and the stored value serves only until there is one. A client
// rectangle starts at 0, so its right edge is the width.
int TForm::ClientWidth() {
  if (handle_) {
    RECT r;
    GetClientRect(handle_, &r);
    return r.right;
  }
  return Int("ClientWidth");
}

int TForm::ClientHeight() {
  if (handle_) {
    RECT r;
    GetClientRect(handle_, &r);
    return r.bottom;
  }
  return Int("ClientHeight");
}

void TForm::SetClientSize(int width, int height) {
  SetOrd("ClientWidth", width);
  SetOrd("ClientHeight", height);
}

void TForm::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.ClassName = ClassName();
  p.WndParent = nullptr;
  // WS_VISIBLE is left out, so the window is created hidden and Show can fire OnShow before
  // anything appears.
  p.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  p.ExStyle = WS_EX_CONTROLPARENT;
  p.ClassStyle = CS_DBLCLKS;
  int border = int(GetOrd("BorderStyle"));  // bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin
  bool sys = SetHas("BorderIcons", "biSystemMenu");
  switch (border) {
    case 0: p.Style |= WS_POPUP; break;
    case 1: p.Style |= WS_CAPTION | WS_BORDER; break;
    case 2: p.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case 3: p.Style |= WS_CAPTION | DS_MODALFRAME; p.ExStyle |= WS_EX_DLGMODALFRAME; break;
    case 4: p.Style |= WS_CAPTION; p.ExStyle |= WS_EX_TOOLWINDOW; break;
    default: p.Style |= WS_CAPTION | WS_THICKFRAME; p.ExStyle |= WS_EX_TOOLWINDOW; break;
  }
  if (border != 0 && sys) {
    p.Style |= WS_SYSMENU;
    // Only borders 1 and 2 get here, so a dialog or tool window has at most the close button.
    if (border != 3 && border < 4) {
      if (SetHas("BorderIcons", "biMinimize")) p.Style |= WS_MINIMIZEBOX;
      if (SetHas("BorderIcons", "biMaximize")) p.Style |= WS_MAXIMIZEBOX;
    }
  }
  if (GetEnumIdent("FormStyle") == "fsStayOnTop") p.ExStyle |= WS_EX_TOPMOST;
  // Window size from the client size where the file gives one (each side on its own, as a
  // file may give only one of them).
  int cw = Int("ClientWidth"), ch = Int("ClientHeight");
  int w = Width(), h = Height();
  RECT frame{0, 0, 0, 0};
  // The styles must be final by now, as they set the frame's thickness. From an empty rectangle
  // the call might give -8, -31, 8, 8; a ClientWidth of 400 then makes 400 + 8 + 8 = 416 and a
  // ClientHeight of 300 makes 339.
  AdjustWindowRectEx(&frame, p.Style, FALSE, p.ExStyle);
  if (cw > 0) w = cw + frame.right - frame.left;
  if (ch > 0) h = ch + frame.bottom - frame.top;
  p.Width = w;
  p.Height = h;
  int x = Left(), y = Top();
  // Needs the final w and h; x and y keep Left and Top unless Position is one of the centred
  // modes.
  PlaceWindow(x, y, w, h);
  p.X = x;
  p.Y = y;
}

void TForm::PlaceWindow(int& x, int& y, int w, int h) {
  std::string pos = GetEnumIdent("Position");
  if (pos == "poScreenCenter" || pos == "poDesktopCenter" || pos == "poMainFormCenter" ||
      pos == "poOwnerFormCenter") {
    // The whole screen, taskbar included (the work area would shift a page by half the
    // taskbar); the desktop spans every monitor. Without a main or owner form here, those two
    // modes centre on the screen as well.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (pos == "poDesktopCenter" && GetSystemMetrics(SM_CXVIRTUALSCREEN) > 0) {
      area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
      area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
      area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
      area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    }
    // On a screen 1920 wide, a window of 416 gets x = (1920 - 416) / 2 = 752. One wider than the
    // area gets a negative offset and sticks out equally on both sides.
    x = area.left + (area.right - area.left - w) / 2;
    y = area.top + (area.bottom - area.top - h) / 2;
  }
}

void TForm::CreateWnd() {
  if (handle_) return;
  // Creation itself sends size and position messages. The flag keeps WndProc from firing
  // OnCanResize and OnResize or storing half-made bounds; they are stored once below.
  creatingForm_ = true;
  TWinControl::CreateWnd();
  creatingForm_ = false;
  if (!handle_) return;
  StoreWindowBounds();
  AlignControls();
}

void TForm::DestroyWnd() {
  if (!handle_) return;
  StoreWindowBounds();
  TWinControl::DestroyWnd();
}

void TForm::Loaded() {
  TWinControl::Loaded();
  // A window made during loading has missed the properties that ApplyProperty skipped, so it is
  // built again from the complete store.
  if (handle_) RecreateWnd();
}

void TForm::StoreWindowBounds() {
  // A minimized window reports a place off the screen, which must not replace the real one.
  if (!handle_ || IsIconic(handle_)) return;
  RECT r, c;
  GetWindowRect(handle_, &r);
  GetClientRect(handle_, &c);
  StoreOrd("Left", r.left);
  StoreOrd("Top", r.top);
  StoreOrd("Width", r.right - r.left);
  StoreOrd("Height", r.bottom - r.top);
  StoreOrd("ClientWidth", c.right);
  StoreOrd("ClientHeight", c.bottom);
}

// True means the property is dealt with; false leaves it to the common handling.
bool TForm::ApplyProperty(const std::string& n) {
  if (n == "Visible") {
    if (IsLoading()) return true;
    if (Bool("Visible")) Show();
    else Hide();
    return true;
  }
  if (n == "ClientWidth" || n == "ClientHeight") {
    if (handle_ && !IsLoading()) {
      RECT frame{0, 0, 0, 0}, now;
      AdjustWindowRectEx(&frame, DWORD(GetWindowLongA(handle_, GWL_STYLE)), FALSE,
                         DWORD(GetWindowLongA(handle_, GWL_EXSTYLE)));
      GetWindowRect(handle_, &now);
      // Starts from the present outer size, so a side whose client size is 0 stays as it is.
      int w = now.right - now.left, h = now.bottom - now.top;
      if (Int("ClientWidth") > 0) w = Int("ClientWidth") + frame.right - frame.left;
      if (Int("ClientHeight") > 0) h = Int("ClientHeight") + frame.bottom - frame.top;
      SetWindowPos(handle_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
  }
  if (n == "Caption") {
    if (handle_) SetWindowTextA(handle_, Str("Caption").c_str());
    return true;
  }
  if (n == "Position") {
    if (handle_ && !IsLoading()) {
      RECT r;
      GetWindowRect(handle_, &r);
      int x = r.left, y = r.top;
      PlaceWindow(x, y, r.right - r.left, r.bottom - r.top);
      SetWindowPos(handle_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
  }
  if (n == "KeyPreview" || n == "OldCreateOrder" || n == "PixelsPerInch" || n == "TextHeight" ||
      n == "Scaled" || n == "AutoScroll" || n == "DoubleBuffered")
    return true;
  if (n == "Color") {
    Invalidate();
    return false;  // the common handling repaints the children too
  }
  return false;
}

void TForm::Show() {
  if (!Handle()) return;
  if (!IsWindowVisible(handle_)) {
    // OnShow runs before the window is visible. Its handler may destroy the window, hence the
    // second test of handle_.
    Fire("OnShow");
    if (!handle_) return;
    StoreOrd("Visible", 1);
    ShowWindow(handle_, SW_SHOW);
  }
  SetForegroundWindow(handle_);
  BringWindowToTop(handle_);
}

void TForm::Hide() {
  StoreOrd("Visible", 0);
  if (handle_) ShowWindow(handle_, SW_HIDE);
}

// Walks the control tree with a stack, testing a control before its children. The last sibling is
// taken first, so of two default buttons side by side the later one wins.
TControl* TForm::DefaultButton() {
  std::vector<TControl*> stack = ChildControls();
  while (!stack.empty()) {
    TControl* c = stack.back();
    stack.pop_back();
    if (c->Has("Default") && c->Bool("Default")) return c;
    if (auto* w = dynamic_cast<TWinControl*>(c))
      for (TControl* k : w->ChildControls()) stack.push_back(k);
  }
  return nullptr;
}

TControl* TForm::CancelButton() {
  std::vector<TControl*> stack = ChildControls();
  while (!stack.empty()) {
    TControl* c = stack.back();
    stack.pop_back();
    if (c->Has("Cancel") && c->Bool("Cancel")) return c;
    if (auto* w = dynamic_cast<TWinControl*>(c))
      for (TControl* k : w->ChildControls()) stack.push_back(k);
  }
  return nullptr;
}

int TForm::ShowModal() {
  // A result left from an earlier run would end the loop at once.
  ModalResult = mrNone;
  Show();
  inModal_ = true;
  while (ModalResult == mrNone) {
    // Tested before waiting for a message, as a closed form might get none. A form that vanished
    // without a result counts as cancelled.
    if (!handle_ || !IsWindowVisible(handle_)) {
      if (ModalResult == mrNone) ModalResult = mrCancel;
      break;
    }
    HandleMessage();
    if (ModalLoopHook) ModalLoopHook();
  }
  inModal_ = false;
  Hide();
  return ModalResult;
}

bool TForm::CloseQuery() {
  // Without a handler the form may close; a handler refuses by writing false through the pointer.
  bool allow = true;
  TEventArgs a;
  a.allow = &allow;
  Fire("OnCloseQuery", a);
  return allow;
}

void TForm::Close() {
  if (handle_) SendMessageA(handle_, WM_CLOSE, 0, 0);
}

void TForm::Paint(HDC dc, const RECT& client) {
  FillBackground(dc, client, Color());
  paintDC_ = dc;
  Fire("OnPaint");
  paintDC_ = nullptr;
}

void TForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_CLOSE:
      if (!CloseQuery()) return;
      Fire("OnClose");
      // In a modal run only the result is set, and ShowModal hides the form. Either way the
      // message stops here, so the default handling does not destroy the window.
      if (inModal_) ModalResult = mrCancel;
      else Hide();
      return;
    case WM_ACTIVATE:
      TWinControl::WndProc(m);
      if (LOWORD(m.WParam) != WA_INACTIVE) Fire("OnActivate");
      return;
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(m.LParam);
      if (!creatingForm_ && !(wp->flags & SWP_NOSIZE) && handle_) {
        RECT r;
        GetWindowRect(handle_, &r);
        if (wp->cx != r.right - r.left || wp->cy != r.bottom - r.top) {
          bool allow = true;
          // The handler gets copies, which are written back only if one ran and allowed the
          // change.
          int32_t w = wp->cx, h = wp->cy;
          TEventArgs a;
          a.allow = &allow;
          a.width = &w;
          a.height = &h;
          if (Fire("OnCanResize", a)) {
            if (!allow) wp->flags |= SWP_NOSIZE;
            else {
              wp->cx = w;
              wp->cy = h;
            }
          }
        }
      }
      break;
    }
    case WM_WINDOWPOSCHANGED:
      TWinControl::WndProc(m);
      if (!creatingForm_) StoreWindowBounds();
      return;
    case WM_SIZE:
      TWinControl::WndProc(m);
      if (!creatingForm_ && m.WParam != SIZE_MINIMIZED) Fire("OnResize");
      return;
  }
  TWinControl::WndProc(m);
}

}  // namespace ui::win
