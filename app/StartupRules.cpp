/*
 * Turns the raw command line into the fields the start-up reads, and decides where a window goes
 * below the splash and which script lines are dialogs to load early. ParseCommandLine splits the
 * text once and passes the list to the switch, value and property scans; the text without the
 * program name comes from the unsplit line. No state is kept between calls.
 */
#include "app/StartupRules.h"

#include "base/SysUtils.h"

std::string StripProgramName(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine[0] == '"') {
    size_t close = commandLine.find('"', 1);
    // A program name whose quote never closes leaves no arguments.
    if (close == std::string::npos || close + 2 >= commandLine.size()) return std::string();
    // The 2 skips the closing quote and one separator. The length test above keeps substr from a
    // start beyond the end, which would throw.
    return commandLine.substr(close + 2);
  }
  size_t blank = commandLine.find(' ');
  if (blank == std::string::npos) return std::string();
  return commandLine.substr(blank + 1);
}

bool FindCmdLineSwitch(const std::vector<std::string>& params, const std::string& name) {
  const std::string wanted = UpperCase(name);
  for (size_t i = 1; i < params.size(); ++i) {
    const std::string& p = params[i];
    if (p.size() > 1 && (p[0] == '/' || p[0] == '-') && UpperCase(p.substr(1)) == wanted) return true;
  }
  return false;
}

namespace {

// The first argument holding one of the markers, lower-cased, without its first three characters.
std::string ValueArg(const std::vector<std::string>& params, const char* a, const char* b) {
  for (size_t i = 1; i < params.size(); ++i) {
    std::string p = LowerCase(params[i]);
    // The null test on b must come first, as find needs a real string. The first match ends the
    // search even when nothing follows the marker.
    if (p.find(a) != std::string::npos || (b && p.find(b) != std::string::npos))
      return p.size() > 3 ? p.substr(3) : std::string();
  }
  return std::string();
}

}  // namespace

TCommandLine ParseCommandLine(const std::string& commandLine) {
  TCommandLine cl;
  cl.Args = StripProgramName(commandLine);
  cl.Params = SplitCommandLine(commandLine);
  cl.Silent = FindCmdLineSwitch(cl.Params, "s") || FindCmdLineSwitch(cl.Params, "qn");
  cl.Update = FindCmdLineSwitch(cl.Params, "update") || FindCmdLineSwitch(cl.Params, "updatesetup");
  cl.GpoPath = ValueArg(cl.Params, "/g=", nullptr);
  cl.SfxPath = ValueArg(cl.Params, "/m=", nullptr);
  cl.LogPath = ValueArg(cl.Params, "/l=", "-l=");
  cl.MediaPath = ValueArg(cl.Params, "/p=", "-p=");
  for (size_t i = 1; i < cl.Params.size(); ++i) {
    const std::string& p = cl.Params[i];
    if (p.empty() || p[0] == '/' || p[0] == '-') continue;
    // Only the first "=" splits, so c=x=y gives C and x=y. Name and value are pushed together,
    // which keeps the list in pairs.
    size_t eq = p.find('=');
    if (eq == std::string::npos) continue;
    cl.Properties.push_back(UpperCase(p.substr(0, eq)));
    cl.Properties.push_back(p.substr(eq + 1));
  }
  return cl;
}

TWindowPlace PlaceBelowSplash(int splashLeft, int splashTop, int splashWidth, int splashHeight, int screenWidth,
                              int screenHeight, int width, int height) {
  TWindowPlace p{splashLeft + splashWidth / 2 + 50, splashTop + splashHeight + 25};
  if (p.Top > screenHeight - 45 - height) p.Top = screenHeight - 45 - height;
  if (p.Left > screenWidth - 25 - width) p.Left = screenWidth - 25 - width;
  return p;
}

bool IsPreloadDialogLine(const std::vector<std::string>& commands, const std::vector<std::string>& flags,
                         size_t line) {
  // The flag is read only if the list reaches this line, so a short or empty flag list disables
  // nothing beyond its end.
  return line < commands.size() && commands[line] == "Display Dialog" && !(line < flags.size() && flags[line] == "C");
}

int CountPreloadDialogs(const std::vector<std::string>& commands, const std::vector<std::string>& flags) {
  int n = 0;
  for (size_t i = 0; i < commands.size(); ++i)
    if (IsPreloadDialogLine(commands, flags, i)) ++n;
  return n;
}
