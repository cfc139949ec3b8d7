/*
 * Holds the start-up paths as plain globals and cuts a command line into arguments with a single
 * quote toggle, so blanks inside quotes stay part of an argument.
 */
#include "core/SetupEntry.h"

#include "core/FileUtils.h"

std::string ExeDir;
std::string ExeBaseName;
std::string StartupTempDir;
std::string SetupTempDir;
std::string ResourceArchivePath;
std::string SupportDir;
std::string DataDir;
std::string SetupDataDir;
std::string MediaPathArg;
int PreloadDialogCount = 0;

std::string FileNameWithoutExtension(const std::string& path) { return ChangeFileExt(ExtractFileName(path), ""); }

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> params;
  size_t i = 0, n = commandLine.size();
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (true) {
    while (i < n && blank(commandLine[i])) ++i;
    if (i >= n) break;
    std::string param;
    bool quoted = false;
    while (i < n && (quoted || !blank(commandLine[i]))) {
      // Quotes may open and close in mid-word: a"b c"d gives "ab cd", a bare "" gives an empty
      // argument, and an unclosed quote runs to the end.
      if (commandLine[i] == '"')
        quoted = !quoted;
      else
        param += commandLine[i];
      ++i;
    }
    params.push_back(param);
  }
  return params;
}
