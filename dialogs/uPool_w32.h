// The wizard form: one instance per pre-loaded dialog, read from its dialog file and kept
// hidden until the runtime shows it. Its window is recreated at every display; all state lives
// in the component model, so nothing is lost by that.
#pragma once

#include "ui/Forms_w32.h"

#include <memory>

#include "base/SysUtils.h"
#include "dialogs/WizardWindow.h"

namespace ui::win {
class THtmlViewerControl;
}

// A meta refresh waiting for its timer: the file it loads, the document the viewer showed when
// it was asked for (it is dropped when the viewer shows another by then), and the viewer.
extern AnsiString MetaRefreshTarget;
extern AnsiString MetaRefreshSource;
extern ui::win::THtmlViewerControl* MetaRefreshViewer;

// The system-menu item of every page that shows the About box.
constexpr UINT kAboutMenuItem = 1025;

class TPoolTemplate : public ui::win::TForm {
 public:
  // Reads the dialog file (its folder current while reading) into a new hidden form. A missing
  // or unreadable file raises ui::EReadError.
  static std::unique_ptr<TPoolTemplate> CreateFromFile(const AnsiString& dialogFile);
  ~TPoolTemplate() override;

  // Screen-centred placement, or the position mode of the dialog file.
  void SetScreenCentred(bool centred);
  void SetLeft(int32_t left) { SetOrd("Left", left); }
  void SetTop(int32_t top) { SetOrd("Top", top); }
  bool GlassFrameEnabled();
  void SetDoubleBuffered(bool on) { SetBool("DoubleBuffered", on); }
  bool DoubleBuffered() { return Bool("DoubleBuffered"); }

  // Fields of the wizard form.
  bool WindowIsActive = false;
  // The glass-aware buttons paint their background like the caption band from it.
  const bool* PublishedWindowIsActive() const override { return &WindowIsActive; }
  ui::TComponent* GlassLine = nullptr;
  bool GlassScaled = false;
  ui::win::TTimer* Timer1 = nullptr;     // progress refresh, every second
  ui::win::TTimer* MetaTimer = nullptr;  // one-shot HTML meta refresh
  bool CloseAllowed = false;
  int32_t DialogResult = -1;  // -1 while a modal display waits
  AnsiString PressedName;
  AnsiString RuleText;
  AnsiString HookedMemoName, HookedRichEditName;
  AnsiString SelectedComponent;
  WNDPROC SavedMemoWindowProc = nullptr, SavedRichEditWindowProc = nullptr;
  ui::TComponent* HookedMemo = nullptr;
  ui::TComponent* HookedRichEdit = nullptr;

  void CreateParams(ui::win::TCreateParams& params) override;

  // A dialog keeps its designed size: every resize is refused. (A preparation that must
  // enlarge a dialog clears OnCanResize for that moment.)
  static bool FormCanResize() { return false; }
  // A close request is granted only while the runtime itself hides the form (CloseAllowed);
  // otherwise it brings the wizard back: from the tray when the icon is shown, else it shows
  // ParentWindow, restores it and brings it to the foreground.
  bool FormCloseQuery();

  // Form events, as the form resource names them.
  void FormCreate();
  void FormShow();
  void FormPaint();
  void FormMouseDown(int32_t x, int32_t y);
  // The glass frame as the property store holds it.
  TGlassMargins Glass();
  // HTML viewer events: a link clicked (handled when the form did what it names), a meta
  // refresh asked for (delay in seconds), and the refresh timer.
  bool htmlLite1HotSpotClick(ui::TComponent* viewer, const AnsiString& link);
  void htmlLite1MetaRefresh(ui::TComponent* viewer, int32_t delay, const AnsiString& url);
  void MetaTimerTimer();

 protected:
  void WndProc(ui::win::TMessage& msg) override;

 private:
  TPoolTemplate();
  std::string designedPosition_;
};
