/*
 * Hands out the layer that carries out share and access changes, and judges by name alone whether
 * an object may have its access list changed. A layer set by a caller wins over the platform's
 * own, which is created on first use and then kept. File names are reduced to the depth left below
 * their root. Registry names are split into root and sub-key first, so that a bare root can be
 * told from a key below it.
 */
#include "core/AccessControl.h"

#include <vector>

namespace {

TSecurityLayer* g_override = nullptr;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The name's parts between backslashes (or slashes), empty ones dropped.
std::vector<std::string> Parts(const std::string& s) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : s) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Counts the parts that remain after "." and ".." are applied. "\\?\C:\Windows\.." loses its
// prefix, counts C: and Windows, drops back to 1 and is refused as a drive root;
// "\\?\UNC\srv\share\x" counts 3 and passes.
bool FileTargetAllowed(std::string name) {
  for (char& c : name)
    if (c == '/') c = '\\';
  bool unc = name.rfind("\\\\", 0) == 0;
  if (name.rfind("\\\\?\\", 0) == 0 || name.rfind("\\\\.\\", 0) == 0) {
    name.erase(0, 4);
    unc = Upper(name).rfind("UNC\\", 0) == 0;
    if (unc) name.erase(0, 4);
  }
  std::vector<std::string> parts = Parts(name);
  // "..", "." and the drive root itself leave nothing of the object below the root.
  size_t depth = 0;
  for (const std::string& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (depth > 0) --depth;
      continue;
    }
    ++depth;
  }
  if (depth == 0) return false;
  if (unc) return depth > 2;  // \\server\share is the share's root
  // The drive itself counts as one part, so "C:\x" has depth 2. A relative name such as "Data" has
  // no drive part and passes with depth 1.
  if (parts.front().size() == 2 && parts.front()[1] == ':') return depth > 1;
  return true;
}

}  // namespace

TSecurityLayer& SecurityLayer() {
  if (g_override != nullptr) return *g_override;
  static TSecurityLayer* platform = CreatePlatformSecurityLayer();
  return *platform;
}

// The pointer is kept, not owned: the layer must live until another one or null is set.
void SetSecurityLayer(TSecurityLayer* layer) { g_override = layer; }

#ifndef _WIN32
namespace {
// Off Windows nothing can be shared or secured.
class TNoSecurityLayer : public TSecurityLayer {
 public:
  bool CreateShare(const std::string&, const std::string&, const std::string&,
                   const std::string&) override {
    return false;
  }
  bool DeleteShare(const std::string&, const std::string&) override { return false; }
  std::unique_ptr<TSecurityObject> Open(TSecurityKind, const std::string&) override {
    return nullptr;
  }
  uint32_t LastError() const override { return 50; }  // not supported
};
}  // namespace

TSecurityLayer* CreatePlatformSecurityLayer() {
  static TNoSecurityLayer layer;
  return &layer;
}
#endif

bool SplitRegistryObjectName(const std::string& name, int& root, std::string& subKey) {
  static const char* const kShort[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKCC"};
  static const char* const kLong[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                      "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
  std::string text = Trimmed(name);
  size_t start = text.find_first_not_of('\\');
  if (start == std::string::npos) return false;
  size_t cut = text.find('\\', start);
  std::string head = Upper(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
  root = -1;
  for (int i = 0; i < 5; ++i)
    if (head == kShort[i] || head == kLong[i]) root = i;
  if (root < 0) return false;
  subKey = cut == std::string::npos ? "" : text.substr(cut);
  size_t b = subKey.find_first_not_of('\\');
  subKey = b == std::string::npos ? "" : subKey.substr(b, subKey.find_last_not_of('\\') - b + 1);
  return true;
}

bool AccessTargetAllowed(TSecurityKind kind, const std::string& name) {
  if (Trimmed(name).empty()) return false;
  switch (kind) {
    case TSecurityKind::File: return FileTargetAllowed(Trimmed(name));
    case TSecurityKind::RegistryKey: {
      int root = -1;
      std::string subKey;
      // Parts also refuses a sub-key made of slashes alone, which is not an empty string.
      return SplitRegistryObjectName(name, root, subKey) && !Parts(subKey).empty();
    }
    default: return true;
  }
}
