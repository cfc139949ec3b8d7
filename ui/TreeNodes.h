// The designed nodes of a tree view as dialog files store them: the binary "Items.Data"
// (ANSI texts) or "Items.NodeData" (UTF-16 texts) defined property of the tree's node list.
// Platform-neutral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct TTreeNodeInfo {
  std::string text;  // in the ANSI code page, as every text of the model
  int32_t imageIndex = -1, selectedIndex = -1, stateIndex = -1, overlayIndex = -1;
  std::vector<TTreeNodeInfo> children;
};

// Throws EReadError on data that does not hold the node records it announces.
std::vector<TTreeNodeInfo> ParseTreeNodesData(const uint8_t* data, size_t size);
std::vector<TTreeNodeInfo> ParseTreeNodeData(const uint8_t* data, size_t size);  // NodeData

// The two forms, for tests and the fixture tool's peers.
std::vector<uint8_t> WriteTreeNodesData(const std::vector<TTreeNodeInfo>& roots);
std::vector<uint8_t> WriteTreeNodeData(const std::vector<TTreeNodeInfo>& roots);

}  // namespace ui
