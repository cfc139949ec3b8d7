// Parameters 2 to 16 of "Set Access Control" from a compact text: the letters name the flags
// that are true (E everyone, U current user, A authenticated users, N named account, r read,
// f full, g grant, n no access, o open to everyone, F file, S share, K key, V service, P printer).
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> AccessLine(const std::string& object, const std::string& flags,
                                           const std::string& account = "") {
  const std::string letters = "EUAN-rfgnoFSKVP";
  std::vector<std::string> p = {object};
  for (char l : letters) p.push_back(l == '-' ? account : flags.find(l) != std::string::npos ? "TRUE" : "FALSE");
  return p;
}
