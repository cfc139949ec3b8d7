// windriver: drives a window of another program for end-to-end tests (a setup's dialog or a
// message box). Run it in the background while the program under test shows the window.
//
//   windriver [find options] [actions]
// Find:
//   --title TEXT        the window's caption is TEXT
//   --title-part TEXT   the caption contains TEXT
//   --class NAME        the window's class is NAME
//   --wait MS           look for the window (and each action's control) up to MS ms (5000)
//   --hidden            consider hidden windows too (normally only visible ones)
//   --pid N             only windows of process N (tests running at the same time on one
//                       display never touch each other's windows)
// Actions, run in the order given (none given: --list):
//   --list              print the window and its child controls
//   --click TARGET      click a button (BM_CLICK, posted) once it and its window are shown
//                       and enabled (waits up to --wait)
//   --command TARGET    post WM_COMMAND with BN_CLICKED for the control to its parent (waits
//                       as --click does)
//   --set-text TARGET TEXT   set a control's text (WM_SETTEXT)
//   --close             post WM_CLOSE to the window
//   --rect              print the window's outer rectangle on the screen
//   --move X Y          move the window's top left corner to X Y (its size stays)
//   --screenshot FILE   save the window's outer rectangle as a PNG picture
//   --wait-gone MS      wait up to MS ms until the window has gone
//   --type TARGET TEXT  type the text into a control, one character message each, at the end of
//                       an edit's text ("\n" in TEXT is the Enter key)
//   --check TARGET      click a check box or radio button (sent, so the state is set after)
//   --select TARGET TEXT     select the list or combo box item TEXT and tell the parent, as a
//                       click on it does (a multi-selection list adds it to the selection); on
//                       a tree view, TEXT is a node's path (texts from the root joined by "\"),
//                       and nodes on the way that have no children yet are opened
//   --check-item TARGET TEXT toggle the check of a check list item (select it, then Space)
//   --set-pos TARGET N  move a track bar to N and tell the parent
//   --read TARGET       print the control's state (below)
//   --post TARGET MSG WP LP  post a message to a control, or to the window for TARGET "."
//                       (numbers; "0x" for hexadecimal)
//   --send TARGET MSG WP LP  send it and print its result: result <value>
//   --key TARGET VK     post a key press and release of the virtual key VK (a number) to it
//   --click-node-image TARGET PATH BUTTON   move the cursor onto the picture of the tree node
//                       PATH and post a press and a release of the mouse BUTTON ("left" or
//                       "right") there (posted, not real input: windows of other tests on the
//                       same display may lie on top)
//   --mnemonic LETTER   post the character to the window (an open popup menu, class #32768,
//                       chooses the item whose caption marks that letter)
//   --drag TARGET DX DY press the left mouse button at the control's centre, move the mouse by
//                       DX DY (client pixels) and release it there (posted mouse messages)
// TARGET: #ID (control id), @N (the N-th child as --list numbers them), %CLASS:N (the N-th child
// of that window class, from 0) or a caption, compared exactly, with or without its '&' marks;
// buttons are preferred over other controls.
//
// Output of --list, one line each, fields separated by tabs, texts with \\ \t \r \n escaped:
//   window <class> <flags> <text>
//   child <index> <id> <class> <flags> <text>
// Output of --rect: rect <left> <top> <right> <bottom>
// Output of --read: read <class> <text> <state>; state: a check or radio button "checked" or
// "unchecked"; a list box its items as <text>=<flags> joined by "|", flags "s" selected and "c"
// checked (check lists keep the check as item data), "-" for neither; a combo box the index of
// its selection; a track bar or progress bar its position; a tree view its nodes in tree order
// as <path>=<image> joined by "|" (path: the texts from the root joined by "\"), the selected
// node's followed by "*"; otherwise empty.
// flags: "v" visible or "-", then "e" enabled or "-".
// Exit codes: 0 done, 1 window not found, 2 control not found (or not shown and enabled in
// time), 3 bad command line,
// 4 window still there after --wait-gone, 5 a message could not be delivered (or the window
// could not be moved or pictured).
#include <windows.h>
#include <commctrl.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/Screenshot_w32.h"

namespace {

enum Exit { kOk = 0, kNoWindow = 1, kNoControl = 2, kUsage = 3, kStillThere = 4, kSendFailed = 5 };

struct Options {
  std::string title, titlePart, cls;
  bool haveTitle = false, haveTitlePart = false, haveClass = false, hidden = false;
  bool havePid = false;
  DWORD pid = 0;
  DWORD waitMs = 5000;
};

struct Action {
  std::string verb, target, text;
  DWORD ms = 0;
};

std::string ClassOf(HWND w) {
  char buf[260];
  int n = GetClassNameA(w, buf, sizeof buf);
  return std::string(buf, n > 0 ? n : 0);
}

// WM_GETTEXT reaches the control's own text (an edit's contents too); GetWindowText only the
// caption the system keeps for windows of other processes.
std::string TextOf(HWND w) {
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len)) {
    char buf[1024];
    int n = GetWindowTextA(w, buf, sizeof buf);
    return std::string(buf, n > 0 ? n : 0);
  }
  std::vector<char> buf(len + 1, '\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                           SMTO_ABORTIFHUNG, 2000, &got))
    return {};
  return std::string(buf.data(), got < buf.size() ? got : buf.size() - 1);
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::string WithoutAmpersands(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;  // "&&" is a literal '&'
      continue;
    }
    out += s[i];
  }
  return out;
}

std::string Flags(HWND w) {
  std::string f;
  f += IsWindowVisible(w) ? 'v' : '-';
  f += IsWindowEnabled(w) ? 'e' : '-';
  return f;
}

struct FindState {
  const Options* opt;
  HWND found = nullptr;
};

BOOL CALLBACK MatchTopLevel(HWND w, LPARAM lp) {
  auto* st = reinterpret_cast<FindState*>(lp);
  const Options& o = *st->opt;
  if (!o.hidden && !IsWindowVisible(w)) return TRUE;
  if (o.havePid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != o.pid) return TRUE;
  }
  if (o.haveClass && ClassOf(w) != o.cls) return TRUE;
  if (o.haveTitle || o.haveTitlePart) {
    std::string t = TextOf(w);
    if (o.haveTitle && t != o.title) return TRUE;
    if (o.haveTitlePart && t.find(o.titlePart) == std::string::npos) return TRUE;
  }
  st->found = w;
  return FALSE;
}

HWND FindTopLevel(const Options& o) {
  FindState st{&o};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&st));
  return st.found;
}

BOOL CALLBACK CollectChild(HWND w, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
  return TRUE;
}

// Every descendant, in the order of EnumChildWindows (controls inside panels included).
std::vector<HWND> Children(HWND top) {
  std::vector<HWND> v;
  EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&v));
  return v;
}

bool IsButton(HWND w) { return lstrcmpiA(ClassOf(w).c_str(), "Button") == 0; }

// "%CLASS:N": the N-th descendant of that class.
HWND FindByClassIndex(const std::vector<HWND>& kids, const std::string& target) {
  size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon < 2) return nullptr;
  std::string cls = target.substr(1, colon - 1);
  char* end = nullptr;
  long n = std::strtol(target.c_str() + colon + 1, &end, 10);
  if (!end || *end != '\0' || n < 0) return nullptr;
  for (HWND k : kids)
    if (lstrcmpiA(ClassOf(k).c_str(), cls.c_str()) == 0 && n-- == 0) return k;
  return nullptr;
}

HWND FindControl(HWND top, const std::string& target) {
  std::vector<HWND> kids = Children(top);
  if (target.size() > 1 && target[0] == '%') return FindByClassIndex(kids, target);
  if (target.size() > 1 && (target[0] == '#' || target[0] == '@')) {
    char* end = nullptr;
    long n = std::strtol(target.c_str() + 1, &end, 0);
    if (end && *end == '\0') {
      if (target[0] == '@') return n >= 0 && static_cast<size_t>(n) < kids.size() ? kids[n] : nullptr;
      for (HWND k : kids)
        if (GetDlgCtrlID(k) == static_cast<int>(n)) return k;
      return nullptr;
    }
  }
  HWND other = nullptr;
  for (HWND k : kids) {
    std::string t = TextOf(k);
    if (t != target && WithoutAmpersands(t) != target) continue;
    if (IsButton(k)) return k;
    if (!other) other = k;
  }
  return other;
}

void List(HWND top) {
  std::printf("window\t%s\t%s\t%s\n", Escaped(ClassOf(top)).c_str(), Flags(top).c_str(),
              Escaped(TextOf(top)).c_str());
  std::vector<HWND> kids = Children(top);
  for (size_t i = 0; i < kids.size(); ++i) {
    std::printf("child\t%u\t%d\t%s\t%s\t%s\n", static_cast<unsigned>(i), GetDlgCtrlID(kids[i]),
                Escaped(ClassOf(kids[i])).c_str(), Flags(kids[i]).c_str(),
                Escaped(TextOf(kids[i])).c_str());
  }
  std::fflush(stdout);
}

// Messages to another process's control, each waited for (and given up after 5 s).
bool SendTo(HWND w, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR* result = nullptr) {
  DWORD_PTR r = 0;
  bool ok = SendMessageTimeoutA(w, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &r) != 0;
  if (result) *result = r;
  return ok;
}

bool IsClass(HWND w, const char* cls) { return lstrcmpiA(ClassOf(w).c_str(), cls) == 0; }

bool TypeText(HWND ctl, const std::string& text) {
  if (IsClass(ctl, "Edit")) {  // at the end of what the edit holds
    DWORD_PTR len = 0;
    if (!SendTo(ctl, WM_GETTEXTLENGTH, 0, 0, &len) || !SendTo(ctl, EM_SETSEL, len, len)) return false;
  }
  for (char c : text) {
    WPARAM ch = c == '\n' ? VK_RETURN : static_cast<unsigned char>(c);
    if (!SendTo(ctl, WM_CHAR, ch, 1)) return false;
  }
  return true;
}

bool ClickCheck(HWND ctl) { return SendTo(ctl, BM_CLICK, 0, 0); }

bool NotifyParent(HWND ctl, WORD code) {
  WPARAM wp = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(ctl)), code);
  return SendTo(GetParent(ctl), WM_COMMAND, wp, reinterpret_cast<LPARAM>(ctl));
}

// Index of the item, -1 when the list has none of that text.
int FindItem(HWND ctl, const std::string& text, bool combo) {
  DWORD_PTR r = 0;
  UINT msg = combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT;
  if (!SendTo(ctl, msg, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()), &r))
    return -1;
  return static_cast<int>(static_cast<LRESULT>(r));
}

int SelectItem(HWND ctl, const std::string& text) {
  bool combo = IsClass(ctl, "ComboBox");
  int i = FindItem(ctl, text, combo);
  if (i < 0) return kNoControl;
  bool ok;
  if (combo) {
    ok = SendTo(ctl, CB_SETCURSEL, i, 0) && NotifyParent(ctl, CBN_SELCHANGE);
  } else {
    LONG style = GetWindowLongA(ctl, GWL_STYLE);
    bool multi = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    ok = (multi ? SendTo(ctl, LB_SETSEL, TRUE, i) : SendTo(ctl, LB_SETCURSEL, i, 0)) &&
         NotifyParent(ctl, LBN_SELCHANGE);
  }
  return ok ? kOk : kSendFailed;
}

int CheckItem(HWND ctl, const std::string& text) {
  int i = FindItem(ctl, text, false);
  if (i < 0) return kNoControl;
  return SendTo(ctl, LB_SETCURSEL, i, 0) && SendTo(ctl, WM_KEYDOWN, VK_SPACE, 0) ? kOk : kSendFailed;
}

int SetTrackPosition(HWND ctl, const std::string& value) {
  char* end = nullptr;
  long pos = std::strtol(value.c_str(), &end, 10);
  if (!end || *end != '\0' || value.empty()) return kUsage;
  bool vertical = (GetWindowLongA(ctl, GWL_STYLE) & TBS_VERT) != 0;
  return SendTo(ctl, TBM_SETPOS, TRUE, pos) &&
                 SendTo(GetParent(ctl), vertical ? WM_VSCROLL : WM_HSCROLL,
                        MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(ctl))
             ? kOk
             : kSendFailed;
}

// Wine hands LB_GETTEXT of another process's list box back as UTF-16 even to the A call: room
// for either, and a text whose second byte is 0 is taken as wide.
std::string ListItemText(HWND ctl, int i, size_t len) {
  std::vector<char> buf(2 * (len + 1) + 2, '\0');
  SendTo(ctl, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf.data()));
  if (len > 1 && buf[0] != '\0' && buf[1] == '\0') {
    const wchar_t* w = reinterpret_cast<const wchar_t*>(buf.data());
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, w, -1, out.data(), n, nullptr, nullptr);
    return std::string(out.c_str());
  }
  return std::string(buf.data());
}

std::string ListState(HWND ctl) {
  DWORD_PTR count = 0;
  SendTo(ctl, LB_GETCOUNT, 0, 0, &count);
  std::string out;
  for (int i = 0; i < static_cast<int>(count); ++i) {
    DWORD_PTR len = 0, sel = 0, data = 0;
    SendTo(ctl, LB_GETTEXTLEN, i, 0, &len);
    std::string text = ListItemText(ctl, i, len);
    SendTo(ctl, LB_GETSEL, i, 0, &sel);
    SendTo(ctl, LB_GETITEMDATA, i, 0, &data);
    std::string flags;
    if (static_cast<LRESULT>(sel) > 0) flags += 's';
    if (data == 1) flags += 'c';
    if (!out.empty()) out += '|';
    out += text + "=" + (flags.empty() ? "-" : flags);
  }
  return out;
}

// Tree items of another process are read through a buffer in that process: the control reads
// and writes TVITEM through the pointer it is given.
class TRemoteTree {
 public:
  explicit TRemoteTree(HWND tree) : tree_(tree) {
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    proc_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (proc_)
      mem_ = static_cast<char*>(VirtualAllocEx(proc_, nullptr, kSize, MEM_COMMIT, PAGE_READWRITE));
  }
  ~TRemoteTree() {
    if (mem_) VirtualFreeEx(proc_, mem_, 0, MEM_RELEASE);
    if (proc_) CloseHandle(proc_);
  }
  bool Ok() const { return mem_ != nullptr; }
  HTREEITEM Next(HTREEITEM item, UINT how) {
    DWORD_PTR r = 0;
    SendTo(tree_, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item), &r);
    return reinterpret_cast<HTREEITEM>(r);
  }
  bool Item(HTREEITEM item, std::string& text, int& image) {
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_IMAGE;
    it.hItem = item;
    it.pszText = mem_ + sizeof it;
    it.cchTextMax = kSize - sizeof it - 1;
    char zero[kSize - sizeof it] = {};
    DWORD_PTR ok = 0;
    if (!WriteProcessMemory(proc_, mem_, &it, sizeof it, nullptr) ||
        !WriteProcessMemory(proc_, mem_ + sizeof it, zero, sizeof zero, nullptr) ||
        !SendTo(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(mem_), &ok) || !ok)
      return false;
    char buf[kSize - sizeof it];
    if (!ReadProcessMemory(proc_, mem_, &it, sizeof it, nullptr) ||
        !ReadProcessMemory(proc_, mem_ + sizeof it, buf, sizeof buf, nullptr))
      return false;
    buf[sizeof buf - 1] = '\0';
    text = buf;
    image = it.iImage;
    return true;
  }
  // The item's text rectangle (client coordinates).
  bool TextRect(HTREEITEM item, RECT& r) {
    DWORD_PTR ok = 0;
    std::memcpy(&r, &item, sizeof item);
    return WriteProcessMemory(proc_, mem_, &r, sizeof r, nullptr) &&
           SendTo(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(mem_), &ok) && ok &&
           ReadProcessMemory(proc_, mem_, &r, sizeof r, nullptr);
  }
  // The hit-test flags at a client point, and the item there.
  UINT Hit(POINT pt, HTREEITEM& item) {
    TVHITTESTINFO hit{};
    hit.pt = pt;
    if (!WriteProcessMemory(proc_, mem_, &hit, sizeof hit, nullptr) ||
        !SendTo(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(mem_)) ||
        !ReadProcessMemory(proc_, mem_, &hit, sizeof hit, nullptr))
      return 0;
    item = hit.hItem;
    return hit.flags;
  }
  // Every node in tree order with its path.
  template <class F>
  void Walk(F&& visit) {
    WalkFrom(Next(nullptr, TVGN_ROOT), "", visit);
  }

 private:
  static constexpr size_t kSize = 1024;
  template <class F>
  void WalkFrom(HTREEITEM item, const std::string& prefix, F& visit) {
    for (; item; item = Next(item, TVGN_NEXT)) {
      std::string text;
      int image = -1;
      if (!Item(item, text, image)) return;
      std::string path = prefix.empty() ? text : prefix + "\\" + text;
      visit(item, path, image);
      WalkFrom(Next(item, TVGN_CHILD), path, visit);
    }
  }
  HWND tree_;
  HANDLE proc_ = nullptr;
  char* mem_ = nullptr;
};

std::string TreeState(HWND ctl) {
  TRemoteTree tree(ctl);
  if (!tree.Ok()) return "?";
  HTREEITEM selected = tree.Next(nullptr, TVGN_CARET);
  std::string out;
  tree.Walk([&](HTREEITEM item, const std::string& path, int image) {
    if (!out.empty()) out += '|';
    out += path + "=" + std::to_string(image) + (item == selected ? "*" : "");
  });
  return out;
}

int SelectTreeNode(HWND ctl, const std::string& path) {
  TRemoteTree tree(ctl);
  if (!tree.Ok()) return kSendFailed;
  HTREEITEM found = nullptr;
  for (;;) {
    // A tree filled as its nodes are opened (a folder chooser's) holds only what was opened:
    // open the deepest node on the path that has no children yet, then look again.
    HTREEITEM closed = nullptr;
    size_t closedLength = 0;
    tree.Walk([&](HTREEITEM item, const std::string& p, int) {
      if (!found && p == path) found = item;
      if (path.compare(0, p.size() + 1, p + "\\") == 0 && p.size() >= closedLength &&
          !tree.Next(item, TVGN_CHILD))
        closed = item, closedLength = p.size();
    });
    if (found || !closed) break;
    DWORD_PTR opened = 0;
    if (!SendTo(ctl, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(closed), &opened) ||
        !tree.Next(closed, TVGN_CHILD))
      break;
  }
  if (!found) return kNoControl;
  return SendTo(ctl, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found)) ? kOk : kSendFailed;
}

// The middle of the node's picture: left of its text, where the hit test says "on the icon".
int ClickNodeImage(HWND ctl, const std::string& path, const std::string& button) {
  if (button != "left" && button != "right") return kUsage;
  TRemoteTree tree(ctl);
  if (!tree.Ok()) return kSendFailed;
  HTREEITEM found = nullptr;
  tree.Walk([&](HTREEITEM item, const std::string& p, int) {
    if (!found && p == path) found = item;
  });
  RECT text;
  if (!found || !tree.TextRect(found, text)) return kNoControl;
  POINT pt{0, (text.top + text.bottom) / 2};
  int first = -1, last = -1;
  for (int x = text.left - 1; x >= 0; --x) {
    HTREEITEM at = nullptr;
    bool on = (tree.Hit({x, pt.y}, at) & TVHT_ONITEMICON) && at == found;
    if (on && last < 0) last = x;
    if (on) first = x;
    if (!on && last >= 0) break;
  }
  if (last < 0) return kNoControl;  // the node shows no picture
  pt.x = (first + last) / 2;
  // The messages carry the cursor's place: a control that reads where a click happened (the
  // tree view keeps the release to itself) finds the node's picture there.
  POINT screen = pt;
  ClientToScreen(ctl, &screen);
  if (!SetCursorPos(screen.x, screen.y)) return kSendFailed;
  bool left = button == "left";
  LPARAM at = MAKELPARAM(pt.x, pt.y);
  return PostMessageA(ctl, left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, left ? MK_LBUTTON : MK_RBUTTON, at) &&
                 PostMessageA(ctl, left ? WM_LBUTTONUP : WM_RBUTTONUP, 0, at)
             ? kOk
             : kSendFailed;
}

void ReadControl(HWND ctl) {
  std::string cls = ClassOf(ctl), state;
  DWORD_PTR r = 0;
  if (IsClass(ctl, "Button")) {
    LONG type = GetWindowLongA(ctl, GWL_STYLE) & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX) {
      SendTo(ctl, BM_GETCHECK, 0, 0, &r);
      state = r == BST_CHECKED ? "checked" : "unchecked";
    }
  } else if (IsClass(ctl, "ListBox")) {
    state = ListState(ctl);
  } else if (IsClass(ctl, "ComboBox")) {
    SendTo(ctl, CB_GETCURSEL, 0, 0, &r);
    state = std::to_string(static_cast<int>(static_cast<LRESULT>(r)));
  } else if (IsClass(ctl, TRACKBAR_CLASSA)) {
    SendTo(ctl, TBM_GETPOS, 0, 0, &r);
    state = std::to_string(static_cast<int>(static_cast<LRESULT>(r)));
  } else if (IsClass(ctl, WC_TREEVIEWA)) {
    state = TreeState(ctl);
  } else if (IsClass(ctl, PROGRESS_CLASSA)) {
    SendTo(ctl, PBM_GETPOS, 0, 0, &r);
    state = std::to_string(static_cast<int>(static_cast<LRESULT>(r)));
  }
  std::printf("read\t%s\t%s\t%s\n", Escaped(cls).c_str(), Escaped(TextOf(ctl)).c_str(),
              Escaped(state).c_str());
  std::fflush(stdout);
}

// "MSG WP LP" posted, or sent with its result printed.
int Deliver(bool send, HWND to, const std::string& numbers) {
  char* end = nullptr;
  UINT msg = static_cast<UINT>(std::strtoul(numbers.c_str(), &end, 0));
  WPARAM wp = static_cast<WPARAM>(std::strtoul(end, &end, 0));
  LPARAM lp = static_cast<LPARAM>(std::strtoul(end, &end, 0));
  if (!send) return PostMessageA(to, msg, wp, lp) ? kOk : kSendFailed;
  DWORD_PTR r = 0;
  if (!SendTo(to, msg, wp, lp, &r)) return kSendFailed;
  std::printf("result\t%ld\n", static_cast<long>(r));
  std::fflush(stdout);
  return kOk;
}

bool Before(DWORD start, DWORD ms) { return GetTickCount() - start < ms; }

int Usage(const char* why) {
  std::fprintf(stderr, "windriver: %s\n", why);
  std::fprintf(stderr,
               "usage: windriver [--title T] [--title-part T] [--class C] [--pid N] [--wait MS] [--hidden]\n"
               "                 [--list] [--click TARGET] [--command TARGET]\n"
               "                 [--set-text TARGET TEXT] [--close] [--wait-gone MS]\n"
               "                 [--rect] [--move X Y] [--screenshot FILE]\n"
               "                 [--type T TEXT] [--check T] [--select T TEXT]\n"
               "                 [--check-item T TEXT] [--set-pos T N] [--read T]\n"
               "                 [--post T MSG WP LP] [--send T MSG WP LP]\n"
               "                 [--key T VK] [--click-node-image T PATH left|right] [--mnemonic C]\n"
               "                 [--drag T DX DY]\n");
  return kUsage;
}

bool ParseInt(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  return end && *end == '\0' && *s;
}

bool ParseMs(const char* s, DWORD& out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 10);
  if (!end || *end != '\0' || !*s) return false;
  out = static_cast<DWORD>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in LF, whoever reads them
  Options opt;
  std::vector<Action> actions;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto need = [&](int n) { return i + n < argc; };
    if (a == "--title" && need(1)) {
      opt.title = argv[++i], opt.haveTitle = true;
    } else if (a == "--title-part" && need(1)) {
      opt.titlePart = argv[++i], opt.haveTitlePart = true;
    } else if (a == "--class" && need(1)) {
      opt.cls = argv[++i], opt.haveClass = true;
    } else if (a == "--wait" && need(1)) {
      if (!ParseMs(argv[++i], opt.waitMs)) return Usage("--wait needs a number of milliseconds");
    } else if (a == "--pid" && need(1)) {
      if (!ParseMs(argv[++i], opt.pid)) return Usage("--pid needs a process id");
      opt.havePid = true;
    } else if (a == "--hidden") {
      opt.hidden = true;
    } else if (a == "--list" || a == "--close" || a == "--rect") {
      actions.push_back({a, "", "", 0});
    } else if ((a == "--click" || a == "--command" || a == "--check" || a == "--read") && need(1)) {
      actions.push_back({a, argv[++i], "", 0});
    } else if (a == "--click-node-image" && need(3)) {
      actions.push_back({a, argv[i + 1], std::string(argv[i + 2]) + '\n' + argv[i + 3], 0});
      i += 3;
    } else if (a == "--mnemonic" && need(1)) {
      actions.push_back({a, "", argv[++i], 0});
    } else if ((a == "--set-text" || a == "--type" || a == "--select" || a == "--check-item" ||
                a == "--set-pos" || a == "--key") &&
               need(2)) {
      actions.push_back({a, argv[i + 1], argv[i + 2], 0});
      i += 2;
    } else if (a == "--drag" && need(3)) {
      long dx = 0, dy = 0;
      if (!ParseInt(argv[i + 2], dx) || !ParseInt(argv[i + 3], dy)) return Usage("--drag needs two numbers");
      actions.push_back({a, argv[i + 1], std::string(argv[i + 2]) + " " + argv[i + 3], 0});
      i += 3;
    } else if (a == "--move" && need(2)) {
      long x = 0, y = 0;
      if (!ParseInt(argv[i + 1], x) || !ParseInt(argv[i + 2], y)) return Usage("--move needs two numbers");
      actions.push_back({a, argv[i + 1], argv[i + 2], 0});
      i += 2;
    } else if ((a == "--post" || a == "--send") && need(4)) {
      // The target, then the three numbers as one text: "MSG WP LP".
      actions.push_back({a, argv[i + 1],
                         std::string(argv[i + 2]) + " " + argv[i + 3] + " " + argv[i + 4], 0});
      i += 4;
    } else if (a == "--screenshot" && need(1)) {
      actions.push_back({a, argv[++i], "", 0});
    } else if (a == "--wait-gone" && need(1)) {
      Action act{a, "", "", 0};
      if (!ParseMs(argv[++i], act.ms)) return Usage("--wait-gone needs a number of milliseconds");
      actions.push_back(act);
    } else {
      return Usage(("unknown or incomplete argument: " + a).c_str());
    }
  }
  if (!opt.haveTitle && !opt.haveTitlePart && !opt.haveClass)
    return Usage("give --title, --title-part or --class");
  if (actions.empty()) actions.push_back({"--list", "", "", 0});

  const DWORD start = GetTickCount();
  HWND top = FindTopLevel(opt);
  while (!top && Before(start, opt.waitMs)) {
    Sleep(50);
    top = FindTopLevel(opt);
  }
  if (!top) {
    std::fprintf(stderr, "windriver: no window found\n");
    return kNoWindow;
  }

  for (const Action& act : actions) {
    if (act.verb == "--list") {
      List(top);
    } else if (act.verb == "--close") {
      if (!PostMessageA(top, WM_CLOSE, 0, 0)) return kSendFailed;
    } else if (act.verb == "--rect") {
      RECT r;
      if (!GetWindowRect(top, &r)) return kSendFailed;
      std::printf("rect\t%ld\t%ld\t%ld\t%ld\n", r.left, r.top, r.right, r.bottom);
      std::fflush(stdout);
    } else if (act.verb == "--move") {
      int x = std::atoi(act.target.c_str()), y = std::atoi(act.text.c_str());
      if (!SetWindowPos(top, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        return kSendFailed;
    } else if (act.verb == "--screenshot") {
      if (!ui::SaveWindowPng(top, act.target)) {
        std::fprintf(stderr, "windriver: cannot save %s\n", act.target.c_str());
        return kSendFailed;
      }
    } else if (act.verb == "--mnemonic") {
      for (char c : act.text)
        if (!PostMessageA(top, WM_CHAR, static_cast<unsigned char>(c), 1)) return kSendFailed;
    } else if (act.verb == "--wait-gone") {
      DWORD since = GetTickCount();
      while (IsWindow(top) && Before(since, act.ms)) Sleep(50);
      if (IsWindow(top)) {
        std::fprintf(stderr, "windriver: the window is still there\n");
        return kStillThere;
      }
    } else {
      HWND ctl = act.target == "." ? top : FindControl(top, act.target);
      while (!ctl && Before(start, opt.waitMs)) {
        Sleep(50);
        ctl = FindControl(top, act.target);
      }
      if (!ctl) {
        std::fprintf(stderr, "windriver: no control %s\n", act.target.c_str());
        return kNoControl;
      }
      // A page that is still being put up, or a window behind a modal one, would drop the
      // click: wait until the window and the control are shown and enabled.
      auto ready = [&] {
        return IsWindowVisible(top) && IsWindowEnabled(top) && IsWindowVisible(ctl) && IsWindowEnabled(ctl);
      };
      const bool press = act.verb == "--click" || act.verb == "--command" || act.verb == "--drag";
      while (press && IsWindow(ctl) && !ready() && Before(start, opt.waitMs)) Sleep(20);
      if (press && (!IsWindow(ctl) || !ready())) {
        std::fprintf(stderr, "windriver: %s is not shown and enabled\n", act.target.c_str());
        return kNoControl;
      }
      if (act.verb == "--click") {
        // Posted: the click handler may open a modal window and not return for a long time.
        if (!PostMessageA(ctl, BM_CLICK, 0, 0)) return kSendFailed;
      } else if (act.verb == "--command") {
        WPARAM wp = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(ctl)), BN_CLICKED);
        if (!PostMessageA(GetParent(ctl), WM_COMMAND, wp, reinterpret_cast<LPARAM>(ctl)))
          return kSendFailed;
      } else if (act.verb == "--drag") {
        RECT cr;
        GetClientRect(ctl, &cr);
        const int x = cr.right / 2, y = cr.bottom / 2;
        long dx = 0, dy = 0;
        const size_t blank = act.text.find(' ');
        ParseInt(act.text.substr(0, blank).c_str(), dx);
        ParseInt(act.text.substr(blank + 1).c_str(), dy);
        const LPARAM from = MAKELPARAM(x, y), to = MAKELPARAM(x + dx, y + dy);
        if (!PostMessageA(ctl, WM_LBUTTONDOWN, MK_LBUTTON, from) ||
            !PostMessageA(ctl, WM_MOUSEMOVE, MK_LBUTTON, to) || !PostMessageA(ctl, WM_LBUTTONUP, 0, to))
          return kSendFailed;
      } else if (act.verb == "--type") {
        if (!TypeText(ctl, act.text)) return kSendFailed;
      } else if (act.verb == "--check") {
        if (!ClickCheck(ctl)) return kSendFailed;
      } else if (act.verb == "--select") {
        int rc = IsClass(ctl, WC_TREEVIEWA) ? SelectTreeNode(ctl, act.text) : SelectItem(ctl, act.text);
        if (rc) return rc;
      } else if (act.verb == "--check-item") {
        if (int rc = CheckItem(ctl, act.text)) return rc;
      } else if (act.verb == "--key") {
        char* end = nullptr;
        long vk = std::strtol(act.text.c_str(), &end, 0);
        if (!end || *end != '\0' || vk <= 0 || vk > 255) return Usage("--key needs a virtual key number");
        if (!PostMessageA(ctl, WM_KEYDOWN, static_cast<WPARAM>(vk), 1) ||
            !PostMessageA(ctl, WM_KEYUP, static_cast<WPARAM>(vk), LPARAM(0xC0000001u)))
          return kSendFailed;
      } else if (act.verb == "--click-node-image") {
        size_t nl = act.text.rfind('\n');
        if (int rc = ClickNodeImage(ctl, act.text.substr(0, nl), act.text.substr(nl + 1))) return rc;
      } else if (act.verb == "--set-pos") {
        if (int rc = SetTrackPosition(ctl, act.text)) return rc;
      } else if (act.verb == "--read") {
        ReadControl(ctl);
      } else if (act.verb == "--post" || act.verb == "--send") {
        if (int rc = Deliver(act.verb == "--send", ctl, act.text)) return rc;
      } else if (act.verb == "--set-text") {
        DWORD_PTR r = 0;
        if (!SendMessageTimeoutA(ctl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(act.text.c_str()),
                                 SMTO_ABORTIFHUNG, 5000, &r))
          return kSendFailed;
      }
    }
  }
  return kOk;
}
