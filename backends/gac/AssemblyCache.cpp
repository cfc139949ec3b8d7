/*
 * Turns an assembly list into the removal tool's command lines, cuts single fields out of display
 * names, and walks the fallback chain of tools through callbacks, so it runs no process and writes
 * no file itself.
 */
#include "backends/gac/AssemblyCache.h"

std::vector<AnsiString> GacRemovalParameters(const TMsiAssemblyList& list) {
  std::vector<AnsiString> out;
  if (list.names.empty() || list.names.size() != list.versions.size()) return out;
  for (size_t i = 0; i < list.names.size(); ++i) {
    AnsiString p = "/u " + list.names[i] + ",Version=" + list.versions[i];
    if (i < list.tokens.size() && !list.tokens[i].empty())
      p += ",PublicKeyToken=" + list.tokens[i];
    out.push_back(p);
  }
  return out;
}

AnsiString DisplayNameField(const AnsiString& displayName, const AnsiString& key) {
  const AnsiString upper = UpperCase(displayName);
  const size_t at = upper.find(UpperCase(key) + "=");
  if (at == AnsiString::npos) return AnsiString();
  // The offset found in the upper-case copy is applied to the original, so both must be equally
  // long: for "Lib,Version=1.0" the key starts at 4 and the value at 12.
  const size_t from = at + key.size() + 1;
  const size_t comma = displayName.find(',', from);
  return displayName.substr(from, comma == AnsiString::npos ? AnsiString::npos : comma - from);
}

void RunGacRemovalChain(const std::function<AnsiString()>& tool40,
                        const std::function<AnsiString()>& tool20, const AnsiString& tool11,
                        const std::function<int(const AnsiString&)>& remove) {
  if (remove(tool40()) == 0) return;
  if (remove(tool20()) == 0) return;
  remove(tool11);
}
