// Command rows of the family "Files, folders and text files".
#pragma once

#include "script/commands/CommandRow.h"

TCommandRows FilesCommands();
