/*
 * Shows published progress in the current wizard dialog and on the Windows taskbar button. A
 * form's timer calls RefreshDialogProgress, which mirrors the cancel request, reads the progress
 * variables, updates the taskbar and then hands the values to ApplyProgressToForm. That walks the
 * form's components and treats each by class and Tag. The taskbar side goes through COM interfaces
 * held in g_list for the whole run; Available creates them on demand and has to succeed before the
 * other button calls have an effect.
 */
#include "dialogs/Progress_w32.h"

#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>

#include "base/Threads_w32.h"
#include "core/VariableManager.h"
#include "dialogs/Captions.h"
#include "dialogs/uDlgAPI_w32.h"
#include "dialogs/uPool_w32.h"
#include "dialogs/uDlgAPI.h"
#include "ui/ProgressScale.h"

uint32_t SystemTickCount() { return GetTickCount(); }
bool OnMainThread() { return IsMainThread(); }

namespace {

const char* const kQorvText = "$QORV$";
constexpr LONG kMarqueeStyle = PBS_MARQUEE;  // 8
// Counts marquee refreshes on systems before Windows XP, where the bar is stepped by hand.
int g_marqueeTick = 0;

// The shell's taskbar list: the base interface and the three list interfaces, made once.
struct TTaskbarList {
  IUnknown* object = nullptr;
  ITaskbarList* list = nullptr;
  ITaskbarList2* list2 = nullptr;
  ITaskbarList3* list3 = nullptr;
} g_list;

class TShellTaskbarButton : public TTaskbarButton {
 public:
  bool Available() override {
    if (!IsWindows7OrLater()) return false;
    CreateTaskbarList();
    return g_list.list3 != nullptr;
  }
  void SetState(uintptr_t window, TTaskbarState state) override {
    // The cast works because TTaskbarState uses the same numbers as the shell's TBPF flags; a
    // state added there must keep to them.
    if (g_list.list3)
      g_list.list3->SetProgressState(reinterpret_cast<HWND>(window), TBPFLAG(state));
  }
  void SetValue(uintptr_t window, uint64_t completed, uint64_t total) override {
    if (g_list.list3)
      g_list.list3->SetProgressValue(reinterpret_cast<HWND>(window), completed, total);
  }
  void SetOverlay(uintptr_t window, bool on, const AnsiString& description) override {
    if (!g_list.list3) return;
    // A null icon is how the shell is told to remove the overlay, so the off case needs no call of
    // its own.
    HICON icon = nullptr;
    if (on) {
      icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
      if (!icon) icon = LoadIconA(nullptr, IDI_APPLICATION);
    }
    std::wstring text(description.begin(), description.end());
    g_list.list3->SetOverlayIcon(reinterpret_cast<HWND>(window), icon, text.c_str());
  }
  bool AddThumbnailButton(uintptr_t window, const AnsiString& tooltip) override {
    if (!g_list.list3) return false;
    HWND wnd = reinterpret_cast<HWND>(window);
    // The 24 x 24 bitmaps of the toolbar; one list for the run, the shell keeps a reference.
    static HIMAGELIST images = nullptr;
    if (!images) {
      images = ImageList_Create(24, 24, ILC_COLOR32 | ILC_MASK, 1, 0);
      HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
      if (!icon) icon = LoadIconA(nullptr, IDI_INFORMATION);
      if (images) ImageList_AddIcon(images, icon);
    }
    // The image list must be set before the button is added, because iBitmap is an index into it.
    if (!images || FAILED(g_list.list3->ThumbBarSetImageList(wnd, images))) return false;
    THUMBBUTTON button{};
    // The shell reads only the fields named in this mask; without THB_FLAGS, for instance, the
    // dismiss flag below would be ignored.
    button.dwMask = THUMBBUTTONMASK(THB_BITMAP | THB_TOOLTIP | THB_FLAGS);
    button.iId = 0;
    button.iBitmap = 0;
    MultiByteToWideChar(CP_ACP, 0, tooltip.c_str(), -1, button.szTip, ARRAYSIZE(button.szTip));
    button.dwFlags = THBF_DISMISSONCLICK;
    return SUCCEEDED(g_list.list3->ThumbBarAddButtons(wnd, 1, &button));
  }
};

// Refreshes come about once a second with mostly unchanged values, so a property is written only
// when it differs.
void SetIfDifferent(ui::TComponent& c, const char* prop, int32_t value) {
  if (c.GetOrd(prop) != value) c.SetOrd(prop, value);
}

HWND WindowOf(ui::TComponent& c) {
  auto* control = dynamic_cast<ui::win::TControl*>(&c);
  return control ? control->WindowHandle() : nullptr;
}

// Tag 100: the Hint variable's value as a percentage.
void ApplyPercentControl(ui::TComponent& c, const char* maxProp, const char* minProp,
                         const char* posProp) {
  // The range is set before the conversion, which can raise. The caller then moves the position to
  // the maximum, so a Hint variable holding "abc" leaves the control full at 100.
  SetIfDifferent(c, maxProp, 100);
  SetIfDifferent(c, minProp, 0);
  AnsiString name = StripVariableMarks(c.Hint());
  // A Hint that is empty once its marks are stripped is looked up as it stands.
  SetIfDifferent(c, posProp, StrToInt(GetVariable(name.empty() ? c.Hint() : name)));
}

void ApplyBar(ui::TComponent& bar, const TProgressValues& v) {
  if (bar.Tag() == 100) {
    ApplyPercentControl(bar, "Max", "Min", "Position");
    return;
  }
  // Bars with other tags belong to the dialog's design and are left alone.
  if (bar.Tag() != 1) return;
  const AnsiString mode = ExpandVariables("$PROGRESSMODE$");
  HWND wnd = WindowOf(bar);
  // The marquee state is read from the window's style and not from a flag, so each bar is switched
  // just once, however often the refresh runs. Without a window the style counts as 0 and only the
  // properties are set.
  const LONG style = wnd ? GetWindowLongA(wnd, GWL_STYLE) : 0;
  if (mode != "MARQUEE") {
    if (wnd && IsWindowsXPOrLater() && (style & kMarqueeStyle)) {
      // The animation is stopped while the window still has the marquee style; the style goes
      // afterwards.
      SendMessageA(wnd, PBM_SETMARQUEE, FALSE, 0);
      SetWindowLongA(wnd, GWL_STYLE, style & ~kMarqueeStyle);
    }
    TBarValues b = ScaleForBar(v.position, v.maximum, v.minimum);
    SetIfDifferent(bar, "Max", b.maximum);
    SetIfDifferent(bar, "Min", b.minimum);
    SetIfDifferent(bar, "Position", b.position);
    // The window keeps the values it had while it ran its marquee: send them again.
    if (wnd) {
      SendMessageA(wnd, PBM_SETRANGE32, WPARAM(b.minimum), LPARAM(b.maximum));
      SendMessageA(wnd, PBM_SETPOS, WPARAM(b.position), 0);
    }
  } else if (IsWindowsXPOrLater()) {
    if (wnd && !(style & kMarqueeStyle)) {
      SetWindowLongA(wnd, GWL_STYLE, style | kMarqueeStyle);
      SendMessageA(wnd, PBM_SETMARQUEE, 1, 100);
    }
  } else {
    // One step for every ten calls: at one call a second the bar moves by 1 about every ten
    // seconds, and goes back to Min after passing Max.
    g_marqueeTick = (g_marqueeTick + 1) % 10;
    if (g_marqueeTick == 0) {
      int64_t next = bar.GetOrd("Position") + 1;
      SetIfDifferent(bar, "Position", int32_t(next > bar.GetOrd("Max") ? bar.GetOrd("Min") : next));
    }
  }
}

void ApplyGauge(ui::TComponent& gauge, const TProgressValues& v) {
  if (gauge.Tag() == 100) {
    ApplyPercentControl(gauge, "MaxValue", "MinValue", "Progress");
  } else if (gauge.Tag() == 1) {
    TBarValues b = ScaleForBar(v.position, v.maximum, v.minimum);
    SetIfDifferent(gauge, "MaxValue", b.maximum);
    SetIfDifferent(gauge, "MinValue", b.minimum);
    SetIfDifferent(gauge, "Progress", b.position);
  }
}

}  // namespace

void CreateTaskbarList() {
  // The object is stored only after it was created, so a failed creation is tried again at the
  // next call. Once it is stored, a failed HrInit is final: list3 stays null and Available keeps
  // returning false.
  if (g_list.object) return;
  try {
    IUnknown* object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&object))))
      return;
    g_list.object = object;
    object->QueryInterface(IID_ITaskbarList, reinterpret_cast<void**>(&g_list.list));
    // HrInit has to succeed before other methods of the list may be used, so the newer interfaces
    // are asked for only after it.
    if (!g_list.list || FAILED(g_list.list->HrInit())) {
      if (g_list.list) g_list.list->Release();
      g_list.list = nullptr;
      return;
    }
    object->QueryInterface(IID_ITaskbarList2, reinterpret_cast<void**>(&g_list.list2));
    object->QueryInterface(IID_ITaskbarList3, reinterpret_cast<void**>(&g_list.list3));
  } catch (const std::exception&) {
    // No taskbar interfaces: every taskbar operation does nothing.
  }
}

TTaskbarButton* CreatePlatformTaskbarButton() {
  static TShellTaskbarButton shell;
  return &shell;
}

void ApplyProgressToForm(TPoolTemplate& form, const TProgressValues& values) {
  for (ui::TComponent* c : form.Components()) {
    // Skipped before any property is touched, so this component takes no part in the refresh.
    if (c->Name() == "cmpFormDesigner") continue;
    try {
      auto is = [&](const char* cls) { return c->InheritsFrom(cls); };
      auto onClick = [&](const char* handler) {
        if (c->HasProp("OnClick")) c->SetStr("OnClick", handler);
      };
      if (is("TGlowLabel") || is("TStaticText")) {
        // Only Tag 1 shows the progress text; other labels of these classes get their translated
        // caption again at each refresh.
        if (c->Tag() == 1)
          c->SetStr("Caption", values.text);
        else
          ApplyTranslatedCaption(*c, form.Hint());
      } else if (is("TLabel")) {
        onClick("Label1Click");
        ApplyTranslatedCaption(*c, form.Hint());
      } else if (is("TButton") || is("TRzBmpButton") || is("TAeroPngButton")) {
        // Binding detaches the wizard buttons of a progress page; its Cancel must work again.
        onClick(is("TAeroBackButton")  ? "AeroBackButton1Click"
                : is("TAeroPngButton") ? "AeroPngButton1Click"
                : is("TAeroButton")    ? "AeroButton1Click"
                                       : "Button1Click");
        ApplyTranslatedCaption(*c, form.Hint());
      } else if (is("TPanel") || is("TTabSheet")) {
        ApplyTranslatedCaption(*c, form.Hint());
      } else if (c->InheritsFrom("TProgressBar")) {
        // This inner catch handles a bad number by showing a full bar. Left to the outer one, the
        // bar would keep its previous position.
        try {
          ApplyBar(*c, values);
        } catch (const Exception&) {
          c->SetOrd("Position", c->GetOrd("Max"));  // a value that is not a number
        }
      } else if (c->InheritsFrom("TGauge")) {
        try {
          ApplyGauge(*c, values);
        } catch (const Exception&) {
          c->SetOrd("Progress", c->GetOrd("MaxValue"));
        }
      }
    } catch (const std::exception&) {
      // One control that cannot take the value must not keep the others from their update.
    }
  }
}

bool RefreshDialogProgress(const AnsiString& text, bool mirrorCancel, int64_t position,
                           int64_t maximum, int64_t minimum) {
  // Read once at the start, so the mirrored variable and the return value agree even if the
  // request changes during the refresh.
  const bool cancelled = CancelRequested();
  // Mirrored before the silent-mode exit, so QORV_thCancelled is also kept up to date in runs that
  // show no dialog.
  if (mirrorCancel) ScriptVariables.SetValueLocked("QORV_thCancelled", BoolToText(cancelled));
  if (SilentMode) return cancelled;
  TProgressValues values{text, position, maximum, minimum};
  // On the main thread a bad number raises here, before the taskbar or any control has been
  // changed.
  if (text == kQorvText) values = ReadProgressVariables();
  if (CurrentDialogName.empty()) return cancelled;
  RefreshTaskbar(ParentWindow, values);
  // Looked up by name at each refresh, so no pointer to a dialog that has since closed is kept.
  if (TPoolTemplate* form = FindDialog(CurrentDialogName)) ApplyProgressToForm(*form, values);
  return cancelled;
}

void DialogProgressTimerTick(TPoolTemplate& form) {
  // Off during the refresh, so a slow one cannot be entered again by its own timer. The catch
  // below makes sure the line that turns it on again is reached.
  form.Timer1->SetEnabled(false);
  try {
    // The form only lends its timer: what gets refreshed is the dialog named by CurrentDialogName,
    // which may be another one.
    if (WorkerBusy) RefreshDialogProgress(kQorvText, true, 0, 0, 0);
  } catch (const std::exception&) {
    // A progress variable that is not a number: the next tick tries again; a raise must not
    // leave a window procedure.
  }
  form.Timer1->SetEnabled(true);
}
