// The control classes that dialog files may contain, as real Win32 controls. Each C++ class
// serves the model classes named beside it; RegisterWindowedClasses makes the model create them.
#pragma once
#include <map>
#include <memory>

#include "ui/Controls_w32.h"
#include "ui/EditMask.h"
#include "ui/HtmlDocument.h"

namespace ui::win {

// TLabel: a static control.
class TLabelControl : public TControl {
 public:
  using TControl::TControl;
  bool IsGraphic() const override { return true; }
  void CreateParams(TCreateParams& p) override;

 protected:
  void CNCommand(WORD code) override;
  bool ApplyProperty(const std::string& name) override;
};

// TStaticText: a static control with a window of its own in the class library too.
class TStaticTextControl : public TLabelControl {
 public:
  using TLabelControl::TLabelControl;
  bool IsGraphic() const override { return false; }
  void CreateParams(TCreateParams& p) override;
};

// TEdit, TMaskEdit (a mask edit with an EditMask shows the mask's literals and blanks and lets
// only what the mask takes through; its Text has the literals per the mask's save flag).
class TEditControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  int SelStart();
  int SelLength();
  void SetSel(int start, int length);
  TEditMask EditMask();  // empty for a plain edit

 protected:
  void WndProc(TMessage& msg) override;
  bool MaskInput(TMessage& msg);
  void InitWnd() override;
  void CNCommand(WORD code) override;
  bool ApplyProperty(const std::string& name) override;
  bool ReadProperty(const std::string& name) override;
  void SetTextHint();
  bool textHintSet_ = false;
};

// TMemo: lines in the store, one text in the window.
class TMemoControl : public TEditControl {
 public:
  using TEditControl::TEditControl;
  void CreateParams(TCreateParams& p) override;
  std::vector<std::string> Lines();
  void SetLines(const std::vector<std::string>& lines);
  std::string TextWithBreaks();  // lines joined by CR LF

 protected:
  void InitWnd() override;
  void CNCommand(WORD code) override;
  void ItemsChanged(TPersistent& strings) override;
  bool ApplyProperty(const std::string& name) override;
  bool ReadProperty(const std::string& name) override;
  void SaveWnd() override;
  void PullLines();
};

// TRichEdit: the system's rich edit control (loaded at run time), RTF or plain text.
class TRichEditControl : public TMemoControl {
 public:
  using TMemoControl::TMemoControl;
  void CreateParams(TCreateParams& p) override;
  // Loads an .rtf file as rich text and anything else as plain text; false when unreadable.
  bool LoadFromFile(const std::string& path);
  bool LoadRtf(const std::string& rtf);

 protected:
  void InitWnd() override;
  void SaveWnd() override;
  void CNCommand(WORD code) override;
  std::string rtf_;  // the rich text, kept across window re-creation
};

// TButton, TBitBtn, TSpeedButton, TRzBmpButton (and the base of TAeroButton).
class TButtonControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  bool IsGraphic() const override;
  void CreateParams(TCreateParams& p) override;
  void Click() override;

 protected:
  void InitWnd() override;
  void CNCommand(WORD code) override;
  bool ApplyProperty(const std::string& name) override;
  void SaveWnd() override;
  std::string GlyphProperty();
  bool HasButtonStyle();
  DWORD ButtonType(bool isDefault);
  void SetCommandLinkHint();
  HBITMAP glyph_ = nullptr;
};

// TRzCheckBox, TRzRadioButton.
class TCheckControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  bool Checked() { return Bool("Checked"); }
  void SetChecked(bool v) { SetBool("Checked", v); }
  bool IsRadio() const { return InheritsFrom("TRzRadioButton"); }

 protected:
  void InitWnd() override;
  void CNCommand(WORD code) override;
  bool ApplyProperty(const std::string& name) override;
};

// TListBox and the list-based classes.
class TListBoxControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  std::vector<std::string> Items();
  void SetItems(const std::vector<std::string>& items);
  int ItemIndex() { return Int("ItemIndex"); }
  void SetItemIndex(int i) { SetOrd("ItemIndex", i); }
  bool Selected(int i);
  void SetSelected(int i, bool v);
  bool MultiSelect() { return Bool("MultiSelect"); }

 protected:
  void InitWnd() override;
  void SaveWnd() override;
  void CNCommand(WORD code) override;
  void ItemsChanged(TPersistent& strings) override;
  bool ApplyProperty(const std::string& name) override;
  bool ReadProperty(const std::string& name) override;
  virtual void FillWindow();
  std::vector<bool> selected_;  // multi-selection, kept across re-creation
};

// TCheckListBox: an owner-drawn list with a check box per item.
class TCheckListBoxControl : public TListBoxControl {
 public:
  using TListBoxControl::TListBoxControl;
  void CreateParams(TCreateParams& p) override;
  bool Checked(int i) const { return i >= 0 && size_t(i) < checked_.size() && checked_[size_t(i)]; }
  void SetChecked(int i, bool v);
  // Toggles an item as a click on its box does, firing OnClickCheck.
  void ToggleChecked(int i);

 protected:
  void WndProc(TMessage& m) override;
  void InitWnd() override;
  void CNDrawItem(DRAWITEMSTRUCT* di) override;
  void ItemsChanged(TPersistent& strings) override;
  // Each item's check as its item data, so that other programs (test drivers) can read it.
  void PublishChecks();
  std::vector<bool> checked_;
};

// TComboBox and the combo-based classes.
class TComboBoxControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  std::vector<std::string> Items();
  void SetItems(const std::vector<std::string>& items);
  int ItemIndex() { return Int("ItemIndex"); }
  void SetItemIndex(int i) { SetOrd("ItemIndex", i); }
  bool IsDropDownList() { return GetEnumIdent("Style") == "csDropDownList"; }

 protected:
  void InitWnd() override;
  void CNCommand(WORD code) override;
  void ItemsChanged(TPersistent& strings) override;
  bool ApplyProperty(const std::string& name) override;
  bool ReadProperty(const std::string& name) override;
  virtual void Selected() {}  // after a selection from the list, before the events
  void UpdateWindowPosCombo();
};

// TGroupBox.
class TGroupBoxControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;

 protected:
  void WndProc(TMessage& m) override;
};

// TPanel (and the base of TFlashFrame).
class TPanelControl : public TWinControl {
 public:
  TPanelControl(const TClassInfo& cls, TComponent* owner);
  void CreateParams(TCreateParams& p) override;

 protected:
  bool HasOwnPaint() const override { return true; }
  void Paint(HDC dc, const RECT& client) override;
  bool ApplyProperty(const std::string& name) override;
};

// TImage, TRzFormShape: a picture.
class TImageControl : public TControl {
 public:
  using TControl::TControl;
  bool IsGraphic() const override { return true; }
  bool LoadFromFile(const std::string& path);
  const TBitmapData& Picture();
  void SetPicture(const TBitmapData& pic);

 protected:
  bool HasOwnPaint() const override { return true; }
  void Paint(HDC dc, const RECT& client) override;
  bool ApplyProperty(const std::string& name) override;
  void NestedChanged(TPersistent& nested, const TPropInfo& p) override;
  std::string PictureProperty() const;
  TBitmapData pic_;
  bool picLoaded_ = false;
};

// A graphic control that draws itself wholly from its properties: any change repaints it.
class TPaintedControl : public TControl {
 public:
  using TControl::TControl;
  bool IsGraphic() const override { return true; }

 protected:
  bool HasOwnPaint() const override { return true; }
  bool ApplyProperty(const std::string& name) override { Invalidate(); return true; }
};

// TShape.
class TShapeControl : public TPaintedControl {
 public:
  using TPaintedControl::TPaintedControl;

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

// TBevel.
class TBevelControl : public TPaintedControl {
 public:
  using TPaintedControl::TPaintedControl;

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

// TGauge.
class TGaugeControl : public TPaintedControl {
 public:
  using TPaintedControl::TPaintedControl;
  int Progress() { return Int("Progress"); }
  void SetProgress(int v) { SetOrd("Progress", v); }

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

// TProgressBar (with marquee).
class TProgressBarControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  int Position() { return Int("Position"); }
  void SetPosition(int v) { SetOrd("Position", v); }

 protected:
  void InitWnd() override;
  bool ApplyProperty(const std::string& name) override;
};

// TTrackBar.
class TTrackBarControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;

 protected:
  void InitWnd() override;
  void CNScroll(UINT msg, WORD code) override;
  bool ApplyProperty(const std::string& name) override;
  bool ReadProperty(const std::string& name) override;
};

// TUpDown.
class TUpDownControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;

 protected:
  void InitWnd() override;
  void CNScroll(UINT msg, WORD code) override;
  LRESULT CNNotify(NMHDR* hdr) override;
  bool ApplyProperty(const std::string& name) override;
  bool ReadProperty(const std::string& name) override;
};

// TAnimate.
class TAnimateControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  bool Play();  // false when no clip could be opened
  void Stop();

 protected:
  void InitWnd() override;
  bool ApplyProperty(const std::string& name) override;
  bool Open();
};

// TPageControl and TTabSheet.
class TTabSheetControl;
class TPageControlControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  std::vector<TTabSheetControl*> Pages();
  TTabSheetControl* ActivePage();
  void SetActivePage(TTabSheetControl* page);
  void UpdateTabs();

 protected:
  void InitWnd() override;
  LRESULT CNNotify(NMHDR* hdr) override;
  bool ApplyProperty(const std::string& name) override;
  void WndProc(TMessage& m) override;
  void PlaceSheets();
};

class TTabSheetControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  TPageControlControl* PageControl() const { return dynamic_cast<TPageControlControl*>(Parent()); }

 protected:
  bool HasOwnPaint() const override { return true; }
  bool ApplyProperty(const std::string& name) override;
};

// TTreeView: nodes are kept by us, so the tree survives window re-creation.
struct TTreeNode {
  std::string text;
  int imageIndex = -1, selectedIndex = -1, stateIndex = -1;
  void* data = nullptr;
  TTreeNode* parent = nullptr;
  std::vector<std::unique_ptr<TTreeNode>> children;
  bool expanded = false;
  HTREEITEM item = nullptr;
  int Level() const;
  std::string Path(const char* separator = "\\") const;  // root to this node
};

class TTreeViewControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
  void Clear();
  const std::vector<std::unique_ptr<TTreeNode>>& Roots() const { return roots_; }
  std::vector<TTreeNode*> AllNodes() const;  // depth first
  TTreeNode* Selected() const { return selected_; }
  void Select(TTreeNode* node);
  void SetText(TTreeNode* node, const std::string& text);
  void SetImageIndex(TTreeNode* node, int image, int selectedImage);
  void FullExpand();
  void SetImageLists(HIMAGELIST images, HIMAGELIST stateImages);
  TTreeNode* NodeAt(int x, int y, bool* onImage = nullptr);
  // The node's text rectangle in client coordinates; false when it is not in the window.
  bool NodeTextRect(TTreeNode* node, RECT& rect);
  // Builds the nodes designed in the dialog file (Items.Data or Items.NodeData).
  void Loaded() override;
  void WndProc(TMessage& m) override;

 protected:
  void InitWnd() override;
  void SaveWnd() override;
  LRESULT CNNotify(NMHDR* hdr) override;
  void InsertItems(TTreeNode* node);
  TTreeNode* NodeOf(HTREEITEM item) const;
  std::vector<std::unique_ptr<TTreeNode>> roots_;
  TTreeNode* selected_ = nullptr;
  HIMAGELIST images_ = nullptr, stateImages_ = nullptr;
  bool buttonUpSeen_ = false;
};

// THTMLViewer: our own viewer of simple pages.
class THtmlViewerControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  bool LoadFromFile(const std::string& path);
  void LoadFromString(const std::string& html, const std::string& baseFolder = "");
  const std::string& CurrentFile() const { return file_; }
  const std::string& DocumentTitle() const { return doc_.title; }
  const HtmlDocument& Document() const { return doc_; }
  // Follows a link as a click does: OnHotSpotClick first, then the viewer itself.
  void FollowLink(const std::string& href);
  // Link areas after the last layout (client coordinates, unscrolled).
  struct LinkArea {
    RECT rect;
    std::string href;
  };
  const std::vector<LinkArea>& Links() const { return links_; }
  // A link or picture source as a file: a "file:" prefix and any "#" part removed, relative
  // names taken from the shown document's folder.
  std::string ResolvePath(const std::string& src) const;

 protected:
  bool HasOwnPaint() const override { return true; }
  void Paint(HDC dc, const RECT& client) override;
  void WndProc(TMessage& m) override;
  int Layout(HDC dc, int width, bool draw);
  void UpdateScroll();
  HtmlDocument doc_;
  std::string file_, base_;
  std::vector<LinkArea> links_;
  int scrollY_ = 0, contentHeight_ = 0;
  std::map<std::string, TBitmapData> images_;
};

// TFileListBox, TDirectoryListBox.
class TFileListBoxControl : public TListBoxControl {
 public:
  // Without a Directory of its own, the list shows the folder current at its creation.
  TFileListBoxControl(const TClassInfo& cls, TComponent* owner);
  std::string Directory() { return Str("Directory"); }
  void SetDirectory(const std::string& d) { SetStr("Directory", d); }
  std::string FileName();  // the selected file's full path, or empty
  void ApplyFilePath(const std::string& path);  // a file selects it, a folder shows it

 protected:
  void FillWindow() override;
  void CNCommand(WORD code) override;
  bool ApplyProperty(const std::string& name) override;
};

class TDirectoryListBoxControl : public TListBoxControl {
 public:
  using TListBoxControl::TListBoxControl;
  std::string Directory() { return Str("Directory"); }
  void SetDirectory(const std::string& d) { SetStr("Directory", d); }

 protected:
  void FillWindow() override;
  void CNCommand(WORD code) override;
  bool ApplyProperty(const std::string& name) override;
  std::vector<std::string> paths_;
};

// TDriveComboBox, TFilterComboBox.
class TDriveComboBoxControl : public TComboBoxControl {
 public:
  TDriveComboBoxControl(const TClassInfo& cls, TComponent* owner);
  char Drive();
  void SetDrive(char letter);

 protected:
  void InitWnd() override;
  void Selected() override;
};

class TFilterComboBoxControl : public TComboBoxControl {
 public:
  TFilterComboBoxControl(const TClassInfo& cls, TComponent* owner);
  std::string Mask();

 protected:
  void InitWnd() override;
  bool ApplyProperty(const std::string& name) override;
  std::vector<std::string> masks_;
};

// TPTShellTree, TPTShellList, TPTShellCombo: simple folder views of our own.
class TShellTreeControl : public TTreeViewControl {
 public:
  using TTreeViewControl::TTreeViewControl;
  std::string Path() { return Str("Path"); }
  void SetPath(const std::string& p) { SetStr("Path", p); }

 protected:
  void InitWnd() override;
  LRESULT CNNotify(NMHDR* hdr) override;
  bool ApplyProperty(const std::string& name) override;
  void Fill();
  void AddSubfolders(TTreeNode* node);
  std::string NodePath(TTreeNode* node) const;
};

class TShellListControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  std::string Path() { return Str("Path"); }
  void SetPath(const std::string& p) { SetStr("Path", p); }
  std::string SelectedPath();
  void OpenItem(int index);  // a folder becomes the list's folder

 protected:
  void InitWnd() override;
  LRESULT CNNotify(NMHDR* hdr) override;
  bool ApplyProperty(const std::string& name) override;
  void Fill();
  std::vector<std::pair<std::string, bool>> entries_;  // name, is folder
};

class TShellComboControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void CreateParams(TCreateParams& p) override;
  std::string Path() { return Str("Path"); }
  void SetPath(const std::string& p) { SetStr("Path", p); }

 protected:
  void InitWnd() override;
  void CNCommand(WORD code) override;
  bool ApplyProperty(const std::string& name) override;
  void Fill();
  std::vector<std::string> items_, paths_;
  int index_ = -1;
};

}  // namespace ui::win
