// The pending renames of the next start (PendingFileRenameOperations) as the locked-file tests
// read and clean them.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace pending_renames {

// Turns the registry's list of renames into a flat vector of names, source and target in turn, and
// writes it back without the pairs a test caused. Mentions searches such a vector for a path.
inline const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

inline std::vector<std::string> PendingRenames() {
  std::vector<std::string> out;
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &k) != ERROR_SUCCESS)
    return out;
  DWORD size = 0, type = 0;
  if (RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) ==
      ERROR_SUCCESS) {
    // The first query gave only the size; the second fills the buffer.
    std::string data(size, '\0');
    RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, &type,
                     reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    size_t start = 0;
    // Pairs of NUL-ended names; an empty name (a delete) stays in place.
    while (start < data.size()) {
      size_t end = data.find('\0', start);
      // Data without a closing NUL still yields its last name.
      if (end == std::string::npos) end = data.size();
      out.push_back(data.substr(start, end - start));
      start = end + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
  }
  RegCloseKey(k);
  return out;
}

// Removes the pairs naming files under prefix.
inline void DropPendingRenames(const std::string& prefix) {
  std::vector<std::string> items = PendingRenames();
  std::string data;
  // PendingRenames strips empty names from the end, so a final delete arrives without its second
  // half. The missing half is written back as an empty name, which keeps the pairs whole.
  for (size_t i = 0; i < items.size(); i += 2) {
    const std::string& from = items[i];
    // Compares without the two characters of the drive, so prefix must have at least two. A match
    // anywhere in the source drops the pair.
    if (from.find(prefix.substr(2)) != std::string::npos) continue;
    data += from + '\0' + (i + 1 < items.size() ? items[i + 1] : std::string()) + '\0';
  }
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS)
    return;
  if (data.empty()) {
    RegDeleteValueA(k, "PendingFileRenameOperations");
  } else {
    // The extra NUL that closes a REG_MULTI_SZ.
    data += '\0';
    RegSetValueExA(k, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                   reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  }
  RegCloseKey(k);
}

inline bool Mentions(const std::vector<std::string>& items, const std::string& path) {
  const std::string tail = path.substr(2);  // the "\??\" prefix and the drive's case vary
  for (const std::string& s : items)
    if (s.size() >= tail.size() &&
        lstrcmpiA(s.substr(s.size() - tail.size()).c_str(), tail.c_str()) == 0)
      return true;
  return false;
}

}  // namespace pending_renames
