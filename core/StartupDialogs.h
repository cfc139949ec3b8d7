// What the start-up calls of the dialog runtime to pre-load the wizard dialogs. The runtime
// (dialogs/uDlgAPI_w32.cpp) defines these.
#pragma once

#include <string>

// Sets the folder of the dialog files (the support folder).
void InitDialogs(const std::string& dialogFolder);
// Loads a dialog file hidden into its own wizard form, kept under `key`. A missing or unreadable
// dialog or rule file raises.
bool LoadDialog(const std::string& key, const std::string& dialogFile);
