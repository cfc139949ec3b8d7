// The glass-aware controls: a PNG button (and its back-arrow variant), an owner-drawn push
// button, a glowing label, a PNG picture, the non-visual component that exposes the form's glass
// frame, and the Flash frame. Without desktop composition (always so under Wine) they take the
// plain road; TGlassSystem is the seam where the glass decision and the DWM calls live.
#pragma once

#include <array>
#include <memory>

#include "ui/FlashMovie.h"
#include "ui/GlassRules.h"
#include "ui/PngDrawing.h"
#include "ui/StdCtrls_w32.h"

namespace ui::win {

class TGlassSystem {
 public:
  virtual ~TGlassSystem() = default;
  virtual bool VistaOrLater();
  virtual bool ThemesActive();
  virtual bool CompositionEnabled();
  virtual int DpiX(HDC dc);
  // Where the program's PNG resources are (the back button's pictures).
  virtual HMODULE ResourceModule();
};
TGlassSystem& GlassSystem();
// Null restores the real one.
void SetGlassSystem(TGlassSystem* system);

// The glass frame of a control's form, and whether the control is drawn on glass: themes on,
// composition on, not designed, the form's frame extended and reaching the control.
TGlassFrame FormGlassFrame(TControl& control);
bool IsOnGlass(TControl& control);
// The caption gradient colour a form's glass area shows without composition.
COLORREF GlassCaptionColor(bool active);

// A PNG property of a component (raw PNG data, or picture data with its class name); empty when
// absent or unreadable.
TPngImage PngFromProperty(TPersistent* owner, std::string_view prop);
TPngImage PngFromResource(HMODULE module, const char* name);

void DrawPng(const TPngImage& image, HDC dc, const RECT& r, TPngDrawOptions options = {});
void DrawPngDarker(const TPngImage& image, HDC dc, const RECT& r, int amount);
void DrawPngLighter(const TPngImage& image, HDC dc, const RECT& r, int amount);

// TAeroPngButton.
class TAeroPngButtonControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  void Loaded() override;
  void SetParent(TComponent* parent) override;
  void UpdateDoubleBuffered();

  bool Tracking() const { return tracking_; }
  bool Pressed() const { return pressed_; }
  bool MouseInside() const { return mouseInside_; }
  enum TImageSlot { Normal, Disabled, Down, Hot };
  const TPngImage& Image(TImageSlot slot);
  // What Paint last drew, for tests: the slot's own image, or PngImage changed.
  enum class TLook { None, Own, Greyed, Darker, Lighter, Plain };
  TLook LastLook() const { return lastLook_; }

 protected:
  bool HasOwnPaint() const override { return true; }
  void Paint(HDC dc, const RECT& client) override;
  void WndProc(TMessage& m) override;
  bool ApplyProperty(const std::string& name) override;
  void NestedChanged(TPersistent& nested, const TPropInfo& p) override;
  void PaintBackground(HDC dc, const RECT& client);
  void ImagesChanged();
  void SetPressed(bool pressed);

  std::array<TPngImage, 4> images_;
  std::array<bool, 4> imageRead_{};
  bool fixedImages_ = false;  // images given in code (the back button's), not by the properties
  bool tracking_ = false, pressed_ = false, mouseInside_ = false;
  TLook lastLook_ = TLook::None;
};

// TAeroBackButton: the PNG button with the program's back-arrow pictures.
class TAeroBackButtonControl : public TAeroPngButtonControl {
 public:
  using TAeroPngButtonControl::TAeroPngButtonControl;
  void CreateWnd() override;
  void LoadBackImages();
};

// TAeroButton: an owner-drawn push button.
class TAeroButtonControl : public TButtonControl {
 public:
  using TButtonControl::TButtonControl;
  void CreateParams(TCreateParams& p) override;
  void Loaded() override;
  void SetParent(TComponent* parent) override;
  void UpdateDoubleBuffered();
  bool IsDefault() const { return isDefault_; }
  bool MouseInside() const { return mouseInside_; }
  enum class TDrawPath { None, Button, Glass };  // DrawButton or DrawGlassButton last
  TDrawPath LastDrawPath() const { return lastPath_; }

 protected:
  void WndProc(TMessage& m) override;
  void CNDrawItem(DRAWITEMSTRUCT* di) override;
  void DrawButton(const DRAWITEMSTRUCT& di);
  void DrawGlassButton(const DRAWITEMSTRUCT& di);
  bool isDefault_ = false, mouseInside_ = false;
  TDrawPath lastPath_ = TDrawPath::None;
};

// TGlowLabel: a label drawn by us, its text moved inward by the glow's margin.
class TGlowLabelControl : public TLabelControl {
 public:
  using TLabelControl::TLabelControl;
  void CreateParams(TCreateParams& p) override;
  void Loaded() override;
  void AdjustBounds();
  int GlowMarginNow() { return GlowMargin(Bool("Glow"), Int("GlowSize")); }

 protected:
  bool HasOwnPaint() const override { return true; }
  void Paint(HDC dc, const RECT& client) override;
  bool ApplyProperty(const std::string& name) override;
  void NestedChanged(TPersistent& nested, const TPropInfo& p) override;
  // The text rectangle of DoDrawText; measures only when calc is set.
  void DoDrawText(HDC dc, RECT& r, UINT flags, bool calc);
  int lastMargin_ = 0;
};

// TAeroPngImage.
class TAeroPngImageControl : public TControl {
 public:
  using TControl::TControl;
  bool IsGraphic() const override { return true; }
  const TPngImage& Image();

 protected:
  bool HasOwnPaint() const override { return true; }
  void Paint(HDC dc, const RECT& client) override;
  bool ApplyProperty(const std::string& name) override;
  void NestedChanged(TPersistent& nested, const TPropInfo& p) override;
  TPngImage image_;
  bool read_ = false;
};

// TVistaGlass: its margins are the owner form's glass frame.
class TVistaGlassComponent : public TComponent {
 public:
  using TComponent::TComponent;
  void PropertyChanged(const TPropInfo& p) override;
  void SyncFromWindow(const TPropInfo& p) override;

 private:
  TComponent* OwnerForm() const;
  int syncing_ = 0;
};

// TFlashFrame: a panel that plays a Flash movie, or shows a text when it cannot.
class TFlashFrameControl : public TPanelControl {
 public:
  TFlashFrameControl(const TClassInfo& cls, TComponent* owner);
  ~TFlashFrameControl() override;
  // Plays nothing and shows unavailableText as the caption when no usable control exists.
  void LoadMovie(const std::string& movie, const std::string& unavailableText);
  void Play();
  void Stop();
  TFlashPlayer& Player() { return *player_; }
  // Tests give a fake system; null: the real one.
  void SetSystem(std::unique_ptr<TFlashSystem> system);
  HWND FlashWindow() const;

 protected:
  void WndProc(TMessage& m) override;

 private:
  std::unique_ptr<TFlashSystem> system_;
  std::unique_ptr<TFlashPlayer> player_;
};
std::unique_ptr<TFlashSystem> NewWindowsFlashSystem(TWinControl& frame);

}  // namespace ui::win
