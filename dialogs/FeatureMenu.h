// The feature menu of a component tree: which node may open it, and what each of its items does
// to the component model and the node images. The rules work on any tree that offers the few
// node operations below (the wizard's tree control, or a model in tests). Platform-neutral.
#pragma once

#include <vector>

#include "base/SysUtils.h"
#include "core/ComponentModel.h"

// The menu items by their actions (the menu shows only the first two and
// DoNotInstallWithSubComponents under its "unavailable" caption).
enum class TFeatureMenuItem { InstallWithSubComponents, InstallOnly, DoNotInstallWithSubComponents,
                              DoNotInstallOnly };

// Images of the shared list: the tree's two states, then the menu items' pictures.
enum TFeatureImage : int {
  kFeatureImageAbsent = 0,
  kFeatureImageInstalled = 1,
  kFeatureImageUnavailable = 2,
  kFeatureImageNoneWithSub = 3,
  kFeatureImageLocal = 4,
  kFeatureImageEntireLocal = 5,
  kFeatureImageCount = 6
};

// The node's component (data = index + 1) exists.
bool FeatureNodeHasComponent(int data);
// The user may change the node: neither its component nor any folder above it is fixed. A node
// without a component is judged by its path (the node texts from the root, joined by "\").
bool FeatureNodeChangeable(int data, const AnsiString& path);
// The menu opens for a node that carries a component the user may change.
bool FeatureMenuOpensFor(int data);

// Tree: using Node = ...; int Data(Node*); Node* Parent(Node*); std::vector<Node*> Children(Node*);
// AnsiString Path(Node*); void SetImage(Node*, int) (image and selected image).
template <class Tree>
void SetFeatureNodeState(Tree& tree, typename Tree::Node* node, bool withChildren, bool install) {
  int data = tree.Data(node);
  if (FeatureNodeHasComponent(data)) {
    SetComponentStateByIndex(data - 1, install);
    tree.SetImage(node, install ? kFeatureImageInstalled : kFeatureImageAbsent);
  }
  if (!withChildren) return;
  for (typename Tree::Node* child : tree.Children(node))
    if (FeatureNodeChangeable(tree.Data(child), tree.Path(child)))
      SetFeatureNodeState(tree, child, true, install);
}

template <class Tree>
void ApplyFeatureMenuItem(Tree& tree, typename Tree::Node* node, TFeatureMenuItem item) {
  switch (item) {
    case TFeatureMenuItem::InstallWithSubComponents:
    case TFeatureMenuItem::InstallOnly:
      SetFeatureNodeState(tree, node, item == TFeatureMenuItem::InstallWithSubComponents, true);
      // An installed feature needs the features above it.
      for (typename Tree::Node* up = tree.Parent(node); up != nullptr; up = tree.Parent(up))
        SetFeatureNodeState(tree, up, false, true);
      break;
    case TFeatureMenuItem::DoNotInstallWithSubComponents:
      SetFeatureNodeState(tree, node, true, false);
      break;
    case TFeatureMenuItem::DoNotInstallOnly:
      SetFeatureNodeState(tree, node, false, false);
      break;
  }
}
