// The global assembly cache: the platform-neutral rules of the removal by command-line tool.
// The Fusion wrapper, the framework folders and the tool files live in AssemblyCache_w32.h.
#pragma once

#include <functional>
#include <vector>

#include "base/SysUtils.h"

// The assembly identities a package lists, one entry per Name row, in table order. token is
// the public key token of the entry's component (empty when the package holds none).
struct TMsiAssemblyList {
  std::vector<AnsiString> names;
  std::vector<AnsiString> versions;
  std::vector<AnsiString> tokens;  // as long as names
};

// The tool's parameters, one per assembly: "/u name,Version=v" and ",PublicKeyToken=t" when the
// package names the token (without it another publisher's assembly of the same name and version
// could go). Empty when the name and version lists differ in length or are empty.
std::vector<AnsiString> GacRemovalParameters(const TMsiAssemblyList& list);

// The text after "key=" in a display name up to the next comma (empty when the key is absent);
// the key compared without regard to case.
AnsiString DisplayNameField(const AnsiString& displayName, const AnsiString& key);

// The removal chain: the 4.0 tool, then the 2.0 tool while the last run's exit code is not 0,
// then the 1.1 tool (its outcome unused). remove(tool) runs one tool over the package's
// assemblies and gives the last exit code (0 when none ran); each tool's path is asked for only
// when that tool's turn comes, so a tool that is not reached is never written.
void RunGacRemovalChain(const std::function<AnsiString()>& tool40,
                        const std::function<AnsiString()>& tool20, const AnsiString& tool11,
                        const std::function<int(const AnsiString&)>& remove);
