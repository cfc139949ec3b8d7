/*
 * Joins the rows of the command families into one table and finds commands in it by exact name.
 * CommandFamilies holds the table; look-ups go through an index built from it on first use, while
 * the name lists walk the table itself. The index keeps pointers to the rows, so the family arrays
 * must last as long as it does.
 */
#include "script/commands/CommandTable.h"

#include <unordered_set>

#include "script/commands/Components.h"
#include "script/commands/ControlFlow.h"
#include "script/commands/Dialogs.h"
#include "script/commands/DotNet.h"
#include "script/commands/Exit.h"
#include "script/commands/Files.h"
#include "script/commands/Iis.h"
#include "script/commands/Installer.h"
#include "script/commands/Media.h"
#include "script/commands/Messages.h"
#include "script/commands/Odbc.h"
#include "script/commands/Programs.h"
#include "script/commands/Reboot.h"
#include "script/commands/Registry.h"
#include "script/commands/Services.h"
#include "script/commands/Shell.h"
#include "script/commands/System.h"
#include "script/commands/Tasks.h"
#include "script/commands/Variables.h"

std::span<const TCommandFamily> CommandFamilies() {
  // Joined here, by hand: a family that registered itself from a static constructor would be
  // dropped by the linker whenever nothing else in its object file is referenced.
  static const TCommandFamily families[] = {
      {"Control flow", ControlFlowCommands()},
      {"Dialogs", DialogsCommands()},
      {"Ending the setup", ExitCommands()},
      {"Restarting the computer", RebootCommands()},
      {"Variables and texts", VariablesCommands()},
      {"Files, folders and text files", FilesCommands()},
      {"Registry", RegistryCommands()},
      {"Shortcuts and file types", ShellCommands()},
      {"System settings", SystemCommands()},
      {"Programs and processes", ProgramsCommands()},
      {"Services, shares and access rights", ServicesCommands()},
      {"Messages and the tray icon", MessagesCommands()},
      {"Components", ComponentsCommands()},
      {"Setup media", MediaCommands()},
      {"Applying changes and installer packages", InstallerCommands()},
      {"IIS sites and virtual folders", IisCommands()},
      {".NET assemblies", DotNetCommands()},
      {"ODBC drivers and data sources", OdbcCommands()},
      {"Scheduled tasks", TasksCommands()},
  };
  // The span refers to the static array, so it stays valid after the return.
  return families;
}

TCommandIndex::TCommandIndex(std::span<const TCommandFamily> families) {
  std::unordered_set<std::string> reported;
  for (const TCommandFamily& family : families) {
    for (const TCommandRow& row : family.rows) {
      // emplace leaves an existing entry alone, which is how the first row wins. With three rows
      // of one name, the first is indexed, the second puts the name in duplicates_, and the third
      // finds it in `reported` and adds nothing.
      if (!rows_.emplace(row.name, &row).second && reported.insert(row.name).second)
        duplicates_.push_back(row.name);
    }
  }
}

const TCommandRow* TCommandIndex::Find(const AnsiString& name) const {
  auto found = rows_.find(name);
  return found == rows_.end() ? nullptr : found->second;
}

namespace {

const TCommandIndex& Index() {
  static const TCommandIndex index(CommandFamilies());
  return index;
}

}  // namespace

const TCommandRow* FindCommand(const AnsiString& name) { return Index().Find(name); }

// An unknown name and a row marked kNotBuilt both give false; FindCommand tells the two apart.
bool HasCommandHandler(const AnsiString& name) {
  const TCommandRow* row = FindCommand(name);
  return row != nullptr && row->handler != kNotBuilt;
}

// Walks the families, not the index, so a name carried by two rows appears twice.
std::vector<std::string> BuiltinCommandNames() {
  std::vector<std::string> names;
  for (const TCommandFamily& family : CommandFamilies())
    for (const TCommandRow& row : family.rows) names.push_back(row.name);
  return names;
}

std::vector<std::string> CommandsWithoutHandler() {
  std::vector<std::string> names;
  for (const TCommandFamily& family : CommandFamilies())
    for (const TCommandRow& row : family.rows)
      if (row.handler == kNotBuilt) names.push_back(row.name);
  return names;
}
