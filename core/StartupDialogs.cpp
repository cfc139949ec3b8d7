// Stand-ins until the dialog runtime lands: no dialog is loaded, and LoadDialog says so. A script
// that shows dialogs cannot run without the interpreter, which reports that itself.
#include "core/StartupDialogs.h"

void InitDialogs(const std::string&) {}

bool LoadDialog(const std::string&, const std::string&) { return false; }
