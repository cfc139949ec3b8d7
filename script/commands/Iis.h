// Command rows of the family "IIS sites and virtual folders".
#pragma once

#include "backends/iis/IisAdmin.h"
#include "script/commands/CommandRow.h"

class TCommandContext;

TCommandRows IisCommands();

// The settings "Create IIS Site" hands on, parameter n to argument n; raises when a number
// parameter is not a number.
TIisSiteSettings IisSiteSettingsOf(const TCommandContext& ctx);
// The settings "Create Virtual Folder" hands on, and the ASP.NET version to register it for
// afterwards ("0": none).
TIisFolderSettings IisFolderSettingsOf(const TCommandContext& ctx, AnsiString& aspNetVersion);
// The ASP.NET registration tool of a version ("1", "2", "3" or a framework folder name) and
// its parameters for the folder of a site (empty folder: the site's root).
AnsiString AspNetRegistrationTool(const AnsiString& windowsFolder, const AnsiString& version);
AnsiString AspNetRegistrationParameters(const AnsiString& site, const AnsiString& folder);
