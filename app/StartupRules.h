// The entry's own rules, platform-neutral: the command line's switches, values and properties,
// the place of the preparation window below the splash, and which dialogs are pre-loaded.
#pragma once

#include <string>
#include <vector>

#include "core/SetupEntry.h"

// The command line as the start-up reads it.
struct TCommandLine {
  std::string Args;                     // the raw command line without the program name
  std::vector<std::string> Params;      // argument 0 (the program) and the arguments
  bool Silent = false;                  // "s" or "qn"
  bool Update = false;                  // "update" or "updatesetup"
  std::string GpoPath, SfxPath, LogPath, MediaPath;  // "/g=", "/m=", "/l=", "/p=" (lower-cased)
  std::vector<std::string> Properties;  // NAME (upper-cased), VALUE, ...
};

// The command line without the program name: a leading quoted name with its closing quote and
// the one character after it, else everything up to and including the first blank.
std::string StripProgramName(const std::string& commandLine);
// True when an argument (not the program) is "/" or "-" followed by `name`, without case.
bool FindCmdLineSwitch(const std::vector<std::string>& params, const std::string& name);
TCommandLine ParseCommandLine(const std::string& commandLine);

// Place of the preparation window below a splash window: left of the splash's middle + 50,
// 25 below its bottom, pulled back inside the screen's right and bottom margins.
struct TWindowPlace {
  int Left, Top;
};
TWindowPlace PlaceBelowSplash(int splashLeft, int splashTop, int splashWidth, int splashHeight, int screenWidth,
                              int screenHeight, int width, int height);

// Number of enabled "Display Dialog" lines (command compared with case, flag not "C").
int CountPreloadDialogs(const std::vector<std::string>& commands, const std::vector<std::string>& flags);
bool IsPreloadDialogLine(const std::vector<std::string>& commands, const std::vector<std::string>& flags, size_t line);
