#include "ui/TreeNodes.h"

#include "ui/Components.h"
#include "ui/FormStream.h"

namespace ui {

namespace {

// Each record: a 32-bit size, then image, selected, state and overlay indexes, the node's
// data pointer and its child count (32 bits each), then the text: a length byte and the
// characters (one byte each in Data, two in NodeData). The children follow their parent.
constexpr size_t kFixed = 24;

class NodeReader {
 public:
  NodeReader(const uint8_t* p, size_t n, bool wide) : p_(p), n_(n), wide_(wide) {}

  std::vector<TTreeNodeInfo> Read() {
    int32_t count = I32();
    std::vector<TTreeNodeInfo> roots;
    for (int32_t i = 0; i < count; ++i) roots.push_back(Node(1));
    return roots;
  }

 private:
  TTreeNodeInfo Node(int depth) {
    if (depth > kMaxFormNesting) throw EReadError("Tree nodes are nested too deeply");
    uint32_t size = uint32_t(I32());
    size_t start = pos_;
    if (size < kFixed + 1 || size > n_ - pos_) throw EReadError("Invalid tree node record");
    TTreeNodeInfo node;
    node.imageIndex = I32();
    node.selectedIndex = I32();
    node.stateIndex = I32();
    node.overlayIndex = I32();
    I32();  // the data pointer of the designing process: meaningless here
    int32_t count = I32();
    size_t len = p_[pos_++];
    size_t bytes = wide_ ? len * 2 : len;
    if (kFixed + 1 + bytes > size) throw EReadError("Invalid tree node record");
    if (wide_) {
      std::string utf8;
      for (size_t i = 0; i < len; ++i) {
        uint32_t u = p_[pos_ + 2 * i] | (p_[pos_ + 2 * i + 1] << 8);
        // Surrogate pairs are not split across the conversion: decode them here.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < len) {
          uint32_t v = p_[pos_ + 2 * i + 2] | (p_[pos_ + 2 * i + 3] << 8);
          if (v >= 0xDC00 && v <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
            ++i;
          }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        if (u < 0x80) {
          utf8 += char(u);
        } else if (u < 0x800) {
          utf8 += char(0xC0 | (u >> 6));
          utf8 += char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
          utf8 += char(0xE0 | (u >> 12));
          utf8 += char(0x80 | ((u >> 6) & 0x3F));
          utf8 += char(0x80 | (u & 0x3F));
        } else {
          utf8 += char(0xF0 | (u >> 18));
          utf8 += char(0x80 | ((u >> 12) & 0x3F));
          utf8 += char(0x80 | ((u >> 6) & 0x3F));
          utf8 += char(0x80 | (u & 0x3F));
        }
      }
      node.text = Utf8ToAnsi(utf8);
    } else {
      node.text.assign(reinterpret_cast<const char*>(p_ + pos_), len);
    }
    pos_ = start + size;  // later versions may add fields behind the text
    if (count < 0 || size_t(count) > (n_ - pos_) / (4 + kFixed + 1))
      throw EReadError("Invalid tree node child count");
    for (int32_t i = 0; i < count; ++i) node.children.push_back(Node(depth + 1));
    return node;
  }

  int32_t I32() {
    if (n_ - pos_ < 4) throw EReadError("Tree node data is truncated");
    uint32_t v = p_[pos_] | (p_[pos_ + 1] << 8) | (p_[pos_ + 2] << 16) | (uint32_t(p_[pos_ + 3]) << 24);
    pos_ += 4;
    return int32_t(v);
  }

  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool wide_;
};

void Put32(std::vector<uint8_t>& out, int32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}

void WriteNode(std::vector<uint8_t>& out, const TTreeNodeInfo& n, bool wide) {
  // Wide texts are written from Latin-1 bytes: enough for tests.
  size_t len = n.text.size() > 255 ? 255 : n.text.size();
  Put32(out, int32_t(kFixed + 1 + (wide ? 2 * len : len)));
  for (int32_t v : {n.imageIndex, n.selectedIndex, n.stateIndex, n.overlayIndex, 0,
                    int32_t(n.children.size())})
    Put32(out, v);
  out.push_back(uint8_t(len));
  for (size_t i = 0; i < len; ++i) {
    out.push_back(uint8_t(n.text[i]));
    if (wide) out.push_back(0);
  }
  for (const auto& c : n.children) WriteNode(out, c, wide);
}

std::vector<uint8_t> Write(const std::vector<TTreeNodeInfo>& roots, bool wide) {
  std::vector<uint8_t> out;
  Put32(out, int32_t(roots.size()));
  for (const auto& r : roots) WriteNode(out, r, wide);
  return out;
}

}  // namespace

std::vector<TTreeNodeInfo> ParseTreeNodesData(const uint8_t* data, size_t size) {
  return NodeReader(data, size, false).Read();
}

std::vector<TTreeNodeInfo> ParseTreeNodeData(const uint8_t* data, size_t size) {
  return NodeReader(data, size, true).Read();
}

std::vector<uint8_t> WriteTreeNodesData(const std::vector<TTreeNodeInfo>& roots) {
  return Write(roots, false);
}

std::vector<uint8_t> WriteTreeNodeData(const std::vector<TTreeNodeInfo>& roots) {
  return Write(roots, true);
}

}  // namespace ui
