// Page control, tree view, HTML viewer, folder and shell views, picture buttons, and the
// registration of every windowed class with the model.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "base/SysUtils_w32.h"
#include "ui/Forms_w32.h"
#include "ui/GlassControls_w32.h"
#include "ui/StdCtrls_w32.h"
#include "ui/TreeNodes.h"

namespace ui::win {

namespace {

// Has is asked first, so a class that doesn't publish BorderStyle simply adds no style bits
// instead of having a missing property read; TabStyle works the same way.
DWORD BorderExStyle(TControl* c) {
  return c->Has("BorderStyle") && c->GetEnumIdent("BorderStyle") == "bsSingle" ? WS_EX_CLIENTEDGE : 0;
}

DWORD TabStyle(TControl* c) { return c->Has("TabStop") && c->Bool("TabStop") ? WS_TABSTOP : 0; }


// Returns (name, is folder) pairs, or an empty list when nothing matches or the folder can't be
// read. The mask is applied to folder names as well as files, so callers that want subfolders pass
// "*". Hidden and system entries are left out, along with "." and "..".
std::vector<std::pair<std::string, bool>> ListFolder(const std::string& dir, const std::string& mask,
                                                     bool folders, bool files) {
  std::vector<std::pair<std::string, bool>> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((EnsureTrailingBackslash(dir) + mask).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    bool isDir = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, "..")) continue;
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    if ((isDir && folders) || (!isDir && files)) out.emplace_back(fd.cFileName, isDir);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  // The file system's order is not sorted (under Wine it is the host's order).
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) {
    if (a.second != b.second) return a.second;
    return lstrcmpiA(a.first.c_str(), b.first.c_str()) < 0;
  });
  return out;
}

// Bit 0 of the mask stands for A:, so a mask of 0xC yields "C:\" and "D:\". Each string is exactly
// three characters, which the shell tree and combo rely on when they compare it with the first
// three characters of a path.
std::vector<std::string> Drives() {
  std::vector<std::string> out;
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) out.push_back(std::string(1, char('A' + i)) + ":\\");
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Page control and tab sheets

void TPageControlControl::CreateParams(TCreateParams& p) {
  InitCommonControlClasses(ICC_TAB_CLASSES);
  TControl::CreateParams(p);
  p.SystemClass = WC_TABCONTROLA;
  p.Caption.clear();
  // WS_CLIPCHILDREN keeps the tab control from painting over the sheets, which are its child
  // windows, and WS_EX_CONTROLPARENT below lets keyboard navigation reach the controls inside
  // them.
  p.Style |= WS_CLIPCHILDREN | WS_TABSTOP;
  p.ExStyle |= WS_EX_CONTROLPARENT;
  if (Bool("MultiLine")) p.Style |= TCS_MULTILINE;
  if (GetEnumIdent("TabPosition") == "tpBottom") p.Style |= TCS_BOTTOM;
  std::string st = GetEnumIdent("Style");
  if (st == "tsButtons") p.Style |= TCS_BUTTONS;
  else if (st == "tsFlatButtons") p.Style |= TCS_BUTTONS | TCS_FLATBUTTONS;
  if (Bool("HotTrack")) p.Style |= TCS_HOTTRACK;
}

std::vector<TTabSheetControl*> TPageControlControl::Pages() {
  std::vector<TTabSheetControl*> out;
  for (TControl* c : ChildControls())
    if (auto* s = dynamic_cast<TTabSheetControl*>(c)) out.push_back(s);
  return out;
}

// An assigned page wins even if its tab is hidden. Without one, the first sheet with TabVisible
// set counts as active, and the result is null when there is none, so callers must allow for null.
TTabSheetControl* TPageControlControl::ActivePage() {
  auto* a = dynamic_cast<TTabSheetControl*>(GetRef("ActivePage"));
  if (a) return a;
  auto pages = Pages();
  for (auto* p : pages)
    if (p->Bool("TabVisible")) return p;
  return nullptr;
}

void TPageControlControl::SetActivePage(TTabSheetControl* page) { SetRef("ActivePage", page); }

// Rebuilds the whole tab row from the sheets, then places the sheets. It runs again after a change
// of caption, tab visibility or active page. The guard keeps the control's notifications during
// the rebuild from firing the page events, since CNNotify returns early while filling.
void TPageControlControl::UpdateTabs() {
  if (!handle_) return;
  FillGuard g(this);
  SendMessageA(handle_, TCM_DELETEALLITEMS, 0, 0);
  // Tab indexes count visible tabs only and so differ from positions in Pages(). With sheets A, B
  // (hidden) and C, where C is active, A becomes tab 0 and C tab 1, and sel ends as 1. It stays
  // -1, meaning no selection, when the active page has no tab.
  int i = 0, sel = -1;
  TTabSheetControl* active = ActivePage();
  for (TTabSheetControl* s : Pages()) {
    if (!s->Bool("TabVisible")) continue;
    std::string cap = s->Str("Caption");
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = cap.data();
    // The sheet pointer travels with the tab, so CNNotify can get from a tab index back to its
    // sheet without counting hidden pages.
    item.lParam = LPARAM(s);
    SendMessageA(handle_, TCM_INSERTITEMA, WPARAM(i), LPARAM(&item));
    if (s == active) sel = i;
    ++i;
  }
  SendMessageA(handle_, TCM_SETCURSEL, WPARAM(sel), 0);
  PlaceSheets();
}

// Shows the active sheet and hides the others. All of them get the same bounds, so a sheet has the
// right size by the time it is shown.
void TPageControlControl::PlaceSheets() {
  if (!handle_) return;
  RECT r;
  GetClientRect(handle_, &r);
  // With FALSE, this message turns the control's client rectangle into the display area left
  // beside the tabs, which depends on the tab rows and so must be asked after the tabs are
  // inserted.
  SendMessageA(handle_, TCM_ADJUSTRECT, FALSE, LPARAM(&r));
  TTabSheetControl* active = ActivePage();
  for (TTabSheetControl* s : Pages()) {
    s->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (s->HandleAllocated()) {
      // SW_SHOWNA shows the sheet without activating it, so a page change made from code doesn't
      // pull the focus away.
      ShowWindow(s->WindowHandle(), s == active ? SW_SHOWNA : SW_HIDE);
      if (s == active) SetWindowPos(s->WindowHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
}

void TPageControlControl::InitWnd() { UpdateTabs(); }

void TPageControlControl::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateTabs();  // the sheets' windows exist only now
}

void TPageControlControl::WndProc(TMessage& m) {
  TWinControl::WndProc(m);
  if (m.Msg == WM_SIZE) PlaceSheets();
}

LRESULT TPageControlControl::CNNotify(NMHDR* hdr) {
  if (Filling()) return 0;
  if (hdr->code == TCN_SELCHANGING) {
    // The handler may clear allow through the event arguments. The control reads the result the
    // other way round: TRUE refuses the page change.
    bool allow = true;
    TEventArgs a;
    a.allow = &allow;
    Fire("OnChanging", a);
    return allow ? FALSE : TRUE;
  }
  if (hdr->code == TCN_SELCHANGE) {
    int sel = int(SendMessageA(handle_, TCM_GETCURSEL, 0, 0));
    TCITEMA item{};
    item.mask = TCIF_PARAM;
    if (SendMessageA(handle_, TCM_GETITEMA, WPARAM(sel), LPARAM(&item))) {
      // The control has already moved its own selection here, so it is enough to record the sheet
      // and place the windows. The tabs themselves need no rebuild.
      ++storing_;
      SetRef("ActivePage", reinterpret_cast<TTabSheetControl*>(item.lParam));
      --storing_;
      PlaceSheets();
    }
    Fire("OnChange");
  }
  return 0;
}

bool TPageControlControl::ApplyProperty(const std::string& n) {
  if (n == "ActivePage") {
    UpdateTabs();
    return true;
  }
  return n == "Images" || n == "TabHeight" || n == "TabWidth";
}

void TTabSheetControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.Caption.clear();
  p.Style |= WS_CLIPCHILDREN;
  // A sheet's window starts hidden whatever its own properties say, because PlaceSheets decides
  // which one is shown. For the same reason ApplyProperty accepts "Visible" without acting on it.
  p.Style &= ~DWORD(WS_VISIBLE);
  p.ExStyle |= WS_EX_CONTROLPARENT;
}

bool TTabSheetControl::ApplyProperty(const std::string& n) {
  if (n == "Caption" || n == "TabVisible") {
    if (auto* pc = PageControl()) pc->UpdateTabs();
    return true;
  }
  if (n == "Visible") return true;
  return n == "ImageIndex" || n == "Highlighted";
}

// ---------------------------------------------------------------------------------------------
// Tree view

int TTreeNode::Level() const {
  int l = 0;
  for (TTreeNode* p = parent; p; p = p->parent) ++l;
  return l;
}

// Walks up from the node and puts each ancestor's text in front. A node "c" under "b" under "a"
// gives "a/b/c" when sep is "/", with no separator at either end.
std::string TTreeNode::Path(const char* sep) const {
  std::string r = text;
  for (TTreeNode* p = parent; p; p = p->parent) r = p->text + sep + r;
  return r;
}

void TTreeViewControl::CreateParams(TCreateParams& p) {
  InitCommonControlClasses(ICC_TREEVIEW_CLASSES);
  TControl::CreateParams(p);
  p.SystemClass = WC_TREEVIEWA;
  p.Caption.clear();
  p.Style |= TabStyle(this);
  p.ExStyle |= BorderExStyle(this);
  // A missing ShowLines, ShowButtons or ShowRoot counts as true, while the options after them add
  // their style only when the property exists and asks for it.
  if (!Has("ShowLines") || Bool("ShowLines")) p.Style |= TVS_HASLINES;
  if (!Has("ShowButtons") || Bool("ShowButtons")) p.Style |= TVS_HASBUTTONS;
  if (!Has("ShowRoot") || Bool("ShowRoot")) p.Style |= TVS_LINESATROOT;
  if (Has("HideSelection") && !Bool("HideSelection")) p.Style |= TVS_SHOWSELALWAYS;
  if (Has("ReadOnly") && !Bool("ReadOnly")) p.Style |= TVS_EDITLABELS;
  if (Has("RowSelect") && Bool("RowSelect")) p.Style |= TVS_FULLROWSELECT;
  if (Has("HotTrack") && Bool("HotTrack")) p.Style |= TVS_TRACKSELECT;
}

// The parent, or roots_ for a null parent, owns the new node; the returned pointer is valid until
// the node is removed, for instance by Clear. Without a window the node just waits in the model
// until InitWnd inserts it.
TTreeNode* TTreeViewControl::AddChild(TTreeNode* parent, const std::string& text) {
  auto node = std::make_unique<TTreeNode>();
  node->text = text;
  node->parent = parent;
  TTreeNode* raw = node.get();
  (parent ? parent->children : roots_).push_back(std::move(node));
  if (handle_) {
    FillGuard g(this);
    InsertItems(raw);
  }
  return raw;
}

// The control's items go first, because each holds a pointer to its node in lParam and deleting
// them can still send selection notices. Those notices may set selected_, so it is reset after the
// deletion and before the nodes are freed.
void TTreeViewControl::Clear() {
  if (handle_) {
    FillGuard g(this);
    SendMessageA(handle_, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
  }
  selected_ = nullptr;
  roots_.clear();
}

// Lists the nodes depth first, each parent ahead of its children and siblings in order. The
// pointers are borrowed from the tree.
std::vector<TTreeNode*> TTreeViewControl::AllNodes() const {
  std::vector<TTreeNode*> out;
  std::function<void(const std::vector<std::unique_ptr<TTreeNode>>&)> walk = [&](auto& v) {
    for (auto& n : v) {
      out.push_back(n.get());
      walk(n->children);
    }
  };
  walk(roots_);
  return out;
}

// Inserts a node and its whole subtree into the window. The parent must already have its item,
// since its handle is used here; the recursion keeps to that by inserting a node before its
// children.
void TTreeViewControl::InsertItems(TTreeNode* node) {
  TVINSERTSTRUCTA ins{};
  ins.hParent = node->parent ? node->parent->item : TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  ins.item.pszText = node->text.data();
  ins.item.lParam = LPARAM(node);
  ins.item.iImage = node->imageIndex;
  // A negative selectedIndex means no separate picture, so the normal image is also used when the
  // node is selected.
  ins.item.iSelectedImage = node->selectedIndex >= 0 ? node->selectedIndex : node->imageIndex;
  if (node->stateIndex >= 0) {
    ins.item.state = INDEXTOSTATEIMAGEMASK(UINT(node->stateIndex));
    ins.item.stateMask = TVIS_STATEIMAGEMASK;
  }
  node->item = reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_INSERTITEMA, 0, LPARAM(&ins)));
  for (auto& c : node->children) InsertItems(c.get());
  // Expanding comes after the children are in, because the tree view does not expand an item that
  // has none.
  if (node->expanded) SendMessageA(handle_, TVM_EXPAND, TVE_EXPAND, LPARAM(node->item));
}

// Turns the designed node data into nodes once the properties are loaded. Nodes already added by
// code take precedence: if roots_ isn't empty, the designed ones are skipped.
void TTreeViewControl::Loaded() {
  TWinControl::Loaded();
  TPersistent* items = Has("Items") ? GetObject("Items") : nullptr;
  if (!items || !roots_.empty()) return;
  std::vector<TTreeNodeInfo> designed;
  try {
    // NodeData is preferred and Data is read only when NodeData is missing or empty. Each has its
    // own parser, but both yield the same list of node infos.
    if (items->HasProp("NodeData") && !items->Binary("NodeData").empty())
      designed = ParseTreeNodeData(items->Binary("NodeData").data(), items->Binary("NodeData").size());
    else if (items->HasProp("Data") && !items->Binary("Data").empty())
      designed = ParseTreeNodesData(items->Binary("Data").data(), items->Binary("Data").size());
  } catch (const EReadError&) {
    return;  // damaged node data: the tree starts empty, as with no nodes designed
  }
  std::function<void(TTreeNode*, const std::vector<TTreeNodeInfo>&)> add = [&](TTreeNode* parent, auto& list) {
    for (const TTreeNodeInfo& info : list) {
      auto node = std::make_unique<TTreeNode>();
      node->text = info.text;
      node->imageIndex = info.imageIndex;
      node->selectedIndex = info.selectedIndex;
      node->stateIndex = info.stateIndex;
      node->parent = parent;
      TTreeNode* raw = node.get();
      (parent ? parent->children : roots_).push_back(std::move(node));
      add(raw, info.children);
    }
  };
  add(nullptr, designed);
  if (handle_) {
    FillGuard g(this);
    for (auto& r : roots_) InsertItems(r.get());
  }
}

// Rebuilds a new window from the model: image lists, indent, items, then the selection. The
// selection must come last, since selected_->item is set only by InsertItems.
void TTreeViewControl::InitWnd() {
  if (images_) SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(images_));
  if (stateImages_) SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_STATE, LPARAM(stateImages_));
  if (Has("Indent")) SendMessageA(handle_, TVM_SETINDENT, WPARAM(Int("Indent")), 0);
  for (auto& r : roots_) InsertItems(r.get());
  if (selected_) SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET, LPARAM(selected_->item));
}

// Carries the state over to the next window. The expanded flags are read back from the control,
// and the item handles are cleared because they mean nothing once this window is gone; InitWnd
// then inserts the nodes anew and InsertItems restores the expansion.
void TTreeViewControl::SaveWnd() {
  for (TTreeNode* n : AllNodes()) {
    if (n->item)
      n->expanded = (SendMessageA(handle_, TVM_GETITEMSTATE, WPARAM(n->item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    n->item = nullptr;
  }
}

// Maps an item back to its node through the lParam that InsertItems stored. The result is null for
// a null item, without a window, or when the control doesn't know the item.
TTreeNode* TTreeViewControl::NodeOf(HTREEITEM item) const {
  if (!item || !handle_) return nullptr;
  TVITEMA it{};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  if (!SendMessageA(handle_, TVM_GETITEMA, 0, LPARAM(&it))) return nullptr;
  return reinterpret_cast<TTreeNode*>(it.lParam);
}

// Before the window exists only selected_ is recorded, and InitWnd selects the item later.
void TTreeViewControl::Select(TTreeNode* node) {
  selected_ = node;
  if (handle_ && node && node->item) SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET, LPARAM(node->item));
}

void TTreeViewControl::SetText(TTreeNode* node, const std::string& text) {
  node->text = text;
  if (handle_ && node->item) {
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = node->item;
    it.pszText = node->text.data();
    SendMessageA(handle_, TVM_SETITEMA, 0, LPARAM(&it));
  }
}

void TTreeViewControl::SetImageIndex(TTreeNode* node, int image, int selectedImage) {
  node->imageIndex = image;
  node->selectedIndex = selectedImage;
  if (handle_ && node->item) {
    TVITEMA it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = node->item;
    it.iImage = image;
    it.iSelectedImage = selectedImage;
    SendMessageA(handle_, TVM_SETITEMA, 0, LPARAM(&it));
  }
}

// The flag is set with or without a window, so nodes expanded early are opened when InsertItems
// creates their items.
void TTreeViewControl::FullExpand() {
  for (TTreeNode* n : AllNodes()) {
    n->expanded = true;
    if (handle_ && n->item) SendMessageA(handle_, TVM_EXPAND, TVE_EXPAND, LPARAM(n->item));
  }
}

// The handles are kept as well as sent, because a window created later gets its lists from them in
// InitWnd.
void TTreeViewControl::SetImageLists(HIMAGELIST images, HIMAGELIST stateImages) {
  images_ = images;
  stateImages_ = stateImages;
  if (handle_) {
    SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(images_));
    SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_STATE, LPARAM(stateImages_));
  }
}

// Takes client coordinates and returns null where there is no item. The optional onImage tells
// whether the point is on the item's icon or state icon, as opposed to its text, button or indent.
TTreeNode* TTreeViewControl::NodeAt(int x, int y, bool* onImage) {
  if (!handle_) return nullptr;
  TVHITTESTINFO hit{};
  hit.pt = {x, y};
  SendMessageA(handle_, TVM_HITTEST, 0, LPARAM(&hit));
  if (onImage) *onImage = (hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMSTATEICON)) != 0;
  return NodeOf(hit.hItem);
}

// TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle and then overwrites
// it with the answer. TRUE asks for the text part only. The result is false when the item isn't
// visible, for example under a collapsed parent.
bool TTreeViewControl::NodeTextRect(TTreeNode* node, RECT& rect) {
  if (!handle_ || !node || !node->item) return false;
  *reinterpret_cast<HTREEITEM*>(&rect) = node->item;
  return SendMessageA(handle_, TVM_GETITEMRECT, TRUE, LPARAM(&rect)) != 0;
}

void TTreeViewControl::WndProc(TMessage& m) {
  // A release that arrives as an ordinary message, possibly while the press below is still being
  // handled, sets this flag, so the press does not report it a second time.
  if (m.Msg == WM_LBUTTONUP || m.Msg == WM_RBUTTONUP) buttonUpSeen_ = true;
  if (m.Msg != WM_LBUTTONDOWN && m.Msg != WM_RBUTTONDOWN) {
    TWinControl::WndProc(m);
    return;
  }
  // The tree view follows the mouse itself after a press and takes the release out of the queue
  // (always for the right button): the release is reported where that message happened.
  int vk = m.Msg == WM_LBUTTONDOWN ? VK_LBUTTON : VK_RBUTTON;
  buttonUpSeen_ = false;
  TWinControl::WndProc(m);
  // Nothing is reported if the release was already seen, if handling the press destroyed the
  // window, or if the button is still held, in which case the real release is yet to come.
  if (buttonUpSeen_ || !handle_ || (GetKeyState(vk) & 0x8000)) return;
  DWORD pos = GetMessagePos();
  // Screen coordinates can be negative on a monitor to the left of or above the main one, so each
  // half is taken as a signed short.
  POINT pt{short(LOWORD(pos)), short(HIWORD(pos))};
  if (!ScreenToClient(handle_, &pt)) return;
  TMessage up{};
  up.Msg = m.Msg == WM_LBUTTONDOWN ? WM_LBUTTONUP : WM_RBUTTONUP;
  up.LParam = MAKELPARAM(pt.x, pt.y);
  FireMouse(up);
}

LRESULT TTreeViewControl::CNNotify(NMHDR* hdr) {
  // Both the ANSI and the wide codes are accepted. The two structures differ only in the type of
  // their text pointers, so reading lParam and action through the ANSI one works for either.
  if (hdr->code == TVN_SELCHANGEDA || hdr->code == TVN_SELCHANGEDW) {
    auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
    // selected_ follows the control even while filling; only the event is held back.
    selected_ = reinterpret_cast<TTreeNode*>(nm->itemNew.lParam);
    if (!Filling()) {
      TEventArgs a;
      a.item = selected_;
      Fire("OnChange", a);
    }
  } else if (hdr->code == TVN_ITEMEXPANDEDA || hdr->code == TVN_ITEMEXPANDEDW) {
    auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
    if (auto* n = reinterpret_cast<TTreeNode*>(nm->itemNew.lParam)) n->expanded = nm->action == TVE_EXPAND;
    TEventArgs a;
    a.item = reinterpret_cast<void*>(nm->itemNew.lParam);
    Fire(nm->action == TVE_EXPAND ? "OnExpanded" : "OnCollapsed", a);
  } else if (hdr->code == TVN_SELCHANGINGA || hdr->code == TVN_SELCHANGINGW) {
    if (Filling()) return 0;
    bool allow = true;
    TEventArgs a;
    a.allow = &allow;
    a.item = reinterpret_cast<void*>(reinterpret_cast<NMTREEVIEWA*>(hdr)->itemNew.lParam);
    Fire("OnChanging", a);
    return allow ? FALSE : TRUE;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// HTML viewer

void THtmlViewerControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.Caption.clear();
  p.Style |= WS_VSCROLL | WS_TABSTOP;
  if (GetEnumIdent("BorderStyle") != "htNone") p.ExStyle |= WS_EX_CLIENTEDGE;
}

// Returns false, leaving the current document in place, when the file can't be opened. Otherwise
// the text goes through LoadFromString with the file's folder as base for relative links and
// pictures.
bool THtmlViewerControl::LoadFromFile(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string data;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
  CloseHandle(f);
  char full[MAX_PATH];
  char* namePart = nullptr;
  std::string fullPath = GetFullPathNameA(path.c_str(), MAX_PATH, full, &namePart) ? full : path;
  // The last separator stays on the folder, so ResolvePath can append a relative name directly.
  std::string folder = fullPath.substr(0, fullPath.find_last_of("\\/") + 1);
  LoadFromString(data, folder);
  // Set after LoadFromString, which clears file_ because text given as a string belongs to no
  // file.
  file_ = fullPath;
  if (doc_.hasRefresh) {
    TEventArgs a;
    a.x = doc_.refreshDelay;
    a.text = doc_.refreshUrl;
    Fire("OnMetaRefresh", a);
  }
  return true;
}

// Replaces the document and resets everything derived from the old one. The base folder must be
// set before UpdateScroll, whose layout pass already loads pictures through ResolvePath. The
// picture cache is keyed by src as written, and the same src may mean another file under the new
// base.
void THtmlViewerControl::LoadFromString(const std::string& html, const std::string& baseFolder) {
  doc_ = ParseHtml(html);
  base_ = baseFolder;
  file_.clear();
  images_.clear();
  scrollY_ = 0;
  UpdateScroll();
  Invalidate();
}

std::string THtmlViewerControl::ResolvePath(const std::string& src) const {
  std::string s = src;
  std::string lower = s;
  for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
  if (lower.compare(0, 8, "file:///") == 0) s = s.substr(8);
  else if (lower.compare(0, 7, "file://") == 0) s = s.substr(7);
  size_t hash = s.find('#');
  if (hash != std::string::npos) s = s.substr(0, hash);
  std::replace(s.begin(), s.end(), '/', '\\');
  std::replace(s.begin(), s.end(), '|', ':');
  if (s.size() > 1 && (s[1] == ':' || (s[0] == '\\' && s[1] == '\\'))) return s;
  return base_ + s;
}

// The handler sees every link first and can take it over by setting handled. What is left is
// loaded as a file, except empty links and those that start with "#", which do nothing.
void THtmlViewerControl::FollowLink(const std::string& href) {
  bool handled = false;
  TEventArgs a;
  a.text = href;
  a.handled = &handled;
  Fire("OnHotSpotClick", a);
  if (handled || href.empty()) return;
  if (href[0] == '#') return;
  std::string path = ResolvePath(href);
  LoadFromFile(path);
}

// Measures the document at the present client width and sets the scroll bar to match. It must run
// after each change of document or width, because line breaks, and so the height, depend on both.
void THtmlViewerControl::UpdateScroll() {
  if (!handle_) return;
  HDC dc = GetDC(handle_);
  RECT cr;
  GetClientRect(handle_, &cr);
  contentHeight_ = Layout(dc, cr.right, false);
  ReleaseDC(handle_, dc);
  // The range ends at height - 1 and the page is the client height. For content of 1000 in a
  // window of 300 the range is 0 to 999 and the last position the bar reaches is 700, the same
  // limit WndProc clamps scrollY_ to.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(contentHeight_ - 1, 0), UINT(cr.bottom), scrollY_, 0};
  SetScrollInfo(handle_, SB_VERT, &si, TRUE);
}

void THtmlViewerControl::Paint(HDC dc, const RECT& client) {
  // The document holds colours as 0xRRGGBB with 0xFFFFFFFF for none, while a TColor has red in the
  // low byte. 0x336699 therefore becomes 0x996633.
  TColor bg = doc_.background != 0xFFFFFFFFu
                  ? TColor(((doc_.background & 0xFF) << 16) | (doc_.background & 0xFF00) | ((doc_.background >> 16) & 0xFF))
                  : TColor(GetOrd("DefBackground"));
  FillBackground(dc, client, bg);
  // Moving the origin lets Layout work in document coordinates throughout. The link rectangles are
  // in those coordinates too, so the mouse handlers add scrollY_ before they compare.
  SetViewportOrgEx(dc, 0, -scrollY_, nullptr);
  Layout(dc, client.right, true);
  SetViewportOrgEx(dc, 0, 0, nullptr);
}

// One routine both measures and paints. draw suppresses only the output, never a step that moves x
// or y, so the height from the measuring pass agrees with what is painted at the same width. Keep
// to that when adding block kinds. The result is the full height with both margins, and links_ is
// rebuilt in either pass.
int THtmlViewerControl::Layout(HDC dc, int width, bool draw) {
  links_.clear();
  const int margin = 8;
  int y = margin;
  std::string face = Str("DefFontName");
  int baseSize = std::max(Int("DefFontSize"), 6);
  COLORREF textColor = ColorToRGB(TColor(GetOrd("DefFontColor")));
  COLORREF linkColor = ColorToRGB(TColor(GetOrd("DefHotSpotColor")));
  static const int headingSizes[] = {0, 24, 18, 14, 12, 10, 8};
  // Creates a font that the caller must select out of the device context and delete. Points are
  // converted at 96 dots per inch, so 12 points give a height of -16. Anything below 6 points is
  // raised to 6: a base of 8 with sizeStep -2 would be 4 and becomes 6.
  auto fontFor = [&](const HtmlRun& r) {
    int pt = r.heading ? headingSizes[r.heading] : baseSize + r.sizeStep * 2;
    LOGFONTA lf{};
    lf.lfHeight = -MulDiv(std::max(pt, 6), 96, 72);
    lf.lfWeight = r.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = r.italic;
    lf.lfUnderline = r.underline || !r.href.empty();
    lstrcpynA(lf.lfFaceName, r.pre ? "Courier New" : face.c_str(), LF_FACESIZE);
    return CreateFontIndirectA(&lf);
  };
  SetBkMode(dc, TRANSPARENT);
  // Lays out runs in [left, right) from y; returns the new y.
  auto flow = [&](const std::vector<HtmlRun>& runs, int left, int right, int top, int align, bool paint) {
    struct Piece {
      const HtmlRun* run;
      std::string text;
      int w, h, ascent;
      const TBitmapData* img;
    };
    std::vector<Piece> line;
    int x = left, yy = top, lineH = 0, lineAscent = 0;
    // Places and ends the line collected so far. Alignment needs the line's final width, which is
    // why pieces are gathered first and drawn only here.
    auto flush = [&](bool) {
      int lw = x - left;
      // 1 centres and 2 aligns right. A line of 100 in a space of 200 starts 50 further right when
      // centred. A line wider than the space gives a negative offset, which the next step raises
      // to 0 so that the start stays visible.
      int off = align == 1 ? (right - left - lw) / 2 : align == 2 ? (right - left - lw) : 0;
      int px = left + std::max(off, 0);
      for (auto& p : line) {
        if (paint) {
          if (p.img) {
            RECT d{px, yy + lineAscent - p.h, px + p.w, yy + lineAscent};
            if (!p.img->Empty()) p.img->Draw(dc, d);
            else FrameRect(dc, &d, HBRUSH(GetStockObject(GRAY_BRUSH)));
          } else {
            HFONT f = fontFor(*p.run);
            HGDIOBJ o = SelectObject(dc, f);
            COLORREF c = !p.run->href.empty() ? linkColor
                         : p.run->color != 0xFFFFFFFFu
                             ? RGB((p.run->color >> 16) & 0xFF, (p.run->color >> 8) & 0xFF, p.run->color & 0xFF)
                             : textColor;
            SetTextColor(dc, c);
            // Each piece is dropped by the difference between the line's ascent and its own, so
            // text of different sizes shares one baseline. Pictures stand with their bottom edge
            // on it.
            TextOutA(dc, px, yy + lineAscent - p.ascent, p.text.c_str(), int(p.text.size()));
            SelectObject(dc, o);
            DeleteObject(f);
          }
        }
        if (!p.run->href.empty()) links_.push_back({{px, yy, px + p.w, yy + lineH}, p.run->href});
        px += p.w;
      }
      yy += std::max(lineH, 4);
      line.clear();
      x = left;
      lineH = lineAscent = 0;
    };
    for (const HtmlRun& r : runs) {
      if (r.kind == HtmlRun::Break) {
        // A break on an empty line has no piece to give it a height, so the height of the run's
        // font is used. Two breaks in a row thus leave one blank line.
        if (line.empty() && lineH == 0) {
          HFONT f = fontFor(r);
          HGDIOBJ o = SelectObject(dc, f);
          TEXTMETRICA tm;
          GetTextMetricsA(dc, &tm);
          SelectObject(dc, o);
          DeleteObject(f);
          lineH = tm.tmHeight;
        }
        flush(true);
        continue;
      }
      if (r.kind == HtmlRun::Image) {
        const TBitmapData* img = nullptr;
        if (Bool("ViewImages")) {
          // Layout runs for every paint and resize, so pictures are read once per src and kept
          // until the next document. An empty result is kept as well and shows as a grey frame.
          auto it = images_.find(r.src);
          if (it == images_.end()) {
            TBitmapData pic;
            pic.LoadFromFile(ResolvePath(r.src));
            it = images_.emplace(r.src, pic).first;
          }
          img = &it->second;
        }
        // A size given in the document wins, then the picture's own size, then 16 as a
        // placeholder. Width and height are decided separately, so giving just one does not scale
        // the other.
        int w = r.width > 0 ? r.width : img && !img->Empty() ? img->Width() : 16;
        int h = r.height > 0 ? r.height : img && !img->Empty() ? img->Height() : 16;
        // Wrapping requires something on the line already. A picture or word wider than the space
        // is therefore placed on a line of its own instead of causing endless breaks.
        if (x + w > right && !line.empty()) flush(false);
        line.push_back({&r, "", w, h, h, img});
        x += w;
        lineH = std::max(lineH, h);
        lineAscent = std::max(lineAscent, h);
        continue;
      }
      HFONT f = fontFor(r);
      HGDIOBJ o = SelectObject(dc, f);
      TEXTMETRICA tm;
      GetTextMetricsA(dc, &tm);
      size_t i = 0;
      const std::string& t = r.text;
      while (i < t.size()) {
        if (r.pre && t[i] == '\n') {
          // Gives an empty preformatted line the height of the font; otherwise flush would advance
          // by its minimum of 4.
          lineH = std::max(lineH, int(tm.tmHeight));
          flush(true);
          ++i;
          continue;
        }
        // e ends up beyond i in both branches, so the loop moves on each time: preformatted text
        // takes the rest of its line, which is not empty here, and other text takes a word with
        // the blank after it, or the blank alone.
        size_t e = i;
        if (r.pre) {
          e = t.find('\n', i);
          if (e == std::string::npos) e = t.size();
        } else {
          while (e < t.size() && t[e] != ' ') ++e;
          if (e < t.size()) ++e;  // keep the blank with its word
        }
        std::string word = t.substr(i, e - i);
        if (x == left && !r.pre) {
          size_t s = word.find_first_not_of(' ');
          word = s == std::string::npos ? "" : word.substr(s);
        }
        SIZE sz{0, 0};
        GetTextExtentPoint32A(dc, word.c_str(), int(word.size()), &sz);
        if (x + sz.cx > right && !line.empty()) {
          flush(false);
          // The word now starts a line, so leading blanks go and it is measured again, as the old
          // width no longer fits the text.
          size_t s = word.find_first_not_of(' ');
          word = s == std::string::npos ? "" : word.substr(s);
          GetTextExtentPoint32A(dc, word.c_str(), int(word.size()), &sz);
        }
        if (!word.empty()) {
          line.push_back({&r, word, int(sz.cx), int(tm.tmHeight), int(tm.tmAscent), nullptr});
          x += sz.cx;
          lineH = std::max(lineH, int(tm.tmHeight));
          lineAscent = std::max(lineAscent, int(tm.tmAscent));
        }
        i = e;
      }
      SelectObject(dc, o);
      DeleteObject(f);
    }
    if (!line.empty()) flush(true);
    return yy;
  };
  // Leaves at least 20 of usable width however narrow the window is, so table columns are computed
  // from a positive width.
  int right = std::max(width - margin, margin + 20);
  for (const HtmlBlock& b : doc_.blocks) {
    switch (b.kind) {
      case HtmlBlock::Rule:
        if (draw) {
          RECT r{margin, y + 4, right, y + 6};
          DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
        }
        y += 10;
        break;
      case HtmlBlock::ListItem: {
        // A level 1 item has its text at 8 + 20 = 28 and its bullet or number 16 to the left of
        // that, at 12.
        int indent = margin + 20 * b.level;
        std::string bullet = b.ordered ? std::to_string(b.number) + "." : "\x95";
        if (draw && !b.runs.empty()) {
          SetTextColor(dc, textColor);
          HtmlRun plain;
          HFONT f = fontFor(plain);
          HGDIOBJ o = SelectObject(dc, f);
          TextOutA(dc, indent - 16, y, bullet.c_str(), int(bullet.size()));
          SelectObject(dc, o);
          DeleteObject(f);
        }
        y = flow(b.runs, indent, right, y, b.align, draw) + 2;
        break;
      }
      case HtmlBlock::Table: {
        size_t cols = 0;
        for (auto& row : b.rows) cols = std::max(cols, row.size());
        if (!cols) break;
        // Columns are equally wide, whatever they contain. At a width of 616 the usable space is
        // 600, so three columns get 200 each and their texts start at 11, 211 and 411, with 3 of
        // padding on both sides.
        int colW = (right - margin) / int(cols);
        for (auto& row : b.rows) {
          int rowTop = y, rowBottom = y;
          for (size_t c = 0; c < row.size(); ++c) {
            int l = margin + int(c) * colW + 3;
            // The cells of a row all start at rowTop, and the tallest one sets where the row ends.
            rowBottom = std::max(rowBottom, flow(row[c].runs, l, l + colW - 6, rowTop + 2, 0, draw) + 2);
          }
          // The frames wait until the whole row is laid out, as its height isn't known earlier.
          // They run over cols, not row.size(), so a short row still gets a full grid, and the
          // extra 1 makes neighbouring frames share a line.
          if (draw && b.border > 0)
            for (size_t c = 0; c < cols; ++c) {
              RECT r{margin + int(c) * colW, rowTop, margin + int(c + 1) * colW + 1, rowBottom + 1};
              FrameRect(dc, &r, HBRUSH(GetStockObject(GRAY_BRUSH)));
            }
          y = rowBottom;
        }
        y += 8;
        break;
      }
      default: {
        bool heading = b.kind == HtmlBlock::Heading;
        y = flow(b.runs, margin, right, y, b.align, draw) + (heading ? 8 : 10);
        break;
      }
    }
  }
  return y + margin;
}

void THtmlViewerControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
      TWinControl::WndProc(m);
      UpdateScroll();
      return;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL: {
      RECT cr;
      GetClientRect(handle_, &cr);
      int page = cr.bottom, y = scrollY_;
      if (m.Msg == WM_MOUSEWHEEL) {
        // Turning the wheel away from the user gives a positive delta, which must reduce the
        // position. One notch is WHEEL_DELTA and moves 40.
        y -= short(HIWORD(m.WParam)) / WHEEL_DELTA * 40;
      } else {
        switch (LOWORD(m.WParam)) {
          case SB_LINEUP: y -= 16; break;
          case SB_LINEDOWN: y += 16; break;
          case SB_PAGEUP: y -= page; break;
          case SB_PAGEDOWN: y += page; break;
          case SB_THUMBTRACK: case SB_THUMBPOSITION: y = HIWORD(m.WParam); break;
          case SB_TOP: y = 0; break;
          case SB_BOTTOM: y = contentHeight_; break;
        }
      }
      scrollY_ = std::clamp(y, 0, std::max(contentHeight_ - page, 0));
      SetScrollPos(handle_, SB_VERT, scrollY_, TRUE);
      Invalidate();
      m.Result = 0;
      return;
    }
    case WM_SETCURSOR: {
      POINT pt;
      GetCursorPos(&pt);
      ScreenToClient(handle_, &pt);
      pt.y += scrollY_;
      for (auto& l : links_)
        if (PtInRect(&l.rect, pt)) {
          SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
          // TRUE tells Windows that the cursor is set; otherwise default handling would put the
          // usual one back.
          m.Result = TRUE;
          return;
        }
      break;
    }
    case WM_LBUTTONUP: {
      POINT pt{short(LOWORD(m.LParam)), short(HIWORD(m.LParam) + scrollY_)};
      // The target is copied out of links_, since every Layout empties that list and handlers run
      // by the base class, or the load itself, can cause one. The link is followed last, after the
      // ordinary mouse handling.
      std::string href;
      for (auto& l : links_)
        if (PtInRect(&l.rect, pt)) href = l.href;
      TWinControl::WndProc(m);
      if (!href.empty()) FollowLink(href);
      return;
    }
    case WM_LBUTTONDOWN:
      SetFocus();
      break;
  }
  TWinControl::WndProc(m);
}

// ---------------------------------------------------------------------------------------------
// File and folder lists

TFileListBoxControl::TFileListBoxControl(const TClassInfo& cls, TComponent* owner)
    : TListBoxControl(cls, owner) {
  char cur[MAX_PATH + 1] = "";
  DWORD n = GetCurrentDirectoryA(MAX_PATH, cur);
  // The call returns 0 on failure and the size it needs when the path doesn't fit. In both cases
  // the buffer is not a usable path and Directory is left alone.
  if (n > 0 && n < MAX_PATH) StoreStr("Directory", cur);
}

std::string TFileListBoxControl::FileName() {
  int i = ItemIndex();
  auto items = Items();
  if (i < 0 || size_t(i) >= items.size()) return {};
  return EnsureTrailingBackslash(Directory()) + items[size_t(i)];
}

// A folder becomes the directory. For a file such as "D:\docs\a.txt" the directory becomes
// "D:\docs" and "a.txt" is looked up in the list without regard to case. A path that doesn't exist
// changes nothing.
void TFileListBoxControl::ApplyFilePath(const std::string& path) {
  if (DirectoryExists(path)) {
    SetDirectory(path);
    return;
  }
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  size_t slash = path.find_last_of('\\');
  SetDirectory(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
  auto items = Items();
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (size_t i = 0; i < items.size(); ++i)
    if (lstrcmpiA(items[i].c_str(), name.c_str()) == 0) SetItemIndex(int(i));
}

void TFileListBoxControl::FillWindow() {
  std::vector<std::string> names;
  std::string mask = Str("Mask");
  size_t start = 0;
  // Masks separated by ";".
  std::vector<std::string> masks;
  while (start <= mask.size()) {
    size_t e = mask.find(';', start);
    if (e == std::string::npos) e = mask.size();
    // Empty parts are dropped, so "*.txt;;*.doc" gives two masks. If nothing remains, all files
    // are listed.
    if (e > start) masks.push_back(mask.substr(start, e - start));
    start = e + 1;
  }
  if (masks.empty()) masks.push_back("*.*");
  std::string dir = Directory();
  if (!dir.empty())
    for (auto& m : masks)
      for (auto& e : ListFolder(dir, m, false, true))
        if (std::find(names.begin(), names.end(), e.first) == names.end()) names.push_back(e.first);
  std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
  StoreList("Items", names);
  TListBoxControl::FillWindow();
}

void TFileListBoxControl::CNCommand(WORD code) {
  if (Filling()) return;
  if (code == LBN_SELCHANGE) {
    // ItemIndex is brought up to date before the events, so that handlers asking for FileName get
    // the new selection.
    ReadProperty("ItemIndex");
    Click();
    Fire("OnChange");
  }
}

bool TFileListBoxControl::ApplyProperty(const std::string& n) {
  if (n == "Directory" || n == "Mask" || n == "FileType") {
    // The old index refers to a list that is about to be replaced, so the selection is dropped
    // first.
    StoreOrd("ItemIndex", -1);
    if (handle_) FillWindow();
    else FillGuard(this), (void)0;
    if (n == "Directory" && !IsLoading()) Fire("OnChange");
    return true;
  }
  return TListBoxControl::ApplyProperty(n);
}

// Items and paths_ are built in step, one path per row. For "C:\a\b" the rows are "C:\", "a" and
// "b", indented by 0, 2 and 4 blanks, followed by the subfolders of b indented by 6. The row for b
// becomes the current one.
void TDirectoryListBoxControl::FillWindow() {
  std::string dir = Directory();
  if (dir.empty()) {
    char cur[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, cur);
    dir = cur;
    ++storing_;
    StoreStr("Directory", dir);
    --storing_;
  }
  // The path's levels (indented), then its subfolders.
  std::vector<std::string> items;
  paths_.clear();
  std::string acc;
  int level = 0, current = -1;
  std::string d = EnsureTrailingBackslash(dir);
  size_t i = 0;
  while (i < d.size()) {
    size_t e = d.find('\\', i);
    if (e == std::string::npos) break;
    acc += d.substr(i, e - i + 1);
    // The root keeps its backslash in the shown text, and the deeper levels show the bare folder
    // name.
    items.push_back(std::string(size_t(level) * 2, ' ') + d.substr(i, e - i + (level == 0 ? 1 : 0)));
    paths_.push_back(acc);
    ++level;
    i = e + 1;
  }
  current = int(items.size()) - 1;
  for (auto& e : ListFolder(dir, "*", true, false)) {
    items.push_back(std::string(size_t(level) * 2, ' ') + e.first);
    paths_.push_back(EnsureTrailingBackslash(dir) + e.first);
  }
  StoreList("Items", items);
  StoreOrd("ItemIndex", current);
  TListBoxControl::FillWindow();
  if (handle_) {
    FillGuard g(this);
    SendMessageA(handle_, LB_SETCURSEL, WPARAM(current), 0);
  }
}

void TDirectoryListBoxControl::CNCommand(WORD code) {
  if (Filling()) return;
  if (code == LBN_DBLCLK || code == LBN_SELCHANGE) {
    ReadProperty("ItemIndex");
    Click();
    if (code == LBN_DBLCLK) {
      int i = ItemIndex();
      if (i >= 0 && size_t(i) < paths_.size()) {
        // A copy is needed, since changing the directory refills the list and clears paths_. The
        // trailing backslash is removed except from a root such as "C:\", which would otherwise no
        // longer name the root folder.
        std::string p = paths_[size_t(i)];
        if (p.size() > 3 && p.back() == '\\') p.pop_back();
        SetDirectory(p);
      }
    }
  }
}

bool TDirectoryListBoxControl::ApplyProperty(const std::string& n) {
  if (n == "Directory") {
    if (handle_) FillWindow();
    if (!IsLoading()) Fire("OnChange");
    return true;
  }
  return TListBoxControl::ApplyProperty(n);
}

TDriveComboBoxControl::TDriveComboBoxControl(const TClassInfo& cls, TComponent* owner)
    : TComboBoxControl(cls, owner) {
  StoreOrd("Style", 2);  // a list of drives, nothing to type
}

// Takes the letter from the shown text, or from the current directory while the text is empty,
// always in upper case.
char TDriveComboBoxControl::Drive() {
  std::string t = Str("Text");
  if (!t.empty()) return char(toupper(static_cast<unsigned char>(t[0])));
  char cur[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, cur);
  return char(toupper(static_cast<unsigned char>(cur[0])));
}

// A letter that isn't in the list changes nothing and fires no event.
void TDriveComboBoxControl::SetDrive(char letter) {
  auto items = Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i].empty() && toupper(static_cast<unsigned char>(items[i][0])) == toupper(static_cast<unsigned char>(letter))) {
      SetItemIndex(int(i));
      if (!IsLoading()) Fire("OnChange");
      return;
    }
}

void TDriveComboBoxControl::InitWnd() {
  // Must be read before the list and Text are stored anew below, because Drive takes its answer
  // from Text.
  char keep = Drive();
  std::vector<std::string> items;
  bool lower = GetEnumIdent("TextCase") == "tcLowerCase";
  for (auto& d : Drives()) {
    std::string t = d.substr(0, 2);
    if (lower) t[0] = char(tolower(static_cast<unsigned char>(t[0])));
    items.push_back(t);
  }
  StoreList("Items", items);
  int idx = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (toupper(static_cast<unsigned char>(items[i][0])) == keep) idx = int(i);
  StoreOrd("ItemIndex", idx);
  StoreStr("Text", idx >= 0 ? items[size_t(idx)] : "");
  TComboBoxControl::InitWnd();
}

void TDriveComboBoxControl::Selected() {}

TFilterComboBoxControl::TFilterComboBoxControl(const TClassInfo& cls, TComponent* owner)
    : TComboBoxControl(cls, owner) {
  StoreOrd("Style", 2);
}

// Falls back to "*.*" when nothing is selected or the filter list is still empty; masks_ is filled
// by InitWnd.
std::string TFilterComboBoxControl::Mask() {
  int i = ItemIndex();
  if (i < 0 || size_t(i) >= masks_.size()) return "*.*";
  return masks_[size_t(i)];
}

void TFilterComboBoxControl::InitWnd() {
  // "Text files|*.txt|All files|*.*"
  std::string f = Str("Filter");
  std::vector<std::string> names;
  masks_.clear();
  size_t i = 0;
  // Reads names and masks in pairs. In the example above the first bar is at 10 and the second at
  // 16, which gives "Text files" and "*.txt", and the next pair starts at 17. A last name without
  // a bar after it is dropped, so names and masks_ stay equally long.
  while (i < f.size()) {
    size_t bar = f.find('|', i);
    if (bar == std::string::npos) break;
    size_t next = f.find('|', bar + 1);
    if (next == std::string::npos) next = f.size();
    names.push_back(f.substr(i, bar - i));
    masks_.push_back(f.substr(bar + 1, next - bar - 1));
    i = next + 1;
  }
  StoreList("Items", names);
  if (Int("ItemIndex") < 0 && !names.empty()) StoreOrd("ItemIndex", 0);
  TComboBoxControl::InitWnd();
}

bool TFilterComboBoxControl::ApplyProperty(const std::string& n) {
  if (n == "Filter") {
    if (handle_) InitWnd();
    return true;
  }
  return TComboBoxControl::ApplyProperty(n);
}

// ---------------------------------------------------------------------------------------------
// Shell views of our own: folders only through the file system.

std::string TShellTreeControl::NodePath(TTreeNode* node) const {
  std::string p;
  for (TTreeNode* n = node; n; n = n->parent) p = n->parent ? n->text + "\\" + p : n->text + p;
  return p;
}

// A node that has children is not read again, so folders created later under it don't appear until
// the tree is refilled.
void TShellTreeControl::AddSubfolders(TTreeNode* node) {
  if (!node->children.empty()) return;
  for (auto& e : ListFolder(NodePath(node), "*", true, false)) AddChild(node, e.first);
}

// Rebuilds the tree from the drives and opens the branch that leads to Path. All earlier nodes are
// freed, so no node pointer may be kept across this call. The guard holds back OnChange for the
// selection made at the end.
void TShellTreeControl::Fill() {
  FillGuard g(this);
  Clear();
  std::string path = EnsureTrailingBackslash(Path());
  TTreeNode* sel = nullptr;
  for (auto& d : Drives()) {
    TTreeNode* root = AddChild(nullptr, d);
    if (path.size() >= 3 && lstrcmpiA(path.substr(0, 3).c_str(), d.c_str()) == 0) {
      // Open the levels down to the folder.
      TTreeNode* cur = root;
      size_t i = 3;
      // Goes down one folder name at a time. For "C:\Win\Sys\" the parts are "Win" and "Sys". A
      // part that isn't found ends the search, and the deepest folder reached is selected.
      while (i < path.size()) {
        size_t e = path.find('\\', i);
        if (e == std::string::npos) break;
        std::string part = path.substr(i, e - i);
        AddSubfolders(cur);
        cur->expanded = true;
        TTreeNode* next = nullptr;
        for (auto& c : cur->children)
          if (lstrcmpiA(c->text.c_str(), part.c_str()) == 0) next = c.get();
        if (!next) break;
        cur = next;
        i = e + 1;
      }
      sel = cur;
    }
  }
  if (sel) Select(sel);
}

void TShellTreeControl::InitWnd() {
  // An empty tree is read from the drives. When the window is being recreated the nodes still
  // exist, and the base class inserts them again with their saved state.
  if (Roots().empty()) Fill();  // inserts into the new window as it goes
  else TTreeViewControl::InitWnd();
}

LRESULT TShellTreeControl::CNNotify(NMHDR* hdr) {
  if (hdr->code == TVN_ITEMEXPANDINGA || hdr->code == TVN_ITEMEXPANDINGW) {
    auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
    if (auto* n = reinterpret_cast<TTreeNode*>(nm->itemNew.lParam)) {
      FillGuard g(this);
      AddSubfolders(n);
    }
    return 0;
  }
  if (hdr->code == TVN_SELCHANGEDA || hdr->code == TVN_SELCHANGEDW) {
    auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
    selected_ = reinterpret_cast<TTreeNode*>(nm->itemNew.lParam);
    if (!Filling() && selected_) {
      // The path is only stored. Applying it as a property change would refill the tree and free
      // the very node this notice is about. The base handler is skipped as well, since it would
      // fire OnChange a second time.
      StoreStr("Path", NodePath(selected_));
      TEventArgs a;
      a.item = selected_;
      Fire("OnChange", a);
    }
    return 0;
  }
  return TTreeViewControl::CNNotify(hdr);
}

bool TShellTreeControl::ApplyProperty(const std::string& n) {
  if (n == "Path" || n == "ShowHidden") {
    if (handle_) {
      Fill();
      // Fill selects under its guard and so fires nothing; the change is reported once here, but
      // not while the form is loading.
      if (!IsLoading()) {
        TEventArgs a;
        a.item = selected_;
        Fire("OnChange", a);
      }
    } else {
      // Emptying the model makes InitWnd read the drives and the new path when the window is
      // created.
      Clear();
    }
    return true;
  }
  return false;
}

void TShellListControl::CreateParams(TCreateParams& p) {
  InitCommonControlClasses(ICC_LISTVIEW_CLASSES);
  TControl::CreateParams(p);
  p.SystemClass = WC_LISTVIEWA;
  p.Caption.clear();
  p.Style |= LVS_LIST | LVS_SINGLESEL | WS_TABSTOP;
  if (Has("HideSelection") && !Bool("HideSelection")) p.Style |= LVS_SHOWSELALWAYS;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

// entries_ has one element per row in the same order, so a row index is also an index into it. The
// entries are read even without a window; InitWnd reads them again.
void TShellListControl::Fill() {
  entries_ = ListFolder(Path(), "*", true, true);
  if (!handle_) return;
  FillGuard g(this);
  SendMessageA(handle_, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < entries_.size(); ++i) {
    // The brackets that mark a folder exist only in the shown text. Paths are built from the plain
    // name in entries_.
    std::string t = entries_[i].second ? "[" + entries_[i].first + "]" : entries_[i].first;
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = int(i);
    it.pszText = t.data();
    SendMessageA(handle_, LVM_INSERTITEMA, 0, LPARAM(&it));
  }
}

void TShellListControl::InitWnd() { Fill(); }

std::string TShellListControl::SelectedPath() {
  if (!handle_) return {};
  int i = int(SendMessageA(handle_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  if (i < 0 || size_t(i) >= entries_.size()) return {};
  return EnsureTrailingBackslash(Path()) + entries_[size_t(i)].first;
}

// Acts on folders only; files and indexes out of range are ignored. The new path is put together
// before SetPath, which refills entries_.
void TShellListControl::OpenItem(int index) {
  if (index < 0 || size_t(index) >= entries_.size() || !entries_[size_t(index)].second) return;
  SetPath(EnsureTrailingBackslash(Path()) + entries_[size_t(index)].first);
  Fire("OnFolderChanged");
}

LRESULT TShellListControl::CNNotify(NMHDR* hdr) {
  if (Filling()) return 0;
  if (hdr->code == LVN_ITEMCHANGED) {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
    TEventArgs a;
    // The event's item carries the row index itself, cast to a pointer, and must not be
    // dereferenced. The index can be -1 when the change concerns no single row, and the text is
    // then empty.
    a.item = reinterpret_cast<void*>(intptr_t(nm->iItem));
    a.key = int32_t(nm->uChanged);
    a.text = nm->iItem >= 0 && size_t(nm->iItem) < entries_.size() ? EnsureTrailingBackslash(Path()) + entries_[size_t(nm->iItem)].first : "";
    Fire("OnChange", a);
  } else if (hdr->code == NM_DBLCLK) {
    OpenItem(int(SendMessageA(handle_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)));
  }
  return 0;
}

bool TShellListControl::ApplyProperty(const std::string& n) {
  if (n == "Path" || n == "ShowHidden") {
    Fill();
    return true;
  }
  return n == "HideSelection";
}

void TShellComboControl::CreateParams(TCreateParams& p) {
  TControl::CreateParams(p);
  p.SystemClass = "ComboBox";
  p.Caption.clear();
  p.Style |= WS_VSCROLL | CBS_DROPDOWNLIST | WS_TABSTOP;
  // The height a combo box is created with includes its dropped list, so 120 is added to the
  // visible height to make room for it.
  p.Height = Height() + 8 * 15;
}

// Lists the drives and, below the one that Path is on, the levels down to the folder. With drives
// C and D and the path "C:\a\b" the rows are "C:\", "a", "b" and "D:\", and index_ is 2. The
// levels come from the path text alone, without a look at the disk.
void TShellComboControl::Fill() {
  items_.clear();
  paths_.clear();
  index_ = -1;
  std::string path = EnsureTrailingBackslash(Path());
  for (auto& d : Drives()) {
    items_.push_back(d);
    paths_.push_back(d);
    if (path.size() >= 3 && lstrcmpiA(path.substr(0, 3).c_str(), d.c_str()) == 0) {
      size_t i = 3;
      int level = 1;
      index_ = int(items_.size()) - 1;
      while (i < path.size()) {
        size_t e = path.find('\\', i);
        if (e == std::string::npos) break;
        items_.push_back(std::string(size_t(level) * 2, ' ') + path.substr(i, e - i));
        paths_.push_back(path.substr(0, e));
        index_ = int(items_.size()) - 1;
        ++level;
        i = e + 1;
      }
    }
  }
}

// Also serves as the refill when Path changes. Rows are added in the order of paths_, which
// CNCommand relies on to turn the chosen row into a path.
void TShellComboControl::InitWnd() {
  Fill();
  FillGuard g(this);
  SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
  for (auto& s : items_) SendMessageA(handle_, CB_ADDSTRING, 0, LPARAM(s.c_str()));
  SendMessageA(handle_, CB_SETCURSEL, WPARAM(index_), 0);
}

void TShellComboControl::CNCommand(WORD code) {
  if (Filling() || code != CBN_SELCHANGE) return;
  int i = int(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
  if (i < 0 || size_t(i) >= paths_.size()) return;
  StoreStr("Path", paths_[size_t(i)]);
  Fire("OnChange");
}

bool TShellComboControl::ApplyProperty(const std::string& n) {
  if (n == "Path") {
    if (handle_) InitWnd();
    if (!IsLoading()) Fire("OnChange");
    return true;
  }
  return n == "ShowHidden" || n == "BorderStyle";
}

// ---------------------------------------------------------------------------------------------

namespace {

template <class T>
void Use(TClassRegistry& r, const char* name) {
  // A name the model doesn't know is skipped silently. The factory keeps the pointer to the class
  // info, so that entry must live as long as the factory does.
  const TClassInfo* ci = r.Find(name);
  if (!ci) return;
  r.SetFactory(name, [ci](TComponent* owner) -> TPersistent* { return new T(*ci, owner); });
}

}  // namespace

void RegisterWindowedClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  // The model classes must be there first, because Use attaches a factory only to a class it can
  // find in the registry.
  RegisterModelClasses();
  InstallAnsiEncoder();
  auto& r = TClassRegistry::Instance();
  Use<TForm>(r, "TForm");
  Use<TTimer>(r, "TTimer");
  Use<TLabelControl>(r, "TLabel");
  Use<TStaticTextControl>(r, "TStaticText");
  Use<TEditControl>(r, "TEdit");
  // Several names may share one control class. Each object still gets the class info of the name
  // it was created under, so the control can tell which properties it has.
  Use<TEditControl>(r, "TMaskEdit");
  Use<TMemoControl>(r, "TMemo");
  Use<TRichEditControl>(r, "TRichEdit");
  for (const char* b : {"TButton", "TBitBtn", "TSpeedButton", "TRzBmpButton"}) Use<TButtonControl>(r, b);
  Use<TCheckControl>(r, "TRzCheckBox");
  Use<TCheckControl>(r, "TRzRadioButton");
  Use<TListBoxControl>(r, "TListBox");
  Use<TCheckListBoxControl>(r, "TCheckListBox");
  Use<TFileListBoxControl>(r, "TFileListBox");
  Use<TDirectoryListBoxControl>(r, "TDirectoryListBox");
  Use<TComboBoxControl>(r, "TComboBox");
  Use<TDriveComboBoxControl>(r, "TDriveComboBox");
  Use<TFilterComboBoxControl>(r, "TFilterComboBox");
  Use<TGroupBoxControl>(r, "TGroupBox");
  Use<TPanelControl>(r, "TPanel");
  for (const char* i : {"TImage", "TRzFormShape"}) Use<TImageControl>(r, i);
  Use<TShapeControl>(r, "TShape");
  Use<TBevelControl>(r, "TBevel");
  Use<TGaugeControl>(r, "TGauge");
  Use<TProgressBarControl>(r, "TProgressBar");
  Use<TTrackBarControl>(r, "TTrackBar");
  Use<TUpDownControl>(r, "TUpDown");
  Use<TAnimateControl>(r, "TAnimate");
  Use<TPageControlControl>(r, "TPageControl");
  Use<TTabSheetControl>(r, "TTabSheet");
  Use<TTreeViewControl>(r, "TTreeView");
  Use<THtmlViewerControl>(r, "THTMLViewer");
  Use<TShellTreeControl>(r, "TPTShellTree");
  Use<TShellListControl>(r, "TPTShellList");
  Use<TShellComboControl>(r, "TPTShellCombo");
  Use<TGlowLabelControl>(r, "TGlowLabel");
  Use<TAeroButtonControl>(r, "TAeroButton");
  Use<TFlashFrameControl>(r, "TFlashFrame");
  Use<TAeroPngImageControl>(r, "TAeroPngImage");
  Use<TAeroPngButtonControl>(r, "TAeroPngButton");
  Use<TAeroBackButtonControl>(r, "TAeroBackButton");
  Use<TVistaGlassComponent>(r, "TVistaGlass");
}

// Registers the classes on first use, so callers need no setup of their own. The result is null
// when the created object isn't a component, and the parent is set only once the object is
// complete.
TComponent* CreateControl(std::string_view className, TComponent* owner, TComponent* parent) {
  RegisterWindowedClasses();
  auto* c = dynamic_cast<TComponent*>(CreateObject(className, owner));
  if (c && parent) c->SetParent(parent);
  return c;
}

}  // namespace ui::win
