// IIS administration: the twelve entry points the IIS commands call. IIS 7 and later is reached
// through the helper DLL setup.exe carries; IIS 6 and earlier through the directory-services
// provider's late-bound objects. Both sit behind TIisSystem so tests give fake ones.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/SysUtils.h"

ENGINE_DECLARE_EXCEPTION(EIisError, Exception);

class TIisObject;
using TIisObjectPtr = std::shared_ptr<TIisObject>;

// A value a directory object takes or gives (an automation variant reduced to what IIS uses).
struct TIisValue {
  enum class Kind { Empty, Text, Int, Bool, Object, Array };
  Kind kind = Kind::Empty;
  AnsiString text;
  int32_t number = 0;
  bool flag = false;
  TIisObjectPtr object;
  std::vector<TIisValue> items;

  TIisValue() = default;
  TIisValue(const char* t) : kind(Kind::Text), text(t) {}
  TIisValue(const AnsiString& t) : kind(Kind::Text), text(t) {}
  TIisValue(int32_t n) : kind(Kind::Int), number(n) {}
  TIisValue(bool b) : kind(Kind::Bool), flag(b) {}
  TIisValue(TIisObjectPtr o) : kind(Kind::Object), object(std::move(o)) {}
  static TIisValue Array(std::vector<TIisValue> items);
};

// The value as text: a number in decimal, a flag "True" or "False"; an object or array raises.
AnsiString IisValueText(const TIisValue& value);

// A late-bound directory object. Every failure raises (EIisError or the platform's error).
class TIisObject {
 public:
  virtual ~TIisObject() = default;
  virtual TIisValue Invoke(const AnsiString& method, const std::vector<TIisValue>& args) = 0;
  virtual TIisValue GetProperty(const AnsiString& name) = 0;
  virtual void PutProperty(const AnsiString& name, const TIisValue& value) = 0;
  // The container's children, in enumeration order.
  virtual std::vector<TIisObjectPtr> Children() = 0;
};

// One argument of a helper-DLL export; each is one 32-bit word on the stack.
struct TIisDllArg {
  enum class Kind { Text, Int, OutInt, Buffer };
  Kind kind = Kind::Int;
  AnsiString text;    // Text: passed; Buffer: the answer, up to its first zero byte
  int32_t value = 0;  // Int: passed; OutInt: start value, then the answer; Buffer: its size
};

class TIisSystem {
 public:
  virtual ~TIisSystem() = default;
  // "MajorVersion" and "MinorVersion" of HKLM "SOFTWARE\Microsoft\INetStp"; false when the key
  // or either value is missing or unreadable.
  virtual bool ReadVersion(uint32_t& major, uint32_t& minor) = 0;
  // The carried helper DLL written whole to path (created or overwritten); raises on failure.
  virtual void WriteHelperDll(const AnsiString& path) = 0;
  virtual bool DeleteFile(const AnsiString& path) = 0;
  // Loads dll, calls the export (stdcall), frees the DLL. False when the DLL or the export is
  // missing. OutInt and Buffer arguments receive the export's answers.
  virtual bool CallExport(const AnsiString& dll, const AnsiString& name,
                          std::vector<TIisDllArg>& args, uint32_t& result) = 0;
  // The directory object at an "IIS://" path; raises when it cannot be bound.
  virtual TIisObjectPtr Bind(const AnsiString& path) = 0;
  // A new automation object by its programmatic name ("MimeMap").
  virtual TIisObjectPtr CreateObject(const AnsiString& progId) = 0;
};

TIisSystem& IisSystem();
// Replaces the system (tests); null restores the platform's own.
void SetIisSystem(TIisSystem* system);
TIisSystem* CreatePlatformIisSystem();

extern AnsiString IISMachineName;
extern AnsiString IISWrapperPath;
extern bool IISWrapperExtracted;

constexpr int32_t kIisBufferSize = 102400;

bool IIS7WrapperReady();
bool ExtractIISWrapper(const AnsiString& folder);
bool DeleteIISWrapper();
// Deletes the written DLL and clears the globals: the run's end calls it (a handler left to the
// process exit would run inside ExitProcess, where the stub ends with 217).
void IisModuleFinalize();

struct TIisSiteSettings {
  AnsiString comment, siteNumber, ipAddress, hostHeader, port, sslPort;
  int32_t connectionTimeout = 0;
  bool keepAlive = false, logging = false, enableAsp = false, enableExecutables = false,
       unlimitedConnections = false, dllFlag = false;
  int32_t maxConnections = 0, serverSize = 0;
};

struct TIisFolderSettings {
  AnsiString folder;
  int32_t site = 0;
  AnsiString physicalPath;
  bool accessSource = false, accessRead = false, accessWrite = false, directoryBrowsing = false,
       logging = false, contentIndexed = false;
  int32_t applicationMode = 0, executeLevel = 0;
  bool enableDefaultDocument = false;
  AnsiString defaultDocument, footer;
  bool anonymous = false, ntlm = false, basic = false;
  AnsiString mimeMap, applicationPool;
};

int IISCreateSite(const TIisSiteSettings& s);
AnsiString IISGetSiteList();
int IISGetProperty(int32_t site, bool siteLevel, const AnsiString& folder,
                   const AnsiString& property, AnsiString& value);
int IISSetProperty(int32_t site, bool siteLevel, const AnsiString& folder,
                   const AnsiString& property, const AnsiString& value);
int IISCreateVirtualFolder(const TIisFolderSettings& f);
int IISDeleteVirtualFolder(int32_t site, const AnsiString& folder);
int IISGetSiteState(int32_t site);
int IISControlSite(int32_t site, int32_t operation);
int IISDeleteSite(int32_t site);
int IISGetSiteIndex(const AnsiString& comment);
AnsiString IISGetAnonymousUser();
int IISGetNextSiteId();
