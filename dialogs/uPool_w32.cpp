#include "dialogs/uPool_w32.h"

#include <shellapi.h>

#include "base/Forms_w32.h"
#include "base/LazyProc_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "dialogs/AboutBox_w32.h"
#include "dialogs/ControlBinding_w32.h"
#include "dialogs/ImageListPool_w32.h"
#include "dialogs/Progress_w32.h"
#include "dialogs/TrayIcon_w32.h"
#include "dialogs/uDlgAPI.h"
#include "dialogs/uDlgAPI_w32.h"
#include "ui/FormReader.h"
#include "ui/StdCtrls_w32.h"

AnsiString MetaRefreshTarget;
AnsiString MetaRefreshSource;
ui::win::THtmlViewerControl* MetaRefreshViewer = nullptr;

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

const char* const kAboutItemText = "About Brambleworks Wizard...";
constexpr UINT kMoveByCaption = 61458;  // SC_MOVE + HTCAPTION

// Only the pages are seen on the taskbar: a window of our own process of class "TApplication"
// titled as the program is hidden unless it is the page itself. Windows of other programs that
// happen to look alike are left alone.
struct TStraySearch {
  HWND self;
  std::string title;
};

BOOL CALLBACK HideIfStray(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<TStraySearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (w == s->self || pid != GetCurrentProcessId()) return TRUE;
  char cls[32] = {}, title[MAX_PATH] = {};
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, title, sizeof title);
  if (lstrcmpA(cls, "TApplication") == 0 && s->title == title) ShowWindow(w, SW_HIDE);
  return TRUE;
}

void HideStrayApplicationWindows(HWND self) {
  TStraySearch search{self, ApplicationTitle()};
  EnumWindows(HideIfStray, reinterpret_cast<LPARAM>(&search));
}

template <class Fn>
Fn SystemFunction(const char* module, const char* name) {
  HMODULE m = GetModuleHandleA(module);
  if (!m) m = LoadSystemLibrary(module);  // kept loaded for the run
  return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// Thumbnail buttons sit in the shell, a less privileged process on an elevated run: their
// command messages must be let in.
void AllowThumbnailCommands(HWND window) {
  using Fn = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  if (auto allow = SystemFunction<Fn>("user32.dll", "ChangeWindowMessageFilterEx"))
    allow(window, WM_COMMAND, 1 /* MSGFLT_ALLOW */, nullptr);
}

// A glass page draws neither caption text nor icon in its frame.
void HideCaptionTextAndIcon(HWND window) {
  struct TOptions {
    DWORD flags, mask;
  } options{3, 3};  // WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON
  using Fn = HRESULT(WINAPI*)(HWND, int, void*, DWORD);
  if (auto set = SystemFunction<Fn>("uxtheme.dll", "SetWindowThemeAttribute"))
    set(window, 1 /* WTA_NONCLIENT */, &options, sizeof options);
}

void PlaySoundFile(const std::string& file) {
  using Fn = BOOL(WINAPI*)(LPCSTR, HMODULE, DWORD);
  if (auto play = SystemFunction<Fn>("winmm.dll", "PlaySoundA"))
    play(file.c_str(), nullptr, 0x00020000 /* SND_FILENAME */ | 0x0001 /* SND_ASYNC */);
}

// The program with the link's argument text, its window shown normally; the path is quoted so
// a folder with blanks stays one argument.
void RunLinkedProgram(const std::string& program, const std::string& arguments) {
  std::string commandLine = "\"" + program + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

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
  PublishMethod("FormShow", [this](ui::TComponent*, ui::TEventArgs&) { FormShow(); });
  PublishMethod("FormPaint", [this](ui::TComponent*, ui::TEventArgs&) { FormPaint(); });
  PublishMethod("FormMouseDown",
                [this](ui::TComponent*, ui::TEventArgs& a) { FormMouseDown(a.x, a.y); });
  PublishMethod("FormDestroy", [](ui::TComponent*, ui::TEventArgs&) {});
  PublishMethod("htmlLite1HotSpotClick", [this](ui::TComponent* sender, ui::TEventArgs& a) {
    bool handled = htmlLite1HotSpotClick(sender, a.text);
    if (a.handled) *a.handled = handled;
  });
  PublishMethod("htmlLite1MetaRefresh", [this](ui::TComponent* sender, ui::TEventArgs& a) {
    htmlLite1MetaRefresh(sender, a.x, a.text);
  });
  // The form's own handlers, as its form resource names them; a dialog file read later keeps
  // them unless it names other handlers of this form.
  SetStr("OnCanResize", "FormCanResize");
  SetStr("OnCloseQuery", "FormCloseQuery");
  SetStr("OnShow", "FormShow");
  SetStr("OnPaint", "FormPaint");
  SetStr("OnMouseDown", "FormMouseDown");
  SetStr("OnDestroy", "FormDestroy");
}

TPoolTemplate::~TPoolTemplate() {
  // A refresh waiting on one of this form's viewers must not reach it once it is gone.
  for (ui::TComponent* c : Components())
    if (c == MetaRefreshViewer) MetaRefreshViewer = nullptr;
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
  form->MetaTimer->OnTimer = [self = form.get()](ui::win::TTimer*) { self->MetaTimerTimer(); };
  form->FormCreate();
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
  if (TrayIconVisible()) {
    RestoreMainWindow();
    return false;
  }
  HWND parent = reinterpret_cast<HWND>(ParentWindow);
  if (parent != nullptr && IsWindow(parent)) {
    ShowWindow(parent, SW_SHOW);
    BringWindowToTop(parent);
    SendMessageA(parent, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(parent);
  }
  return false;
}

void TPoolTemplate::FormCreate() {
  GlassScaled = false;
  // A drive without a disc answers with an error, not with the system's box.
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS);
  SetDoubleBuffered(IsDwmCompositionEnabled());
}

TGlassMargins TPoolTemplate::Glass() {
  TGlassMargins g;
  if (!HasProp("GlassFrame.Enabled")) return g;
  g.enabled = GetBool("GlassFrame.Enabled");
  g.sheet = GetBool("GlassFrame.SheetOfGlass");
  g.left = int32_t(GetOrd("GlassFrame.Left"));
  g.top = int32_t(GetOrd("GlassFrame.Top"));
  g.right = int32_t(GetOrd("GlassFrame.Right"));
  g.bottom = int32_t(GetOrd("GlassFrame.Bottom"));
  return g;
}

void TPoolTemplate::FormShow() {
  HWND window = Handle();
  if (!window) return;
  if (IsWindows7OrLater()) {
    AllowThumbnailCommands(window);
    SharedPieces().StartTimerWin7();
  }
  // The default menu again, so the About item is there once however often the page is shown.
  GetSystemMenu(window, TRUE);
  if (HMENU menu = GetSystemMenu(window, FALSE)) {
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, kAboutMenuItem, kAboutItemText);
  }
  if (!GlassScaled && HasProp("GlassFrame.Enabled")) {
    GlassScaled = true;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    TGlassMargins scaled = ScaleGlassMargins(Glass(), dpi);
    SetOrd("GlassFrame.Bottom", scaled.bottom);
    SetOrd("GlassFrame.Top", scaled.top);
    SetOrd("GlassFrame.Left", scaled.left);
    SetOrd("GlassFrame.Right", scaled.right);
  }
  TGlassMargins g = Glass();
  if (g.enabled && (g.top > 0 || g.sheet) && ThemesActive()) HideCaptionTextAndIcon(window);
}

// Under the basic theme the glass margins look like a caption band.
void TPoolTemplate::FormPaint() {
  TGlassMargins g = Glass();
  HDC dc = PaintDC();
  if (!dc || !g.enabled || IsDwmCompositionEnabled() || !ThemesActive() || IsOlderThanVista())
    return;
  RECT client;
  GetClientRect(WindowHandle(), &client);
  const int saved = SaveDC(dc);
  if (!g.sheet)
    ExcludeClipRect(dc, g.left, g.top, client.right - g.right, client.bottom - g.bottom);
  FillRect(dc, &client,
           GetSysColorBrush(WindowIsActive ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION));
  RestoreDC(dc, saved);
}

void TPoolTemplate::FormMouseDown(int32_t x, int32_t y) {
  if (!HandleAllocated() || !OnGlassMargin(Glass(), x, y, ClientWidth(), ClientHeight())) return;
  ReleaseCapture();
  SendMessageA(WindowHandle(), WM_SYSCOMMAND, kMoveByCaption, 0);
}

bool TPoolTemplate::htmlLite1HotSpotClick(ui::TComponent* sender, const AnsiString& link) {
  TLinkAction action = ClassifyLink(link);
  auto* viewer = dynamic_cast<ui::win::THtmlViewerControl*>(sender);
  auto fullPath = [&] {
    std::string path = viewer ? viewer->ResolvePath(action.file) : action.file;
    char full[MAX_PATH];
    char* name = nullptr;
    DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, &name);
    return n > 0 && n < MAX_PATH ? std::string(full, n) : path;
  };
  switch (action.kind) {
    case TLinkKind::Sound:
      PlaySoundFile(fullPath());
      return true;
    case TLinkKind::Program:
      RunLinkedProgram(fullPath(), action.arguments);
      return true;
    case TLinkKind::Shell:
      ShellExecuteA(HandleAllocated() ? WindowHandle() : nullptr, nullptr, link.c_str(), nullptr,
                    nullptr, SW_SHOWNORMAL);
      return true;
    case TLinkKind::Viewer:
      break;
  }
  return false;
}

void TPoolTemplate::htmlLite1MetaRefresh(ui::TComponent* sender, int32_t delay,
                                         const AnsiString& url) {
  auto* viewer = dynamic_cast<ui::win::THtmlViewerControl*>(sender);
  AnsiString target = DialogFolderPrefix + MetaRefreshFileName(url);
  // A refresh to a file that is not there is ignored, and leaves one already waiting alone.
  if (!viewer || !FileExistsAnsi(target)) return;
  MetaRefreshTarget = target;
  MetaRefreshSource = viewer->CurrentFile();
  MetaRefreshViewer = viewer;
  MetaTimer->SetEnabled(false);
  MetaTimer->SetInterval(delay * 1000);
  MetaTimer->SetEnabled(true);
}

void TPoolTemplate::MetaTimerTimer() {
  MetaTimer->SetEnabled(false);
  ui::win::THtmlViewerControl* viewer = MetaRefreshViewer;
  // A link the user followed in the meantime wins over the refresh.
  if (!viewer || viewer->CurrentFile() != MetaRefreshSource) return;
  if (viewer->LoadFromFile(MetaRefreshTarget)) SetCaption(viewer->DocumentTitle());
}

void TPoolTemplate::WndProc(ui::win::TMessage& msg) {
  switch (msg.Msg) {
    case WM_ACTIVATE:
      if (LOWORD(msg.WParam) != WA_INACTIVE) HideStrayApplicationWindows(WindowHandle());
      WindowIsActive = LOWORD(msg.WParam) != WA_INACTIVE;
      Invalidate();
      break;
    case WM_NCHITTEST: {
      ui::win::TForm::WndProc(msg);
      if (msg.Result != HTCLIENT) return;
      POINT pt{short(LOWORD(msg.LParam)), short(HIWORD(msg.LParam))};
      ScreenToClient(WindowHandle(), &pt);
      RECT client;
      GetClientRect(WindowHandle(), &client);
      if (OnGlassMargin(Glass(), pt.x, pt.y, client.right, client.bottom)) msg.Result = HTCAPTION;
      return;
    }
    case WM_SYSCOMMAND:
      if (msg.WParam == kAboutMenuItem) {
        ShowAboutBox(WindowHandle());
        msg.Result = 0;
        return;
      }
      if ((msg.WParam & 0xFFF0) == SC_MINIMIZE) {
        HideStrayApplicationWindows(WindowHandle());
        ui::win::TForm::WndProc(msg);
        // With the tray icon shown, the wizard lives in the notification area until the icon
        // is clicked.
        if (TrayIconVisible()) {
          if (HWND parent = reinterpret_cast<HWND>(ParentWindow)) ShowWindow(parent, SW_HIDE);
          HiddenToTray = true;
        }
        return;
      }
      break;
    case WM_COMMAND:
      // The thumbnail button's click when it is sent rather than posted.
      if (msg.LParam == 0 && HandleThumbnailCommand(WindowHandle(), msg.Msg, msg.WParam)) {
        msg.Result = 0;
        return;
      }
      break;
    default:
      break;
  }
  ui::win::TForm::WndProc(msg);
}
