/*
 * Carries out IIS administration over two roads and turns most failures into plain return values.
 * Each IIS entry point first asks IIS7WrapperReady; on true it packs its settings into an argument
 * list for one export of the helper DLL, otherwise it drives directory-services objects that start
 * at the w3svc service. Both roads reach the machine through IisSystem(), which tests can replace.
 * The DLL path and the extracted flag are globals shared by the calls: the first ready check fills
 * them and IisModuleFinalize clears them, so it belongs after the last IIS command.
 */
#include "backends/iis/IisAdmin.h"

#include <cctype>

#include "base/Classes.h"
#include "core/VariableManager.h"

// Goes into the bind path of the directory road; the DLL exports are not given it.
AnsiString IISMachineName = "localhost";
AnsiString IISWrapperPath;
// Keeps the DLL from being written again at each entry point once one write has succeeded.
bool IISWrapperExtracted = false;

namespace {

// A replacement set by SetIisSystem. It is borrowed: nothing here deletes it, so it must outlive
// its use or be reset to null.
TIisSystem* g_system = nullptr;

constexpr char kWrapperName[] = "ahadmin_wrapper.dll";
// Put between site comments as literal text, not as a real line break.
constexpr char kNewLine[] = "$NEWLINE$";

using TArgs = std::vector<TIisDllArg>;

TIisDllArg Text(const AnsiString& t) { return {TIisDllArg::Kind::Text, t, 0}; }
TIisDllArg Int(int32_t v) { return {TIisDllArg::Kind::Int, {}, v}; }
TIisDllArg Flag(bool b) { return Int(b ? 1 : 0); }
TIisDllArg OutInt(int32_t start) { return {TIisDllArg::Kind::OutInt, {}, start}; }
// Carries its size in `value`; CallBuffer passes the same size again as the following argument, so
// the two must agree.
TIisDllArg Buffer() { return {TIisDllArg::Kind::Buffer, {}, kIisBufferSize}; }

// The export's int answer, or `missing` when the DLL or the export is not there.
int CallInt(const char* name, TArgs args, int missing) {
  uint32_t result = 0;
  if (!IisSystem().CallExport(IISWrapperPath, name, args, result)) return missing;
  // The cast brings back the sign: a result word of 0xFFFFFFFF becomes -1.
  return static_cast<int32_t>(result);
}

// The int the export writes through its last argument; `missing` also as its start value.
int CallOutInt(const char* name, TArgs args, int missing) {
  args.push_back(OutInt(missing));
  uint32_t result = 0;
  if (!IisSystem().CallExport(IISWrapperPath, name, args, result)) return missing;
  // The export's own return word is ignored here. An export that writes nothing leaves the start
  // value, so the caller sees `missing` in that case too.
  return args.back().value;
}

// The text the export writes into a caller's buffer; empty when it is missing.
bool CallBuffer(const char* name, TArgs args, AnsiString& text, uint32_t& result) {
  // Remembers where the buffer lands, since its size is pushed after it. With the three arguments
  // of GetIISProperty the buffer is at index 3 and the size at index 4.
  const size_t at = args.size();
  args.push_back(Buffer());
  args.push_back(Int(kIisBufferSize));
  // Cleared before the call so that a missing export does not leave the caller's old text behind.
  text.clear();
  if (!IisSystem().CallExport(IISWrapperPath, name, args, result)) return false;
  text = args[at].text;
  return true;
}

// Drops both the success flag and the result word, so a missing export and an empty answer look
// alike.
AnsiString CallText(const char* name) {
  AnsiString text;
  uint32_t result = 0;
  CallBuffer(name, {}, text, result);
  return text;
}

// Directory-services road.

TIisValue Call(const TIisObjectPtr& o, const char* method, std::vector<TIisValue> args = {}) {
  return o->Invoke(method, args);
}
// Changes the object's property cache; the server keeps the value once SetInfo is called on the
// same object.
void Put(const TIisObjectPtr& o, const char* name, const TIisValue& value) {
  Call(o, "Put", {name, value});
}
TIisValue Get(const TIisObjectPtr& o, const AnsiString& name) { return Call(o, "Get", {name}); }

// An answer that is not an object, or is a null one, is raised as a failure, so callers can use
// the pointer without a check.
TIisObjectPtr Child(const TIisObjectPtr& parent, const char* cls, const AnsiString& name) {
  TIisValue v = Call(parent, "GetObject", {cls, name});
  if (v.kind != TIisValue::Kind::Object || !v.object) throw EIisError("no object " + name);
  return v.object;
}
// The new object exists on the server once its SetInfo has run, so callers must follow up with
// that call.
TIisObjectPtr Create(const TIisObjectPtr& parent, const char* cls, const AnsiString& name) {
  TIisValue v = Call(parent, "Create", {cls, name});
  if (v.kind != TIisValue::Kind::Object || !v.object) throw EIisError("not created " + name);
  return v.object;
}

// The child, or a new one when it cannot be opened.
TIisObjectPtr OpenOrCreate(const TIisObjectPtr& parent, const char* cls, const AnsiString& name) {
  try {
    return Child(parent, cls, name);
  } catch (...) {  // any failure to open means: not there yet
    return Create(parent, cls, name);
  }
}

TIisObjectPtr Service() { return IisSystem().Bind("IIS://" + IISMachineName + "/w3svc"); }

TIisObjectPtr Site(const TIisObjectPtr& service, int32_t site) {
  return Child(service, "IIsWebServer", IntToStr(site));
}

// Virtual folders live below the site's Root node: "shop" gives "Root/shop", and an empty name
// gives Root itself.
AnsiString FolderName(const AnsiString& folder) {
  return folder.empty() ? AnsiString("Root") : "Root/" + folder;
}

// At site level the folder argument is ignored and the server object itself is returned.
TIisObjectPtr Target(int32_t site, bool siteLevel, const AnsiString& folder) {
  TIisObjectPtr server = Site(Service(), site);
  return siteLevel ? server : Child(server, "IIsWebVirtualDir", FolderName(folder));
}

// A true flag counts as -1, the value automation gives VARIANT_TRUE. Other kinds go through their
// text, so an object or array raises here.
int32_t ToInt(const TIisValue& v) {
  if (v.kind == TIisValue::Kind::Int) return v.number;
  if (v.kind == TIisValue::Kind::Bool) return v.flag ? -1 : 0;
  return StrToInt(IisValueText(v));
}

// Compares byte by byte after the length check. The unsigned char casts matter because tolower is
// undefined for negative values, which bytes above 127 would give where char is signed.
bool SameText(const AnsiString& a, const AnsiString& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The service container also holds children that are not sites, hence the filter on the class
// name.
std::vector<TIisObjectPtr> Servers(const TIisObjectPtr& service) {
  std::vector<TIisObjectPtr> servers;
  for (const TIisObjectPtr& child : service->Children())
    if (SameText(IisValueText(child->GetProperty("Class")), "IIsWebServer"))
      servers.push_back(child);
  return servers;
}

int NextSiteIdDirectory() {
  TIisObjectPtr service;
  try {
    service = Service();
  } catch (...) {  // no web service: no number to give
    return -1;
  }
  // Probes upward from 1 and so fills gaps: with sites 1, 2 and 4 the answer is 3. Each probe is a
  // call to the provider, so the cost grows with the length of the unbroken run.
  for (int32_t n = 1; n > 0; ++n) {
    try {
      Site(service, n);
    } catch (...) {  // the first number that cannot be opened is free
      return n;
    }
  }
  return -1;
}

int SiteStateDirectory(int32_t site) {
  try {
    return ToInt(Get(Site(Service(), site), "Status"));
  } catch (...) {  // every failure of this road has the one answer
    return -1;
  }
}

int CreateSiteDirectory(const TIisSiteSettings& s) {
  int32_t n = 0;
  // Text that is no number, such as an empty one, means the next free number. A number already in
  // use opens that site, and its settings are then overwritten.
  if (!TryStrToInt(s.siteNumber, n)) n = NextSiteIdDirectory();
  TIisObjectPtr service = Service();
  TIisObjectPtr site = OpenOrCreate(service, "IIsWebServer", IntToStr(n));
  Put(site, "ServerComment", s.comment);
  // A binding reads address:port:host, and empty parts mean no restriction: port 80 alone gives
  // ":80:". With an empty port the property is not touched, so a reopened site keeps its bindings.
  if (!s.port.empty())
    Put(site, "ServerBindings", s.ipAddress + ":" + s.port + ":" + s.hostHeader);
  if (!s.sslPort.empty())
    Put(site, "SecureBindings", s.ipAddress + ":" + s.sslPort + ":" + s.hostHeader);
  Put(site, "ConnectionTimeout", s.connectionTimeout);
  Put(site, "AllowKeepAlive", s.keepAlive);
  if (s.logging) {
    Put(site, "LogType", 1);
    Put(site, "DontLog", false);
  } else {
    Put(site, "LogType", 0);
  }
  // Older servers lack these methods; the site is made all the same.
  if (s.enableAsp) try {
      Call(service, "EnableWebServiceExtension", {"ASP"});
    } catch (...) {
    }
  if (s.enableExecutables) try {
      Call(service, "EnableExtensionFile", {"*.exe"});
    } catch (...) {
    }
  // Extensions belong to the service, not the site, so the service object needs a SetInfo of its
  // own.
  if (s.enableAsp || s.enableExecutables) Call(service, "SetInfo");
  // -1 stands for no limit. The cast gives both branches the type int32_t, so the value is sent as
  // a number.
  Put(site, "MaxConnections", s.unlimitedConnections ? int32_t(-1) : s.maxConnections);
  Put(site, "ServerSize", s.serverSize);
  // Stores the properties put on the site above; before this call they exist in the object's
  // cache.
  Call(site, "SetInfo");
  return 1;
}

// The pool text, or empty when the pool can be neither opened nor made.
AnsiString EnsurePool(const TIisObjectPtr& service, const AnsiString& pool) {
  try {
    TIisObjectPtr pools = Child(service, "IISApplicationPools", "AppPools");
    try {
      // Opened merely to see whether the pool exists; the object is dropped and an existing pool
      // keeps its settings.
      Child(pools, "IISApplicationPool", pool);
    } catch (...) {  // not there yet: made and stored
      Call(Create(pools, "IISApplicationPool", pool), "SetInfo");
    }
    return pool;
  } catch (...) {  // the folder is made without a pool
    return AnsiString();
  }
}

// Takes a comma list such as ".log=text/plain,.cfg=text/plain" and appends to the folder's map;
// entries already there stay, and duplicates are not looked for.
void AddMimeEntries(const TIisObjectPtr& folder, const AnsiString& text) {
  TStringList entries;
  entries.SetCommaText(text);
  for (int i = 0; i < entries.Count(); ++i) {
    const AnsiString entry = entries[i];
    const size_t eq = entry.find('=');
    // Read again for each entry, so the map includes what the previous pass stored. An answer that
    // is not an array is replaced by an empty list.
    TIisValue map = Get(folder, "MimeMap");
    if (map.kind != TIisValue::Kind::Array) map = TIisValue::Array({});
    TIisObjectPtr mime = IisSystem().CreateObject("MimeMap");
    // Splits at the first '=': for ".log=text/plain" eq is 4, giving ".log" and "text/plain".
    // Without a '=' the whole entry becomes the extension and the type is empty.
    mime->PutProperty("Extension", entry.substr(0, eq));
    mime->PutProperty("MimeType", eq == AnsiString::npos ? AnsiString() : entry.substr(eq + 1));
    map.items.push_back(TIisValue(mime));
    Put(folder, "MimeMap", map);
    // Stored entry by entry, so a failure later in the list leaves the earlier ones in place.
    Call(folder, "SetInfo");
  }
}

int CreateFolderDirectory(const TIisFolderSettings& f) {
  // Keeps the requested pool name for AppFriendlyName, because `pool` below turns empty when the
  // pool cannot be made.
  const AnsiString applicationName = f.applicationPool;
  TIisObjectPtr service = Service();
  TIisObjectPtr folder = OpenOrCreate(Site(service, f.site), "IIsWebVirtualDir", FolderName(f.folder));
  Put(folder, "Path", f.physicalPath);
  Put(folder, "AccessSource", f.accessSource);
  Put(folder, "AccessRead", f.accessRead);
  Put(folder, "AccessWrite", f.accessWrite);
  Put(folder, "EnableDirBrowsing", f.directoryBrowsing);
  // The provider's property is the negative of the setting, hence the inversion.
  Put(folder, "DontLog", !f.logging);
  Put(folder, "ContentIndexed", f.contentIndexed);
  AnsiString pool = f.applicationPool;
  if (!pool.empty()) pool = EnsurePool(service, pool);
  if (!pool.empty()) Put(folder, "AppPoolId", pool);
  // Mode 0 means that no application is created for the folder.
  if (f.applicationMode != 0) {
    // The provider numbers the modes 0 in process, 1 out of process, 2 pooled.
    int32_t mode = f.applicationMode;
    // Setting 1 becomes 0, 3 becomes 1, and 2 is passed on unchanged.
    if (mode == 1) mode = 0;
    else if (mode == 3) mode = 1;
    Call(folder, "AppCreate2", {mode});
    Put(folder, "AppFriendlyName", applicationName);
  }
  // The levels build on each other: 0 allows neither, 1 allows scripts, 2 allows scripts and
  // executables.
  Put(folder, "AccessScript", f.executeLevel >= 1);
  Put(folder, "AccessExecute", f.executeLevel >= 2);
  Put(folder, "EnableDefaultDoc", f.enableDefaultDocument);
  Put(folder, "DefaultDoc", f.defaultDocument);
  if (!f.footer.empty()) {
    Put(folder, "EnableDocFooter", true);
    Put(folder, "DefaultDocFooter", f.footer);
  } else {
    Put(folder, "EnableDocFooter", false);
  }
  Put(folder, "AuthAnonymous", f.anonymous);
  Put(folder, "AuthNTLM", f.ntlm);
  Put(folder, "AuthBasic", f.basic);
  // The folder is stored before the MIME entries are added, so a failure there still leaves the
  // folder on the server although the entry point answers 0.
  Call(folder, "SetInfo");
  if (!f.mimeMap.empty()) AddMimeEntries(folder, f.mimeMap);
  return 1;
}

// Finds the account name by making a throwaway site under the next free number, reading the name
// from it and deleting it again.
AnsiString AnonymousUserDirectory() {
  const int n = NextSiteIdDirectory();
  if (n == -1) return AnsiString();
  TIisObjectPtr service = Service();
  TIisObjectPtr site = Create(service, "IIsWebServer", IntToStr(n));
  AnsiString user;
  try {
    // The site is stored first, so that the name is read from a site the server knows and Delete
    // has something to remove.
    Call(site, "SetInfo");
    user = IisValueText(Get(site, "AnonymousUserName"));
  } catch (...) {  // the temporary site goes below in any case; the answer is empty
    user.clear();
  }
  // Placed after the catch so that it runs whether or not the name could be read. If the deletion
  // itself raises, IISGetAnonymousUser answers with empty text.
  Call(service, "Delete", {"IIsWebServer", IntToStr(n)});
  return user;
}

}  // namespace

TIisValue TIisValue::Array(std::vector<TIisValue> items) {
  TIisValue v;
  v.kind = Kind::Array;
  v.items = std::move(items);
  return v;
}

AnsiString IisValueText(const TIisValue& value) {
  switch (value.kind) {
    case TIisValue::Kind::Empty: return AnsiString();
    case TIisValue::Kind::Text: return value.text;
    case TIisValue::Kind::Int: return IntToStr(value.number);
    case TIisValue::Kind::Bool: return value.flag ? "True" : "False";
    // The directory road relies on this raise: an object or array read by IISGetProperty ends up
    // as its failure answer.
    default: throw EIisError("value is not text");
  }
}

// The replacement is looked up at each call, so SetIisSystem takes effect at once, even after the
// platform's own system has been made.
TIisSystem& IisSystem() {
  if (g_system) return *g_system;
  static TIisSystem* own = CreatePlatformIisSystem();  // lives to the process end
  return *own;
}

void SetIisSystem(TIisSystem* system) { g_system = system; }

// Chooses the road for all the entry points and, on the first success, also writes the helper DLL.
bool IIS7WrapperReady() {
  uint32_t major = 0, minor = 0;
  if (!IisSystem().ReadVersion(major, minor)) return false;
  // Turns the version into one number: 6.0 gives 60 and is refused, 7.0 gives 70 and passes, as do
  // 8.5 (85) and 10.0 (100). The 64-bit product cannot overflow with 32-bit inputs.
  if (uint64_t(major) * 10 + minor <= 69) return false;
  // If the write raises, the flag stays false and the next call tries again. The entry points make
  // this check outside their try blocks, so the error reaches their caller.
  if (!IISWrapperExtracted) IISWrapperExtracted = ExtractIISWrapper(GetVariable("SUPPORTDIR"));
  return IISWrapperExtracted;
}

bool ExtractIISWrapper(const AnsiString& folder) {
  // The path is set before the write because later export calls and DeleteIISWrapper read it from
  // the global.
  IISWrapperPath = IncludeTrailingPathDelimiter(folder) + kWrapperName;
  IisSystem().WriteHelperDll(IISWrapperPath);
  return true;
}

bool DeleteIISWrapper() { return IisSystem().DeleteFile(IISWrapperPath); }

void IisModuleFinalize() {
  if (IISWrapperExtracted) DeleteIISWrapper();
  IISWrapperExtracted = false;
  IISWrapperPath.clear();
  IISMachineName.clear();
}

// On the directory-services road every failure, whatever raised it, has the entry point's one
// failure answer; hence the catch (...) below.

int IISCreateSite(const TIisSiteSettings& s) {
  // The words reach the export without names or types, so the order of this list is the contract
  // with the DLL; a swapped or added item would shift what it reads.
  if (IIS7WrapperReady())
    return CallInt("CreateIISSite",
                   {Text(s.comment), Text(s.siteNumber), Text(s.ipAddress), Text(s.hostHeader),
                    Text(s.port), Text(s.sslPort), Int(s.connectionTimeout), Flag(s.keepAlive),
                    Flag(s.logging), Flag(s.enableAsp), Flag(s.enableExecutables),
                    Flag(s.unlimitedConnections), Flag(s.dllFlag), Int(s.maxConnections),
                    Int(s.serverSize)},
                   0);
  try {
    return CreateSiteDirectory(s);
  } catch (...) {
    return 0;
  }
}

AnsiString IISGetSiteList() {
  if (IIS7WrapperReady()) return CallText("GetIISSiteList");
  AnsiString list;
  try {
    for (const TIisObjectPtr& server : Servers(Service())) {
      const AnsiString comment = IisValueText(Get(server, "ServerComment"));
      // The separator goes in front of the second and later names: "Shop" and "Blog" give
      // "Shop$NEWLINE$Blog".
      list += list.empty() ? comment : kNewLine + comment;
    }
  } catch (...) {  // the comments collected so far
  }
  return list;
}

int IISGetProperty(int32_t site, bool siteLevel, const AnsiString& folder,
                   const AnsiString& property, AnsiString& value) {
  // The DLL road passes no siteLevel; that flag matters to the directory road alone.
  if (IIS7WrapperReady()) {
    uint32_t result = 0;
    if (!CallBuffer("GetIISProperty", {Int(site), Text(folder), Text(property)}, value, result))
      return 0;
    // Just the low byte counts, as a one-byte boolean result leaves the rest of the register
    // undefined: 0xFFFFFF00 is false and 0x00000001 is true.
    return (result & 0xFF) != 0 ? 1 : 0;
  }
  try {
    value = IisValueText(Get(Target(site, siteLevel, folder), property));
    return 1;
  } catch (...) {
    // Failure text of the directory road; on the DLL road a missing export leaves `value` empty
    // instead.
    value = "!ERROR!";
    return 0;
  }
}

int IISSetProperty(int32_t site, bool siteLevel, const AnsiString& folder,
                   const AnsiString& property, const AnsiString& value) {
  if (IIS7WrapperReady())
    return CallInt("SetIISProperty", {Int(site), Text(folder), Text(property), Text(value)}, 0);
  try {
    TIisObjectPtr target = Target(site, siteLevel, folder);
    // The value is sent as text whatever the property's type, so any conversion is left to the
    // provider.
    Call(target, "Put", {property, value});
    Call(target, "SetInfo");
    return 1;
  } catch (...) {
    return 0;
  }
}

int IISCreateVirtualFolder(const TIisFolderSettings& f) {
  // As in IISCreateSite, the list order is the export's parameter order. Logging is passed as it
  // is here, while the directory road inverts it for DontLog.
  if (IIS7WrapperReady())
    return CallInt("CreateIISSiteFolder",
                   {Text(f.folder), Int(f.site), Text(f.physicalPath), Flag(f.accessSource),
                    Flag(f.accessRead), Flag(f.accessWrite), Flag(f.directoryBrowsing),
                    Flag(f.logging), Flag(f.contentIndexed), Int(f.applicationMode),
                    Int(f.executeLevel), Flag(f.enableDefaultDocument), Text(f.defaultDocument),
                    Text(f.footer), Flag(f.anonymous), Flag(f.ntlm), Flag(f.basic),
                    Text(f.mimeMap), Text(f.applicationPool)},
                   0);
  try {
    return CreateFolderDirectory(f);
  } catch (...) {
    return 0;
  }
}

int IISDeleteVirtualFolder(int32_t site, const AnsiString& folder) {
  if (IIS7WrapperReady()) return CallInt("DeleteIISSiteFolder", {Int(site), Text(folder)}, 0);
  try {
    // An empty folder becomes "Root", so this then asks for the site's root folder to be deleted.
    Call(Site(Service(), site), "Delete", {"IIsWebVirtualDir", FolderName(folder)});
    return 1;
  } catch (...) {
    return 0;
  }
}

int IISGetSiteState(int32_t site) {
  if (IIS7WrapperReady()) return CallOutInt("GetIISSiteState", {Int(site)}, -1);
  return SiteStateDirectory(site);
}

int IISControlSite(int32_t site, int32_t operation) {
  if (IIS7WrapperReady()) return CallInt("ControlIISSite", {Int(site), Int(operation)}, 0);
  // A site whose state cannot be read is given up before any method is called on it.
  if (SiteStateDirectory(site) == -1) return 0;
  try {
    TIisObjectPtr server = Site(Service(), site);
    // Pausing or continuing a stopped site needs it running first.
    if (operation > 1) Call(server, "Start");
    static const char* const kMethods[] = {"Start", "Stop", "Pause", "Continue"};
    // The range check keeps the index inside the table: 0 is Start, 1 Stop, 2 Pause, 3 Continue.
    if (operation >= 0 && operation <= 3) Call(server, kMethods[operation]);
    return 1;
  } catch (...) {
    return 0;
  }
}

int IISDeleteSite(int32_t site) {
  if (IIS7WrapperReady()) return CallInt("DeleteIISSite", {Int(site)}, 0);
  try {
    Call(Service(), "Delete", {"IIsWebServer", IntToStr(site)});
    return 1;
  } catch (...) {
    return 0;
  }
}

// Compares the comment exactly, case included, and takes the first match in enumeration order. 0
// means not found, and also that the search failed.
int IISGetSiteIndex(const AnsiString& comment) {
  if (IIS7WrapperReady()) return CallOutInt("GetIISSiteIndex", {Text(comment)}, 0);
  try {
    for (const TIisObjectPtr& server : Servers(Service()))
      if (IisValueText(Get(server, "ServerComment")) == comment)
        return ToInt(server->GetProperty("Name"));
  } catch (...) {
  }
  return 0;
}

AnsiString IISGetAnonymousUser() {
  if (IIS7WrapperReady()) return CallText("GetIISAnonUser");
  try {
    return AnonymousUserDirectory();
  } catch (...) {
    return AnsiString();
  }
}

int IISGetNextSiteId() {
  if (IIS7WrapperReady()) return CallOutInt("GetIISUniqueAccountID", {}, -1);
  return NextSiteIdDirectory();
}

#ifndef _WIN32
TIisSystem* CreatePlatformIisSystem() {
  // No IIS on other platforms: every road answers its failure.
  class TNoIis : public TIisSystem {
   public:
    // False makes IIS7WrapperReady choose the directory road, where Bind raises and the entry
    // points turn that into their failure answers.
    bool ReadVersion(uint32_t&, uint32_t&) override { return false; }
    void WriteHelperDll(const AnsiString&) override { throw EIisError("no helper DLL"); }
    bool DeleteFile(const AnsiString&) override { return false; }
    bool CallExport(const AnsiString&, const AnsiString&, std::vector<TIisDllArg>&,
                    uint32_t&) override {
      return false;
    }
    TIisObjectPtr Bind(const AnsiString& path) override { throw EIisError("cannot bind " + path); }
    TIisObjectPtr CreateObject(const AnsiString& id) override { throw EIisError("no " + id); }
  };
  return new TNoIis;
}
#endif
