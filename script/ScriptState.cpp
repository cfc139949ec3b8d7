/*
 * Storage for the interpreter state that the run phases and command code share, with one helper
 * that adds text to the run's property list.
 */
#include "script/ScriptState.h"

TStringList ScriptLabels;
TStringList LoopStack;
TStringList ShortcutPinList;
TStringList SavedShortcutPinList;
TStringList AppUserModelIdList;
TStringList AdvertisedShortcutList;
TStringList AdvertisedFileTypeList;
TStringList PersistedVariableNames;
int32_t UrlMonReceiveTimeout = 10;

#ifndef _WIN32
// On Windows the registry layer (core/uRegEx_w32.cpp) defines it.
AnsiString PackagePlatform;
#endif
AnsiString DataMarkerName;
AnsiString RootDir;
AnsiString ScriptMsiPath;
AnsiString AppliedOverrideCache;
bool SkipFinalStateSave = false;
bool FullStateSave = false;
bool HeaderScanMode = false;
AnsiString SingleInstanceMarker;

TStringList* RunPropertyList = nullptr;
TStringList* AcquiredMediaList = nullptr;

void AppendRunProperty(const AnsiString& text) {
  // Creates the list on demand, so a call before a run or after FinishRun still works.
  if (RunPropertyList == nullptr) RunPropertyList = new TStringList;
  AnsiString encoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the pair is encoded: a, CR, LF, b becomes a$NEWLINE$b, while a lone CR or LF is copied
    // as it is.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      encoded += "$NEWLINE$";
      ++i;
    } else {
      encoded += text[i];
    }
  }
  RunPropertyList->Add(encoded);
}
