// Start-up state of one run: the paths the entry works out, and the command line's switches,
// values and properties. The command-line rules are platform-neutral; the entry itself is in
// setup_main_w32.cpp.
#pragma once

#include <string>
#include <vector>

// Paths, each with a trailing "\" where it names a folder.
extern std::string ExeDir;
extern std::string ExeBaseName;
extern std::string StartupTempDir;
extern std::string SetupTempDir;
extern std::string ResourceArchivePath;
extern std::string SupportDir;
extern std::string DataDir;
extern std::string SetupDataDir;
extern std::string MediaPathArg;  // "/p=" or "-p="
extern int PreloadDialogCount;

// The command line as the start-up reads it.
struct TCommandLine {
  std::string Args;                     // the raw command line without the program name
  std::vector<std::string> Params;      // argument 0 (the program) and the arguments
  bool Silent = false;                  // "s" or "qn"
  bool Update = false;                  // "update" or "updatesetup"
  std::string GpoPath, SfxPath, LogPath, MediaPath;  // "/g=", "/m=", "/l=", "/p=" (lower-cased)
  std::vector<std::string> Properties;  // NAME (upper-cased), VALUE, ...
};

// The arguments as the process sees them: blanks (and control characters) separate, double
// quotes group and are dropped. Element 0 is the program.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The command line without the program name: a leading quoted name with its closing quote and
// the one character after it, else everything up to and including the first blank.
std::string StripProgramName(const std::string& commandLine);
// True when an argument (not the program) is "/" or "-" followed by `name`, without case.
bool FindCmdLineSwitch(const std::vector<std::string>& params, const std::string& name);
TCommandLine ParseCommandLine(const std::string& commandLine);

// The file name of a path without its (last) extension: "my.exetool.exe" gives "my.exetool".
std::string FileNameWithoutExtension(const std::string& path);

std::string AsciiLower(std::string s);
std::string AsciiUpper(std::string s);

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
