/*
 * Keeps the component lists and answers questions about them. Names, states and descriptions are
 * parallel lists joined by index, while the hidden list and ComponentSizes are searched by name.
 * DefineComponent fills the lists and pads the shorter ones, and SelectedComponentsSize joins
 * states, hidden names and sizes into one sum.
 */
#include "script/ComponentModel.h"

#include "core/VariableManager.h"
#include "script/mscriptexec.h"

TStringList ComponentNames;
TStringList ComponentStates;
TStringList ComponentDescriptions;
TStringList HiddenComponents;
TStringList HiddenComponentTrees;
TStringList FixedComponents;
int64_t InstalledSize = 0;

int ComponentIndex(const AnsiString& name) {
  for (int i = 0; i < ComponentNames.Count(); ++i)
    if (SameText(ComponentNames[i], name)) return i;
  return -1;
}

bool IsComponentHidden(const AnsiString& name) { return HiddenComponents.IndexOf(name) >= 0; }

int64_t GetComponentSize(const AnsiString& name) {
  if (ComponentSizes == nullptr) return 0;
  for (int i = 0; i + 1 < ComponentSizes->Count(); ++i)
    if (SameText((*ComponentSizes)[i], name)) return StrToInt64((*ComponentSizes)[i + 1]);
  return 0;
}

int64_t SelectedComponentsSize() {
  int64_t sum = 0;
  for (int i = 0; i < ComponentNames.Count(); ++i) {
    const AnsiString& name = ComponentNames[i];
    // The state list may be shorter than the name list; a component without a state counts as not
    // selected.
    bool selected = i < ComponentStates.Count() && TextToBool(ComponentStates[i]);
    if (selected && !IsComponentHidden(name)) sum += GetComponentSize(name);
  }
  return sum;
}

void ClearComponents() {
  ComponentNames.Clear();
  ComponentStates.Clear();
  ComponentDescriptions.Clear();
  HiddenComponents.Clear();
  HiddenComponentTrees.Clear();
  FixedComponents.Clear();
}

void DefineComponent(const AnsiString& name, const AnsiString& description, bool selected) {
  int index = ComponentIndex(name);
  bool known = index >= 0;
  if (known) {
    int hidden = HiddenComponents.IndexOf(name);
    // Defining a hidden component again makes it visible.
    if (hidden >= 0) HiddenComponents.Delete(hidden);
  } else {
    index = ComponentNames.Add(name);
  }
  while (ComponentDescriptions.Count() <= index) ComponentDescriptions.Add("");
  ComponentDescriptions.Put(index, description);
  if (ComponentSizes != nullptr && ComponentSizes->IndexOf(name) < 0) {
    ComponentSizes->Add(name);
    ComponentSizes->Add("0");
  }
  while (ComponentStates.Count() <= index) ComponentStates.Add("");
  // A state already present, such as one loaded from a state file, wins over the default: a stored
  // "FALSE" stays when selected is true.
  if (!known || ComponentStates[index].empty()) ComponentStates.Put(index, BoolToText(selected));
}

void DefineReservedComponent() { DefineComponent(kReservedComponent, "", true); }
