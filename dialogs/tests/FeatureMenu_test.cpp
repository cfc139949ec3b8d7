// The feature menu's actions over the component model and a feature tree built from it: which
// nodes change, that fixed branches and folder nodes are left alone, and which nodes may open it.
#include "dialogs/FeatureMenu.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "dialogs/FeatureImages.h"

namespace {

// The feature tree of the model with the node operations the rules need.
struct TModelTree {
  using Node = TFeatureNode;
  std::vector<TFeatureNode> roots = ComponentTree();
  std::map<const Node*, Node*> parents;
  TModelTree() {
    for (Node& r : roots) Link(&r);
  }
  void Link(Node* n) {
    for (Node& c : n->children) {
      parents[&c] = n;
      Link(&c);
    }
  }
  int Data(Node* n) { return n->data; }
  Node* Parent(Node* n) { return parents.count(n) ? parents[n] : nullptr; }
  std::vector<Node*> Children(Node* n) {
    std::vector<Node*> out;
    for (Node& c : n->children) out.push_back(&c);
    return out;
  }
  AnsiString Path(Node* n) {
    AnsiString p = n->text;
    for (Node* up = Parent(n); up; up = Parent(up)) p = up->text + "\\" + p;
    return p;
  }
  void SetImage(Node* n, int image) { n->image = image; }
  Node* Find(const AnsiString& path) {
    std::vector<Node*> todo;
    for (Node& r : roots) todo.push_back(&r);
    while (!todo.empty()) {
      Node* n = todo.back();
      todo.pop_back();
      if (Path(n) == path) return n;
      for (Node* c : Children(n)) todo.push_back(c);
    }
    return nullptr;
  }
  // "path=image" of every node with a component, in tree order.
  void Images(std::vector<Node*> level, std::map<AnsiString, int>& out) {
    for (Node* n : level) {
      if (n->data > 0) out[Path(n)] = n->image;
      Images(Children(n), out);
    }
  }
};

class FeatureMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearComponents();
    // Kit has no component of its own: its node is a folder.
    for (auto [name, state] : std::initializer_list<std::pair<const char*, bool>>{
             {"App", true}, {"App\\Core", true}, {"App\\Tools", false}, {"App\\Tools\\Extra", false},
             {"App\\Locked", false}, {"App\\Pinned", true}, {"App\\Pinned\\Inner", true},
             {"Docs", false}, {"Docs\\Api", true}, {"Kit\\Part", false}})
      DefineComponent(name, "", state);
    FixedComponents.Add("App\\Locked");
    FixedComponents.Add("App\\Pinned");
  }
  void TearDown() override { ClearComponents(); }
  static std::string States() {
    std::string s;
    for (int i = 0; i < ComponentStates.Count(); ++i) s += ComponentStates[i] == "TRUE" ? '1' : '0';
    return s;
  }
};

using Item = TFeatureMenuItem;

TEST_F(FeatureMenuTest, EachItemChangesItsNodesAndLeavesFixedBranchesAlone) {
  // States in definition order: App Core Tools Extra Locked Pinned Inner Docs Api Part.
  ASSERT_EQ(States(), "1100011010");
  struct {
    const char* node;
    Item item;
    const char* states;
  } cases[] = {
      // The fixed child stays out (Locked), as does everything below a fixed child (Inner).
      {"App", Item::InstallWithSubComponents, "1111011010"},
      {"App\\Tools", Item::InstallWithSubComponents, "1111011010"},
      // The node and the features above it, nothing below.
      {"App\\Tools\\Extra", Item::InstallOnly, "1111011010"},
      {"App\\Tools", Item::InstallOnly, "1110011010"},
      {"Docs", Item::InstallOnly, "1100011110"},
      {"App", Item::DoNotInstallWithSubComponents, "0000011010"},
      {"App", Item::DoNotInstallOnly, "0100011010"},
      {"Docs\\Api", Item::DoNotInstallOnly, "1100011000"},
      // A folder node without a component is passed over; its children are still visited.
      {"Kit", Item::InstallWithSubComponents, "1100011011"},
      {"Kit\\Part", Item::InstallOnly, "1100011011"},
  };
  for (const auto& c : cases) {
    SetUp();
    TModelTree tree;
    TFeatureNode* node = tree.Find(c.node);
    ASSERT_NE(node, nullptr) << c.node;
    ApplyFeatureMenuItem(tree, node, c.item);
    EXPECT_EQ(States(), c.states) << c.node << " item " << int(c.item);
    // Every node shows its component's new state.
    std::map<AnsiString, int> images;
    std::vector<TFeatureNode*> roots;
    for (TFeatureNode& r : tree.roots) roots.push_back(&r);
    tree.Images(roots, images);
    for (auto& [path, image] : images)
      EXPECT_EQ(image, IsComponentSelected(path) ? 1 : 0) << c.node << ": " << path;
  }
}

TEST_F(FeatureMenuTest, MenuOpensOnlyForChangeableComponents) {
  struct {
    const char* name;  // nullptr: a node without a component
    int data;
    bool opens;
  } cases[] = {
      {"App", 0, true},
      {"App\\Tools\\Extra", 0, true},
      {"App\\Locked", 0, false},         // fixed
      {"App\\Pinned\\Inner", 0, false},  // a folder above it is fixed
      {nullptr, 0, false},               // folder node
      {nullptr, 99, false},              // data past the components
      {nullptr, -3, false},
  };
  for (const auto& c : cases) {
    int data = c.name ? ComponentIndex(c.name) + 1 : c.data;
    EXPECT_EQ(FeatureMenuOpensFor(data), c.opens) << (c.name ? c.name : "data") << " " << data;
  }
  // A later "Set Component Choice" that frees the component opens the menu again.
  FixedComponents.Delete(FixedComponents.IndexOf("App\\Pinned"));
  EXPECT_TRUE(FeatureMenuOpensFor(ComponentIndex("App\\Pinned\\Inner") + 1));
}

TEST(FeatureImages, SixDistinctPicturesOfTheListSize) {
  std::set<std::vector<uint32_t>> seen;
  for (int i = 0; i < kFeatureImageCount; ++i) {
    ui::TBitmap32 b = FeatureImage(i);
    ASSERT_EQ(b.width, kFeatureImageWidth);
    ASSERT_EQ(b.height, kFeatureImageHeight);
    ASSERT_EQ(b.pixels.size(), size_t(b.width * b.height));
    EXPECT_EQ(b.At(0, 0) >> 24, 0u) << i;  // the corner is background
    size_t drawn = 0;
    for (uint32_t p : b.pixels) drawn += (p >> 24) == 0xFF;
    EXPECT_GT(drawn, 20u) << i;
    seen.insert(b.pixels);
  }
  EXPECT_EQ(seen.size(), size_t(kFeatureImageCount));
}

}  // namespace
