/*
 * Builds two extension helpers on ExtractFileName and ExtractFileExt; a name without an extension
 * comes back whole, its extension empty.
 */
#include "core/FileUtils.h"

std::string ExtractFileNameNoExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  std::string ext = ExtractFileExt(name);
  if (ext.empty()) return name;
  size_t at = name.find(ext);
  return name.erase(at, ext.size());
}

std::string ExtractFileExtNoDot(const std::string& path) {
  std::string ext = ExtractFileExt(path);
  return ext.empty() ? ext : ext.substr(1);
}
