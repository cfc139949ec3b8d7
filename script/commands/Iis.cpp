/*
 * Runs the script commands that query and change IIS sites and virtual folders. Each handler first
 * calls TargetHost, which copies the script's IISHOST variable into the global IISMachineName, and
 * then passes the line's parameters to the IIS backend. Queries store their answer in a script
 * variable, while changes run inside Quietly and report nothing. Creating a virtual folder can
 * also start the ASP.NET registration tool for the new folder.
 */
#include "script/commands/Iis.h"

#include "backends/iis/IisAdmin.h"
#include "core/VariableManager.h"
#include "script/commands/CommandContext.h"
#include "script/commands/DotNet.h"
#include "script/commands/FileQueries.h"

namespace {

// Every IIS command addresses the host the script names.
void TargetHost() { IISMachineName = GetVariable("IISHOST"); }

int PathInt(const TCommandContext& ctx, int n) { return StrToInt(ctx.Path(n)); }
bool PathFlag(const TCommandContext& ctx, int n) { return TextToBool(ctx.Path(n)); }
AnsiString LocalizedPath(const TCommandContext& ctx, int n, int slot) {
  return NormalizePath(ctx.Translated(n, slot));
}

// Only the first bar splits: "1|a|b" gives "1" and "a|b". Without a bar, head is the whole text
// and rest is empty.
void SplitAtBar(const AnsiString& text, AnsiString& head, AnsiString& rest) {
  const size_t bar = text.find('|');
  head = text.substr(0, bar);
  rest = bar == AnsiString::npos ? AnsiString() : text.substr(bar + 1);
}

// The commands that change IIS tell the script nothing of a failure (it reads back with the
// query commands): their bodies run through this, which swallows every error.
template <typename F>
TFlow Quietly(F&& body) {
  try {
    body();
  } catch (...) {  // see above: one answer for every failure
  }
  return TFlow::Next;
}

TFlow DoGetIisSiteList(TCommandContext& ctx) {
  TargetHost();
  // Not wrapped in Quietly, so an exception from this query goes on to the caller.
  ctx.SetNamedResult(1, IISGetSiteList());
  return TFlow::Next;
}

TFlow DoGetIisSiteIndex(TCommandContext& ctx) {
  TargetHost();
  const AnsiString comment = LocalizedPath(ctx, 1, 1);
  ctx.SetNamedResult(2, IntToStr(IISGetSiteIndex(comment)));
  return TFlow::Next;
}

TFlow DoGetIisProperty(TCommandContext& ctx) {
  TargetHost();
  TRedirectionOff redirection;
  const bool siteLevel = PathFlag(ctx, 1);
  const int site = PathInt(ctx, 3);
  AnsiString value;
  try {
    // A return of 0 and an exception give the script the same text.
    if (IISGetProperty(site, siteLevel, ctx.Path(4), ctx.Path(5), value) == 0) value = "!ERROR!";
  } catch (...) {  // a failure of any kind reads as the error answer
    value = "!ERROR!";
  }
  ctx.SetNamedResult(6, value);
  return TFlow::Next;
}

TFlow DoSetIisProperty(TCommandContext& ctx) {
  TargetHost();
  // Declared outside the body, so it lasts through the backend call and is undone after a
  // swallowed error too.
  TRedirectionOff redirection;
  return Quietly([&] {
    IISSetProperty(PathInt(ctx, 3), PathFlag(ctx, 1), ctx.Path(4), ctx.Path(5), ctx.Path(6));
  });
}

TFlow DoCreateIisSite(TCommandContext& ctx) {
  TargetHost();
  // The settings are built inside the body on purpose: a number parameter that is no number raises
  // there, so no site is created and the script goes on.
  return Quietly([&] { IISCreateSite(IisSiteSettingsOf(ctx)); });
}

TFlow DoCreateVirtualFolder(TCommandContext& ctx) {
  TargetHost();
  TRedirectionOff redirection;
  return Quietly([&] {
    AnsiString aspNet;
    const TIisFolderSettings folder = IisFolderSettingsOf(ctx, aspNet);
    // Leaves only the body; the command still answers TFlow::Next. The tool runs only when the
    // folder was created and a version was asked for. aspNet is filled by IisFolderSettingsOf, so
    // that call must come first.
    if (IISCreateVirtualFolder(folder) == 0 || aspNet == "0") return;
    TDotNetSystem& system = DotNetSystem();
    const AnsiString tool = AspNetRegistrationTool(system.WindowsFolder(), aspNet);
    system.RunTool(tool, AspNetRegistrationParameters(ctx.Path(18), folder.folder),
                   ExtractFilePath(tool));
  });
}

TFlow DoDeleteIisSite(TCommandContext& ctx) {
  TargetHost();
  // The number is read before the backend is called, so a bad one deletes nothing.
  return Quietly([&] { IISDeleteSite(PathInt(ctx, 1)); });
}

TFlow DoDeleteVirtualFolder(TCommandContext& ctx) {
  TargetHost();
  TRedirectionOff redirection;
  return Quietly([&] { IISDeleteVirtualFolder(PathInt(ctx, 1), ctx.Path(2)); });
}

TFlow DoControlIisSite(TCommandContext& ctx) {
  TargetHost();
  return Quietly([&] { IISControlSite(PathInt(ctx, 1), PathInt(ctx, 2)); });
}

TFlow DoIisAnonymousUser(TCommandContext& ctx) {
  TargetHost();
  // Without a variable name there is nowhere to put the answer, so IIS is not asked.
  if (ctx.Raw(1).empty()) return TFlow::Next;
  ctx.SetPlainResult(1, IISGetAnonymousUser());
  return TFlow::Next;
}

const TCommandRow kRows[] = {
    {"Get IIS Site List", DoGetIisSiteList, {.declares = {Declares(1)}}},
    {"Get IIS Site Index", DoGetIisSiteIndex, {.declares = {Declares(2)}}},
    {"Get IIS Property", DoGetIisProperty, {.declares = {Declares(1)}}},
    {"Set IIS Property", DoSetIisProperty, {}},
    {"Create IIS Site", DoCreateIisSite, {}},
    {"Create Virtual Folder", DoCreateVirtualFolder, {}},
    {"Delete IIS Site", DoDeleteIisSite, {}},
    {"Delete Virtual Folder", DoDeleteVirtualFolder, {}},
    {"Control IIS Site", DoControlIisSite, {}},
    {"IIS Anonymous User", DoIisAnonymousUser, {.declares = {DeclaresIfGiven(1)}}},
};

}  // namespace

TCommandRows IisCommands() { return kRows; }

TIisSiteSettings IisSiteSettingsOf(const TCommandContext& ctx) {
  TIisSiteSettings s;
  s.comment = ctx.Localized(1, 1);
  s.siteNumber = ctx.Path(2);
  s.ipAddress = ctx.Path(3);
  s.hostHeader = ctx.Path(4);
  s.port = ctx.Path(5);
  s.sslPort = ctx.Path(6);
  s.connectionTimeout = PathInt(ctx, 7);
  s.keepAlive = PathFlag(ctx, 8);
  s.logging = PathFlag(ctx, 9);
  s.enableAsp = PathFlag(ctx, 10);
  s.enableExecutables = PathFlag(ctx, 11);
  s.unlimitedConnections = PathFlag(ctx, 12);
  s.dllFlag = PathFlag(ctx, 13);
  s.maxConnections = PathInt(ctx, 14);
  s.serverSize = PathInt(ctx, 15);
  return s;
}

// Parameters 9 and 10 each carry two values around a bar. With "2|3" in parameter 10, executeLevel
// becomes 2 and aspNetVersion "3"; the tail of parameter 9 is the application pool.
TIisFolderSettings IisFolderSettingsOf(const TCommandContext& ctx, AnsiString& aspNetVersion) {
  AnsiString a9, b9, a10;
  SplitAtBar(ctx.Raw(9), a9, b9);
  SplitAtBar(ctx.Raw(10), a10, aspNetVersion);
  // DoCreateVirtualFolder compares with "0" to skip the registration, so an empty version must not
  // get through.
  if (aspNetVersion.empty()) aspNetVersion = "0";
  TIisFolderSettings f;
  f.folder = LocalizedPath(ctx, 1, 1);
  // The site comes from the last parameter, 18, which DoCreateVirtualFolder reads again as text
  // for the registration tool.
  f.site = PathInt(ctx, 18);
  f.physicalPath = ctx.Path(2);
  f.accessSource = PathFlag(ctx, 3);
  f.accessRead = PathFlag(ctx, 4);
  f.accessWrite = PathFlag(ctx, 5);
  f.directoryBrowsing = PathFlag(ctx, 6);
  f.logging = PathFlag(ctx, 7);
  f.contentIndexed = PathFlag(ctx, 8);
  f.applicationMode = StrToInt(a9);
  f.executeLevel = StrToInt(a10);
  f.enableDefaultDocument = PathFlag(ctx, 11);
  // The last argument is the slot for ctx.Translated, not the parameter number: parameters 1, 12
  // and 13 use slots 1, 2 and 3.
  f.defaultDocument = LocalizedPath(ctx, 12, 2);
  f.footer = LocalizedPath(ctx, 13, 3);
  f.anonymous = PathFlag(ctx, 14);
  f.ntlm = PathFlag(ctx, 15);
  f.basic = PathFlag(ctx, 16);
  f.mimeMap = ctx.Path(17);
  f.applicationPool = b9;
  return f;
}

// Text other than "1", "2" or "3" is used unchanged as the framework folder name. Version "2" with
// "C:\Windows" gives "C:\Windows\Microsoft.NET\Framework\v2.0.50727\aspnet_regiis.exe".
AnsiString AspNetRegistrationTool(const AnsiString& windowsFolder, const AnsiString& version) {
  AnsiString folder = version;
  if (version == "1") folder = "v1.1.4322";
  else if (version == "2") folder = "v2.0.50727";
  else if (version == "3") folder = "v4.0.30319";
  return IncludeTrailingPathDelimiter(windowsFolder) + "Microsoft.NET\\Framework\\" + folder +
         "\\aspnet_regiis.exe";
}

// Site "1" with folder "shop" gives -s "w3svc/1/Root/shop"; an empty folder gives -s
// "w3svc/1/Root", without a trailing slash.
AnsiString AspNetRegistrationParameters(const AnsiString& site, const AnsiString& folder) {
  return "-s \"w3svc/" + site + "/" + (folder.empty() ? AnsiString("Root") : "Root/" + folder) +
         "\"";
}
