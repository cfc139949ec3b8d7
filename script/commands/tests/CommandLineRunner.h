// Runs single lines through their command's handler as the statement loop would, but without a
// run around them: what a handler raises reaches the test.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/VariableManager.h"
#include "script/commands/CommandContext.h"
#include "script/commands/CommandTable.h"
#include "script/tests/ScriptTestSupport.h"

class CommandLineRunner {
 public:
  FakeHost host;
  TRunState state;

  CommandLineRunner() {
    SetScriptHost(&host);
    ClearVariables();
  }
  ~CommandLineRunner() { SetScriptHost(nullptr); }

  void Run(const std::string& command, const std::vector<std::string>& params) {
    TestScript s;
    s.Add(command, params);
    TScriptLines lines(&s.commands, &s.keys, &s.flags, &s.media, &s.params);
    TCommandContext ctx(lines, 0, state, host);
    const TCommandRow* row = FindCommand(command);
    if (row == nullptr || row->handler == nullptr) throw std::logic_error("no handler: " + command);
    row->handler(ctx);
  }
  // Runs the line and returns the variable it wrote.
  std::string Answer(const std::string& command, const std::vector<std::string>& params,
                     const std::string& variable = "R") {
    Run(command, params);
    return GetVariable(variable);
  }
};
