#include "script/CompileScript.h"

#include <cstring>
#include <vector>

#include "core/VariableManager.h"
#include "core/mEval.h"
#include "script/ScriptModel.h"
#include "script/ScriptState.h"

namespace {

const char* const kCompilation = "Compilation";
const char* const kPersistMarker = "$QORV$QORV$";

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

struct Failure {
  int result;
  AnsiString message;
};

void Declare(const AnsiString& name) { SetVariable(UpperCase(name), "", kCompilation); }

// Block kinds, so that an End knows whether it closes a Wizard Loop or an If.
enum class Block { If, WizardLoop, While, Repeat };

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
  bool Fail(int result, const AnsiString& message) {
    failure = {result, message};
    return false;
  }
  bool CheckLine(int line);
  AnsiString P(int line, int n) const { return lines_.Param(line, n); }

  const TScriptLines& lines_;
  int ifs_ = 0, ends_ = 0, whiles_ = 0, wends_ = 0, repeats_ = 0, untils_ = 0;
};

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
      if (blocks.back() == Block::WizardLoop) {
        blocks.pop_back();
        continue;
      }
      --conditionDepth;
      if (ifStack.empty() || ifStack.back().a != whileDepth || ifStack.back().b != repeatDepth)
        return Fail(i, "IF conditional closed outside of LOOP scope");
      ifStack.pop_back();
      blocks.pop_back();
    } else if (cmd == "Break" || cmd == "Continue") {
      if (repeats_ == untils_ && whiles_ == wends_)
        return Fail(i, cmd + " not allowed outside of LOOP scope");
    } else if (cmd == "While") {
      ++whiles_; ++level; ++whileDepth;
      whileStack.push_back({conditionDepth, repeatDepth});
      blocks.push_back(Block::While);
    } else if (cmd == "Wend") {
      ++wends_; --level; --whileDepth;
      if (whileStack.empty()) return Fail(kCompileBlockCountError, "Too many WEND statements");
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
      if (level != 0) return Fail(i, "LABEL statements cannot be nested inside loops/conditionals");
    }
  }
  return true;
}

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
    if (!VariableExists(name)) Declare(name);
  }
}

// The commands whose only check is to declare one result parameter.
struct DeclareRule {
  const char* command;
  int param;
  bool onlyWhenNotEmpty;
};
const DeclareRule kDeclareRules[] = {
    {"Get Folder Location", 1, false},   {"Mathematics", 4, false},
    {"Get INI File Settings", 1, false}, {"Extract 7Zip Archive", 3, false},
    {"Run Light Mode Setup", 2, false},  {"Read from Text File", 2, false},
    {"Read from Text File", 3, false},   {"Parse String", 3, false},
    {"Parse String", 4, false},          {"Check File Version", 1, false},
    {"Get System Settings", 1, false},   {"Get OS or SP Level", 1, false},
    {"Read Registry", 1, false},         {"Check Registry", 1, false},
    {"Does File/Folder Exist", 1, false}, {"Localization Variable", 1, false},
    {"Get Temporary File", 1, false},    {"Get IIS Property", 1, false},
    {"Get IIS Site List", 1, false},     {"Run Program", 4, true},
    {"Run Program As", 8, true},         {"Get File Version", 2, false},
    {"Get Environment", 2, false},       {"Get IIS Site Index", 2, false},
    {"MessageBox", 5, true},             {"Check Service", 3, true},
    {"Register Library", 3, true},       {"Check Process", 2, true},
    {"Terminate Process", 2, true},      {"Apply Changes", 2, true},
    {"Get Component State", 2, true},    {"Get Component Space", 2, true},
    {"Apply Patch", 1, true},            {"IIS Anonymous User", 1, true},
};

bool HasIllegalFileNameChar(const AnsiString& name) {
  return name.find_first_of("\\/:*?\"<>|") != AnsiString::npos;
}

AnsiString FileNamePart(const AnsiString& path) {
  size_t at = path.find_last_of("\\:");
  return at == AnsiString::npos ? path : path.substr(at + 1);
}

bool Checker::CheckLine(int i) {
  const AnsiString& cmd = lines_.Command(i);
  const AnsiString notDefined = "Variable not defined: ";

  for (const DeclareRule& rule : kDeclareRules) {
    if (cmd != rule.command) continue;
    AnsiString name = P(i, rule.param);
    if (!rule.onlyWhenNotEmpty || !name.empty()) Declare(name);
  }

  if (cmd == "Web Media Block") {
    AnsiString name = P(i, 1);
    if (!name.empty() && P(i, 2).empty())
      return Fail(i, "Web Media Block must have at least one download URL");
    if (HasIllegalFileNameChar(FileNamePart(name)))
      return Fail(i, "Web Media Block name must be a legal file name");
  } else if (cmd == "Is MSI Setup Installed" || cmd == "Find All Files" ||
             cmd == "Check Disk Space") {
    int p = cmd == "Is MSI Setup Installed" ? 2 : cmd == "Find All Files" ? 4 : 1;
    if (P(i, p).empty()) return Fail(i, "Variable required");
    Declare(P(i, p));
  } else if (cmd == "Delete Files") {
    if (!TextToBool(P(i, 3)) && !TextToBool(P(i, 4)))
      return Fail(i, "At least one delete mode must be selected");
  } else if (cmd == "Install Files") {
    if (P(i, 3).empty())
      return Fail(i,
                  "A target folder must be specified for files that are being installed.\r"
                  "The value $TARGETDIR$ represents the destination folder chosen by the user.");
  } else if (cmd == "Convert Path" || cmd == "Convert Case" || cmd == "Extract Path" ||
             cmd == "Replace String") {
    AnsiString name = P(i, 1);
    if (!IsVariableDefined(name, false)) return Fail(i, notDefined + name);
  } else if (cmd == "Evaluate Expression") {
    Declare(P(i, 2));
    if (!CheckExpressionSyntax(P(i, 1)))
      return Fail(i,
                  "Syntax error in expression. Please review the help topic \"Evaluate "
                  "Expression\" for the correct syntax.");
  } else if (cmd == "Set Variable") {
    AnsiString name = P(i, 1);
    size_t at = name.find(kPersistMarker);
    if (at != AnsiString::npos) name.erase(at);
    Declare(name);
  } else if (cmd == "GoTo Label") {
    AnsiString name = P(i, 1);
    if (ScriptLabels.IndexOf(UpperCase(name)) < 0) return Fail(i, "LABEL undefined: " + name);
  } else if (cmd == "If" || cmd == "Else If" || cmd == "While" || cmd == "Until") {
    AnsiString left = P(i, 1);
    if (left.empty()) return Fail(i, "Variable required");
    if (P(i, 2) != "5") {
      AnsiString right = P(i, 3);
      if (!IsVariableDefined(right, true)) return Fail(i, notDefined + right);
      if (!IsVariableDefined(left, false)) return Fail(i, notDefined + left);
    }
  } else if (cmd == "Display Dialog") {
    if (P(i, 1).empty()) return Fail(i, "Dialog name not specified");
    if (!P(i, 2).empty()) Declare(P(i, 2));
    AnsiString condition = P(i, 4);
    if (!condition.empty() && !IsVariableDefined(condition, false))
      return Fail(i, notDefined + condition);
  }
  return true;
}

bool Checker::CommandPass() {
  for (int i = 0; i < lines_.Count(); ++i) {
    if (lines_.Disabled(i)) continue;
    if (!CheckLine(i)) return false;
  }
  return true;
}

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

int CompileScript(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
                  AnsiString& message, const TScriptParameterStore* parameters) {
  ScriptLabels.Clear();
  ClearVariables();
  DeclareEngineVariables();
  message = "Script compiled successfully";

  TScriptLines lines(commands, paramKeys, lineFlags, nullptr, parameters);
  Checker check(lines);
  bool ok = check.StructurePass() && check.CountChecks() && check.LabelPass();
  if (ok) {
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
