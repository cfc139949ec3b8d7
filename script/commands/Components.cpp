/*
 * Carries out the script lines that define components, select them, size them and hide them, by
 * editing the lists of the component model. A handler turns parameter 1 into the component's name
 * through ComponentName, so lookups go by the translated name. Sizes live in ComponentSizes as a
 * flat list of name and size pairs, which the writers here keep aligned. The choice, visibility
 * and delete lines only add names to, or take them from, separate lists.
 */
#include "script/commands/Components.h"

#include "core/ComponentModel.h"
#include "core/VariableManager.h"
#include "script/commands/CommandContext.h"

namespace {

// A component name: the line's translation when a language is selected, then expanded.
AnsiString ComponentName(TCommandContext& ctx) { return ctx.Localized(1, 1); }

TFlow DoDefineComponent(TCommandContext& ctx) {
  AnsiString name = ComponentName(ctx);
  AnsiString description = ctx.Translated(3, 2);
  AnsiString untranslated = ctx.Expanded(1);
  // The size was given under the design name: the translated name takes it along, once.
  int designed = ComponentSizeIndex(untranslated);
  // Runs only when translation changed the name, the design name has a size and the new name has
  // none yet. With "Help", "500" in the list and the translation "Hilfe", the pair "Hilfe", "500"
  // is appended and the old pair stays.
  if (!SameText(name, untranslated) && designed >= 0 && designed + 1 < ComponentSizes->Count() &&
      ComponentSizeIndex(name) < 0) {
    AnsiString size = (*ComponentSizes)[designed + 1];
    // An odd count means that the last name has no size; the "0" completes it, so that the new
    // name lands on an even position.
    if (ComponentSizes->Count() % 2 != 0) ComponentSizes->Add("0");
    ComponentSizes->Add(name);
    ComponentSizes->Add(size);
  }
  DefineComponent(name, description, ctx.Flag(2));
  return TFlow::Next;
}

TFlow DoSetComponentState(TCommandContext& ctx) {
  SetComponentState(ComponentName(ctx), ctx.Flag(2));
  return TFlow::Next;
}

TFlow DoGetComponentState(TCommandContext& ctx) {
  // Without a result variable there is nothing to store, so the query is skipped.
  if (ctx.Raw(2).empty()) return TFlow::Next;
  ctx.SetPlainResult(2, BoolToText(IsComponentSelected(ComponentName(ctx))));
  return TFlow::Next;
}

TFlow DoGetComponentSpace(TCommandContext& ctx) {
  if (ctx.Raw(2).empty()) return TFlow::Next;
  AnsiString name = ComponentName(ctx);
  // An empty name asks for the space required in total instead of one component's size.
  int64_t size = name.empty() ? GetRequiredSpace() : GetComponentSize(name);
  ctx.SetPlainResult(2, IntToStr(size));
  return TFlow::Next;
}

TFlow DoSetComponentSpace(TCommandContext& ctx) {
  AnsiString name = ComponentName(ctx);
  AnsiString text = ctx.Expanded(2);
  int64_t size;
  // A text that is no number, or an unknown component, leaves the sizes unchanged.
  if (!TryStrToInt64(text, size) || !ComponentExists(name)) return TFlow::Next;
  int i = ComponentSizeIndex(name);
  if (i < 0) {
    if (ComponentSizes->Count() % 2 != 0) ComponentSizes->Add("0");
    ComponentSizes->Add(name);
    ComponentSizes->Add(IntToStr(size));
  } else if (i + 1 < ComponentSizes->Count()) {
    ComponentSizes->Put(i + 1, IntToStr(size));
  } else {
    ComponentSizes->Add(IntToStr(size));  // the list ended at the name: its size completes it
  }
  return TFlow::Next;
}

// True: the name's first entry leaves the set; false: an existing component not yet in it
// joins it.
TFlow SetMembership(TCommandContext& ctx, TStringList& set) {
  AnsiString name = ComponentName(ctx);
  int i = set.IndexOf(name);
  // The flag works in reverse: TRUE takes the name out of the list, even if the component no
  // longer exists, and FALSE puts it in. The test on i keeps FALSE from adding it twice.
  if (ctx.Flag(2)) {
    if (i >= 0) set.Delete(i);
  } else if (i < 0 && ComponentExists(name)) {
    set.Add(name);
  }
  return TFlow::Next;
}

TFlow DoSetComponentChoice(TCommandContext& ctx) { return SetMembership(ctx, FixedComponents); }

TFlow DoSetComponentVisibility(TCommandContext& ctx) {
  return SetMembership(ctx, HiddenComponentTrees);
}

TFlow DoDeleteComponent(TCommandContext& ctx) {
  AnsiString name = ComponentName(ctx);
  // The component is hidden by name, not taken out of the model here; one that already counts as
  // hidden is not added again.
  if (ComponentExists(name) && !IsComponentHidden(name)) HiddenComponents.Add(name);
  return TFlow::Next;
}

const TCommandRow kRows[] = {
    {"Get Component Space", DoGetComponentSpace, {.declares = {DeclaresIfGiven(2)}}},
    {"Get Component State", DoGetComponentState, {.declares = {DeclaresIfGiven(2)}}},
    {"Set Component State", DoSetComponentState, {}},
    {"Set Component Space", DoSetComponentSpace, {}},
    {"Set Component Choice", DoSetComponentChoice, {}},
    {"Set Component Visibility", DoSetComponentVisibility, {}},
    {"Delete Component", DoDeleteComponent, {}},
    {"Define Component", DoDefineComponent, {}},
};

}  // namespace

TCommandRows ComponentsCommands() { return kRows; }
