// Start-up state of one run: the paths the entry works out (app/setup_main_w32.cpp), and the
// argument splitting every reader of the command line shares. Platform-neutral.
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

// The arguments as the process sees them: blanks (and control characters) separate, double
// quotes group and are dropped. Element 0 is the program.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The file name of a path without its (last) extension: "my.exetool.exe" gives "my.exetool".
std::string FileNameWithoutExtension(const std::string& path);
