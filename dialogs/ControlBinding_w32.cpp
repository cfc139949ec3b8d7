/*
 * Fills a dialog's controls from script variables before it is shown and takes the handlers off
 * again afterwards. PrepareDialogForm works out the target folder, sends the components one by one
 * through BindOne, refreshes computed labels, applies the dialog rules and then fires the first
 * selection events. DetachDialogForm undoes the event wiring and the scroll watch. Designed texts
 * are remembered at the first preparation, so later ones start from the design. PreparingDialog is
 * set during both and decides how ApplyDialogRules deals with errors.
 */
#include "dialogs/ControlBinding_w32.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/ComponentModel.h"
#include "core/EngineMessages.h"
#include "core/FileUtils_w32.h"
#include "core/VariableManager.h"
#include "dialogs/Captions.h"
#include "dialogs/ControlBinding.h"
#include "dialogs/DialogRules.h"
#include "dialogs/ImageListPool_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "dialogs/uDlgAPI.h"
#include "ui/FlashMovie.h"
#include "ui/Forms_w32.h"
#include "ui/GlassControls_w32.h"
#include "ui/StdCtrls_w32.h"

using namespace ui::win;

// Set by each PrepareDialogForm and read by SetFolderEdits, so both describe the dialog prepared
// last.
AnsiString TargetDirForBrowse;
// The part of the target folder that does not exist yet: for "C:\Apps\Tool" with only "C:\Apps\"
// on disk it is "Tool".
AnsiString TargetDirRemainder;

namespace {

const char* const kDesignerName = "cmpFormDesigner";

bool FolderExists(const AnsiString& path) {
  return !path.empty() && DirectoryExistsAnsi(ExcludeTrailingPathDelimiter(path));
}

bool FileExists(const AnsiString& path) { return !path.empty() && FileExistsAnsi(path); }

// The designed texts of every dialog, by dialog file and control name: each preparation starts
// from them, so texts expanded by an earlier display are expanded afresh.
std::map<std::string, std::string>& DesignTexts() {
  static std::map<std::string, std::string> texts;
  return texts;
}

// The form's Hint holds its dialog file's name. The last part keeps apart different texts of one
// control, such as "items" and "text".
std::string DesignKey(TPoolTemplate& form, ui::TComponent& c, const char* what) {
  return UpperCase(form.Hint()) + "|" + UpperCase(c.Name()) + "|" + what;
}

// The designed text of a control, registered on its first preparation.
std::string StoredText(TPoolTemplate& form, ui::TComponent& c, const char* what,
                       const std::string& current) {
  // emplace leaves an existing entry alone, so current counts at the first preparation only; later
  // the control already shows expanded text.
  auto [it, inserted] = DesignTexts().emplace(DesignKey(form, c, what), current);
  return it->second;
}

// The caption from the caption table (the design text or its translation), expanded; the form
// itself is keyed by its dialog file's name.
void BindCaption(TPoolTemplate& form, TControl& c) {
  AnsiString file = form.Hint();
  AnsiString name = &c == &form ? file : AnsiString(c.Name());
  // Does nothing from the second preparation on, when c.Caption() is no longer the design text.
  RegisterCaption(file, name, c.Caption());
  AnsiString caption = ExpandVariables(LookupCaption(file, name));
  if (&c == &form)
    caption = WithWizardTitleSuffix(caption, GetWizardTitleSuffix(), CaptionTitleOnly);
  c.SetCaption(caption);
}

// Returns a pointer into the control's live list, or null when the class has no item list.
std::vector<std::string>* ItemsOf(TControl& c) {
  if (!c.HasProp("Items")) return nullptr;
  ui::TPersistent* items = c.GetObject("Items");
  if (items == nullptr || !items->HasProp("Strings")) return nullptr;
  return &items->List("Strings");
}

void SetItems(TControl& c, const std::vector<std::string>& lines) {
  ui::TPersistent* items = c.GetObject("Items");
  items->List("Strings") = lines;
  // The list was assigned through a reference, so the change has to be announced by hand.
  items->Changed(*items->FindProp("Strings"));
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string r;
  for (const std::string& l : lines) r += l + "\r\n";
  return r;
}

// "items": the designed item list, every item expanded, empty items dropped.
void BindItems(TPoolTemplate& form, TControl& c) {
  std::vector<std::string>* now = ItemsOf(c);
  if (now == nullptr) return;
  std::string stored = StoredText(form, c, "items", JoinLines(*now));
  std::vector<std::string> items;
  // Splitting comes before expanding, so a line break inside a variable's value does not create
  // further items.
  for (const std::string& line : ValueLines(stored)) {
    std::string item = ExpandVariables(line);
    if (!item.empty()) items.push_back(item);
  }
  SetItems(c, items);
}

// Handlers are attached by name, as text; a class without the event is passed over.
void SetHandler(ui::TComponent& c, const char* event, const char* handler) {
  if (c.HasProp(event)) c.SetStr(event, handler);
}

// A Hint's value; false when the Hint names no variable.
bool HintValue(ui::TComponent& c, AnsiString& value) {
  AnsiString hint = c.Hint();
  if (hint.empty()) return false;
  value = ExpandVariableRefOrMissing(hint);
  // The marker stands for a variable that does not exist. By then value already holds it, so
  // callers may use value only when the result is true.
  return value != "$QORVNX$";
}

AnsiString ReadTextFile(const AnsiString& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  // The error leaves the preparation and reaches its caller, because nothing on the way catches
  // it.
  if (f == INVALID_HANDLE_VALUE) throw EInOutError("Cannot open file \"" + path + "\"");
  AnsiString data;
  char buf[65536];
  // A successful read of zero bytes marks the end of the file.
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
  CloseHandle(f);
  return data;
}

// The first default file of a viewer that exists, or empty.
AnsiString FirstDefaultFile(TViewerKind kind, int32_t tag) {
  for (const AnsiString& name : ViewerDefaultFiles(kind, tag, CurrentLanguage)) {
    AnsiString path = IncludeTrailingPathDelimiter(DialogFolder) + name;
    if (FileExists(path)) return path;
  }
  return AnsiString();
}

void LoadDefaultViewerText(TMemoControl& memo, bool rich) {
  int32_t tag = memo.Tag();
  TViewerKind kind = rich ? TViewerKind::RichEdit : TViewerKind::Memo;
  // Tags other than 1 and 2 have no default files, so the text already bound stays.
  if (ViewerDefaultFiles(kind, tag, CurrentLanguage).empty()) return;
  AnsiString file = FirstDefaultFile(kind, tag);
  if (file.empty()) {
    // Shows the user which file names were looked for instead of an empty viewer.
    memo.SetLines({ViewerMissingText(kind, tag, CurrentLanguage)});
  } else if (rich) {
    if (!static_cast<TRichEditControl&>(memo).LoadFromFile(file))
      throw EInOutError("Cannot open file \"" + file + "\"");
  } else {
    memo.SetLines(TextLines(ReadTextFile(file)));
  }
}

// Memo and rich edit text: the designed lines, then the Hint's value or the expanded design.
void BindMemoText(TPoolTemplate& form, TMemoControl& memo, bool rich) {
  std::string design = StoredText(form, memo, "lines", memo.TextWithBreaks());
  // Without a Hint there is no variable to write edits back to. WatchScrolling tests this
  // property, so it has to be set before that call.
  memo.SetBool("ReadOnly", memo.Hint().empty());
  if (!memo.Hint().empty()) SetHandler(memo, "OnChange", rich ? "RichEdit1Change" : "Memo1Change");
  // Raises a small limit so that a long text fits: 32767 becomes 1048576. Zero is left alone, and
  // so is the larger mark that WatchScrolling sets.
  if ((memo.Tag() == 1 || memo.Tag() == 2) && memo.Int("MaxLength") < 1048576 &&
      memo.Int("MaxLength") != 0)
    memo.SetOrd("MaxLength", 1048576);
  AnsiString value;
  if (memo.Hint().empty()) {
    // Expanding comes first here, so line breaks inside a variable's value do become lines.
    memo.SetLines(ValueLines(ExpandVariables(design)));
  } else if (HintValue(memo, value)) {
    memo.SetLines(ValueLines(CollapseBackslashes(value)));
  } else {
    // The Hint names an unknown variable: the design is shown without expansion.
    memo.SetLines(ValueLines(design));
  }
  // Comes last, so for Tags 1 and 2 a default file or the missing-file text replaces what was set
  // above.
  LoadDefaultViewerText(memo, rich);
}

// The scroll watch of a licence text: its MaxLength becomes 2147483647 once the end was seen.
constexpr int32_t kScrolledToEnd = 2147483647;

// The window procedure each watched control had before, kept so that UnwatchScrolling can put it
// back.
std::map<TControl*, TWndMethod>& SavedWindowProcs() {
  static std::map<TControl*, TWndMethod> saved;
  return saved;
}

void WatchScrolling(TPoolTemplate& form, TMemoControl& memo, bool rich) {
  if (!memo.Bool("ReadOnly")) return;
  ui::TComponent*& hooked = rich ? form.HookedRichEdit : form.HookedMemo;
  // One memo and one rich edit are watched per form, the first read-only one of each kind; further
  // ones are ignored.
  if (hooked != nullptr) return;
  (rich ? form.HookedRichEditName : form.HookedMemoName) = memo.Name();
  hooked = &memo;
  TControl* ctl = &memo;
  TWndMethod saved = memo.WindowProc;
  SavedWindowProcs()[ctl] = saved;
  TPoolTemplate* owner = &form;
  // The lambda keeps raw pointers to form and control, so UnwatchScrolling has to run while both
  // still exist.
  memo.WindowProc = [owner, ctl, saved, rich](TMessage& m) {
    // The original procedure goes first, so the scroll position read below already includes this
    // message.
    saved(m);
    ui::TComponent* watched = rich ? owner->HookedRichEdit : owner->HookedMemo;
    // Stops once the mark is set, so the rules are not evaluated again with each further scroll.
    if (watched != ctl || ctl->Int("MaxLength") == kScrolledToEnd) return;
    if (m.Msg != WM_KEYDOWN && m.Msg != WM_VSCROLL && m.Msg != WM_MOUSEWHEEL) return;
    if (!ctl->HandleAllocated()) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (!GetScrollInfo(ctl->WindowHandle(), SB_VERT, &si)) return;
    int64_t left = int64_t(si.nMax) - si.nPos;
    // With nMax 99 and a page of 20, position 79 leaves 20 and counts as the end, while 78 leaves
    // 21 and does not.
    if (left < 0 || left <= int64_t(si.nPage)) {
      ctl->SetOrd("MaxLength", kScrolledToEnd);
      // The rules can depend on MaxLength, so they are evaluated again as soon as the mark is set.
      ApplyDialogRules(*owner);
    }
  };
  std::string bars = memo.GetEnumIdent("ScrollBars");
  // Without a vertical bar there is nothing to scroll to the end, so the text counts as seen from
  // the start.
  if (bars != "ssVertical" && bars != "ssBoth") memo.SetOrd("MaxLength", kScrolledToEnd);
}

void UnwatchScrolling(TPoolTemplate& form) {
  for (ui::TComponent* hooked : {form.HookedMemo, form.HookedRichEdit}) {
    // The cast gives null for a kind that was not hooked, and that one is passed over.
    auto* ctl = dynamic_cast<TControl*>(hooked);
    if (ctl == nullptr) continue;
    auto it = SavedWindowProcs().find(ctl);
    if (it != SavedWindowProcs().end()) {
      ctl->WindowProc = it->second;
      SavedWindowProcs().erase(it);
    }
  }
  // Cleared after the restoring, which needs these pointers; the next preparation can then hook a
  // control again.
  form.HookedMemo = form.HookedRichEdit = nullptr;
  form.HookedMemoName.clear();
  form.HookedRichEditName.clear();
}

// Average character width and line height of a font on the screen; zeros without a screen.
void FontAverageCharSize(TControl& control, double& width, double& height) {
  width = height = 0;
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return;
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  HFONT font = control.Font().Create();
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  // 62 is the length of kChars, and 62.0 keeps the fraction of the average width.
  if (GetTextExtentPoint32A(dc, kChars, 62, &size)) {
    width = size.cx / 62.0;
    height = size.cy;
  }
  // A font must not be deleted while it is selected into a device context.
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
}

// Adds the scroll bars a memo's text needs (it never takes one away).
void FitMemoScrollBars(TMemoControl& memo) {
  // Measuring needs a real window.
  if (memo.Handle() == nullptr) return;
  double avg, lineHeight;
  FontAverageCharSize(memo, avg, lineHeight);
  std::vector<std::string> lines = memo.Lines();
  bool wrap = memo.Bool("WordWrap");
  int neededWidth = 0;
  if (!wrap) {
    size_t longest = 0;
    for (const std::string& l : lines) longest = std::max(longest, l.size());
    // An estimate from the longest line: 80 characters of 6.5 pixels on average need 521. With
    // word wrap on, width plays no part.
    neededWidth = int(double(longest) * avg) + 1;
  }
  int neededHeight = int(double(lines.size()) * lineHeight);
  std::string bars = memo.GetEnumIdent("ScrollBars");
  // Both bars are shown for a moment, so the client area is measured at its smallest; the designed
  // setting is put back before the decision.
  memo.SetPropText("ScrollBars", "ssBoth");
  ProcessMessages();
  RECT client{};
  GetClientRect(memo.Handle(), &client);
  memo.SetPropText("ScrollBars", bars);
  ProcessMessages();
  bool horizontal = bars == "ssHorizontal" || bars == "ssBoth";
  bool vertical = bars == "ssVertical" || bars == "ssBoth";
  // Bars are switched on here but not off, so a designed bar stays even when the text would fit
  // without it.
  if (!wrap && neededWidth >= client.right && !horizontal) horizontal = true;
  if (neededHeight + 1 >= client.bottom && !vertical) vertical = true;
  const char* fitted = horizontal && vertical ? "ssBoth"
                       : horizontal           ? "ssHorizontal"
                       : vertical             ? "ssVertical"
                                              : "ssNone";
  if (bars != fitted) memo.SetPropText("ScrollBars", fitted);
  ProcessMessages();
}

void BindEdit(TPoolTemplate& form, TControl& edit, bool mask) {
  SetHandler(edit, "OnChange", mask ? "MaskEdit1Change" : "Edit1Change");
  if (mask) SetHandler(edit, "OnKeyUp", "MaskEdit1KeyUp");
  // Mask edits keep their backslashes as they are.
  auto clean = [mask](const AnsiString& t) { return mask ? t : CollapseBackslashes(t); };
  AnsiString text = StoredText(form, edit, "text", edit.Str("Text"));
  AnsiString value;
  // The order of sources is the Hint's variable, then the designed text and, if that leaves
  // nothing, the default for the Tag.
  if (HintValue(edit, value)) text = clean(value);
  if (text.empty()) text = EditTagDefault(edit.Tag());
  // Cleaned a second time because expansion can bring in new double backslashes: a default of
  // "$TARGETDIR$" holds none until it is expanded.
  edit.SetStr("Text", clean(ExpandVariables(text)));
}

void BindFolderControl(ui::TComponent& c, const AnsiString& targetDir) {
  AnsiString value;
  bool defined = HintValue(c, value);
  // targetDir is the deepest existing part of the target folder. It is applied after the Hint's
  // folder in each branch, so Tag 1 wins over the Hint.
  AnsiString tag1 = c.Tag() == 1 && FolderExists(targetDir) ? targetDir : AnsiString();
  if (auto* files = dynamic_cast<TFileListBoxControl*>(&c)) {
    SetHandler(c, "OnChange", "FileListBox1Change");
    if (defined && FolderExists(ExtractFilePath(value))) files->SetDirectory(ExtractFilePath(value));
    if (!tag1.empty()) files->SetDirectory(tag1);
  } else if (auto* dirs = dynamic_cast<TDirectoryListBoxControl*>(&c)) {
    SetHandler(c, "OnChange", "DirectoryListBox1Change");
    if (defined && FolderExists(value)) dirs->SetDirectory(value);
    if (!tag1.empty()) dirs->SetDirectory(tag1);
  } else if (auto* drives = dynamic_cast<TDriveComboBoxControl*>(&c)) {
    SetHandler(c, "OnChange", "DriveComboBox1Change");
    // Only the drive matters: for "D:\Data" the test is whether "D:\" exists.
    if (defined && !value.empty() && FolderExists(value.substr(0, 1) + ":\\"))
      drives->SetDrive(value[0]);
    if (!tag1.empty()) drives->SetDrive(tag1[0]);
  } else if (auto* tree = dynamic_cast<TShellTreeControl*>(&c)) {
    SetHandler(c, "OnChange", "PTShellTree1Change");
    if (defined && FolderExists(value)) tree->SetPath(value);
    if (!tag1.empty()) tree->SetPath(tag1);
  } else if (auto* list = dynamic_cast<TShellListControl*>(&c)) {
    SetHandler(c, "OnChange", "PTShellList1Change");
    SetHandler(c, "OnFolderChanged", "PTShellList1FolderChanged");
    if (defined && FolderExists(value)) list->SetPath(value);
    if (!tag1.empty()) list->SetPath(tag1);
  } else if (auto* combo = dynamic_cast<TShellComboControl*>(&c)) {
    SetHandler(c, "OnChange", "PTShellCombo1Change");
    if (defined && FolderExists(value)) combo->SetPath(value);
    if (!tag1.empty()) combo->SetPath(tag1);
  }
}

void BindProgress(TControl& c) {
  if (c.Tag() != 1) return;
  if (auto* bar = dynamic_cast<TProgressBarControl*>(&c)) {
    AnsiString p = GetVariable("PROGRESS");
    // The bar skips an empty PROGRESS, whereas the gauge below skips a missing one; existing but
    // empty, it sets the gauge to 100.
    if (!p.empty()) bar->SetPosition(ProgressPercent(p));
  } else if (auto* gauge = dynamic_cast<TGaugeControl*>(&c)) {
    if (VariableExists("PROGRESS")) gauge->SetProgress(ProgressPercent(GetVariable("PROGRESS")));
  }
}

void AddFeatureNodes(TTreeViewControl& tree, TTreeNode* parent,
                     const std::vector<TFeatureNode>& nodes) {
  for (const TFeatureNode& n : nodes) {
    TTreeNode* node = tree.AddChild(parent, n.text);
    // The pointer field carries a plain number, not an address; read it back through intptr_t and
    // do not dereference it.
    node->data = reinterpret_cast<void*>(intptr_t(n.data));
    tree.SetImageIndex(node, n.image, n.image);
    // Recursion adds a node's children right after the node, at any depth; a null parent makes a
    // root.
    AddFeatureNodes(tree, node, n.children);
  }
}

void FillComponentTree(TTreeViewControl& tree) {
  tree.Clear();
  AddFeatureNodes(tree, nullptr, ComponentTree());
}

void FillComponentCheckList(TCheckListBoxControl& list) {
  std::vector<TCheckItem> items = ComponentCheckList();
  std::vector<std::string> texts;
  for (const TCheckItem& item : items) texts.push_back(item.text);
  list.SetItems(texts);
  // The boxes are set by index, so the items have to be in place first.
  for (size_t i = 0; i < items.size(); ++i) list.SetChecked(int(i), items[i].checked);
}

void BindOne(TPoolTemplate& form, ui::TComponent& comp, const AnsiString& targetDir,
             std::vector<TControl*>& postEvents) {
  auto* cp = dynamic_cast<TControl*>(&comp);
  if (cp == nullptr) return;
  TControl& c = *cp;
  // Tests the class name including ancestors. The blocks below are not exclusive: a control runs
  // through each one that matches, and a later block can overwrite what an earlier one set.
  auto is = [&](const char* cls) { return c.InheritsFrom(cls); };
  AnsiString value;

  // The form gets its caption and nothing else.
  if (&c == &form) {
    BindCaption(form, c);
    return;
  }
  if (is("TFileListBox") || is("TDirectoryListBox") || is("TDriveComboBox") ||
      is("TPTShellTree") || is("TPTShellList") || is("TPTShellCombo")) {
    BindFolderControl(c, targetDir);
  }
  if (is("TLabel")) {
    SetHandler(c, "OnClick", "Label1Click");
    BindCaption(form, c);
  }
  if (is("TGlowLabel") || is("TStaticText")) {
    BindCaption(form, c);
    // Tag 1 marks the progress text, which replaces the caption just bound.
    if (c.Tag() == 1) c.SetCaption(ExpandVariables("$PROGRESSTEXT$"));
  }
  if (is("TPanel") || is("TGroupBox") || is("TTabSheet")) BindCaption(form, c);
  if (is("TProgressBar") || is("TGauge")) BindProgress(c);
  if (is("TTrackBar")) {
    SetHandler(c, "OnChange", "TrackBar1Change");
    int32_t pos;
    // A value that is no number leaves the bar where it was designed.
    if (HintValue(c, value) && ParseDecimal(value, pos)) c.SetOrd("Position", pos);
  }
  if (is("TButton")) {
    // TAeroButton also passes the TButton test, hence the choice of handler inside this block.
    SetHandler(c, "OnClick", is("TAeroButton") ? "AeroButton1Click" : "Button1Click");
    BindCaption(form, c);
  }
  if (is("TAeroBackButton")) SetHandler(c, "OnClick", "AeroBackButton1Click");
  if (is("TAeroPngButton")) SetHandler(c, "OnClick", "AeroPngButton1Click");
  if (is("TRzBmpButton")) {
    SetHandler(c, "OnClick", "Button1Click");
    BindCaption(form, c);
  }
  if (is("TSpeedButton")) {
    SetHandler(c, "OnClick", "SpeedButton1Click");
    BindCaption(form, c);
  }
  if (is("TBitBtn")) SetHandler(c, "OnClick", "BitBtn1Click");
  if (is("TImage")) {
    SetHandler(c, "OnClick", "Image1Click");
    // An image takes its file from the variable that bears its own name: a control called Logo
    // reads "$Logo$".
    AnsiString ref = "$";
    ref.append(c.Name()).append("$");
    AnsiString file = ExpandVariables(ref);
    // A picture that does not load keeps the designed one.
    if (FileExists(file)) {
      auto& image = static_cast<TImageControl&>(c);
      TBitmapData before = image.Picture();
      if (!image.LoadFromFile(file)) image.SetPicture(before);
    }
  }
  if (is("TShape")) SetHandler(c, "OnMouseUp", "Shape1MouseUp");
  if (is("TMemo")) {
    auto& memo = static_cast<TMemoControl&>(c);
    // The order matters: binding sets ReadOnly and the text, the watch tests ReadOnly, and the
    // fitting measures the final lines.
    BindMemoText(form, memo, false);
    WatchScrolling(form, memo, false);
    FitMemoScrollBars(memo);
  }
  if (is("TRichEdit")) {
    auto& memo = static_cast<TMemoControl&>(c);
    // Set ahead of WatchScrolling, which would otherwise mark a text without a vertical bar as
    // already read.
    memo.SetPropText("ScrollBars", "ssBoth");
    BindMemoText(form, memo, true);
    WatchScrolling(form, memo, true);
  }
  if (is("TRzCheckBox") || is("TRzRadioButton")) {
    c.SetBool("WordWrap", false);
    SetHandler(c, "OnClick", is("TRzCheckBox") ? "CheckBox1Click" : "RadioButton1Click");
    if (HintValue(c, value)) c.SetBool("Checked", TextToBool(value));
    BindCaption(form, c);
  }
  if (is("TListBox")) {
    auto& list = static_cast<TListBoxControl&>(c);
    BindItems(form, c);
    SetHandler(c, "OnClick", "ListBox1Click");
    if (HintValue(c, value)) {
      int i = FindItemNoCase(list.Items(), value);
      if (list.MultiSelect()) {
        // In a multi-select list the other items are deselected one by one; without a match i is
        // -1, and nothing stays selected.
        for (size_t k = 0; k < list.Items().size(); ++k) list.SetSelected(int(k), int(k) == i);
      }
      list.SetItemIndex(i);
    }
  }
  if (is("THTMLViewer")) {
    SetHandler(c, "OnMetaRefresh", "htmlLite1MetaRefresh");
    SetHandler(c, "OnHotSpotClick", "htmlLite1HotSpotClick");
    if (c.Tag() == 1) {
      auto& viewer = static_cast<THtmlViewerControl&>(c);
      AnsiString file = FirstDefaultFile(TViewerKind::Html, 1);
      // A page that is absent or fails to load gives way to the built-in message.
      if (file.empty() || !viewer.LoadFromFile(file))
        viewer.LoadFromString(ViewerMissingText(TViewerKind::Html, 1, CurrentLanguage));
    }
  }
  if (is("TFlashFrame")) {
    // Set before LoadMovie is called below.
    ui::FlashOcxPath = IncludeTrailingPathDelimiter(DialogFolder) + "flash.ocx";
    if (c.Tag() == 1) {
      AnsiString movie = FirstDefaultFile(TViewerKind::Flash, 1);
      if (movie.empty()) {
        c.SetCaption(ViewerMissingText(TViewerKind::Flash, 1, CurrentLanguage));
      } else if (auto* frame = dynamic_cast<TFlashFrameControl*>(&c)) {
        frame->LoadMovie(movie, EngineMessage(112));
        frame->Play();
      }
    }
  }
  if (is("TAnimate")) static_cast<TAnimateControl&>(c).Play();
  if (is("TTreeView")) {
    auto& tree = static_cast<TTreeViewControl&>(c);
    SetHandler(c, "OnChange", "TreeView1Change");
    if (c.HasProp("ReadOnly")) c.SetBool("ReadOnly", true);
    for (TTreeNode* node : tree.AllNodes()) tree.SetText(node, ExpandVariables(node->text));
    if (c.Tag() == 1) {
      tree.SetImageLists(SharedPieces().ImageList, SharedPieces().ImageList);
      // For Tag 1 the designed nodes are thrown away and the component tree takes their place.
      FillComponentTree(tree);
      tree.FullExpand();
      if (!tree.Roots().empty()) tree.Select(tree.Roots().front().get());
      SetHandler(c, "OnMouseUp", "TreeView1MouseUp");
      SetHandler(c, "OnKeyUp", "TreeView1KeyUp");
    }
    // The selection event is fired later by PublishInitialSelection, after the whole form has been
    // bound.
    postEvents.push_back(&c);
  }
  if (is("TCheckListBox")) {
    auto& list = static_cast<TCheckListBoxControl&>(c);
    BindItems(form, c);
    SetHandler(c, "OnClick", "CheckListBox1Click");
    if (HintValue(c, value)) {
      std::vector<std::string> lines = ValueLines(value);
      std::vector<std::string> items = list.Items();
      // An item is checked when its text is among the value's lines, so items that are not listed
      // lose their check.
      for (size_t i = 0; i < items.size(); ++i)
        list.SetChecked(int(i), FindItemNoCase(lines, items[i]) >= 0);
    }
    if (c.Tag() == 1 || !c.Hint().empty()) SetHandler(c, "OnClickCheck", "CheckListBox1ClickCheck");
    // For Tag 1 the component list replaces both the items and the checks set above.
    if (c.Tag() == 1) FillComponentCheckList(list);
    postEvents.push_back(&c);
  }
  if (is("TComboBox")) {
    auto& combo = static_cast<TComboBoxControl&>(c);
    BindItems(form, c);
    SetHandler(c, "OnChange", "ComboBox1Change");
    if (!c.Hint().empty()) {
      SetHandler(c, "OnClick", "ComboBox1Click");
      if (HintValue(c, value)) {
        // A pure drop-down list can show only its own items, so a value without a match leaves the
        // selection alone; the other styles take the text as it is.
        if (combo.IsDropDownList()) {
          int i = FindItemNoCase(combo.Items(), value);
          if (i >= 0) combo.SetItemIndex(i);
        } else {
          c.SetStr("Text", value);
        }
      }
    }
  }
  if (is("TEdit")) BindEdit(form, c, false);
  if (is("TMaskEdit")) BindEdit(form, c, true);
}

// Components in component order without the designer's own, the form last.
std::vector<ui::TComponent*> BoundComponents(TPoolTemplate& form) {
  std::vector<ui::TComponent*> list;
  for (ui::TComponent* c : form.Components())
    if (c->Name() != kDesignerName) list.push_back(c);
  list.push_back(&form);
  return list;
}

// Sets the flag for the length of a scope. The member initializer reads the old value before the
// constructor body changes it, so nested use and an exception both put back what was there before.
struct TPreparing {
  bool saved = PreparingDialog;
  TPreparing() { PreparingDialog = true; }
  ~TPreparing() { PreparingDialog = saved; }
};

void PublishInitialSelection(const std::vector<TControl*>& controls) {
  for (TControl* c : controls) {
    ui::TEventArgs args;
    if (auto* tree = dynamic_cast<TTreeViewControl*>(c)) {
      // The handler receives the selected node, which may be none.
      args.item = tree->Selected();
      c->FireEvent("OnChange", args);
    } else {
      c->FireEvent("OnClick", args);
      // The same condition under which BindOne attaches the click-check handler.
      if (c->Tag() == 1 || !c->Hint().empty()) {
        ui::TEventArgs check;
        c->FireEvent("OnClickCheck", check);
      }
    }
  }
}

}  // namespace

void PrepareDialogForm(TPoolTemplate& form) {
  AnsiString target = CollapseBackslashes(ExpandVariables("$TARGETDIR$"));
  // Adds a backslash at each step up, so "C:\Apps\Tool" can come back as "C:\Apps\".
  AnsiString existing = DeepestExistingFolder(target, FolderExists);
  TargetDirForBrowse = target;
  // The remainder is cut off by length, which makes sense only if target really starts with
  // existing; if not, it stays empty.
  TargetDirRemainder = LowerCase(target).compare(0, existing.size(), LowerCase(existing)) == 0
                           ? target.substr(existing.size())
                           : AnsiString();
  std::vector<TControl*> postEvents;
  {
    // The inner block ends before PublishInitialSelection, so the first events run with the flag
    // back at its earlier value.
    TPreparing preparing;
    for (ui::TComponent* c : BoundComponents(form)) BindOne(form, *c, existing, postEvents);
    // Labels and rules follow the binding, since they work on the controls' bound values.
    RefreshComputedLabels(form);
    ApplyDialogRules(form);
  }
  PublishInitialSelection(postEvents);
}

void DetachDialogForm(TPoolTemplate& form) {
  // Null when the form never got a window.
  DetachedDialogHandle = form.HandleAllocated() ? form.WindowHandle() : nullptr;
  // Stays set until the end, so an error in the rules goes to the caller and not into a message
  // box.
  TPreparing preparing;
  // The handlers the binding attached, by class; the tree's mouse and key handlers, the check
  // list's click-check handler and the combo box's click handler stay.
  static const struct {
    const char* cls;
    std::vector<const char*> events;
  } kDetach[] = {
      {"TFileListBox", {"OnChange"}},      {"TDirectoryListBox", {"OnChange"}},
      {"TPTShellTree", {"OnChange"}},      {"TDriveComboBox", {"OnChange"}},
      {"TPTShellCombo", {"OnChange"}},     {"TTrackBar", {"OnChange"}},
      {"TMemo", {"OnChange"}},             {"TRichEdit", {"OnChange"}},
      {"TComboBox", {"OnChange"}},         {"TEdit", {"OnChange"}},
      {"TMaskEdit", {"OnChange", "OnKeyUp"}},
      {"TPTShellList", {"OnChange", "OnFolderChanged"}},
      {"TLabel", {"OnClick"}},             {"TGroupBox", {"OnClick"}},
      {"TButton", {"OnClick"}},            {"TAeroPngButton", {"OnClick"}},
      {"TRzBmpButton", {"OnClick"}},       {"TSpeedButton", {"OnClick"}},
      {"TImage", {"OnClick"}},             {"TRzCheckBox", {"OnClick"}},
      {"TRzRadioButton", {"OnClick"}},     {"TListBox", {"OnClick"}},
      {"TCheckListBox", {"OnClick"}},      {"TShape", {"OnMouseUp"}},
      {"THTMLViewer", {"OnMetaRefresh", "OnHotSpotClick"}},
      {"TTreeView", {"OnChange"}},
  };
  for (ui::TComponent* c : BoundComponents(form)) {
    if (c == &form) continue;
    for (const auto& row : kDetach) {
      // There is no break after a match: a control loses the events of each row whose class it
      // descends from.
      if (!c->InheritsFrom(row.cls)) continue;
      for (const char* event : row.events)
        if (c->HasProp(event)) c->SetStr(event, "");
    }
    if (c->InheritsFrom("TTreeView") && c->HasProp("ReadOnly")) c->SetBool("ReadOnly", true);
    if (auto* frame = dynamic_cast<TFlashFrameControl*>(c)) {
      ui::FlashOcxPath = IncludeTrailingPathDelimiter(DialogFolder) + "flash.ocx";
      // Stops playback, which would otherwise go on after the dialog is done.
      frame->Stop();
    }
  }
  UnwatchScrolling(form);
  RefreshComputedLabels(form);
  ApplyDialogRules(form);
}

void PrepareDialog(const AnsiString& key) {
  // In silent mode nothing is prepared; an unknown key is ignored as well.
  if (SilentMode) return;
  if (TPoolTemplate* form = FindDialog(key)) PrepareDialogForm(*form);
}

void DetachDialogHandlers(const AnsiString& key) {
  if (SilentMode) return;
  if (TPoolTemplate* form = FindDialog(key)) DetachDialogForm(*form);
}

void ClearDesignTexts() {
  // Both stores are emptied together; a text left behind would win over the design of a dialog
  // registered later under the same name.
  DesignTexts().clear();
  ClearCaptionTable();
}

void ApplyDialogRules(TPoolTemplate& form) {
  if (PreparingDialog) {  // the preparation's caller reports the error and ends the run
    EvaluateDialogRules(form, form.RuleText);
    return;
  }
  try {
    EvaluateDialogRules(form, form.RuleText);
  } catch (const Exception& e) {
    // From a control event: a value a property cannot take is reported in a box and the page
    // stays; the error must not leave the window procedure.
    MessageBoxA(form.HandleAllocated() ? form.WindowHandle() : nullptr, e.Message().c_str(),
                GetWizardTitle().c_str(), MB_OK | MB_ICONERROR);
  }
}

void RefreshComputedLabels(TPoolTemplate& form) {
  for (ui::TComponent* c : form.Components()) {
    if (!c->InheritsFrom("TStaticText") && !c->InheritsFrom("TGlowLabel")) continue;
    AnsiString text;
    auto* control = dynamic_cast<TControl*>(c);
    // A Tag without a computed text gives false, and the label keeps its caption.
    if (control != nullptr && ComputedFeatureText(c->Tag(), form.SelectedComponent, text))
      control->SetCaption(text);
  }
}

void ApplyCheckListToComponents(TCheckListBoxControl& list) {
  std::vector<std::string> texts = list.Items();
  std::vector<TCheckItem> items;
  for (size_t i = 0; i < texts.size(); ++i) items.push_back({texts[i], list.Checked(int(i))});
  ApplyCheckListStates(items);
  // Written back from items, so that a state changed by the call shows in the box.
  for (size_t i = 0; i < items.size(); ++i) list.SetChecked(int(i), items[i].checked);
}

void SyncFolderControls(TPoolTemplate& form) {
  // With the flag set, ApplyDialogRules opens no message box if a change made here leads to it.
  TPreparing preparing;
  for (ui::TComponent* c : form.Components()) {
    // Tag 100 together with a Hint marks the controls that follow their variable after the
    // preparation too.
    if (c->Tag() != 100 || c->Hint().empty()) continue;
    try {
      AnsiString value = CollapseBackslashes(ExpandVariableRef(c->Hint()));
      if (c->InheritsFrom("TEdit") || c->InheritsFrom("TMaskEdit")) {
        c->SetStr("Text", value);
      } else if (auto* files = dynamic_cast<TFileListBoxControl*>(c)) {
        // Accepts a file as well as a folder, unlike the branches after it.
        if (FileExists(value) || FolderExists(value)) files->ApplyFilePath(value);
      } else if (auto* dirs = dynamic_cast<TDirectoryListBoxControl*>(c)) {
        if (FolderExists(value)) dirs->SetDirectory(value);
      } else if (auto* drives = dynamic_cast<TDriveComboBoxControl*>(c)) {
        if (!value.empty() && FolderExists(value.substr(0, 1) + ":\\")) drives->SetDrive(value[0]);
      } else if (auto* tree = dynamic_cast<TShellTreeControl*>(c)) {
        if (FolderExists(value)) tree->SetPath(value);
      } else if (auto* list = dynamic_cast<TShellListControl*>(c)) {
        if (FolderExists(value)) list->SetPath(value);
      } else if (auto* combo = dynamic_cast<TShellComboControl*>(c)) {
        if (FolderExists(value)) combo->SetPath(value);
      }
    } catch (const std::exception&) {
      // One control that cannot show the value does not stop the others.
    }
  }
}

void SetFolderEdits(TPoolTemplate& form, const AnsiString& folder) {
  // Before a target is known the folder serves as its own base, so it goes into the edits
  // unchanged.
  AnsiString base = TargetDirForBrowse.empty() ? folder : TargetDirForBrowse;
  // With target "C:\Apps\Tool" and remainder "Tool", choosing "D:\Games" gives "D:\Games\Tool",
  // and choosing "C:\Apps" gives the target again. An empty folder empties the edits.
  AnsiString text = BrowsedFolderText(folder, base, TargetDirRemainder);
  for (ui::TComponent* c : form.Components()) {
    if (!c->InheritsFrom("TEdit") || c->Tag() != 2) continue;
    c->SetStr("Text", text);
    ui::TEventArgs args;
    // Fired by hand, so that the edit's own handler runs for the new text before labels and rules
    // are refreshed.
    c->FireEvent("OnChange", args);
  }
  RefreshComputedLabels(form);
  ApplyDialogRules(form);
}
