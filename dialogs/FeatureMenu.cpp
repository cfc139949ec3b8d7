/*
 * Checks a node's number, which counts components from 1, before using it as an index into the
 * component names.
 */
#include "dialogs/FeatureMenu.h"

bool FeatureNodeHasComponent(int data) { return data > 0 && data <= ComponentNames.Count(); }

bool FeatureNodeChangeable(int data, const AnsiString& path) {
  return !IsComponentFixedInPath(FeatureNodeHasComponent(data) ? ComponentNames[data - 1] : path);
}

bool FeatureMenuOpensFor(int data) {
  return FeatureNodeHasComponent(data) && !IsComponentFixedInPath(ComponentNames[data - 1]);
}
