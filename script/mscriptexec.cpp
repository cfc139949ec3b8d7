// Interpreter module state and the compiled-script model.
#include "script/mscriptexec.h"

#include <cstdlib>

TStringList* ScriptCommands = nullptr;
TStringList* ScriptParamKeys = nullptr;
TStringList* ScriptParamList = nullptr;
TStringList* ScriptLineFlags = nullptr;
TStringList* ScriptLineMedia = nullptr;
TStringList* PluginCommandList = nullptr;
TScriptParameterStore* ScriptLineParameters = nullptr;

// Created by this module's initialisation once the string list lands in the base layer.
TStringList* CommandLineProperties = nullptr;
TStringList* MediaSecrets = nullptr;
TStringList* ComponentSizes = nullptr;
TStringList* MediaFileMap = nullptr;
TStringList* CommandHeaders = nullptr;
TStringList* CompilerConstants = nullptr;
TStringList* ScriptSourceRefs = nullptr;
TStringList* InstallFileTable = nullptr;

std::string ProductCode;
std::string ProductTitle;
std::string OriginalTitle;
std::string ArpPublisher;
std::string ArpContact;
std::string ArpHelpLink;
std::string ArpUrlUpdateInfo;
std::string ArpComments;
std::string ProductVersion;
int CacheMode = 0;
std::string RevisionCode;
bool AskSetupLanguage = false;
std::string DefaultLanguage;
int64_t MediaCodePage = 0;
int64_t NativeProgressTotal = 0;

bool SilentMode = false;
std::string LogFilePath;
std::string CommandLineArgs;
std::string SfxPathArg;
std::string GpoPathArg;
std::string CaptionTitle;
bool CaptionTitleOnly = false;
int ExitCode = 0;

TScriptParameterStore::TScriptParameterStore() = default;
TScriptParameterStore::~TScriptParameterStore() { Clear(); }
void TScriptParameterStore::Add(TStringList* list) { lists_.push_back(list); }
void TScriptParameterStore::Clear() { lists_.clear(); }

void RunScript(TStringList*, TStringList*, TStringList*, TStringList*, TScriptParameterStore*,
               const TScriptLineCallback&, const std::string&) {}

std::string GetLineParameter(const TScriptParameterStore*, const std::string&, int) { return {}; }

std::string ExpandCompilerConstants(const std::string& text) { return text; }

