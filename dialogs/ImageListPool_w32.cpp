/*
 * Holds the pieces the dialogs share: named timers, the taskbar button's set-up and the feature
 * tree's images and menu. The constructor makes the timers, hooks the application's messages and
 * then builds the image list and the menu, whose pictures are drawn from that list. A menu choice
 * travels from PopupFeatureMenu through a click method to RunFeatureMenuItem, which applies the
 * feature rules to the tree through an adapter. The two menu globals carry the node and tree along
 * that path, so they must be set before a click method runs.
 */
#include "dialogs/ImageListPool_w32.h"

#include <cstring>

#include "base/Forms_w32.h"
#include "core/EngineMessages.h"
#include "dialogs/AboutBox_w32.h"
#include "dialogs/ControlBinding_w32.h"
#include "dialogs/FeatureImages.h"
#include "dialogs/Progress.h"
#include "dialogs/Progress_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "ui/Dib_w32.h"

ui::win::TTreeNode* FeatureMenuNode = nullptr;
ui::win::TTreeViewControl* FeatureMenuTree = nullptr;

namespace {

// Looks the class up before registering it, so a pool made after an earlier one reuses the entry.
const ui::TClassInfo& PoolClass() {
  ui::win::RegisterWindowedClasses();
  auto& r = ui::TClassRegistry::Instance();
  if (const ui::TClassInfo* c = r.Find("TImageListPool")) return *c;
  return r.Register("TImageListPool", "TComponent");
}

// The name is what Watchdog searches for, so it must match the text its callers pass.
ui::win::TTimer* MakeTimer(TImageListPool* owner, const char* name, int interval) {
  auto* t = new ui::win::TTimer(owner);
  t->SetName(name);
  t->SetEnabled(false);
  t->SetInterval(interval);
  return t;
}

}  // namespace

TImageListPool::TImageListPool() : ui::TComponent(PoolClass(), nullptr) {
  thzTimer = MakeTimer(this, "thzTimer", 5000);
  thyTimer = MakeTimer(this, "thyTimer", 5000);
  thxTimer = MakeTimer(this, "thxTimer", 5000);
  traxTimer = MakeTimer(this, "traxTimer", 5000);
  tdemTimer = MakeTimer(this, "tdemTimer", 5000);
  traTimer = MakeTimer(this, "traTimer", 5000);
  tfafTimer = MakeTimer(this, "tfafTimer", 5000);
  plugTimer = MakeTimer(this, "plugTimer", 5000);
  Win7Timer = MakeTimer(this, "Win7Timer", 1000);
  Win7Timer->OnTimer = [this](ui::win::TTimer*) { Win7TimerTimer(); };
  spoolTimer = MakeTimer(this, "spoolTimer", 5000);
  TimerWin7 = MakeTimer(this, "TimerWin7", 314);
  TimerWin7->OnTimer = [this](ui::win::TTimer*) { TimerWin7Timer(); };
  // The thumbnail button's clicks arrive as posted command messages.
  Application.OnMessage = [](MSG& msg, bool& handled) {
    if (HandleThumbnailCommand(msg.hwnd, msg.message, msg.wParam)) handled = true;
  };
  CreateFeaturePieces();
}

TImageListPool::~TImageListPool() {
  // Clearing the global lets SharedPieces make a new pool instead of returning a destroyed one.
  if (ImageListPool == this) {
    ImageListPool = nullptr;
    Application.OnMessage = nullptr;
  }
  // The menu goes before the bitmaps its items show; DestroyMenu does not free those.
  if (Popup) DestroyMenu(Popup);
  for (HBITMAP b : menuBitmaps_) DeleteObject(b);
  if (ImageList) ImageList_Destroy(ImageList);
}

ui::win::TTimer* TImageListPool::Watchdog(std::string_view timerName) {
  // A missing name or a component that is not a timer gives null.
  return dynamic_cast<ui::win::TTimer*>(FindComponent(timerName));
}

void TImageListPool::StartTimerWin7() {
  ThumbnailAttemptsLeft = kThumbnailAttempts;
  TimerWin7->SetEnabled(true);
}

void TImageListPool::TimerWin7Timer() {
  // Stopped first, so the timer acts as a one-shot and runs again only when a retry enables it.
  TimerWin7->SetEnabled(false);
  CreateTaskbarList();
  TTaskbarButton& button = TaskbarButton();
  if (!button.Available()) return;
  bool done = false;
  try {
    done = button.AddThumbnailButton(ParentWindow, "About Brambleworks");
  } catch (const std::exception&) {
    // Retried below, as a refusal.
  }
  // The taskbar button may not exist yet: try again, but not for ever (some shells never take
  // a thumbnail toolbar).
  if (!done && --ThumbnailAttemptsLeft > 0) {
    TimerWin7->SetEnabled(true);
    return;
  }
  // Reached after success and after the last refusal alike.
  if (TaskbarOverlayShown()) SetTaskbarOverlay(false, true);
  if (TaskbarPromptShown()) SetTaskbarProgressState(false, false, true);
}

bool HandleThumbnailCommand(HWND window, UINT msg, WPARAM wParam) {
  // The null test is needed because thread messages have no window and would match while
  // ParentWindow is still null.
  if (msg != WM_COMMAND || HIWORD(wParam) != 6144 || window == nullptr ||
      window != reinterpret_cast<HWND>(ParentWindow))
    return false;
  ShowAboutBox(window);
  return true;
}

void TImageListPool::Win7TimerTimer() {
  Win7Timer->SetEnabled(false);
  SetTaskbarProgressState(false, false, false);
}

TImageListPool& SharedPieces() {
  // The global is set only after the constructor returns, so nothing the constructor runs may call
  // SharedPieces: it would start another pool.
  if (!ImageListPool) ImageListPool = new TImageListPool();
  return *ImageListPool;
}

// ---- Feature tree and feature menu

namespace {

using ui::win::TTreeNode;
using ui::win::TTreeViewControl;

// Numbered from 1 because TrackPopupMenu returns 0 when nothing was chosen.
enum : UINT { kCmdEntire = 1, kCmdOnly, kCmdUnavailable };

// The feature rules' view of the tree control.
struct TTreeControlNodes {
  using Node = TTreeNode;
  TTreeViewControl& tree;
  // The node's data pointer holds a plain number, not an address.
  int Data(Node* n) { return int(reinterpret_cast<intptr_t>(n->data)); }
  Node* Parent(Node* n) { return n->parent; }
  // The pointers are borrowed from the node, so the tree must keep its children while the list is
  // in use.
  std::vector<Node*> Children(Node* n) {
    std::vector<Node*> out;
    for (auto& c : n->children) out.push_back(c.get());
    return out;
  }
  AnsiString Path(Node* n) { return n->Path("\\"); }
  void SetImage(Node* n, int image) { tree.SetImageIndex(n, image, image); }
};

// The pictures in one strip, transparent where the drawing leaves the background.
HIMAGELIST CreateFeatureImageList() {
  // Magenta has equal red and blue, so it reads the same in COLORREF and in the bitmap's pixel
  // order, which swap those two bytes.
  constexpr COLORREF kKey = RGB(255, 0, 255);
  const int w = kFeatureImageWidth, h = kFeatureImageHeight, n = kFeatureImageCount;
  HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR24 | ILC_MASK, n, 0);
  if (!list) return nullptr;
  void* bits = nullptr;
  HBITMAP strip = ui::CreateTopDownDib32(nullptr, w * n, h, &bits);
  if (!strip) return list;
  auto* px = static_cast<uint32_t*>(bits);
  for (int i = 0; i < n; ++i) {
    ui::TBitmap32 b = FeatureImage(i);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t c = b.At(x, y);
        // Rows run across the whole strip: picture 2, x = 5, y = 1 lands at 1 * 192 + 64 + 5 =
        // 261. Alpha below 128 becomes the key colour, the rest loses its alpha byte.
        px[size_t(y) * w * n + size_t(i) * w + x] = (c >> 24) < 128 ? 0xFF00FF : (c & 0xFFFFFF);
      }
  }
  GdiFlush();
  // The list copies the pictures and turns key-coloured pixels into its mask, so the strip can be
  // deleted at once.
  ImageList_AddMasked(list, strip, kKey);
  DeleteObject(strip);
  return list;
}

// A menu picture: the list's image on the menu's own colour (menus draw item bitmaps opaque on
// the systems before Vista).
HBITMAP MenuPicture(HIMAGELIST list, int index) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, since a new memory DC is monochrome and would give a black and white
  // bitmap.
  HBITMAP bmp = CreateCompatibleBitmap(screen, kFeatureImageWidth, kFeatureImageHeight);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, kFeatureImageWidth, kFeatureImageHeight};
  FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
  ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
  // The bitmap must be out of the DC before the DC is deleted and the menu uses it.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return bmp;
}

TPoolTemplate* FormOf(ui::TComponent* c) {
  // Starts with the component itself and climbs; null in, or no form above, gives null.
  for (; c != nullptr; c = c->Parent())
    if (auto* form = dynamic_cast<TPoolTemplate*>(c)) return form;
  return nullptr;
}

}  // namespace

void TImageListPool::CreateFeaturePieces() {
  ImageList = CreateFeatureImageList();
  Popup = CreatePopupMenu();
  if (!Popup) return;
  struct {
    UINT id;
    int image;
    int message;  // the caption's engine message; 0 for the separator
  } items[] = {{kCmdEntire, kFeatureImageEntireLocal, 114},
               {kCmdOnly, kFeatureImageLocal, 113},
               {0, -1, 0},
               {kCmdUnavailable, kFeatureImageUnavailable, 115}};
  for (const auto& item : items) {
    if (item.message == 0) {
      AppendMenuA(Popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    AppendMenuA(Popup, MF_STRING, item.id, EngineMessage(item.message).c_str());
    // Without the image list the menu still works, with captions only.
    if (!ImageList) continue;
    HBITMAP picture = MenuPicture(ImageList, item.image);
    // Kept because the menu only refers to the bitmap; the destructor frees it.
    menuBitmaps_.push_back(picture);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    info.hbmpItem = picture;
    SetMenuItemInfoA(Popup, item.id, FALSE, &info);
  }
}

void TImageListPool::PopupFeatureMenu(TTreeViewControl& tree, TTreeNode& node, POINT at) {
  if (!Popup) return;
  FeatureMenuNode = &node;
  FeatureMenuTree = &tree;
  HWND owner = tree.HandleAllocated() ? tree.WindowHandle() : nullptr;
  // The menu closes properly only when its owner's window is in the foreground.
  if (owner) SetForegroundWindow(GetAncestor(owner, GA_ROOT));
  // TPM_RETURNCMD hands back the chosen id instead of sending a command message. A cancelled menu
  // gives 0 and takes the default branch.
  UINT cmd = UINT(TrackPopupMenu(Popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                                 at.x, at.y, 0, owner, nullptr));
  // The empty message makes the owner's thread switch tasks, as Windows needs for the menu to
  // close properly the next time.
  if (owner) PostMessageA(owner, WM_NULL, 0, 0);
  switch (cmd) {
    case kCmdEntire: InstallComponentwithSubComponents1Click(); break;
    case kCmdOnly: InstallComponentOnly1Click(); break;
    case kCmdUnavailable: DoNotInstallComponentorSubComponents1Click(); break;
    default: break;
  }
  // Cleared only after the click method has run; from here on a click method called directly does
  // nothing.
  FeatureMenuNode = nullptr;
  FeatureMenuTree = nullptr;
}

void TImageListPool::InstallComponentOnly1Click() { RunFeatureMenuItem(TFeatureMenuItem::InstallOnly); }
void TImageListPool::InstallComponentwithSubComponents1Click() {
  RunFeatureMenuItem(TFeatureMenuItem::InstallWithSubComponents);
}
void TImageListPool::DoNotInstallComponentorSubComponents1Click() {
  RunFeatureMenuItem(TFeatureMenuItem::DoNotInstallWithSubComponents);
}
void TImageListPool::DoNotInstallComponentOnly1Click() {
  RunFeatureMenuItem(TFeatureMenuItem::DoNotInstallOnly);
}

void TImageListPool::RunFeatureMenuItem(TFeatureMenuItem item) {
  if (!FeatureMenuNode || !FeatureMenuTree) return;
  TTreeControlNodes nodes{*FeatureMenuTree};
  ApplyFeatureMenuItem(nodes, FeatureMenuNode, item);
  FeatureMenuTree->Invalidate();
  // Labels are refreshed after the rules have changed the component states; a tree outside such a
  // form skips this.
  if (TPoolTemplate* form = FormOf(FeatureMenuTree->Parent())) RefreshComputedLabels(*form);
}
