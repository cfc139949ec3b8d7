// Parameter look-up by line key: the first list holding the key wins, the first entry equal to
// the key (without case) is the key, and lists filled after an earlier read are still found.
#include <gtest/gtest.h>

#include "base/Classes.h"
#include "base/SysUtils.h"
#include "script/mscriptexec.h"

namespace {

TStringList* List(std::initializer_list<const char*> items) {
  auto* list = new TStringList;
  for (const char* s : items) list->Add(s);
  return list;
}

}  // namespace

TEST(LineParameter, FirstListAndFirstEntryHoldingTheKeyWin) {
  TScriptParameterStore store;
  store.Add(List({"{A}", "a1", "{b}", "{B}", "b-from-value"}));
  store.Add(List({"{B}", "b-second-list", "{C}", "c1", "c2"}));
  struct Row {
    const char* key;
    int n;
    const char* want;
  } rows[] = {
      {"{A}", 0, "{A}"},  {"{a}", 1, "a1"},
      // "{b}" stands first (as the key of the next line's value), so it is where "{B}" is found.
      {"{B}", 1, "{B}"},  {"{B}", 2, "b-from-value"},
      {"{C}", 2, "c2"},   {"{missing}", 1, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(GetLineParameter(&store, r.key, r.n), r.want) << r.key;
  EXPECT_THROW(GetLineParameter(&store, "{C}", 3), Exception);
}

TEST(LineParameter, ListsGrownAfterAReadAreSeen) {
  TScriptParameterStore store;
  TStringList* list = List({"{A}", "a1"});
  store.Add(list);
  EXPECT_EQ(GetLineParameter(&store, "{A}", 1), "a1");
  EXPECT_EQ(GetLineParameter(&store, "{D}", 1), "");
  list->Add("{D}");
  list->Add("d1");
  EXPECT_EQ(GetLineParameter(&store, "{D}", 1), "d1");
  store.Clear();
  store.Add(List({"{D}", "new"}));
  EXPECT_EQ(GetLineParameter(&store, "{D}", 1), "new");
}
