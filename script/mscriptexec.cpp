// Interpreter module state and the compiled-script model.
#include "script/mscriptexec.h"

#include <cstdlib>

#include "base/Classes.h"
#include "base/SysUtils.h"

TStringList* ScriptCommands = nullptr;
TStringList* ScriptParamKeys = nullptr;
TStringList* ScriptParamList = nullptr;
TStringList* ScriptLineFlags = nullptr;
TStringList* ScriptLineMedia = nullptr;
TStringList* PluginCommandList = nullptr;
TScriptParameterStore* ScriptLineParameters = nullptr;

// These exist for the whole process: the payload reader and the entry append to them.
TStringList* MediaSecrets = new TStringList;
TStringList* MediaFileMap = new TStringList;
TStringList* CommandHeaders = new TStringList;
TStringList* CompilerConstants = new TStringList;
TStringList* ScriptSourceRefs = new TStringList;
TStringList* InstallFileTable = new TStringList;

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
// NativeProgressTotal belongs to the native engine (backends/native/NativeEngine.cpp).

std::string CommandLineArgs;
std::string SfxPathArg;
std::string GpoPathArg;
int ExitCode = 0;

TScriptParameterStore::TScriptParameterStore() = default;
TScriptParameterStore::~TScriptParameterStore() { Clear(); }
void TScriptParameterStore::Add(TStringList* list) { lists_.push_back(list); }
void TScriptParameterStore::Clear() {
  for (TStringList* list : lists_) delete list;
  lists_.clear();
  indexes_.clear();
}

int TScriptParameterStore::IndexOf(int index, const std::string& text) const {
  const TStringList* list = Lists(index);
  if (list == nullptr) return -1;
  if (indexes_.size() < lists_.size()) indexes_.resize(lists_.size());
  TIndex& ix = indexes_[static_cast<size_t>(index)];
  auto lookup = [&]() -> int {
    auto found = ix.first.find(UpperCase(text));
    return found == ix.first.end() ? -1 : found->second;
  };
  // The lists are filled before the run reads them; a list that changed since gets a new index,
  // and a hit is checked against the entry itself.
  int p = ix.count == list->Count() ? lookup() : -2;
  if (p == -2 || (p >= 0 && !SameText(list->Get(p), text))) {
    ix.first.clear();
    ix.count = list->Count();
    for (int i = 0; i < ix.count; ++i) ix.first.emplace(UpperCase(list->Get(i)), i);
    p = lookup();
  }
  return p;
}

std::string GetLineParameter(const TScriptParameterStore* store, const std::string& key, int n) {
  if (store == nullptr) return {};
  for (int i = 0; i < store->Count(); ++i) {
    const TStringList* list = store->Lists(i);
    if (list == nullptr) continue;
    // The key is a GUID text; the class library's IndexOf ignores case, and so does this.
    int p = store->IndexOf(i, key);
    if (p >= 0) return list->Get(p + n);
  }
  return {};
}

namespace {
// A constant whose value refers to itself would grow forever; stop well past any real nesting.
constexpr int kMaxConstantNesting = 64;

std::string ReplaceAllNoCase(const std::string& text, const std::string& pattern,
                             const std::string& value) {
  if (pattern.empty()) return text;
  const std::string upperText = UpperCase(text);
  const std::string upperPattern = UpperCase(pattern);
  std::string out;
  size_t from = 0;
  for (;;) {
    size_t at = upperText.find(upperPattern, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += value;
    from = at + pattern.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string ExpandConstantsAt(const std::string& text, int depth) {
  if (text.find('#') == std::string::npos) return text;
  std::string result = text;
  for (int i = 0; i + 1 < CompilerConstants->Count(); i += 2)
    result = ReplaceAllNoCase(result, "#" + CompilerConstants->Get(i) + "#",
                              CompilerConstants->Get(i + 1));
  if (result.find('#') != std::string::npos && result != text && depth < kMaxConstantNesting)
    return ExpandConstantsAt(result, depth + 1);
  return result;
}
}  // namespace

std::string ExpandCompilerConstants(const std::string& text) { return ExpandConstantsAt(text, 0); }

