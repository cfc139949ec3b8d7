#include "dialogs/uPool_w32.h"

#include "dialogs/ControlBinding_w32.h"
#include "dialogs/Progress_w32.h"
#include "dialogs/uDlgAPI.h"
#include "ui/FormReader.h"

namespace {

const ui::TClassInfo& PoolTemplateClass() {
  ui::win::RegisterWindowedClasses();
  auto& r = ui::TClassRegistry::Instance();
  if (const ui::TClassInfo* c = r.Find("TPoolTemplate")) return *c;
  return r.Register("TPoolTemplate", "TForm");
}

// Keeps the current folder for the duration of a scope.
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const AnsiString& folder) {
    char buf[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(MAX_PATH, buf);
    saved_ = buf;
    if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
  }
  ~TCurrentFolder() { SetCurrentDirectoryA(saved_.c_str()); }

 private:
  AnsiString saved_;
};

}  // namespace

TPoolTemplate::TPoolTemplate() : ui::win::TForm(PoolTemplateClass(), nullptr) {
  PublishControlHandlers(*this);
  PublishMethod("FormCanResize", [](ui::TComponent*, ui::TEventArgs& a) {
    if (a.allow) *a.allow = FormCanResize();
  });
  PublishMethod("FormCloseQuery", [this](ui::TComponent*, ui::TEventArgs& a) {
    bool allow = FormCloseQuery();
    if (a.allow) *a.allow = allow;
  });
  // The form's own handlers, as its form resource names them; a dialog file read later keeps
  // them unless it names other handlers of this form.
  SetStr("OnCanResize", "FormCanResize");
  SetStr("OnCloseQuery", "FormCloseQuery");
}

TPoolTemplate::~TPoolTemplate() {
  if (HandleAllocated()) DestroyWnd();
}

std::unique_ptr<TPoolTemplate> TPoolTemplate::CreateFromFile(const AnsiString& dialogFile) {
  std::unique_ptr<TPoolTemplate> form;
  {
    TCurrentFolder folder(ExtractFilePath(dialogFile));
    form.reset(new TPoolTemplate());
    ui::LoadDialogFileInto(*form, dialogFile);
  }
  form->Hide();
  form->designedPosition_ = form->GetEnumIdent("Position");
  form->MetaTimer = new ui::win::TTimer(form.get());
  form->MetaTimer->SetEnabled(false);
  form->Timer1 = new ui::win::TTimer(form.get());
  form->Timer1->SetInterval(1000);
  TPoolTemplate* self = form.get();
  form->Timer1->OnTimer = [self](ui::win::TTimer*) { DialogProgressTimerTick(*self); };
  form->Timer1->SetEnabled(true);
  form->SetHint(ExtractFileName(dialogFile));
  form->HookedMemo = form->HookedRichEdit = nullptr;
  form->GlassLine = nullptr;
  return form;
}

void TPoolTemplate::SetScreenCentred(bool centred) {
  std::string ident = centred ? std::string("poScreenCenter") : designedPosition_;
  if (GetEnumIdent("Position") != ident) SetPropText("Position", ident);
}

bool TPoolTemplate::GlassFrameEnabled() {
  return HasProp("GlassFrame.Enabled") && GetBool("GlassFrame.Enabled");
}

// Every wizard page has a taskbar button of its own.
void TPoolTemplate::CreateParams(ui::win::TCreateParams& params) {
  ui::win::TForm::CreateParams(params);
  params.ExStyle |= WS_EX_APPWINDOW;
}

bool TPoolTemplate::FormCloseQuery() {
  if (CloseAllowed) return true;
  // Only the runtime hides a page. The user's close request brings the wizard back instead, as
  // it was last shown, even from a minimised or hidden window.
  HWND parent = reinterpret_cast<HWND>(ParentWindow);
  if (parent != nullptr && IsWindow(parent)) {
    ShowWindow(parent, SW_SHOW);
    BringWindowToTop(parent);
    SendMessageA(parent, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(parent);
  }
  return false;
}

void TPoolTemplate::WndProc(ui::win::TMessage& msg) {
  switch (msg.Msg) {
    case WM_ACTIVATE:
      WindowIsActive = LOWORD(msg.WParam) != WA_INACTIVE;
      break;
    default:
      break;
  }
  ui::win::TForm::WndProc(msg);
}
