/*
 * Holds named components in parallel string lists and answers which are selected, how much space
 * they take and how they look as a tree or check list. Names are backslash-separated paths, so
 * hiding a tree or fixing a parent can reach its descendants. DefineComponent fills the lists, the
 * state setters change them, and the queries work from these globals anew on each call. Sizes live
 * in a separate list and feed the space arithmetic, which saturates and ends in display text.
 */
#include "core/ComponentModel.h"

#include <limits>

#include "core/EngineMessages.h"
#include "core/VariableManager.h"

// Names, states and descriptions share one index. The latter two may be shorter, so readers check
// their counts and writers pad them first.
TStringList ComponentNames;
TStringList ComponentStates;
TStringList ComponentDescriptions;
TStringList HiddenComponents;
TStringList HiddenComponentTrees;
TStringList FixedComponents;
// Flat pairs: a name at an even index, its size as text right after it. The pointer may be null,
// which look-ups treat as having no sizes.
TStringList* ComponentSizes = new TStringList;
int64_t InstalledSize = 0;

// The platform's query is in ComponentModel_w32.cpp; elsewhere no drive has free space.
int64_t PlatformFreeSpace(const AnsiString& path);
#ifndef _WIN32
int64_t PlatformFreeSpace(const AnsiString&) { return 0; }
#endif

namespace {

TFreeSpaceQuery g_freeSpace = PlatformFreeSpace;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Sums and differences stop at the 64-bit limits instead of wrapping.
int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  // Addition overflows only when both operands have the same sign, so the sign of b alone tells
  // which limit was passed.
  return b > 0 ? kMax : kMin;
}

int64_t SaturatedSub(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  // Subtracting a negative b can only overflow upwards: 0 - kMin stops at kMax.
  return b < 0 ? kMax : kMin;
}

// The parent path: trailing backslashes dropped, then the text before the last backslash.
AnsiString ParentPath(const AnsiString& name) {
  size_t end = name.find_last_not_of('\\');
  if (end == AnsiString::npos) return AnsiString();
  size_t slash = name.rfind('\\', end);
  return slash == AnsiString::npos ? AnsiString() : name.substr(0, slash);
}

bool InPath(const AnsiString& name, bool (*test)(const AnsiString&)) {
  for (AnsiString path = name; !path.empty(); path = ParentPath(path))
    if (test(path)) return true;
  return false;
}

AnsiString StateOf(int index) {
  return index >= 0 && index < ComponentStates.Count() ? ComponentStates[index] : AnsiString();
}

void RemoveFirst(TStringList& list, const AnsiString& name) {
  int i = list.IndexOf(name);
  if (i >= 0) list.Delete(i);
}

// Shown in a tree or check list at all (the reserved name compared exactly).
bool Listed(const AnsiString& name) {
  return name != kReservedComponent && !IsComponentHidden(name) && !IsComponentTreeHidden(name);
}

AnsiString GroupedDigits(uint64_t value) {
  AnsiString digits;
  do {
    digits.insert(digits.begin(), char('0' + value % 10));
    value /= 10;
  } while (value != 0);
  // Inserting from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
  // then 1,234,567.
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

}  // namespace

int ComponentIndex(const AnsiString& name) {
  for (int i = 0; i < ComponentNames.Count(); ++i)
    if (SameText(ComponentNames[i], name)) return i;
  return -1;
}

bool ComponentExists(const AnsiString& name) { return ComponentIndex(name) >= 0; }
bool IsComponentHidden(const AnsiString& name) { return HiddenComponents.IndexOf(name) >= 0; }
bool IsComponentTreeHidden(const AnsiString& name) { return HiddenComponentTrees.IndexOf(name) >= 0; }
bool IsComponentFixed(const AnsiString& name) { return FixedComponents.IndexOf(name) >= 0; }
bool IsComponentFixedInPath(const AnsiString& name) { return InPath(name, IsComponentFixed); }
bool IsComponentTreeHiddenInPath(const AnsiString& name) {
  return InPath(name, IsComponentTreeHidden);
}

// A hidden component counts as unselected whatever its stored state. Only its own name is checked,
// not a hidden parent.
bool IsComponentSelected(const AnsiString& name) {
  int index = ComponentIndex(name);
  if (index < 0 || IsComponentHidden(name)) return false;
  return TextToBool(StateOf(index));
}

void SetComponentStateByIndex(int index, bool selected) {
  // Also absorbs the -1 that ComponentIndex returns for an unknown name, so SetComponentState
  // ignores such names.
  if (index < 0 || index >= ComponentNames.Count()) return;
  while (ComponentStates.Count() <= index) ComponentStates.Add("");
  ComponentStates.Put(index, BoolToText(selected));
}

void SetComponentState(const AnsiString& name, bool selected) {
  SetComponentStateByIndex(ComponentIndex(name), selected);
}

AnsiString GetComponentDescription(const AnsiString& name) {
  int index = ComponentIndex(name);
  return index >= 0 && index < ComponentDescriptions.Count() ? ComponentDescriptions[index]
                                                             : AnsiString();
}

int ComponentSizeIndex(const AnsiString& name) {
  if (ComponentSizes == nullptr) return -1;
  for (int i = 0; i < ComponentSizes->Count(); i += 2)
    if (SameText((*ComponentSizes)[i], name)) return i;
  return -1;
}

int64_t GetComponentSize(const AnsiString& name) {
  int i = ComponentSizeIndex(name);
  if (i < 0 || i + 1 >= ComponentSizes->Count()) return 0;
  return StrToInt64((*ComponentSizes)[i + 1]);
}

int64_t SelectedComponentsSize() {
  int64_t sum = 0;
  for (int i = 0; i < ComponentNames.Count(); ++i) {
    const AnsiString& name = ComponentNames[i];
    if (TextToBool(StateOf(i)) && !IsComponentHidden(name))
      sum = SaturatedAdd(sum, GetComponentSize(name));
  }
  return sum;
}

// Negative when more is installed than selected: 100 selected and 300 installed gives -200, which
// GetSpaceRemaining in effect adds to the free space.
int64_t GetRequiredSpace() { return SaturatedSub(SelectedComponentsSize(), InstalledSize); }

int64_t GetTargetFreeSpace() {
  AnsiString target = ExpandVariables("$TARGETDIR$");
  if (target.empty()) return -1;
  return g_freeSpace(target);
}

int64_t GetSpaceRemaining() { return SaturatedSub(GetTargetFreeSpace(), GetRequiredSpace()); }

// Switches units late and truncates: 1572864 becomes 1,536 with the KB label, while 1048575 stays
// in bytes. Negative sizes fail both tests and stay in bytes too.
AnsiString FormatByteSize(int64_t size) {
  int unit = 6;  // bytes
  int64_t value = size;
  if (size >= 1073741824) {
    unit = 8;  // MB
    value = size / 1048576;
  } else if (size >= 1048576) {
    unit = 7;  // KB
    value = size / 1024;
  }
  // The magnitude as unsigned, so that the most negative value has one too.
  uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  return (value < 0 ? "-" : "") + GroupedDigits(magnitude) + " " + EngineMessage(unit);
}

AnsiString GetComponentSizeText(const AnsiString& name) {
  return FormatByteSize(GetComponentSize(name));
}
AnsiString GetRequiredSpaceText() { return FormatByteSize(GetRequiredSpace()); }
AnsiString GetFreeSpaceText() { return FormatByteSize(GetTargetFreeSpace()); }
AnsiString GetSpaceRemainingText() { return FormatByteSize(GetSpaceRemaining()); }

void SetFreeSpaceQuery(TFreeSpaceQuery query) {
  g_freeSpace = query != nullptr ? query : PlatformFreeSpace;
}

// ComponentSizes and InstalledSize are left alone, so a component defined again afterwards finds
// its earlier size.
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
  // Defining a known name again unhides it instead of adding a duplicate; an entry in
  // HiddenComponentTrees is not lifted.
  if (known)
    RemoveFirst(HiddenComponents, name);
  else
    index = ComponentNames.Add(name);
  while (ComponentDescriptions.Count() <= index) ComponentDescriptions.Add("");
  ComponentDescriptions.Put(index, description);
  if (ComponentSizes != nullptr && ComponentSizeIndex(name) < 0) {
    // A list cut after a name gets that name's size before a new pair starts.
    if (ComponentSizes->Count() % 2 != 0) ComponentSizes->Add("0");
    ComponentSizes->Add(name);
    ComponentSizes->Add("0");
  }
  while (ComponentStates.Count() <= index) ComponentStates.Add("");
  // A state already set survives redefinition, while a new name takes the given one even if a
  // leftover state sits at its index.
  if (!known || ComponentStates[index].empty()) ComponentStates.Put(index, BoolToText(selected));
}

void DefineReservedComponent() { DefineComponent(kReservedComponent, "", true); }

std::vector<TFeatureNode> ComponentTree() {
  std::vector<TFeatureNode> roots;
  for (int i = 0; i < ComponentNames.Count(); ++i) {
    const AnsiString& name = ComponentNames[i];
    // A hidden parent alone doesn't drop its children: they still build a node for it, with data
    // 0. A hidden tree drops its descendants as well.
    if (!Listed(name) || IsComponentTreeHiddenInPath(name)) continue;
    std::vector<AnsiString> parts;
    for (size_t start = 0;;) {
      size_t slash = name.find('\\', start);
      parts.push_back(name.substr(start, slash == AnsiString::npos ? AnsiString::npos : slash - start));
      if (slash == AnsiString::npos) break;
      start = slash + 1;
    }
    // The first part is looked for among all nodes in tree order, the later ones among the
    // children of the node before.
    TFeatureNode* node = nullptr;
    // Rebuilt for each component, because the push_back calls below can move nodes and leave older
    // pointers dangling.
    std::vector<TFeatureNode*> order;
    auto walk = [&order](auto& self, std::vector<TFeatureNode>& level) -> void {
      for (TFeatureNode& n : level) {
        order.push_back(&n);
        self(self, n.children);
      }
    };
    walk(walk, roots);
    // With A\B in place, B\C lands under that B, not at a new root.
    for (TFeatureNode* n : order)
      if (SameText(n->text, parts[0])) {
        node = n;
        break;
      }
    if (node == nullptr) {
      roots.push_back({parts[0], 0, 0, {}});
      node = &roots.back();
    }
    for (size_t p = 1; p < parts.size(); ++p) {
      TFeatureNode* child = nullptr;
      for (TFeatureNode& c : node->children)
        if (SameText(c.text, parts[p])) {
          child = &c;
          break;
        }
      if (child == nullptr) {
        node->children.push_back({parts[p], 0, 0, {}});
        child = &node->children.back();
      }
      node = child;
    }
    node->image = StateOf(i) == "TRUE" ? 1 : 0;
    // One-based, so 0 marks a node that exists only as a parent of others.
    node->data = i + 1;
  }
  return roots;
}

std::vector<TCheckItem> ComponentCheckList() {
  std::vector<TCheckItem> items;
  for (int i = 0; i < ComponentNames.Count(); ++i) {
    const AnsiString& name = ComponentNames[i];
    if (Listed(name) && name.find('\\') == AnsiString::npos)
      items.push_back({name, StateOf(i) == "TRUE"});
  }
  return items;
}

void ApplyCheckListStates(std::vector<TCheckItem>& items) {
  for (TCheckItem& item : items) {
    // The added backslash limits the match to real descendants: item Tool covers Tool\X but not
    // Tools.
    AnsiString prefix = UpperCase(item.text) + "\\";
    for (int i = 0; i < ComponentNames.Count(); ++i) {
      const AnsiString& name = ComponentNames[i];
      bool covered = SameText(name, item.text) || UpperCase(name).rfind(prefix, 0) == 0;
      // Fixed components and those below a fixed one keep their state; hidden ones are still
      // changed.
      if (!covered || IsComponentFixedInPath(name)) continue;
      SetComponentStateByIndex(i, item.checked);
    }
    int own = ComponentIndex(item.text);
    // Reads the state back, so an item whose component is fixed shows the state in force rather
    // than the one asked for.
    if (own >= 0) item.checked = StateOf(own) == "TRUE";
  }
}

bool ComputedFeatureText(int tag, const AnsiString& selected, AnsiString& text) {
  // False means the tag is not a computed one, and text is untouched. True is returned even when
  // the text ends up cleared.
  if (tag < 2 || tag > 6) return false;
  // Tags 4 and 6 add up the sizes of all selected, unhidden components, so one malformed size
  // among them blanks both labels whatever name is passed in.
  try {
    switch (tag) {
      case 2: text = DecodeNewLines(GetComponentDescription(selected)); break;
      case 3: text = GetComponentSizeText(selected); break;
      case 4: text = GetRequiredSpaceText(); break;
      case 5: text = GetFreeSpaceText(); break;
      default: text = GetSpaceRemainingText(); break;
    }
  } catch (const Exception&) {
    text.clear();  // a size entry that is no number: the label shows nothing
  }
  return true;
}
