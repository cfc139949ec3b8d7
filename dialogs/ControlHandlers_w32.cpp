// The published handlers of the wizard form: value handlers write their sender's state into the
// variable its Hint names; the wizard action runs the Tag's role of a clickable control.
#include <windows.h>

#include <string>
#include <vector>

#include "core/EngineMessages.h"
#include "core/FileUtils_w32.h"
#include "core/VariableManager.h"
#include "dialogs/ControlBinding.h"
#include "dialogs/ControlBinding_w32.h"
#include "dialogs/FeatureMenu.h"
#include "dialogs/ImageListPool_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "ui/StdCtrls_w32.h"

using namespace ui::win;

namespace {

// The sender's Hint, mapped through BoundVariableName, picks the variable. The source text goes to
// SetVariable along with the value and carries the name of the handler that made the change.
void Write(ui::TComponent* sender, const AnsiString& value, const char* source) {
  SetVariable(BoundVariableName(sender->Hint()), value, source);
}

bool FolderExists(const AnsiString& path) {
  return !path.empty() && DirectoryExistsAnsi(ExcludeTrailingPathDelimiter(path));
}

// Moves the focus to the form's direct children whose tab order follows the control's.
void FocusNext(TPoolTemplate& form, TControl& control) {
  if (!control.HasProp("TabOrder")) return;
  // Only an exact match counts: from tab order 4 the focus goes to a direct child with 5, and if
  // no child has 5 it stays where it is. A child that throws is passed over and the search goes
  // on.
  int32_t next = control.Int("TabOrder") + 1;
  for (ui::TComponent* child : form.Children()) {
    try {
      auto* win = dynamic_cast<TWinControl*>(child);
      if (win != nullptr && win->HasProp("TabOrder") && win->Int("TabOrder") == next) win->SetFocus();
    } catch (const std::exception&) {
    }
  }
}

std::vector<std::string> SelectedItems(TListBoxControl& list) {
  std::vector<std::string> items = list.Items(), picked;
  for (size_t i = 0; i < items.size(); ++i)
    if (list.Selected(int(i))) picked.push_back(items[i]);
  return picked;
}

// The wizard's answer to a confirmed cancel; the box is owned by the page.
bool ConfirmCancel(TPoolTemplate& form) {
  // Before the form has a window the owner is null and the box belongs to no window. Asking for
  // the handle only when it is allocated avoids creating the window here. The second button, No,
  // is the default, so pressing Enter at once does not cancel.
  HWND owner = form.HandleAllocated() ? form.WindowHandle() : nullptr;
  return MessageBoxA(owner, EngineMessage(40).c_str(), GetWizardTitle().c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool BrowseFolder(TPoolTemplate& form, std::string& path) {
  HWND owner = form.HandleAllocated() ? form.WindowHandle() : nullptr;
  return BrowseForFolder("", L"", path, owner);
}

// The shared body of the clickable controls' handlers.
void WizardAction(TPoolTemplate& form, ui::TComponent* sender, bool skipEmptyBrowse) {
  // The reset comes before the preparation guard, so even a click raised while the page is being
  // prepared leaves -1. Tags that set no result of their own, and a cancel answered with No, also
  // end with -1.
  form.DialogResult = -1;
  if (PreparingDialog) return;
  switch (sender->Tag()) {
    case 1: form.DialogResult = 6; break;
    case 2: form.DialogResult = 7; break;
    case 3:
      if (ConfirmCancel(form)) {
        // The variable is set and the control disabled before the result is given, so a second
        // click cannot ask again while the page is closing.
        SetVariableChecked("QORV_IsCancelled", "TRUE", "ShowDesign");
        if (auto* c = dynamic_cast<TControl*>(sender)) c->SetEnabled(false);
        form.DialogResult = 2;
      }
      break;
    case 4: {
      std::string path;
      // An accepted but empty path matters only for the handlers published with skipEmptyBrowse
      // false: there it reaches SetFolderEdits as an empty folder, while the others leave the
      // edits alone.
      if (BrowseFolder(form, path) && !(skipEmptyBrowse && path.empty())) SetFolderEdits(form, path);
      break;
    }
    // Every Tag 5 control gives the same result 8, so PressedName is what tells which one was
    // clicked.
    case 5:
      form.DialogResult = 8;
      form.PressedName = sender->Name();
      break;
    case 6: {
      std::string path;
      if (BrowseFolder(form, path) && !path.empty()) {
        // Here the variable comes from the control's own name, not its Hint: a control named
        // DataDir writes DATADIR. The variable is set first because the labels and folder controls
        // refreshed below are computed from current values.
        SetVariable(UpperCase(sender->Name()), IncludeTrailingPathDelimiter(path),
                    "SetCustomDirectoryEditText");
        RefreshComputedLabels(form);
        SyncFolderControls(form);
      }
      break;
    }
    default: break;
  }
  ApplyDialogRules(form);
}

// The feature menu for the tree's selected node, unless its component may not be changed; then
// the page follows the new states.
void OpenFeatureMenu(TPoolTemplate& form, TTreeViewControl& tree, POINT at) {
  // The node's data pointer holds a plain integer, not an address, and is passed on as the number
  // FeatureMenuOpensFor decides by.
  TTreeNode* node = tree.Selected();
  if (node == nullptr || !FeatureMenuOpensFor(int(reinterpret_cast<intptr_t>(node->data)))) return;
  SharedPieces().PopupFeatureMenu(tree, *node, at);
  RefreshComputedLabels(form);
  ApplyDialogRules(form);
}

// After a folder control changed: its variable, the mirrors, and for Tag 1 the folder edits.
void FolderChanged(TPoolTemplate& form, ui::TComponent* sender, const AnsiString& folder,
                   const char* source, const AnsiString& forEdits) {
  // The write must come before the mirrors are synchronised, since they copy from the variables
  // and would otherwise show the previous folder. The rules run last, when all controls hold their
  // new values.
  Write(sender, folder, source);
  SyncFolderControls(form);
  if (sender->Tag() == 1) SetFolderEdits(form, forEdits);
  ApplyDialogRules(form);
}

}  // namespace

void PublishControlHandlers(TPoolTemplate& form) {
  // The handlers keep this raw pointer, so they may run only while the form exists. Their casts
  // with static_cast are unchecked: each name has to be wired to a control of the class its body
  // expects.
  TPoolTemplate* f = &form;
  using Args = ui::TEventArgs;
  auto publish = [f](const char* name, std::function<void(ui::TComponent*, Args&)> fn) {
    f->PublishMethod(name, std::move(fn));
  };

  // Wizard actions: buttons of the classes that ignore an empty browsed path, and the rest.
  for (const char* name : {"Button1Click", "AeroButton1Click", "AeroBackButton1Click",
                           "AeroPngButton1Click", "RzBmpButton1Click"})
    publish(name, [f](ui::TComponent* s, Args&) { WizardAction(*f, s, true); });
  for (const char* name : {"Label1Click", "GlowLabel1Click", "BitBtn1Click", "SpeedButton1Click",
                           "Image1Click", "Shape1MouseUp"})
    publish(name, [f](ui::TComponent* s, Args&) { WizardAction(*f, s, false); });

  publish("Edit1Change", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    auto* edit = static_cast<TControl*>(s);
    AnsiString text = edit->Str("Text");
    // The variable is written first because the labels, folder controls and rules that follow
    // depend on it. The focus moves last, after the page has settled.
    Write(s, text, "Edit1Change");
    RefreshComputedLabels(*f);
    SyncFolderControls(*f);
    ApplyDialogRules(*f);
    // A MaxLength of 0 means no limit and never moves the focus. With MaxLength 5, the change that
    // brings the text to five characters jumps to the next control.
    int32_t max = edit->Int("MaxLength");
    if (max != 0 && int32_t(text.size()) >= max) FocusNext(*f, *edit);
  });
  publish("MaskEdit1Change", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    Write(s, static_cast<TControl*>(s)->Str("Text"), "MaskEdit1Change");
    RefreshComputedLabels(*f);
    SyncFolderControls(*f);
    ApplyDialogRules(*f);
  });
  publish("MaskEdit1KeyUp", [f](ui::TComponent* s, Args&) {
    auto* edit = dynamic_cast<TEditControl*>(s);
    // The focus moves on only when a key release leaves nothing selected; while a part of the mask
    // is still selected, typing stays in this edit.
    if (edit != nullptr && edit->HandleAllocated() && edit->SelLength() == 0) FocusNext(*f, *edit);
  });
  for (const char* name : {"Memo1Change", "RichEdit1Change"}) {
    // The name is copied into the handler, which runs long after this loop has ended.
    std::string source = name;
    publish(name, [f, source](ui::TComponent* s, Args&) {
      if (PreparingDialog) return;
      auto* memo = static_cast<TMemoControl*>(s);
      Write(s, EncodeNewLines(memo->TextWithBreaks()), source.c_str());
      RefreshComputedLabels(*f);
      ApplyDialogRules(*f);
    });
  }
  publish("CheckBox1Click", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    Write(s, BoolToText(s->GetBool("Checked")), "CheckBox1Click");
    ApplyDialogRules(*f);
  });
  publish("RadioButton1Click", [f](ui::TComponent*, Args&) {
    if (PreparingDialog) return;
    // Checking one button clears others without a click of their own, so the state of every bound
    // radio button on the form is written, not just the sender's. Buttons with an empty Hint have
    // no variable and are skipped.
    for (ui::TComponent* c : f->Components())
      if (c->InheritsFrom("TRzRadioButton") && !c->Hint().empty())
        Write(c, BoolToText(c->GetBool("Checked")), "RadioButton1Click");
    ApplyDialogRules(*f);
  });
  publish("ListBox1Click", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    // The variable receives the texts of all selected items, in list order, encoded into one
    // value; indexes are not stored.
    Write(s, EncodeItemLines(SelectedItems(*static_cast<TListBoxControl*>(s))), "ListBox1Click");
    ApplyDialogRules(*f);
  });
  for (const char* name : {"ComboBox1Click", "ComboBox1Change"}) {
    std::string source = name;
    publish(name, [f, source](ui::TComponent* s, Args&) {
      if (PreparingDialog) return;
      Write(s, s->GetStr("Text"), source.c_str());
      ApplyDialogRules(*f);
    });
  }
  publish("TrackBar1Change", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    Write(s, IntToStr(s->GetOrd("Position")), "TrackBar1Change");
    ApplyDialogRules(*f);
  });
  publish("CheckListBox1Click", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    auto* list = static_cast<TCheckListBoxControl*>(s);
    int index = list->ItemIndex();
    if (index < 0) return;
    // This handler follows the highlighted row, not its check mark, and writes no variable. For
    // the component list the row's text becomes the selected component, which must be set before
    // the labels are computed from it.
    if (s->Tag() == 1 && size_t(index) < list->Items().size()) {
      f->SelectedComponent = list->Items()[size_t(index)];
      RefreshComputedLabels(*f);
    }
    ApplyDialogRules(*f);
  });
  // Not guarded: the preparation publishes the initial checks through it.
  publish("CheckListBox1ClickCheck", [f](ui::TComponent* s, Args&) {
    auto* list = static_cast<TCheckListBoxControl*>(s);
    if (s->Tag() == 1) {
      // The component check list: its states belong to the component model.
      ApplyCheckListToComponents(*list);
      RefreshComputedLabels(*f);
    } else {
      std::vector<std::string> items = list->Items(), checked;
      for (size_t i = 0; i < items.size(); ++i)
        if (list->Checked(int(i))) checked.push_back(items[i]);
      Write(s, EncodeItemLines(checked), "CheckListBox1ClickCheck");
    }
    ApplyDialogRules(*f);
  });
  publish("TreeView1Change", [f](ui::TComponent* s, Args& a) {
    if (PreparingDialog) return;
    auto* node = static_cast<TTreeNode*>(a.item);
    // An event without an item falls back to the tree's current selection. If there is none
    // either, nothing is written, but the rules still run.
    if (node == nullptr) node = static_cast<TTreeViewControl*>(s)->Selected();
    if (node != nullptr) {
      Write(s, node->text, "TreeView1Change");
      if (s->Tag() == 1) {
        // The variable gets just the node's text, while the component is identified by its path:
        // for a node Docs under Main, the variable holds Docs and SelectedComponent holds
        // Main\Docs.
        f->SelectedComponent = node->Path("\\");
        RefreshComputedLabels(*f);
      }
    }
    ApplyDialogRules(*f);
  });
  // Not guarded: the feature menu, on a release over the selected node's picture or on the
  // context-menu key.
  publish("TreeView1MouseUp", [f](ui::TComponent* s, Args& a) {
    auto* tree = dynamic_cast<TTreeViewControl*>(s);
    if (tree == nullptr || !tree->HandleAllocated()) return;
    // Stays false unless the hit test finds a picture, so a release over empty space is ignored
    // even when no node is selected.
    bool onImage = false;
    // Only the selected node's own picture: a right click leaves the selection where it was.
    if (tree->NodeAt(a.x, a.y, &onImage) != tree->Selected() || !onImage) return;
    POINT at;
    // The menu position is in screen coordinates, so the cursor is asked directly instead of using
    // the event's client coordinates.
    GetCursorPos(&at);
    OpenFeatureMenu(*f, *tree, at);
  });
  publish("TreeView1KeyUp", [f](ui::TComponent* s, Args& a) {
    auto* tree = dynamic_cast<TTreeViewControl*>(s);
    if (tree == nullptr || a.key != VK_APPS || !tree->HandleAllocated()) return;
    // The menu opens at the lower right corner of the selected node's text, or at the tree's
    // client origin if that rectangle is not available. Either point is then converted to screen
    // coordinates.
    RECT text{};
    POINT at{0, 0};
    if (tree->NodeTextRect(tree->Selected(), text)) at = {text.right, text.bottom};
    ClientToScreen(tree->WindowHandle(), &at);
    OpenFeatureMenu(*f, *tree, at);
  });
  publish("FileListBox1Change", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    AnsiString file = static_cast<TFileListBoxControl*>(s)->FileName();
    // The variable gets the whole file name and the folder edits only its folder: C:\Data\a.txt is
    // written as such, while the edits receive C:\Data\.
    FolderChanged(*f, s, file, "FileListBox1Change", ExtractFilePath(file));
  });
  publish("DirectoryListBox1Change", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    AnsiString dir = static_cast<TDirectoryListBoxControl*>(s)->Directory();
    FolderChanged(*f, s, dir, "DirectoryListBox1Change", dir);
  });
  publish("DriveComboBox1Change", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    // The control gives only a letter, so D becomes the root folder D:\.
    AnsiString drive = AnsiString(1, static_cast<TDriveComboBoxControl*>(s)->Drive()) + ":\\";
    FolderChanged(*f, s, drive, "DriveComboBox1Change", drive);
  });
  publish("PTShellTree1Change", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    AnsiString path = static_cast<TShellTreeControl*>(s)->Path();
    FolderChanged(*f, s, path, "PTShellTree1Change", path);
  });
  publish("PTShellList1Change", [f](ui::TComponent* s, Args& a) {
    if (PreparingDialog) return;
    AnsiString path = a.text;
    // Existing folders are left to PTShellList1FolderChanged, so selecting one in the list does
    // not yet change the variable.
    if (path.empty() || FolderExists(path)) return;
    FolderChanged(*f, s, path, "PTShellList1Change", path);
  });
  publish("PTShellList1FolderChanged", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    AnsiString path = static_cast<TShellListControl*>(s)->Path();
    if (path.empty()) return;
    FolderChanged(*f, s, path, "PTShellList1FolderChanged", path);
  });
  publish("PTShellCombo1Change", [f](ui::TComponent* s, Args&) {
    if (PreparingDialog) return;
    AnsiString path = static_cast<TShellComboControl*>(s)->Path();
    FolderChanged(*f, s, path, "PTShellCombo1Change", path);
  });
}
