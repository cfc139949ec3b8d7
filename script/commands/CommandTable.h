// The one command table: every built-in command of the script language, family by family.
// Dispatch, the compile check and the tests read it; the commands without a handler are the
// rows whose handler is kNotBuilt.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "script/commands/CommandRow.h"

struct TCommandFamily {
  const char* title;  // what the family holds, for people ("Files and folders")
  TCommandRows rows;
};

// The families in table order.
std::span<const TCommandFamily> CommandFamilies();

// Name look-up over a list of families: the first row of an equal name wins.
class TCommandIndex {
 public:
  explicit TCommandIndex(std::span<const TCommandFamily> families);
  // Null when no row has exactly this name.
  const TCommandRow* Find(const AnsiString& name) const;
  // The names that more than one row carries, each once.
  const std::vector<std::string>& DuplicateNames() const { return duplicates_; }

 private:
  std::unordered_map<std::string, const TCommandRow*> rows_;
  std::vector<std::string> duplicates_;
};

// The row of a built-in command, null for any other name ("Label", plug-in commands, typos).
const TCommandRow* FindCommand(const AnsiString& name);
bool HasCommandHandler(const AnsiString& name);

// Every built-in command name in table order, and those whose handler is not built yet.
std::vector<std::string> BuiltinCommandNames();
std::vector<std::string> CommandsWithoutHandler();
