// What the start-up calls of the dialog runtime to pre-load the wizard dialogs. The runtime
// defines these; until it does, the definitions in StartupDialogs.cpp load nothing.
#pragma once

#include <string>

// Sets the folder of the dialog files (the support folder).
void InitDialogs(const std::string& dialogFolder);
// Loads a dialog file hidden into its own wizard form, kept under `key`. False when nothing was
// loaded.
bool LoadDialog(const std::string& key, const std::string& dialogFile);
