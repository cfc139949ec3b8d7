#include "core/FileUtils.h"

namespace pathtext {
static size_t NameStart(const std::string& path) {
  size_t p = path.find_last_of("\\:");
  return p == std::string::npos ? 0 : p + 1;
}
std::string FilePath(const std::string& path) { return path.substr(0, NameStart(path)); }
std::string FileName(const std::string& path) { return path.substr(NameStart(path)); }
std::string FileExt(const std::string& path) {
  std::string name = FileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}
}  // namespace pathtext

std::string EnsureTrailingBackslash(const std::string& path) {
  if (path.empty() || path.back() == '\\') return path;
  return path + "\\";
}

std::string AddTrailingBackslash(const std::string& path) { return EnsureTrailingBackslash(path); }

std::string ExcludeTrailingBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

std::string ExtractFileNameNoExt(const std::string& path) {
  std::string name = pathtext::FileName(path);
  std::string ext = pathtext::FileExt(name);
  if (ext.empty()) return name;
  size_t at = name.find(ext);
  return name.erase(at, ext.size());
}

std::string ExtractFileExtNoDot(const std::string& path) {
  std::string ext = pathtext::FileExt(path);
  return ext.empty() ? ext : ext.substr(1);
}
