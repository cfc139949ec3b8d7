// Our form: a top-level window whose class is named after the form's class (TForm,
// TPoolTemplate...), with caption, border styles, position modes, client size, font and colour
// from the property store, Show/Hide/ShowModal, and window re-creation that keeps all state.
#pragma once
#include "ui/Controls_w32.h"

namespace ui::win {

// Modal results as the class library numbers them.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
             mrYes = 6, mrNo = 7 };

class TForm : public TWinControl {
 public:
  TForm(const TClassInfo& cls, TComponent* owner);
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  void Show();
  void Hide();
  // The activation state a form publishes for controls that paint like its caption band (the
  // wizard form does); null for forms that keep none.
  virtual const bool* PublishedWindowIsActive() const { return nullptr; }
  bool Showing() const { return handle_ && IsWindowVisible(handle_); }
  // Shows the form and runs its own message loop until ModalResult is set (or the window
  // goes); the hook runs after every message handled.
  int ShowModal();
  int ModalResult = mrNone;
  std::function<void()> ModalLoopHook;
  // Asks the form to close as the system menu or Alt+F4 would (OnCloseQuery decides).
  void Close();

  int ClientWidth();
  int ClientHeight();
  void SetClientSize(int width, int height);
  void SetPosition(const std::string& ident) { SetPropText("Position", ident); }
  // The device context of the paint in progress, for OnPaint handlers; null otherwise.
  HDC PaintDC() const { return paintDC_; }
  // The default and cancel buttons (Enter and Escape).
  TControl* DefaultButton();
  TControl* CancelButton();

  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Loaded() override;

 protected:
  void WndProc(TMessage& msg) override;
  bool HasOwnPaint() const override { return true; }
  void Paint(HDC dc, const RECT& client) override;
  bool ApplyProperty(const std::string& name) override;
  void PlaceWindow(int& x, int& y, int w, int h);
  bool CloseQuery();

 private:
  void StoreWindowBounds();
  HDC paintDC_ = nullptr;
  bool inModal_ = false;
  bool creatingForm_ = false;
};

// The message loop pieces that forms and waiting loops share.
// Handles one message (waiting for it); Enter, Escape and Tab work as in dialog boxes.
void HandleMessage();
// Handles every pending message and returns.
void ProcessMessages();

}  // namespace ui::win
