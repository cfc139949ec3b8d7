/*
 * Keeps the loaded wizard forms in one registry and swaps them on screen. LoadDialogWindow builds
 * a form from its file and stores it under its upper-cased key; ShowDialog finds it there, places
 * it, shows it, hides the page before it and, when modal, handles messages until the form has a
 * result. ShownDialog and PendingTrayDialog point at registry forms without owning them, so code
 * that deletes a form must clear them too. Loading starts the runtime by itself when InitDialogs
 * has not run, and FreeDialogs takes everything down.
 */
#include "dialogs/uDlgAPI_w32.h"

#include "dialogs/ControlBinding_w32.h"

#include <memory>

#include "base/Forms_w32.h"
#include "core/FileUtils_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/VariableManager.h"
#include "dialogs/ImageListPool_w32.h"

AnsiString DialogFolder;
AnsiString DialogFolderPrefix;
TStringList* DialogRegistry = nullptr;
TDialogPlacement DialogPlacement;
// These are references into DialogPlacement, not copies: a write through either name changes where
// the next page goes.
bool& RecenterNextDialog = DialogPlacement.RecenterNextDialog;
int32_t& LastDialogLeft = DialogPlacement.LastDialogLeft;
int32_t& LastDialogTop = DialogPlacement.LastDialogTop;
int32_t& LastDialogWidth = DialogPlacement.LastDialogWidth;
int32_t& LastDialogHeight = DialogPlacement.LastDialogHeight;
AnsiString CurrentDialogName;
TPoolTemplate* ShownDialog = nullptr;
HWND ShownDialogHandle = nullptr;
HWND DetachedDialogHandle = nullptr;
// Set while the wizard sits in the tray; a later real showing, a reload of that form or
// FreeDialogs clears it.
TPoolTemplate* PendingTrayDialog = nullptr;
TImageListPool* ImageListPool = nullptr;
bool PreparingDialog = false;

namespace {

const char* const kShowDesign = "ShowDesign";

// Returns empty text when the call fails or the path does not fit, since the API then gives 0 or
// the larger size it needs. RestoreFolder ignores an empty folder.
AnsiString CurrentFolder() {
  char buf[MAX_PATH + 1] = {};
  DWORD n = GetCurrentDirectoryA(MAX_PATH, buf);
  return AnsiString(buf, n < MAX_PATH ? n : 0);
}

// A folder that is gone after the dialog leaves the dialog folder current.
void RestoreFolder(const AnsiString& folder) {
  if (!folder.empty() && FolderExistsAnsi(folder)) SetCurrentDirectoryA(folder.c_str());
}

void HideWindow(HWND h) {
  if (h != nullptr && IsWindow(h)) ShowWindow(h, SW_HIDE);
}

void ShowForm(TPoolTemplate& form) {
  // Only the window stays away: ShowDialog carries on after this return, so a modal call still
  // waits for its result.
  if (HiddenToTray) {
    PendingTrayDialog = &form;
    return;
  }
  PendingTrayDialog = nullptr;
  form.Show();
  form.SetFocus();
  ParentWindow = reinterpret_cast<uintptr_t>(form.Handle());
  Application.ProcessMessages();
}

// Hides a registered form on the runtime's behalf (its close request is granted).
void HideForm(TPoolTemplate& form) {
  form.CloseAllowed = true;
  form.Hide();
  if (form.HandleAllocated()) HideWindow(form.Handle());
  HideWindow(ShownDialogHandle);
  HideWindow(DetachedDialogHandle);
}

TPoolTemplate* FormAt(int index) { return static_cast<TPoolTemplate*>(DialogRegistry->Objects(index)); }

const OSVERSIONINFOEXA& VersionInfo() { return SystemVersionInfo().Info; }


}  // namespace

void InitDialogs(const AnsiString& folder) {
  DialogFolder = folder;
  DialogFolderPrefix = IncludeTrailingPathDelimiter(folder);
  DialogPlacement.RecenterNextDialog = true;
  if (DialogRegistry != nullptr) FreeDialogs();
  delete ImageListPool;
  ImageListPool = new TImageListPool();
  DialogRegistry = new TStringList();
  CurrentDialogName.clear();
  SetVariableChecked("QORV_IsCancelled", "FALSE", kShowDesign);
}

HWND LoadDialogWindow(const AnsiString& key, const AnsiString& dialogFile) {
  if (DialogRegistry == nullptr) InitDialogs(ExtractFilePath(dialogFile));
  AnsiString saved = CurrentFolder();
  SetCurrentDirectoryA(ExtractFilePath(dialogFile).c_str());
  struct TRestore {
    AnsiString folder;
    ~TRestore() { SetCurrentDirectoryA(folder.c_str()); }
  } restore{saved};

  AnsiString k = UpperCase(key);
  int index = DialogRegistry->IndexOf(k);
  if (index < 0) {
    index = DialogRegistry->AddObject(k, nullptr);
  } else if (TPoolTemplate* old = FormAt(index)) {
    if (old->HandleAllocated()) HideWindow(old->Handle());
    // A pointer left on the deleted form would make the next ShowDialog hide a page that no longer
    // exists.
    if (old == ShownDialog) {
      ShownDialog = nullptr;
      ShownDialogHandle = nullptr;
    }
    if (old == PendingTrayDialog) PendingTrayDialog = nullptr;
    // The slot is emptied before the delete, so a lookup during the message handling below, or
    // after a failed read of the new file, finds null instead of a dead form.
    DialogRegistry->PutObject(index, nullptr);
    delete old;
    Application.ProcessMessages();
  }
  std::unique_ptr<TPoolTemplate> form = TPoolTemplate::CreateFromFile(dialogFile);
  TPoolTemplate* f = form.release();
  // The registry owns the form from here on. If the rule file raises below, the form is not leaked
  // but stays registered under its key.
  DialogRegistry->PutObject(index, f);
  TStringList rules;
  rules.LoadFromFile(dialogFile + ".zimf");
  f->RuleText = rules.CommaText();
  return f->Handle();
}

bool LoadDialog(const AnsiString& key, const AnsiString& dialogFile) {
  return LoadDialogWindow(key, dialogFile) != nullptr;
}

// Null covers three cases: no registry yet, an unknown key, and a key whose form failed to load.
// The case of the key does not matter.
TPoolTemplate* FindDialog(const AnsiString& key) {
  if (DialogRegistry == nullptr) return nullptr;
  int index = DialogRegistry->IndexOf(UpperCase(key));
  return index < 0 ? nullptr : FormAt(index);
}

AnsiString GetCurrentDialogName() { return CurrentDialogName; }

intptr_t ShowDialog(const AnsiString& key, AnsiString& pressedName, bool modal) {
  SetVariableChecked("QORV_IsCancelled", "FALSE", kShowDesign);
  AnsiString saved = CurrentFolder();
  SetCurrentDirectoryA(DialogFolder.c_str());
  CurrentDialogName = key;
  // Silent mode answers as if Next was pressed, before the registry is consulted, so the dialog
  // need not be loaded. pressedName is left as the caller passed it.
  if (SilentMode) {
    RestoreFolder(saved);
    return 6;
  }
  TPoolTemplate* form = FindDialog(key);
  if (form == nullptr) {
    RestoreFolder(saved);
    throw Exception("Dialog " + key + " is not loaded");
  }
  bool wasVisible = form->Visible();

  TDialogPlacement::TDecision place = DialogPlacement.Place(form->Width(), form->Height());
  if (place.centre) {
    form->SetScreenCentred(true);
  } else {
    form->SetScreenCentred(false);
    form->SetLeft(place.left);
    form->SetTop(place.top);
  }

  SetVariableChecked("QORV_IsCancelled", "FALSE", kShowDesign);
  // Recreating the window changes its handle. ParentWindow, ShownDialogHandle and the modeless
  // result are therefore read after this line.
  if (form->HandleAllocated()) form->RecreateWnd();
  // Must precede ShowForm, which handles messages: a button pressed during that call has already
  // stored its result, and a later reset to -1 would lose it.
  if (modal) form->DialogResult = -1;
  form->CloseAllowed = false;

  ShowForm(*form);
  if (wasVisible && IsGlassUsable(*form, false)) form->SetDoubleBuffered(true);

  // The previous page goes only now that this one is up: no empty gap between two pages.
  if (ShownDialog != nullptr && ShownDialog != form) {
    HideForm(*ShownDialog);
    Application.ProcessMessages();
  }
  // Moved to the new page only after HideForm has run, because HideForm also hides
  // ShownDialogHandle and would otherwise hide the page just shown.
  ShownDialog = form;
  ShownDialogHandle = form->Handle();

  // Hiding the previous page can pass the activation to another window, so this page is shown and
  // focused once more.
  ShowForm(*form);
  if (!IsGlassUsable(*form, false)) form->SetDoubleBuffered(false);

  intptr_t result;
  if (modal) {
    while (form->DialogResult == -1) {
      // A quit request ends the wait as a cancel; nothing could end it afterwards.
      if (Application.Terminated) {
        form->DialogResult = 2;
        break;
      }
      Application.HandleMessage();
    }
    result = form->DialogResult;
    pressedName = result == 8 ? form->PressedName : AnsiString();
    CurrentDialogName.clear();
  } else {
    result = reinterpret_cast<intptr_t>(form->Handle());
  }
  // Read after the modal wait, so a page the user dragged to 300, 200 hands that position to the
  // next page of its size.
  DialogPlacement.Remember(form->Left(), form->Top());
  RestoreFolder(saved);
  return result;
}

void HideDialogs(const AnsiString& key) {
  // The braces copy both names before the loop starts, so clearing CurrentDialogName in the first
  // round does not disturb the second.
  for (const AnsiString& name : {CurrentDialogName, key}) {
    TPoolTemplate* form = FindDialog(name);
    if (form == nullptr) continue;
    HideForm(*form);
    ParentWindow = 0;
    Application.ProcessMessages();
    if (form == ShownDialog) {
      ShownDialog = nullptr;
      ShownDialogHandle = nullptr;
    }
    CurrentDialogName.clear();
    DialogPlacement.Remember(form->Left(), form->Top());
  }
}

void FreeDialogs() {
  if (DialogRegistry != nullptr) {
    for (int i = 0; i < DialogRegistry->Count(); ++i) {
      // A slot left null by a failed load needs no test, as deleting a null pointer does nothing.
      delete FormAt(i);
      DialogRegistry->PutObject(i, nullptr);
    }
    delete DialogRegistry;
    DialogRegistry = nullptr;
  }
  ShownDialog = nullptr;
  ShownDialogHandle = nullptr;
  PendingTrayDialog = nullptr;
  delete ImageListPool;  // its destructor clears the pointer
  ImageListPool = nullptr;
  ClearDesignTexts();
}

bool IsOlderThanVista() { return IsOlderThanVersion6(VersionInfo().dwMajorVersion); }

bool IsWindowsXPOrLater() {
  return IsXPOrLaterVersion(VersionInfo().dwMajorVersion, VersionInfo().dwMinorVersion);
}

bool IsWindows7OrLater() {
  return Is7OrLaterVersion(VersionInfo().dwMajorVersion, VersionInfo().dwMinorVersion);
}

// Only the state that decides is queried: the theme with ignoreComposition, the composition
// without it. Before version 6 neither is asked.
bool IsGlassUsable(TPoolTemplate& form, bool ignoreComposition) {
  uint32_t major = VersionInfo().dwMajorVersion;
  if (major < 6 || !form.GlassFrameEnabled()) return false;
  return GlassUsableFor(major, true, ignoreComposition,
                        !ignoreComposition && IsDwmCompositionEnabled(),
                        ignoreComposition && ThemesActive());
}
