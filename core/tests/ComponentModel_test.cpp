// The component model: look-ups, the flat size list read only at its name positions, the space
// arithmetic at the 64-bit limits, byte-size texts, and what the feature tree and the check list
// show and write back.
#include <gtest/gtest.h>

#include <limits>

#include "core/ComponentModel.h"
#include "core/VariableManager.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t g_free = 0;
std::string g_freeAsked;
int64_t FakeFree(const AnsiString& path) {
  g_freeAsked = path;
  return g_free;
}

class ComponentModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearComponents();
    ComponentSizes->Clear();
    InstalledSize = 0;
    ClearVariables();
    SetFreeSpaceQuery(FakeFree);
    g_free = 0;
  }
  void TearDown() override {
    ClearComponents();
    ComponentSizes->Clear();
    InstalledSize = 0;
    SetFreeSpaceQuery(nullptr);
  }
  static void Sizes(std::initializer_list<const char*> flat) {
    ComponentSizes->Clear();
    for (const char* s : flat) ComponentSizes->Add(s);
  }
};

TEST(FormatByteSize, UnitsGroupsAndSigns) {
  const struct {
    int64_t size;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {999, "999 bytes"},
      {1000, "1,000 bytes"},
      {1048575, "1,048,575 bytes"},
      {1048576, "1,024 KB"},
      {1073741823, "1,048,575 KB"},
      {1073741824, "1,024 MB"},
      {5368709120, "5,120 MB"},
      {-2048, "-2,048 bytes"},
      {-5368709120, "-5,368,709,120 bytes"},  // every negative size stays in bytes
      {kMax, "8,796,093,022,207 MB"},
      {kMin, "-9,223,372,036,854,775,808 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.size), c.text) << c.size;
}

TEST_F(ComponentModelTest, DefineTwiceKeepsStateReplacesDescriptionAndUnhides) {
  DefineComponent("App", "first", false);
  HiddenComponents.Add("app");
  DefineComponent("APP", "second", true);
  EXPECT_EQ(ComponentNames.ToVector(), (std::vector<AnsiString>{"App"}));
  EXPECT_EQ(ComponentStates[0], "FALSE");
  EXPECT_EQ(GetComponentDescription("app"), "second");
  EXPECT_FALSE(IsComponentHidden("App"));
  EXPECT_EQ(ComponentSizes->ToVector(), (std::vector<AnsiString>{"App", "0"}));
  // A state entry that is still empty (a state file that lacked it) takes the new one.
  ComponentStates.Put(0, "");
  DefineComponent("App", "third", true);
  EXPECT_EQ(ComponentStates[0], "TRUE");
}

TEST_F(ComponentModelTest, SizesAreReadAtNamePositionsOnly) {
  // "1000" and "0" are names here as well as sizes; only the name entries may match.
  Sizes({"App", "1000", "1000", "7", "0", "20", "Tail"});
  EXPECT_EQ(GetComponentSize("App"), 1000);
  EXPECT_EQ(GetComponentSize("1000"), 7);
  EXPECT_EQ(GetComponentSize("0"), 20);
  EXPECT_EQ(GetComponentSize("7"), 0);     // a size, never a name
  EXPECT_EQ(GetComponentSize("Tail"), 0);  // a name without size
  EXPECT_EQ(GetComponentSize("none"), 0);
  // A new component after the cut name gets a pair of its own, still at a name position.
  DefineComponent("Docs", "", true);
  EXPECT_EQ(ComponentSizeIndex("Docs"), 8);
  EXPECT_EQ(GetComponentSize("Tail"), 0);
  Sizes({"Bad", "12x"});
  EXPECT_THROW(GetComponentSize("Bad"), EConvertError);
}

TEST_F(ComponentModelTest, SelectionAndPathTests) {
  DefineComponent("App", "", true);
  DefineComponent("App\\Tools", "", true);
  DefineComponent("Gone", "", true);
  HiddenComponents.Add("Gone");
  FixedComponents.Add("APP");
  HiddenComponentTrees.Add("app\\tools");
  EXPECT_TRUE(IsComponentSelected("app"));
  EXPECT_FALSE(IsComponentSelected("Gone"));     // hidden
  EXPECT_FALSE(IsComponentSelected("Missing"));  // not defined
  EXPECT_TRUE(IsComponentFixedInPath("App\\Tools\\Deep\\"));
  EXPECT_FALSE(IsComponentFixedInPath("Apple"));
  EXPECT_TRUE(IsComponentTreeHiddenInPath("App\\Tools\\Deep"));
  EXPECT_FALSE(IsComponentTreeHiddenInPath("App"));
  SetComponentState("missing", false);  // nothing to change, nothing added
  EXPECT_EQ(ComponentStates.Count(), 3);
  SetComponentState("APP\\TOOLS", false);
  EXPECT_EQ(ComponentStates[1], "FALSE");
}

TEST_F(ComponentModelTest, SpaceArithmetic) {
  SetVariable("TARGETDIR", "D:\\Prog\\", "test");
  Sizes({"QORV-PREDEF-COMPONENT", "0", "App", "3000", "Docs", "500", "Gone", "9000", "Off", "70"});
  DefineReservedComponent();
  DefineComponent("App", "", true);
  DefineComponent("Docs", "", true);
  DefineComponent("Gone", "", true);
  DefineComponent("Off", "", false);
  HiddenComponents.Add("Gone");
  InstalledSize = 1000;
  g_free = 10000;
  EXPECT_EQ(GetRequiredSpace(), 2500);
  EXPECT_EQ(GetTargetFreeSpace(), 10000);
  EXPECT_EQ(g_freeAsked, "D:\\Prog\\");
  EXPECT_EQ(GetSpaceRemaining(), 7500);
  EXPECT_EQ(GetRequiredSpaceText(), "2,500 bytes");
  EXPECT_EQ(GetSpaceRemainingText(), "7,500 bytes");
  // No target: the free space is -1 and the required space is taken from it.
  SetVariable("TARGETDIR", "", "test");
  EXPECT_EQ(GetTargetFreeSpace(), -1);
  EXPECT_EQ(GetSpaceRemaining(), -2501);

  // Sums and differences stop at the limits.
  const struct {
    const char* app;
    const char* docs;
    int64_t installed;
    int64_t free;
    int64_t required, remaining;
  } limits[] = {
      {"9223372036854775807", "500", 0, 0, kMax, kMin + 1},
      {"-9223372036854775808", "-500", 0, 0, kMin, kMax},
      {"9223372036854775807", "0", -10, 5, kMax, kMin + 6},
      {"-9223372036854775800", "0", 100, kMax, kMin, kMax},
  };
  SetVariable("TARGETDIR", "D:\\", "test");
  for (const auto& c : limits) {
    ComponentSizes->Put(3, c.app);
    ComponentSizes->Put(5, c.docs);
    InstalledSize = c.installed;
    g_free = c.free;
    EXPECT_EQ(GetRequiredSpace(), c.required) << c.app;
    EXPECT_EQ(GetSpaceRemaining(), c.remaining) << c.app;
  }
}

TEST_F(ComponentModelTest, ComputedTextsByTag) {
  Sizes({"App", "2048", "Bad", "x"});
  DefineComponent("App", "Main$NEWLINE$program", true);
  DefineComponent("Bad", "", false);
  SetVariable("TARGETDIR", "C:\\", "test");
  g_free = 1048576;
  const struct {
    int tag;
    const char* selected;
    bool computed;
    const char* text;
  } cases[] = {
      {1, "App", false, ""},         {2, "App", true, "Main\r\nprogram"},
      {3, "App", true, "2,048 bytes"}, {3, "Bad", true, ""},  // a size that is no number
      {4, "", true, "2,048 bytes"},  {5, "", true, "1,024 KB"},
      {6, "", true, "1,046,528 bytes"}, {7, "App", false, ""},
  };
  for (const auto& c : cases) {
    AnsiString text = "unchanged";
    EXPECT_EQ(ComputedFeatureText(c.tag, c.selected, text), c.computed) << c.tag;
    EXPECT_EQ(text, c.computed ? c.text : "unchanged") << c.tag << " " << c.selected;
  }
}

TEST_F(ComponentModelTest, TreeNodesFollowTheVisibleComponents) {
  DefineReservedComponent();
  DefineComponent("A\\B", "", true);   // before A: A comes as a folder node
  DefineComponent("A", "", false);     // takes the existing node
  DefineComponent("A\\C\\D", "", true);
  DefineComponent("Hidden", "", true);
  DefineComponent("T", "", true);
  DefineComponent("T\\Under", "", true);
  DefineComponent("a\\e", "", true);   // the first part matches without case
  HiddenComponents.Add("Hidden");
  HiddenComponentTrees.Add("T");
  ComponentStates.Put(1, "true");      // only exactly "TRUE" shows as selected
  std::vector<TFeatureNode> tree = ComponentTree();
  ASSERT_EQ(tree.size(), 1u);
  const TFeatureNode& a = tree[0];
  EXPECT_EQ(a.text, "A");
  EXPECT_EQ(a.data, 3);
  EXPECT_EQ(a.image, 0);
  ASSERT_EQ(a.children.size(), 3u);
  EXPECT_EQ(a.children[0].text, "B");
  EXPECT_EQ(a.children[0].data, 2);
  EXPECT_EQ(a.children[0].image, 0);
  EXPECT_EQ(a.children[1].text, "C");
  EXPECT_EQ(a.children[1].data, 0);  // a folder no component defines
  ASSERT_EQ(a.children[1].children.size(), 1u);
  EXPECT_EQ(a.children[1].children[0].data, 4);
  EXPECT_EQ(a.children[1].children[0].image, 1);
  EXPECT_EQ(a.children[2].text, "e");
}

TEST_F(ComponentModelTest, CheckListAppliesToItemsAndWhatIsBelowThem) {
  DefineReservedComponent();
  DefineComponent("App", "", true);
  DefineComponent("App\\Tools", "", true);
  DefineComponent("Apple", "", true);
  DefineComponent("Docs", "", false);
  DefineComponent("Docs\\Api", "", false);
  DefineComponent("Lock", "", true);
  DefineComponent("Lock\\Part", "", true);
  DefineComponent("Secret", "", true);
  DefineComponent("Folded", "", true);
  HiddenComponents.Add("Secret");
  HiddenComponentTrees.Add("Folded");
  FixedComponents.Add("Lock");
  std::vector<TCheckItem> items = ComponentCheckList();
  EXPECT_EQ(items, (std::vector<TCheckItem>{
                       {"App", true}, {"Apple", true}, {"Docs", false}, {"Lock", true}}));
  items[0].checked = false;  // App and App\Tools, not Apple
  items[2].checked = true;   // Docs and Docs\Api
  items[3].checked = false;  // fixed: returns to its stored state
  ApplyCheckListStates(items);
  EXPECT_EQ(items, (std::vector<TCheckItem>{
                       {"App", false}, {"Apple", true}, {"Docs", true}, {"Lock", true}}));
  const std::pair<const char*, bool> states[] = {
      {"App", false}, {"App\\Tools", false}, {"Apple", true}, {"Docs", true},
      {"Docs\\Api", true}, {"Lock", true}, {"Lock\\Part", true}};
  for (const auto& [name, selected] : states) EXPECT_EQ(IsComponentSelected(name), selected) << name;
  // A component fixed below a free item keeps its state too.
  FixedComponents.Clear();
  FixedComponents.Add("Docs\\Api");
  items = {{"Docs", false}};
  ApplyCheckListStates(items);
  EXPECT_FALSE(IsComponentSelected("Docs"));
  EXPECT_TRUE(IsComponentSelected("Docs\\Api"));
}

}  // namespace
