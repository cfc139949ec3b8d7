// The Windows Installer driver's rules that need no system: the property queue's shape, the
// reserved property names, the installer command line, the property file, the progress
// arithmetic of the UI handler.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Classes.h"
#include "base/SysUtils.h"

// Names and values in step; values keep "$NEWLINE$".
struct TMsiPropertyQueue {
  TStringList Names, Values;
};
// Hands the queue over and empties it (null when nothing was queued since the last take).
std::unique_ptr<TMsiPropertyQueue> TakePackagePropertyQueue();

// The property value as the package's Property table receives it: "$NEWLINE$" back to CR LF,
// single quotes as "$QUOTE$".
AnsiString PackagePropertyText(const AnsiString& queued);

// A name the installer itself owns (case ignored; the empty name counts).
bool IsReservedMsiProperty(const AnsiString& name);

// Variables expanded, doubled backslashes made single, a UNC lead kept.
AnsiString NormalizePropertyValue(const AnsiString& value);

// The parent of the data folder with a trailing backslash and without its drive part.
AnsiString MediaDirOf(const AnsiString& dataDir);

// Property file: three-line records NAME, VALUE, "$ex", CR LF ended.
struct TMsiPropertyFileInputs {
  bool patch = false;
  bool install = true;  // MsiInstallFlag
  AnsiString dataDir, patchSourceDir, mediaDir;
  TStringList properties, variables;  // NAME, VALUE, ... each
};
struct TMsiPropertyFileResult {
  AnsiString text;
  bool silentSeen = false, silent = false;
  bool titleSeen = false;
  AnsiString title;
};
// pathExists answers whether a value names an existing file or folder (removal rule).
TMsiPropertyFileResult BuildMsiPropertyFile(const TMsiPropertyFileInputs& in,
                                            bool (*pathExists)(const AnsiString& path));

enum class TMsiMode { Install, Patch, Remove };

struct TMsiCommandInputs {
  TMsiMode mode = TMsiMode::Install;
  bool installed = false;        // the product state is 5
  bool advertiseMarker = false;  // "__ad" in the product's engine cache folder
  bool advertise = false;
  bool allUsers = false;         // ALLUSERS reads exactly "TRUE"
  bool disableRollback = false;
  bool disableRestartManager = false;
  bool quoteSourceList = false;  // the package folder's short form holds a blank or is missing
  bool quoteFolders = false;     // the folders were replaced by their short forms
  AnsiString targetDir, dataDir, packageFolder, mediaDir, patchSourceDir;
};
AnsiString BuildMsiCommandLine(const TMsiCommandInputs& in);
// MsiDataDir + ";" + MsiPackageFolder, quoted when either flag asks.
AnsiString MsiSourceList(const TMsiCommandInputs& in);

// The UI handler's progress state (lives for the process).
struct TMsiProgressState {
  AnsiString text;
  int64_t position = 0, minimum = 0, maximum = 0;
  int32_t step = 0, direction = 1;
};
// "1: a 2: b 3: c 4: d": up to four fields in the order they stand; digit runs saturate.
void ParseProgressFields(const char* text, int64_t fields[4]);
void ApplyProgressMessage(TMsiProgressState& state, const char* text);
// Action start: the text after the first "." and the character behind it (whole without ".").
AnsiString ActionStartText(const AnsiString& message);

// "." -> ".." -> "..." -> "." (the busy retry's progress text tail).
AnsiString NextBusyDots(const AnsiString& dots);

// A text whose first "." is its last character loses it.
AnsiString DropSinglePeriod(const AnsiString& text);

// 1, 2, 0 or -1 from the thread's outcome.
int MsiApplyResult(bool cancelled, bool failed, bool rebootNeeded);

// Installer result r: 1641 and 3010 ask for a reboot, other non-zero values fail.
inline bool MsiNeedsReboot(uint32_t r) { return r == 1641 || r == 3010; }
inline bool MsiFailedResult(uint32_t r) { return r != 0 && !MsiNeedsReboot(r); }

// Template summary property switched to platform ("Win32", "ia64", "x64"); replaced tells
// whether the platform part changed (or the platform is none of the three).
AnsiString SwitchTemplatePlatform(const AnsiString& templ, const AnsiString& platform,
                                  bool& replaced);
// The Component.Attributes of a component for the platform.
int32_t ComponentAttributesFor(int32_t attributes, const AnsiString& platform);

// Source list repair: LastUsedSource keeps up to its last ";" and gets the package folder.
AnsiString RepairedLastUsedSource(const AnsiString& value, const AnsiString& packageFolder);
// The first free Net index: the largest whole-number name plus 1, at least 1.
int NextNetSourceIndex(const TStringList& valueNames);

// Header written into the setup log before the installer's own log.
struct TMsiLogHeader {
  AnsiString title, when, packagePath, productCode, dataDir, mediaDir, packageFolder;
  TStringList variables, properties;  // pairs
};
TStringList BuildMsiLogHeader(const TMsiLogHeader& h);
