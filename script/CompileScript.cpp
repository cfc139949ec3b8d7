/*
 * Checks a script without running it and reports the first error as a result code and a message.
 * CompileScript resets the shared labels and variables, declares the engine's own variables, then
 * runs the passes of one Checker in a fixed order and stops at the first that fails. StructurePass
 * fills the block counters that CountChecks reads, LabelPass fills ScriptLabels, and CommandPass
 * tests enabled lines against their commands' rows in the command table while the variable store
 * grows line by line. Labels and variables are global, so a compile discards whatever they held
 * before.
 */
#include "script/CompileScript.h"

#include <cstring>
#include <vector>

#include "core/VariableManager.h"
#include "script/ScriptModel.h"
#include "script/ScriptState.h"
#include "script/commands/CommandTable.h"
#include "script/commands/Variables.h"

namespace {

const char* const kCompilation = "Compilation";

// Names here must already be upper case: DeclareEngineVariables passes them on unchanged, whereas
// DeclareEmpty converts the names a script declares.
const char* const kValuedDeclarations[][2] = {
    {"QORV_TIMEOUT", "FALSE"},        {"GPOPATH", "FALSE"},
    {"SETUPPATH", "FALSE"},           {"NATIVE_ENGINE", "FALSE"},
    {"NATIVE_OLDLOG", ""},            {"NATIVE_LOGGING", ""},
    {"NATIVE_ROLLBACK", "TRUE"},      {"NATIVE_ERROR", "PROMPT"},
    {"NATIVE_OVERWRITE", "PROMPT"},   {"NATIVE_OVERWRITE_OLDER", "FALSE"},
    {"NATIVE_PROGRESS", "0"},         {"DELAYUNTIL_APPLYCHANGES", "FALSE"},
};

const char* const kEmptyDeclarations[] = {
    "QORV_COMPRESSCACHE", "QORV_DISABLEROLLBACK", "QORV_DISABLEVISTARESTARTMANAGER", "IISHOST",
    "OVERRIDECACHE", "QORVLOGO", "TIME", "DATE", "NEWINSTANCE", "SELECTED", "WINDOWHANDLE",
    "EXEDIR", "EXEFILE", "UNINSTALLLINK", "ENGINECACHE", "COPYZEDEVEV", "ABORT", "SILENT",
    "LOGGED", "CMDLINE", "REBOOTNOW", "SFXPATH", "SFXFILE", "LASTERROR", "PROGRESSMODE",
    "PROGRESSTEXT", "PROGRESS", "LICENSE", "USERNAME", "USERCOMPANY", "REBOOTCOMPUTER", "RUNAPP",
    "WIZARD", "VERSION", "TARGETDIR", "STARTMENU", "ADVERTISE", "ALLUSERS", "COMPLETE", "MINIMUM",
    "PERSONALIZED", "GLASS", "MODIFY", "REPAIR", "REMOVE", "DATADIR", "PRODUCTCODE",
    "REVISIONCODE", "ROOTDIR", "MAINTENANCE", "NEWLINE", "NEEDSUPGRADE", "RECOMMENDEDUPGRADE",
    "TITLE", "COMPANY", "TEMPDIR", "SUPPORTDIR", "MSIFILE", "LANGUAGE", "ABORTONERROR",
    "ABORTEDONERROR", "SAVEDATA",
};

// For an error tied to one line, result is that line's zero-based index; for unbalanced blocks it
// is kCompileBlockCountError.
struct Failure {
  int result;
  AnsiString message;
};

void DeclareEmpty(const AnsiString& name) { SetVariable(UpperCase(name), "", kCompilation); }

// Block kinds, so that an End knows whether it closes a Wizard Loop or an If.
enum class Block { If, WizardLoop, While, Repeat };

// Serves a single run: the counters and the failure start fresh with the object and are not reset
// between passes.
class Checker {
 public:
  explicit Checker(const TScriptLines& lines) : lines_(lines) {}

  // Each pass returns false after recording the failure.
  bool StructurePass();
  bool CountChecks();
  bool LabelPass();
  void PersistencePass();
  bool CommandPass();
  bool WizardLoopContentPass();

  Failure failure{kCompileSuccess, ""};

 private:
  // Returns false so that a pass can record its failure and stop in one return statement.
  bool Fail(int result, const AnsiString& message) {
    failure = {result, message};
    return false;
  }
  bool CheckLine(int line);
  AnsiString P(int line, int n) const { return lines_.Param(line, n); }

  // Held by reference, so the script lines must outlive the checker.
  const TScriptLines& lines_;
  // Members rather than locals because CountChecks compares them after StructurePass. ifs_ counts
  // Wizard Loops as well, since End closes both.
  int ifs_ = 0, ends_ = 0, whiles_ = 0, wends_ = 0, repeats_ = 0, untils_ = 0;
};

// Each opener stores the current depths of the other two block kinds, and its closer must find the
// same depths again. For If, While, End the If stores 0, 0; the While raises whileDepth to 1; the
// End compares 0 with 1 and fails at index 2.
bool Checker::StructurePass() {
  int level = 0, conditionDepth = 0, whileDepth = 0, repeatDepth = 0;
  struct Pushed {
    int a, b;
  };
  std::vector<Pushed> ifStack, whileStack, repeatStack;
  std::vector<Block> blocks;

  for (int i = 0; i < lines_.Count(); ++i) {
    if (lines_.Disabled(i)) continue;
    const AnsiString& cmd = lines_.Command(i);
    if (cmd == "If") {
      ++ifs_; ++level; ++conditionDepth;
      ifStack.push_back({whileDepth, repeatDepth});
      blocks.push_back(Block::If);
    } else if (cmd == "Wizard Loop") {
      ++ifs_; ++level;
      blocks.push_back(Block::WizardLoop);
    } else if (cmd == "End") {
      ++ends_; --level;
      if (blocks.empty()) return Fail(kCompileBlockCountError, "Too many END statements");
      // A Wizard Loop takes no part in conditionDepth and has no entry in ifStack, so its End must
      // leave before those are touched.
      if (blocks.back() == Block::WizardLoop) {
        blocks.pop_back();
        continue;
      }
      --conditionDepth;
      if (ifStack.empty() || ifStack.back().a != whileDepth || ifStack.back().b != repeatDepth)
        return Fail(i, "IF conditional closed outside of LOOP scope");
      // Equal depths prove that no While or Repeat opened since this If is still open, so the top
      // of blocks is the If itself and both stacks stay in step.
      ifStack.pop_back();
      blocks.pop_back();
    } else if (cmd == "Break" || cmd == "Continue") {
      // Equal counts mean no While or Repeat is open at this line. A Wizard Loop does not count as
      // a loop here.
      if (repeats_ == untils_ && whiles_ == wends_)
        return Fail(i, cmd + " not allowed outside of LOOP scope");
    } else if (cmd == "While") {
      ++whiles_; ++level; ++whileDepth;
      whileStack.push_back({conditionDepth, repeatDepth});
      blocks.push_back(Block::While);
    } else if (cmd == "Wend") {
      ++wends_; --level; --whileDepth;
      if (whileStack.empty()) return Fail(kCompileBlockCountError, "Too many WEND statements");
      // The test of the top block is needed beside the depths: in While, Wizard Loop, Wend both
      // depths still match, as a Wizard Loop changes neither, and only the open Wizard Loop on top
      // shows the crossing.
      if (blocks.back() != Block::While || whileStack.back().a != conditionDepth ||
          whileStack.back().b != repeatDepth)
        return Fail(i, "WHILE loop closed outside of CONDITIONAL or REPEAT loop scope");
      whileStack.pop_back();
      blocks.pop_back();
    } else if (cmd == "Repeat") {
      ++repeats_; ++level; ++repeatDepth;
      repeatStack.push_back({conditionDepth, whileDepth});
      blocks.push_back(Block::Repeat);
    } else if (cmd == "Until") {
      ++untils_; --level; --repeatDepth;
      if (repeatStack.empty()) return Fail(kCompileBlockCountError, "Too many UNTIL statements");
      if (blocks.back() != Block::Repeat || repeatStack.back().a != conditionDepth ||
          repeatStack.back().b != whileDepth)
        return Fail(i, "REPEAT loop closed outside of CONDITIONAL or WHILE loop scope");
      repeatStack.pop_back();
      blocks.pop_back();
    } else if (cmd == "Label") {
      // level counts every block kind, so a label inside a Wizard Loop is refused too.
      if (level != 0) return Fail(i, "LABEL statements cannot be nested inside loops/conditionals");
    }
  }
  return true;
}

// Catches blocks that are opened but never closed, which StructurePass lets through: If, Wizard
// Loop, End gives ifs_ 2 and ends_ 1, hence insufficient END statements. It must run after that
// pass.
bool Checker::CountChecks() {
  if (ends_ < ifs_) return Fail(kCompileBlockCountError, "Insufficient END statements");
  if (ends_ > ifs_) return Fail(kCompileBlockCountError, "Too many END statements");
  if (wends_ < whiles_) return Fail(kCompileBlockCountError, "Insufficient WEND statements");
  if (wends_ > whiles_) return Fail(kCompileBlockCountError, "Too many WEND statements");
  if (untils_ < repeats_) return Fail(kCompileBlockCountError, "Insufficient UNTIL statements");
  if (untils_ > repeats_) return Fail(kCompileBlockCountError, "Too many UNTIL statements");
  return true;
}

bool Checker::LabelPass() {
  for (int i = 0; i < lines_.Count(); ++i) {
    if (lines_.Command(i) != "Label") continue;
    AnsiString name = P(i, 1);
    // Compared in upper case, so Start and START are the same label and the second one fails.
    if (ScriptLabels.IndexOf(UpperCase(name)) >= 0) return Fail(i, "LABEL re-defined: " + name);
    ScriptLabels.Add(UpperCase(name));
  }
  return true;
}

void Checker::PersistencePass() {
  for (int i = 0; i < lines_.Count(); ++i) {
    if (lines_.Command(i) != "Set Variable") continue;
    AnsiString target = P(i, 1);
    size_t at = target.find(kPersistMarker);
    if (at == AnsiString::npos) continue;
    // Only a name kept in the state file is known before its own line runs.
    if (target.substr(at + strlen(kPersistMarker)) != "TRUE") continue;
    AnsiString name = target.substr(0, at);
    // The test protects values set earlier: NATIVE_ERROR keeps its PROMPT instead of being
    // overwritten with empty text.
    if (!VariableExists(name)) DeclareEmpty(name);
  }
}

// The command's row in the command table holds the rule of this pass.
bool ApplyRule(const TCompileRule& rule, TCompileLine& line) {
  // Parameter number 0 in a rule means the test does not apply to the command.
  if (rule.required != 0 && line.Param(rule.required).empty())
    return line.Fail(rule.requiredMessage != nullptr ? rule.requiredMessage : "Variable required");
  // Declaring comes before the test for defined names, so a name that this same line declares
  // passes that test.
  for (const TDeclaredParam& declared : rule.declares) {
    if (declared.param == 0) continue;
    AnsiString name = line.Param(declared.param);
    if (!declared.whenGiven || !name.empty()) line.Declare(name);
  }
  if (rule.defined != 0) {
    AnsiString name = line.Param(rule.defined);
    if ((!rule.definedWhenGiven || !name.empty()) && !IsVariableDefined(name, false))
      return line.Fail("Variable not defined: " + name);
  }
  return rule.check == nullptr || rule.check(line);
}

bool Checker::CheckLine(int i) {
  const TCommandRow* row = FindCommand(lines_.Command(i));
  // A command without a row in the table has no rule and passes unchecked.
  if (row == nullptr) return true;
  TCompileLine line(lines_, i);
  if (!ApplyRule(row->rule, line)) return Fail(i, line.Failure());
  return true;
}

// Goes strictly by line order and ignores branches: a variable declared at index 5 is known to the
// lines after it, even if its block might not run, but not to a line at index 4.
bool Checker::CommandPass() {
  for (int i = 0; i < lines_.Count(); ++i) {
    if (lines_.Disabled(i)) continue;
    if (!CheckLine(i)) return false;
  }
  return true;
}

// A flag is enough, without a depth count: a block opened inside the loop is itself refused, so
// the first End reached must be the loop's own.
bool Checker::WizardLoopContentPass() {
  bool inside = false;
  for (int i = 0; i < lines_.Count(); ++i) {
    if (lines_.Disabled(i)) continue;
    const AnsiString& cmd = lines_.Command(i);
    if (!inside) {
      inside = cmd == "Wizard Loop";
    } else if (cmd == "End") {
      inside = false;
    } else if (cmd != "Display Dialog" && cmd != "Comment" && cmd != "Ignore") {
      return Fail(i, "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP");
    }
  }
  return true;
}

void DeclareEngineVariables() {
  for (const auto& pair : kValuedDeclarations) SetVariable(pair[0], pair[1], kCompilation);
  for (const char* name : kEmptyDeclarations) SetVariable(name, "", kCompilation);
}

}  // namespace

void TCompileLine::Declare(const AnsiString& name) const { DeclareEmpty(name); }

int CompileScript(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
                  AnsiString& message, const TScriptParameterStore* parameters) {
  // Without this reset a second compile of the same script would report its labels as re-defined.
  ScriptLabels.Clear();
  ClearVariables();
  DeclareEngineVariables();
  message = "Script compiled successfully";

  TScriptLines lines(commands, paramKeys, lineFlags, nullptr, parameters);
  Checker check(lines);
  bool ok = check.StructurePass() && check.CountChecks() && check.LabelPass();
  if (ok) {
    // Has to come before CommandPass, so that a line may use a persisted variable above the Set
    // Variable line that names it.
    check.PersistencePass();
    ok = check.CommandPass() && check.WizardLoopContentPass();
  }
  if (ok) return kCompileSuccess;
  message = check.failure.message;
  return check.failure.result;
}

int CompileScriptEntry(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
                       AnsiString& message, const TScriptParameterStore* parameters) {
  return CompileScript(commands, paramKeys, lineFlags, message, parameters);
}
