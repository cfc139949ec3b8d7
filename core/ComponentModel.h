// The setup's selectable components: names, states, descriptions and sizes, the hidden,
// tree-hidden and fixed sets, the space arithmetic, and what a feature tree or a check list
// shows of them. The interpreter's commands, the state file and the wizard pages all work on
// these lists, so they live below all three. Component names are paths (Parent\Child); the
// part before the first backslash is a top-level component. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Classes.h"
#include "base/SysUtils.h"

inline constexpr const char* kReservedComponent = "QORV-PREDEF-COMPONENT";

extern TStringList ComponentNames;
extern TStringList ComponentStates;        // parallel to ComponentNames: "TRUE", "FALSE" or empty
extern TStringList ComponentDescriptions;  // parallel, padded with empty entries
extern TStringList HiddenComponents;       // not shown, not counted in the required space
extern TStringList HiddenComponentTrees;   // not shown, nor anything below them
extern TStringList FixedComponents;        // the user cannot change them (nor what is below)
// Flat pairs (name, size in bytes as decimal text): the payload's sizes with the reserved
// component first, then what the commands add. Survives ClearComponents.
extern TStringList* ComponentSizes;
extern int64_t InstalledSize;  // bytes already installed (maintenance)

// Index of the first name equal without case, -1 when none.
int ComponentIndex(const AnsiString& name);
bool ComponentExists(const AnsiString& name);
bool IsComponentHidden(const AnsiString& name);
bool IsComponentTreeHidden(const AnsiString& name);
bool IsComponentFixed(const AnsiString& name);
// The test holds for the name or one of its ancestors (Parent\Child: Child, then Parent).
bool IsComponentFixedInPath(const AnsiString& name);
bool IsComponentTreeHiddenInPath(const AnsiString& name);
// False when the component does not exist or is hidden; else its state as a Boolean.
bool IsComponentSelected(const AnsiString& name);
void SetComponentState(const AnsiString& name, bool selected);
void SetComponentStateByIndex(int index, bool selected);
AnsiString GetComponentDescription(const AnsiString& name);

// Index in ComponentSizes of the name entry (an even index) equal to the name without case, -1
// when none. Sizes are never taken for names: a component called "1000" does not match a size.
int ComponentSizeIndex(const AnsiString& name);
// The size after the component's name entry; 0 when none. A size that is not a number raises
// EConvertError.
int64_t GetComponentSize(const AnsiString& name);
// Sum of the sizes of the components that are selected and not hidden (no overflow: the sum
// stops at the 64-bit limits).
int64_t SelectedComponentsSize();
// Selected, visible sizes minus InstalledSize.
int64_t GetRequiredSpace();
// Free bytes for the user on the drive of the expanded TARGETDIR; -1 when TARGETDIR is empty.
int64_t GetTargetFreeSpace();
int64_t GetSpaceRemaining();
// "1,000 bytes", "1,024 KB", "5,120 MB": bytes below 1 MiB (negative sizes too), KB below 1 GiB,
// MB above, units from the engine messages.
AnsiString FormatByteSize(int64_t size);
AnsiString GetComponentSizeText(const AnsiString& name);
AnsiString GetRequiredSpaceText();
AnsiString GetFreeSpaceText();
AnsiString GetSpaceRemainingText();

// The free-space query on a path; the platform's by default (tests put a fake here).
using TFreeSpaceQuery = int64_t (*)(const AnsiString& path);
void SetFreeSpaceQuery(TFreeSpaceQuery query);

// Empties every component list except ComponentSizes.
void ClearComponents();
void DefineComponent(const AnsiString& name, const AnsiString& description, bool selected);
void DefineReservedComponent();

// ---- What the wizard pages show.

// One node of a feature tree: its text, its image (1 selected, 0 not), the component's
// index + 1 (0 for a folder node that no component defines).
struct TFeatureNode {
  AnsiString text;
  int image = 0;
  int data = 0;
  std::vector<TFeatureNode> children;
};
// The feature tree of the visible components, in index order.
std::vector<TFeatureNode> ComponentTree();

struct TCheckItem {
  AnsiString text;
  bool checked = false;
  bool operator==(const TCheckItem&) const = default;
};
// The visible top-level components, checked when selected.
std::vector<TCheckItem> ComponentCheckList();
// Each item's check goes to its component and to the components below it (App and App\...,
// not Apple), except where a component or an ancestor is fixed; each item's check is then set
// from its own component's stored state.
void ApplyCheckListStates(std::vector<TCheckItem>& items);

// The text of a computed label by its Tag (2 description, 3 size, 4 required, 5 free,
// 6 remaining) for the selected component; false for another Tag. An error while computing
// (a size that is no number) gives empty text.
bool ComputedFeatureText(int tag, const AnsiString& selected, AnsiString& text);
