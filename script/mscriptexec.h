// The script interpreter: compiled-script model, setup information and the run entry.
//
// The payload reader fills the compiled-script lists and the setup information below; the
// program entry then calls RunScript once. Everything here is platform-neutral.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ComponentModel.h"  // ComponentSizes
#include "core/EngineMessages.h"  // CaptionTitle, CaptionTitleOnly
#include "core/OsFunctions.h"  // StarredNamePart, StarredNumberPart
#include "core/TraceLog.h"  // LogFilePath

class TStringList;

// An ordered collection of flat parameter lists: a line's key followed by that line's values.
// The store owns the lists it holds.
class TScriptParameterStore {
 public:
  TScriptParameterStore();
  ~TScriptParameterStore();
  TScriptParameterStore(const TScriptParameterStore&) = delete;
  TScriptParameterStore& operator=(const TScriptParameterStore&) = delete;

  void Add(TStringList* list);  // takes ownership
  int Count() const { return static_cast<int>(lists_.size()); }
  TStringList* Lists(int index) const { return lists_.at(static_cast<size_t>(index)); }
  void Clear();
  // Position of the first entry of list `index` equal to `text` without case (IndexOf), -1 when
  // none. Every parameter read looks up its line's key, so the positions are indexed once per
  // list instead of scanning the whole store on each read.
  int IndexOf(int index, const std::string& text) const;

 private:
  struct TIndex {
    int count = -1;  // the list's count when the index was built
    std::unordered_map<std::string, int> first;
  };
  mutable std::vector<TIndex> indexes_;
  std::vector<TStringList*> lists_;
};

// ---- Compiled script. Created by the payload reader, freed by the entry after the run.
extern TStringList* ScriptCommands;    // command name of each line (compared with case)
extern TStringList* ScriptParamKeys;   // parameter key (a GUID text) of each line
extern TStringList* ScriptParamList;   // the flat parameter store as read
extern TStringList* ScriptLineFlags;   // "C" = disabled line; may be null or longer than the script
extern TStringList* ScriptLineMedia;   // media folder of each line
extern TStringList* PluginCommandList; // command names served by plug-in DLLs
extern TScriptParameterStore* ScriptLineParameters;

// ---- Lists created empty by this module's initialisation; the reader and the entry append.
// ComponentSizes lives with the component model (core/ComponentModel.h).
extern TStringList* MediaSecrets;           // media name, scrambled secret, ...
extern TStringList* MediaFileMap;           // media name, file, target folder, ...
extern TStringList* CommandHeaders;         // 8-digit hex header, line index, ...
extern TStringList* CompilerConstants;      // NAME, VALUE, ...
extern TStringList* ScriptSourceRefs;       // per line: source file "*" line number
extern TStringList* InstallFileTable;       // header "NEWHEADER" then media file, subfolder pairs

// ---- Setup information lines of the payload.
extern std::string ProductCode;
extern std::string ProductTitle;
extern std::string OriginalTitle;
extern std::string ArpPublisher;
extern std::string ArpContact;
extern std::string ArpHelpLink;
extern std::string ArpUrlUpdateInfo;
extern std::string ArpComments;
extern std::string ProductVersion;
extern int CacheMode;
extern std::string RevisionCode;
extern bool AskSetupLanguage;
extern std::string DefaultLanguage;
extern int64_t MediaCodePage;
extern int64_t NativeProgressTotal;

// ---- Run settings; the entry sets them from the command line. SilentMode and
// CommandLineProperties live with the variable store (core/VariableManager.h), LogFilePath with
// the trace log, CaptionTitle and CaptionTitleOnly with the engine messages.
extern std::string CommandLineArgs;
extern std::string SfxPathArg;
extern std::string GpoPathArg;

// The process exit code the entry ends with (0 unless the run or the start-up set it).
extern int ExitCode;

// Called before each executed line with the 1-based position; false ends the run.
using TScriptLineCallback = std::function<bool(int position)>;

// Runs the whole compiled script, then tidies the engine cache. The package path is
// SupportDir + ExeBaseName + ".msi".
void RunScript(TStringList* commands, TStringList* paramKeys, TStringList* lineFlags,
               TStringList* lineMedia, TScriptParameterStore* parameters,
               const TScriptLineCallback& lineCallback, const std::string& packagePath);


// Entry n of the first list that holds key, counted from the key (n = 0 gives the key).
// Empty text when no list holds the key; a position past the list's end raises a list-index error.
std::string GetLineParameter(const TScriptParameterStore* store, const std::string& key, int n);

// Replaces #NAME# by the build-time constants of CompilerConstants (names without case),
// repeated until the text stops changing.
std::string ExpandCompilerConstants(const std::string& text);

// Parts of a ScriptSourceRefs entry "file.ext*number": the file name without extension,
// and the number (0 when absent or not a number).
