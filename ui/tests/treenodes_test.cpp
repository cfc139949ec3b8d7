// Tree nodes designed in dialog files: the node list's binary Data (ANSI) and NodeData (wide).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/FormReader.h"
#include "ui/TreeNodes.h"

namespace ui {
namespace {

// Checks the readers against bytes from another writer before trying our own, so reader and writer
// cannot pass merely by sharing the same mistake.
TEST(TreeNodes, BothFormsFromAnIndependentWriter) {
  // kinds.dfm is written by tools/dfm_fixture.py.
  std::unique_ptr<TComponent> form(static_cast<TComponent*>(CreateObject("TForm", nullptr)));
  LoadDialogFileInto(*form, std::string(ENGINE_TEST_DATA) + "/kinds.dfm");
  auto& data = form->FindComponent("TreeView1")->GetObject("Items")->Binary("Data");
  std::vector<TTreeNodeInfo> t = ParseTreeNodesData(data.data(), data.size());
  // ASSERT ends the test on a wrong count, as the lines below index both roots.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, "Program");
  EXPECT_EQ(t[0].imageIndex, 1);
  ASSERT_EQ(t[0].children.size(), 2u);
  EXPECT_EQ(t[0].children[0].text, "Help \x80");  // ANSI bytes as they are
  EXPECT_EQ(t[0].children[0].imageIndex, 2);
  EXPECT_EQ(t[0].children[0].selectedIndex, 3);
  EXPECT_EQ(t[0].children[1].text, "Samples");
  EXPECT_EQ(t[1].text, "Extras");
  EXPECT_EQ(t[1].stateIndex, 1);
  EXPECT_TRUE(t[1].children.empty());

  auto& wide = form->FindComponent("TreeView2")->GetObject("Items")->Binary("NodeData");
  std::vector<TTreeNodeInfo> w = ParseTreeNodeData(wide.data(), wide.size());
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].text, "Caf\xE9");
  ASSERT_EQ(w[0].children.size(), 1u);
  // The literal is in two pieces because a hex escape takes every hex digit after it, and "b" and
  // "e" are hex digits.
  EXPECT_EQ(w[0].children[0].text, "\xFC" "ber");
  // Our writer gives the same bytes back.
  EXPECT_EQ(WriteTreeNodesData(t), data);
  EXPECT_EQ(WriteTreeNodeData(w), wide);
}

TEST(TreeNodes, DamagedDataFailsClearly) {
  // Layout the offsets below rely on: a 4-byte root count, A's 4-byte record size at offset 4,
  // then 25 fixed bytes and one text byte up to offset 34, then B. Within the fixed part the child
  // count starts at byte 20 and the text length is byte 24.
  std::vector<uint8_t> good = WriteTreeNodesData({{"A", 0, 0, -1, -1, {{"B", -1, -1, -1, -1, {}}}}});
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"truncated record", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"missing child", std::vector<uint8_t>(good.begin(), good.begin() + 4 + 4 + 25 + 1)},
      {"more roots than records", [&] { auto d = good; d[0] = 3; return d; }()},
      {"record size past the end", [&] { auto d = good; d[7] = 0x7F; return d; }()},
      {"record too small for its text", [&] { auto d = good; d[4] = 25; d[4 + 4 + 24] = 200; return d; }()},
      {"huge child count", [&] { auto d = good; d[4 + 4 + 20 + 3] = 0x7F; return d; }()},
  };
  for (const Case& c : cases)
    EXPECT_THROW(ParseTreeNodesData(c.data.data(), c.data.size()), EReadError) << c.what;
  // Nesting deeper than the reader takes.
  TTreeNodeInfo deep{"x", -1, -1, -1, -1, {}};
  // Each pass makes the tree so far the only child of a new node, so 200 passes give 201 levels.
  for (int i = 0; i < 200; ++i) deep = TTreeNodeInfo{"x", -1, -1, -1, -1, {deep}};
  std::vector<uint8_t> d = WriteTreeNodesData({deep});
  EXPECT_THROW(ParseTreeNodesData(d.data(), d.size()), EReadError);
}

}  // namespace
}  // namespace ui
