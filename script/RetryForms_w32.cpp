/*
 * Builds modal dialogs from in-memory templates and hands the user's answers back through
 * reference parameters. Each asking function fills a TFormData and a template, and Show runs the
 * dialog with the TFormData's address as its creation parameter. FormProc fills the controls from
 * that data at WM_INITDIALOG and writes the answers into it before ending with OK. The data sits
 * on the asking function's stack, which is enough because the dialog is modal. The caller's
 * variables are written only after OK, so Cancel leaves them as they were.
 */
#include "script/RetryForms_w32.h"

#include <string>
#include <vector>

#include "core/EngineMessages.h"
#include "dialogs/DialogTemplate_w32.h"
#include "dialogs/Progress.h"

// Read when a timed form opens, so a change does not affect a form already on screen.
UINT RetryFormTimeout = 60000;

namespace {

constexpr UINT_PTR kTimer = 1;
// kEditCaption is the first of four consecutive ids, 106 to 109, one for each row of the proxy
// form; a new id must stay clear of them.
enum : WORD { kLabel1 = 101, kLabel2 = 102, kLabel4 = 104, kGroup = 105, kEditCaption = 106 };

// An item whose text comes from an engine message at show.
struct TText {
  WORD id;
  int message;
};

struct TFormData {
  int caption;
  std::vector<TText> texts;
  bool timed = false;
  // 0 keeps whichever radio is checked when the time runs out.
  WORD timeoutChoice = 0;  // the radio the time-out checks before it answers OK
  WORD checked = 0;        // radio checked at show; after OK, the one checked
  std::vector<std::pair<WORD, AnsiString>> edits;  // filled at show, read back after Yes
  HBRUSH white = nullptr;
};

void CentreOnOwner(HWND dlg) {
  HWND owner = GetWindow(dlg, GW_OWNER);
  RECT o, r;
  // The last test also fills o. Without a visible owner, the primary screen serves as the
  // rectangle to centre in.
  if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &o))
    SetRect(&o, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  GetWindowRect(dlg, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // An owner from 100 to 900 and a dialog 300 wide give a left edge of 100 + (800 - 300) / 2 =
  // 350.
  SetWindowPos(dlg, nullptr, o.left + (o.right - o.left - w) / 2,
               o.top + (o.bottom - o.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void ReadBack(HWND dlg, TFormData& d) {
  // The proxy form has neither radio: both tests then fail and checked stays as it was.
  for (WORD id : {WORD(kRetryFirstChoice), WORD(kRetrySecondChoice)})
    if (IsDlgButtonChecked(dlg, id) == BST_CHECKED) d.checked = id;
  for (auto& [id, text] : d.edits) {
    char buffer[1024] = {};
    GetDlgItemTextA(dlg, id, buffer, sizeof buffer);
    text = buffer;
  }
}

INT_PTR CALLBACK FormProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG stores it, and some messages arrive before that one, hence the null
  // tests below.
  auto* d = reinterpret_cast<TFormData*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      d = reinterpret_cast<TFormData*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, LONG_PTR(lp));
      d->white = CreateSolidBrush(RGB(255, 255, 255));
      SetWindowTextA(dlg, EngineMessage(d->caption).c_str());
      for (const TText& t : d->texts) SetDlgItemTextA(dlg, t.id, EngineMessage(t.message).c_str());
      for (const auto& [id, text] : d->edits) SetDlgItemTextA(dlg, id, text.c_str());
      if (d->checked) CheckDlgButton(dlg, d->checked, BST_CHECKED);
      CentreOnOwner(dlg);
      // Undone in WM_DESTROY, which is reached whether the form ends by button or by time-out.
      SetTaskbarProgressState(true, false, false);
      if (d->timed) SetTimer(dlg, kTimer, RetryFormTimeout, nullptr);
      return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // The returned brush paints the control's background only; the cells behind the text take
      // the device context's background colour, so it must be white too.
      if (msg != WM_CTLCOLORDLG) SetBkColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
      return reinterpret_cast<INT_PTR>(d ? d->white : GetStockObject(WHITE_BRUSH));
    case WM_TIMER:
      if (wp != kTimer) break;
      // A window timer repeats until it is killed.
      KillTimer(dlg, kTimer);
      if (d->timeoutChoice) {
        // Must come before ReadBack, which records what is checked. With Extract (202) selected on
        // the extraction form, this checks 201 and clears 202, so the caller gets fresh = true.
        CheckRadioButton(dlg, kRetryFirstChoice, kRetrySecondChoice, d->timeoutChoice);
      }
      ReadBack(dlg, *d);
      EndDialog(dlg, IDOK);
      return TRUE;
    case WM_COMMAND:
      // Enter arrives here as IDOK, Esc and the close box as IDCANCEL. Cancel skips ReadBack.
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        if (d->timed) KillTimer(dlg, kTimer);
        if (LOWORD(wp) == IDOK) ReadBack(dlg, *d);
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      break;
    case WM_DESTROY:
      SetTaskbarProgressState(false, false, false);
      if (d && d->white) DeleteObject(d->white);
      if (d) d->white = nullptr;
      break;
  }
  return FALSE;
}

constexpr DWORD kStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr WORD kStatic = TDialogTemplate::kStatic, kButton = TDialogTemplate::kButton,
               kEdit = TDialogTemplate::kEdit;

bool Show(HWND owner, TDialogTemplate& t, TFormData& d) {
  const INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Data(), owner, FormProc,
                                            reinterpret_cast<LPARAM>(&d));
  // A dialog that could not be created returns another value than IDOK and so counts as cancelled.
  return r == IDOK;
}

// Message, choices, the note, OK and Cancel.
bool ChoiceForm(HWND owner, int caption, int label1, int label2, int first, int second,
                int label4, WORD timeoutChoice, bool& firstChosen) {
  const bool withLabel2 = label2 != 0;
  // All rows below hang on top: with the second label the radios are at 46 and 60, the note at 78,
  // the buttons at 110 and the height is 134; without it everything moves up by 12.
  const short top = withLabel2 ? 46 : 34;
  // The second argument must equal the number of Item calls that follow: seven with the second
  // label, six without.
  TDialogTemplate t(kStyle, withLabel2 ? 7 : 6, 250, top + 88, L"", 8, L"Tahoma");
  t.Item(SS_LEFT, 8, 8, 234, 24, kLabel1, kStatic, L"");
  if (withLabel2) t.Item(SS_LEFT, 8, 34, 234, 10, kLabel2, kStatic, L"");
  // WS_GROUP here and on the OK button bounds the radio group, within which checking one radio
  // clears the other.
  t.Item(BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 16, top, 226, 12, kRetryFirstChoice, kButton,
         L"");
  t.Item(BS_AUTORADIOBUTTON, 16, short(top + 14), 226, 12, kRetrySecondChoice, kButton, L"");
  t.Item(SS_LEFT, 8, short(top + 32), 234, 26, kLabel4, kStatic, L"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 136, short(top + 64), 50, 14, IDOK, kButton,
         L"");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 192, short(top + 64), 50, 14, IDCANCEL, kButton, L"");
  TFormData d;
  d.caption = caption;
  d.texts = {{kLabel1, label1}, {kRetryFirstChoice, first}, {kRetrySecondChoice, second},
             {kLabel4, label4}, {IDOK, 38},           {IDCANCEL, 39}};
  if (withLabel2) d.texts.push_back({kLabel2, label2});
  d.timed = true;
  d.timeoutChoice = timeoutChoice;
  d.checked = kRetryFirstChoice;
  if (!Show(owner, t, d)) return false;
  firstChosen = d.checked == kRetryFirstChoice;
  return true;
}

}  // namespace

bool AskRetryResumeForm(HWND owner, bool& resume) {
  // The time-out answers with the choice shown.
  return ChoiceForm(owner, 25, 49, 50, 51, 52, 53, 0, resume);
}

bool AskRetryExtractForm(HWND owner, bool& fresh) {
  // The time-out takes a fresh copy: the same archive is likely to fail again.
  return ChoiceForm(owner, 33, 34, 0, 35, 36, 37, kRetryFirstChoice, fresh);
}

bool AskRetryProxyForm(HWND owner, TDownloadSettings& settings) {
  TDialogTemplate t(kStyle, 13, 250, 156, L"", 8, L"Tahoma");
  t.Item(SS_LEFT, 8, 8, 234, 20, kLabel1, kStatic, L"");
  t.Item(BS_GROUPBOX, 8, 32, 234, 70, kGroup, kButton, L"");
  const WORD edits[] = {kRetryServer, kRetryPort, kRetryUser, kRetryPassword};
  // The last row, i = 3, starts at y = 88 and its edit ends at 100, inside the group box that ends
  // at 102.
  for (int i = 0; i < 4; ++i) {
    const short y = short(46 + 14 * i);
    t.Item(SS_LEFT, 16, short(y + 2), 70, 10, WORD(kEditCaption + i), kStatic, L"");
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | (i == 3 ? ES_PASSWORD : 0), 90, y, 144, 12,
           edits[i], kEdit, L"");
  }
  t.Item(SS_LEFT, 8, 106, 234, 26, kLabel4, kStatic, L"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 136, 136, 50, 14, IDOK, kButton, L"");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 192, 136, 50, 14, IDCANCEL, kButton, L"");
  TFormData d;
  d.caption = 25;
  d.texts = {{kLabel1, 26},           {kGroup, 27},           {kEditCaption, 28},
             {kEditCaption + 1, 29},  {kEditCaption + 2, 41}, {kEditCaption + 3, 42},
             {kLabel4, 30},           {IDOK, 31},             {IDCANCEL, 32}};
  // The order matters: the answers are read back below by index. This form is not timed, so it
  // waits until the user answers.
  d.edits = {{kRetryServer, settings.proxyServer},
             {kRetryPort, settings.proxyPort},
             {kRetryUser, settings.proxyUser},
             {kRetryPassword, settings.proxyPassword}};
  if (!Show(owner, t, d)) return false;
  settings.proxyServer = d.edits[0].second;
  settings.proxyPort = d.edits[1].second;
  settings.proxyUser = d.edits[2].second;
  settings.proxyPassword = d.edits[3].second;
  return true;
}
