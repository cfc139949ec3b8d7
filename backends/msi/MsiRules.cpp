/*
 * Turns settings and installer messages into the texts, numbers and result codes an installer run
 * works with, without calling the installer itself. BuildMsiPropertyFile and BuildMsiCommandLine
 * prepare a run, passing values through shared helpers for quoting, backslashes and reserved
 * names. ApplyProgressMessage then interprets messages during the run and keeps its state in the
 * caller's TMsiProgressState, so messages must be applied in the order they arrive. The later
 * functions work out single values for package edits, source list repairs and the log.
 */
#include "backends/msi/MsiRules.h"

#include <limits>

#include "core/VariableManager.h"

// Line breaks are decoded first, then each apostrophe is replaced by a marker: it's becomes
// it$QUOTE$s.
AnsiString PackagePropertyText(const AnsiString& queued) {
  return StringReplace(DecodeNewLines(queued), "'", "$QUOTE$", rfReplaceAll);
}

namespace {

// In the order the installer's documentation lists them; five names appear twice there and an
// empty entry stands between SRCDIR and CLEANUPUNINSTALLROLLBACK, so "" is reserved too.
const char* const kReserved[] = {
    "MSIDISABLEEEUI", "MSIUNINSTALLSUPERSEDEDCOMPONENTS", "MSIRESTARTMANAGERCONTROL",
    "MSIARPSETTINGSIDENTIFIER", "MsiLogging", "MsiLogFileLocation", "MsiSystemRebootPending",
    "MsiRunningElevated", "MsiRestartManagerSessionKey", "MSIDISABLERMRESTART", "MSIRMSHUTDOWN",
    "MSIUSEREALADMINDETECTION", "MinorUpdateTargetRTM", "MSIDISABLELUAPATCHING",
    "MSIENFORCEUPGRADECOMPONENTRULES", "MSIPATCHREMOVE", "MsiPatchRemovalList",
    "MsiUISourceResOnly", "MsiUIHideCancel", "MsiUIProgressOnly", "ACTION", "ALLUSERS",
    "ARPAUTHORIZEDCDFPREFIX", "ARPCOMMENTS", "ARPCONTACT", "ARPINSTALLLOCATION", "ARPNOMODIFY",
    "ARPNOREMOVE", "ARPNOREPAIR", "ARPPRODUCTICON", "ARPREADME", "ARPSIZE",
    "ARPSYSTEMCOMPONENT", "ARPURLINFOABOUT", "ARPURLUPDATEINFO", "AVAILABLEFREEREG",
    "CCP_DRIVE", "DEFAULTUIFONT", "DISABLEADVTSHORTCUTS", "DISABLEMEDIA", "DISABLEROLLBACK",
    "EXECUTEACTION", "EXECUTEMODE", "FASTOEM", "INSTALLLEVEL", "LIMITUI", "LOGACTION",
    "MEDIAPACKAGEPATH", "MSINODISABLEMEDIA", "PRIMARYFOLDER", "PRIVILEGED",
    "PROMPTROLLBACKCOST", "REBOOT", "REBOOTPROMPT", "ROOTDRIVE", "SEQUENCE", "SHORTFILENAMES",
    "TRANSFORMS", "TRANSFORMSATSOURCE", "TRANSFORMSSECURE", "DATE", "TIME", "ADDDEFAULT",
    "ADDLOCAL", "ADDSOURCE", "ADVERTISE", "COMPADDLOCAL", "COMPADDSOURCE", "FILEADDDEFAULT",
    "FILEADDLOCAL", "FILEADDSOURCE", "PATCH", "REINSTALL", "REINSTALLMODE", "REMOVE", "ALPHA",
    "BORDERSIDE", "BORDERTOP", "CAPTIONHEIGHT", "COLORBITS", "INTEL", "INTEL64", "MSIAMD64",
    "PHYSICALMEMORY", "SCREENX", "SCREENY", "TEXTHEIGHT", "VIRTUALMEMORY", "AFTERREBOOT",
    "COSTINGCOMPLETE", "INSTALLED", "MSICHECKCRCS", "MSIUIHIDECANCEL", "MSIUIPROGRESSONLY",
    "MSIUISOURCERESONLY", "NOCOMPANYNAME", "NOUSERNAME", "OUTOFDISKSPACE",
    "OUTOFNORBDISKSPACE", "PRESELECTED", "PRIMARYVOLUMEPATH", "PRIMARYVOLUMESPACEAVAILABLE",
    "PRIMARYVOLUMESPACEREMAINING", "PRIMARYVOLUMESPACEREQUIRED", "PRODUCTLANGUAGE",
    "REPLACEINUSEFILES", "RESUME", "ROLLBACKDISABLED", "UILEVEL", "UPDATESTARTED",
    "UPGRADINGPRODUCTCODE", "VERSIONMSI", "ADMINPROPERTIES", "COMPANYNAME", "LOGONUSER",
    "MSIHIDDENPROPERTIES", "PIDKEY", "PRODUCTID", "USERLANGUAGEID", "USERNAME", "USERSID",
    "ADMINTOOLSFOLDER", "APPDATAFOLDER", "COMMONAPPDATAFOLDER", "COMMONFILES64FOLDER",
    "COMMONFILESFOLDER", "DESKTOPFOLDER", "FAVORITESFOLDER", "FONTSFOLDER",
    "LOCALAPPDATAFOLDER", "MYPICTURESFOLDER", "PERSONALFOLDER", "PROGRAMFILES64FOLDER",
    "PROGRAMFILESFOLDER", "PROGRAMMENUFOLDER", "SENDTOFOLDER", "STARTMENUFOLDER",
    "STARTUPFOLDER", "SYSTEM16FOLDER", "SYSTEM64FOLDER", "SYSTEMFOLDER", "TEMPFOLDER",
    "TEMPLATEFOLDER", "WINDOWSFOLDER", "WINDOWSVOLUME", "PATCHNEWPACKAGECODE",
    "PATCHNEWSUMMARYCOMMENTS", "PATCHNEWSUMMARYSUBJECT", "ARPHELPLINK", "ARPHELPTELEPHONE",
    "DISKPROMPT", "ISADMINPACKAGE", "LEFTUNI", "MANUFACTURER", "MediaSourceDir",
    "MSIINSTANCEGUID", "MSINEWINSTANCE", "PIDTEMPLATE", "PRODUCTCODE", "PRODUCTNAME",
    "PRODUCTSTATE", "PRODUCTVERSION", "UPGRADECODE", "ADMINUSER", "COMPUTERNAME",
    "MSINTPRODUCTTYPE", "MSINTSUITEBACKOFFICE", "MSINTSUITEDATACENTER", "MSINTSUITEENTERPRISE",
    "MSINTSUITESMALLBUSINESS", "MSINTSUITESMALLBUSINESSRESTRICTED", "MSINTSUITEWEBSERVER",
    "MSINTSUITEPERSONAL", "MSINETASSEMBLYSUPPORT", "MSIWIN32ASSEMBLYSUPPORT", "OLEADVTSUPPORT",
    "REDIRECTEDDLLSUPORT", "REMOTEADMINTS", "SERVICEPACKLEVEL", "SERVICEPACKLEVELMINOR",
    "SHAREDWINDOWS", "SHELLADVTSUPPORT", "SYSTEMLANGUAGEID", "TERMINALSERVER", "TTCSUPPORT",
    "VERSION9X", "VERSIONDATABASE", "VERSIONNT", "VERSIONNT64", "WINDOWSBUILD",
    "ORIGINALDATABASE", "SourceDir", "SRCDIR", "", "CLEANUPUNINSTALLROLLBACK",
    "CLIENTPROCESSID", "CLIENTUILEVEL", "CURRENTDIRECTORY", "DATABASE", "SUPPORTDIR",
    "PACKAGECODE", "PACKAGECODECHANGING", "SOURCEDIRPRODUCT"};

const TStringList& ReservedMsiProperties() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const TStringList list = [] {
    TStringList l;
    for (const char* n : kReserved) l.Add(n);
    return l;
  }();
  return list;
}

// A record is three lines, the name, the value and the end mark $ex, each closed by CR LF.
void AddRecord(AnsiString& out, const AnsiString& name, const AnsiString& value) {
  out += name + "\r\n" + value + "\r\n$ex\r\n";
}

// Needs a letter and a colon at the start: C: and C:\Data pass, \\server\share does not. The
// length test comes first so that short texts are not read past their end.
bool HasDrivePart(const AnsiString& s) {
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

}  // namespace

bool IsReservedMsiProperty(const AnsiString& name) {
  return ReservedMsiProperties().IndexOf(UpperCase(name)) >= 0;
}

// Variables are expanded first, so doubled backslashes that arise where a folder and a path meet
// are collapsed too. A leading pair marks a network path and is restored: \\server\\share first
// becomes \server\share and ends as \\server\share.
AnsiString NormalizePropertyValue(const AnsiString& value) {
  const AnsiString expanded = ExpandVariables(value);
  AnsiString out = StringReplace(expanded, "\\\\", "\\", rfReplaceAll);
  if (expanded.rfind("\\\\", 0) == 0) out = "\\" + out;
  return out;
}

AnsiString MediaDirOf(const AnsiString& dataDir) {
  AnsiString parent = ExtractFilePath(ExcludeTrailingPathDelimiter(dataDir));
  if (HasDrivePart(parent)) parent.erase(0, 2);
  return parent;
}

TMsiPropertyFileResult BuildMsiPropertyFile(const TMsiPropertyFileInputs& in,
                                            bool (*pathExists)(const AnsiString& path)) {
  TMsiPropertyFileResult r;
  // The source folder records come first; which second record follows depends on whether a patch
  // is applied.
  AddRecord(r.text, "SourceDir", in.patch ? in.patchSourceDir : in.dataDir);
  if (in.patch) AddRecord(r.text, "SRCDIREX", in.patchSourceDir);
  else AddRecord(r.text, "MEDIAPACKAGEPATH", in.mediaDir);
  const bool removing = !in.install && !in.patch;
  // Names and values alternate, and a name without a value at the end is dropped. These properties
  // are written even under reserved names, unlike the variables below.
  for (int i = 0; i + 1 < in.properties.Count(); i += 2) {
    AnsiString value = NormalizePropertyValue(in.properties[i + 1]);
    // A removal may run after the drive the value named has gone; the data folder stands in.
    if (removing && HasDrivePart(value) && !(pathExists && pathExists(value))) value = in.dataDir;
    AddRecord(r.text, in.properties[i], value);
  }
  for (int i = 0; i + 1 < in.variables.Count(); i += 2) {
    const AnsiString& name = in.variables[i];
    const AnsiString upper = UpperCase(name);
    // The two seen flags let the caller tell an absent variable from one set to false or to an
    // empty title. If a name occurs twice, the later value wins.
    if (upper == "SILENT") {
      r.silentSeen = true;
      r.silent = UpperCase(in.variables[i + 1]) == "TRUE";
    } else if (upper == "TITLE") {
      r.titleSeen = true;
      r.title = in.variables[i + 1];
    }
    // Reserved names are left out so that a script variable cannot override a property the
    // installer manages. This comes after the SILENT and TITLE checks, so those are noted in
    // either case.
    if (IsReservedMsiProperty(name)) continue;
    AddRecord(r.text, name, NormalizePropertyValue(in.variables[i + 1]));
  }
  return r;
}

AnsiString MsiSourceList(const TMsiCommandInputs& in) {
  const AnsiString list = in.dataDir + ";" + in.packageFolder;
  // The quotes enclose the whole list, not each folder: "C:\Data;C:\Package". Either flag is
  // enough to ask for them.
  return in.quoteSourceList || in.quoteFolders ? "\"" + list + "\"" : list;
}

AnsiString BuildMsiCommandLine(const TMsiCommandInputs& in) {
  // Each property ends in a blank, so the pieces below can be joined without further separators.
  auto prop = [&](const char* name, const AnsiString& value) {
    return in.quoteFolders ? AnsiString(name) + "=\"" + value + "\" "
                           : AnsiString(name) + "=" + value + " ";
  };
  // The empty quoted value clears the property, which asks for a per-user installation.
  AnsiString common = in.allUsers ? "ALLUSERS=1 " : "ALLUSERS=\"\" ";
  if (in.disableRollback) common += "DISABLEROLLBACK=1 ";
  if (in.disableRestartManager) common += "MSIRESTARTMANAGERCONTROL=Disable ";
  const AnsiString sources = prop("SRCDIR", in.dataDir) + "SOURCELIST=" + MsiSourceList(in) +
                             " " + prop("MEDIAPACKAGEPATH", in.mediaDir) + "REBOOT=R ";
  switch (in.mode) {
    // A patch names only its own source folder; the source list, media path and reboot setting are
    // not passed.
    case TMsiMode::Patch:
      return "ADDLOCAL=ALL " + common + prop("SRCDIR", in.patchSourceDir) +
             prop("SRCDIREX", in.patchSourceDir);
    case TMsiMode::Remove:
      return "REMOVE=ALL " + common + sources;
    case TMsiMode::Install:
      break;
  }
  AnsiString head;
  // An installed product is either completed from its advertised state or reinstalled, and
  // advertise has no effect on it. The v in vomus makes the installer run from the source package
  // and cache it again.
  if (in.installed) head = in.advertiseMarker ? "ADDLOCAL=ALL ADVERTISE=\"\" "
                                              : "REINSTALL=ALL REINSTALLMODE=vomus ";
  else head = in.advertise ? "ADVERTISE=ALL " : "ADDLOCAL=ALL ";
  return head + common +
         "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPINSTALLLOCATION=\"" +
         in.targetDir + "\" " + sources;
}

// Expects text such as 1: 2 2: 25 3: 0 4: 0, which gives 2, 25, 0, 0. Fields are stored by
// position, and those not reached stay 0.
void ParseProgressFields(const char* text, int64_t fields[4]) {
  for (int i = 0; i < 4; ++i) fields[i] = 0;
  if (!text) return;
  const char* p = text;
  for (int n = 0; n < 4; ++n) {
    // The comparisons run left to right and stop at the closing zero, so a short text is not read
    // past its end.
    if (!(p[0] >= '1' && p[0] <= '4' && p[1] == ':' && p[2] == ' ')) break;
    p += 3;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      const int d = *p - '0';
      // A run too long for 64 bits stays at the largest value rather than wrap to a negative.
      constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
      // The test comes before the multiplication, which could overflow. For v = 922337203685477580
      // a next digit 7 still fits exactly, while 8 gives the largest value, where further digits
      // keep it.
      v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
      ++p;
    }
    fields[n] = v;
    if (*p == 0) break;
    ++p;
  }
}

namespace {
int64_t Magnitude(int64_t v) {
  if (v >= 0) return v;
  // The smallest 64-bit value has no positive counterpart, so the largest one stands in.
  return v == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -v;
}
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}
}  // namespace

void ApplyProgressMessage(TMsiProgressState& s, const char* text) {
  // Empty text must stop here, because it would parse to four zeros and be taken for a reset.
  if (!text || !*text) return;
  int64_t f[4];
  ParseProgressFields(text, f);
  switch (f[0]) {
    // A reset starts a new range. A total of 0 keeps the previous maximum, and a direction field
    // other than 0 or 1 keeps the previous direction.
    case 0:
      s.minimum = 0;
      if (f[1] != 0) s.maximum = Magnitude(f[1]);
      s.position = 0;
      s.step = 0;
      if (f[2] == 0) s.direction = 1;
      else if (f[2] == 1) s.direction = -1;
      break;
    // Sets the step for action data messages: field three switches it off with 0 or takes it from
    // field two with 1.
    case 1:
      if (f[2] == 0) s.step = 0;
      else if (f[2] == 1) s.step = static_cast<int32_t>(static_cast<uint32_t>(f[1]));
      break;
    case 2: {
      int64_t delta;
      // The parsed amount is not negative, so on overflow the direction alone decides the limit.
      // Normally, with direction -1, an amount of 25 takes position 100 to 75.
      if (__builtin_mul_overflow(static_cast<int64_t>(s.direction), f[1], &delta))
        delta = s.direction < 0 ? std::numeric_limits<int64_t>::min()
                                : std::numeric_limits<int64_t>::max();
      s.position = SaturatingAdd(s.position, delta);
      break;
    }
    // Adds further expected work to the total and leaves the position as it is.
    case 3:
      s.maximum = SaturatingAdd(s.maximum, Magnitude(f[1]));
      break;
    default:
      break;
  }
}

// Returns what follows the first period and the one character after it: Action 1. Copying files
// gives Copying files. Without a period the message is returned whole; with nothing behind the
// period the result is empty.
AnsiString ActionStartText(const AnsiString& message) {
  const size_t dot = message.find('.');
  if (dot == AnsiString::npos) return message;
  return dot + 2 >= message.size() ? AnsiString() : message.substr(dot + 2);
}

// Cycles through one, two and three dots; an empty text starts with one.
AnsiString NextBusyDots(const AnsiString& dots) { return dots.size() >= 3 ? "." : dots + "."; }

AnsiString DropSinglePeriod(const AnsiString& text) {
  const size_t dot = text.find('.');
  // The first period must also be the last character: Done. loses it, while a text with an earlier
  // period, such as an ellipsis, is kept.
  if (dot != AnsiString::npos && dot + 1 == text.size()) return text.substr(0, dot);
  return text;
}

int MsiApplyResult(bool cancelled, bool failed, bool rebootNeeded) {
  // A cancel counts only if the run failed as well. A run that finished despite the request is
  // reported as a success, 1, or 2 when a reboot is needed.
  if (cancelled && failed) return 0;
  if (failed) return -1;
  return rebootNeeded ? 2 : 1;
}

AnsiString SwitchTemplatePlatform(const AnsiString& templ, const AnsiString& platform,
                                  bool& replaced) {
  const size_t semi = templ.find(';');
  AnsiString plat = semi == AnsiString::npos ? templ : templ.substr(0, semi);
  // Without a semicolon the whole text serves as the language part, so 1033 becomes x64;1033 for
  // x64.
  const AnsiString lang = semi == AnsiString::npos ? templ : templ.substr(semi + 1);
  AnsiString wanted;
  if (platform == "Win32") wanted = "Intel";
  else if (platform == "ia64") wanted = "Intel64";
  else if (platform == "x64") wanted = "x64";
  // For a platform not listed above the text keeps its platform part, yet replaced is true, so
  // SetPackagePlatform still goes through the components.
  replaced = wanted.empty() || plat != wanted;
  if (!wanted.empty()) plat = wanted;
  return plat + ";" + lang;
}

// Bit 0x200 marks a component that stays 32-bit and is removed from the result; 0x100 is set for
// the others unless the platform is Win32. For x64, 0x002 becomes 0x102 and 0x202 becomes 0x002.
int32_t ComponentAttributesFor(int32_t attributes, const AnsiString& platform) {
  const bool stays32 = (attributes & 0x200) != 0;
  attributes &= ~0x200;
  if (stays32 || platform == "Win32") attributes &= ~0x100;
  else attributes |= 0x100;
  return attributes;
}

AnsiString RepairedLastUsedSource(const AnsiString& value, const AnsiString& packageFolder) {
  const size_t semi = value.rfind(';');
  if (semi == AnsiString::npos) return packageFolder;
  return value.substr(0, semi + 1) + packageFolder;
}

int NextNetSourceIndex(const TStringList& valueNames) {
  int64_t largest = 0;
  for (int i = 0; i < valueNames.Count(); ++i) {
    int32_t n;
    // Names that are not numbers are passed over, as are negative ones. With no usable name the
    // result is 1.
    if (TryStrToInt(valueNames[i], n) && n > largest) largest = n;
  }
  return static_cast<int>(largest + 1 < 1 ? 1 : largest + 1);
}

TStringList BuildMsiLogHeader(const TMsiLogHeader& h) {
  TStringList names[2];
  const TStringList* pairs[2] = {&h.variables, &h.properties};
  // Every second entry is taken, so the log shows the names of variables and properties but not
  // their values.
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < pairs[k]->Count(); i += 2) names[k].Add((*pairs[k])[i]);
  TStringList out;
  out.Add("=== " + h.title + ": Applying Changes @" + h.when + " ===");
  out.Add("");
  // Each block is a heading, one line of value and a blank line; the name lists fit that line as
  // comma text.
  auto block = [&](const char* heading, const AnsiString& value) {
    out.Add(heading);
    out.Add(value);
    out.Add("");
  };
  block("*** Variables ***", names[0].CommaText());
  block("*** Properties ***", names[1].CommaText());
  block("*** MSI Database ***", h.packagePath);
  block("*** GUID ***", h.productCode);
  block("*** Data Directory ***", h.dataDir);
  block("*** Media Directory ***", h.mediaDir);
  block("*** MSI Directory ***", h.packageFolder);
  out.Add("");
  return out;
}
