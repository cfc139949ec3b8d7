// Registry access layer and system information. Every registry function opens its key, does
// one thing and closes it again; failures come back as false plus the failing call's own
// status code (0 for a type mismatch or a malformed path). The access mask of each open
// carries RegistryViewFlag, so the registry view is chosen once for a whole command.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/OsFunctions.h"
#include "core/SysInfo.h"

// 0, KEY_WOW64_64KEY (0x100) or KEY_WOW64_32KEY (0x200).
extern uint32_t RegistryViewFlag;
// Package platform: "Win32", "x64" or "ia64"; only its equality with "Win32" matters here.
extern std::string PackagePlatform;
// True while an unforced switch-off of file-system redirection is in force.
extern bool FsRedirectionDisabled;
// The value the system handed back at this thread's last switch-off. Redirection belongs to a
// thread, so the cookie does too: a worker's switches never hand the main thread a stale one.
extern thread_local void* FsRedirectionCookie;

bool RegistryWriteValue(HKEY root, const std::string& key, const std::string& name,
                        const void* data, DWORD size, DWORD type, DWORD& error);
bool RegistryWriteString(HKEY root, const std::string& key, const std::string& name,
                         const std::string& text, DWORD& error);
bool RegistryWriteExpandString(HKEY root, const std::string& key, const std::string& name,
                               const std::string& text, DWORD& error);
// text holds the entries already separated by zero characters.
bool RegistryWriteMultiSz(HKEY root, const std::string& key, const std::string& name,
                          const std::string& text, DWORD& error);
bool RegistryWriteDword(HKEY root, const std::string& key, const std::string& name,
                        uint32_t value, DWORD& error);
bool RegistryWriteBinary(HKEY root, const std::string& key, const std::string& name,
                         const std::vector<uint8_t>& bytes, DWORD& error);

// True with the data when the value exists with exactly the expected type.
bool RegistryReadValue(HKEY root, const std::string& key, const std::string& name,
                       DWORD expectedType, std::vector<uint8_t>& data, DWORD& error);
// path = key + "\" + value name (an empty name after the last "\" is the default value).
bool RegistryReadValuePath(HKEY root, const std::string& path, DWORD expectedType,
                           std::vector<uint8_t>& data, DWORD& error);
bool RegistryReadValuePath(HKEY root, const std::string& path, DWORD expectedType,
                           std::vector<uint8_t>& data);
// Text reads drop the data's last byte, taken to be the terminator whatever it holds.
bool RegistryReadString(HKEY root, const std::string& key, const std::string& name,
                        std::string& text, DWORD& error);
bool RegistryReadExpandString(HKEY root, const std::string& key, const std::string& name,
                              std::string& text, DWORD& error);
bool RegistryReadMultiSz(HKEY root, const std::string& key, const std::string& name,
                         std::string& text, DWORD& error);
bool RegistryReadMultiSzPath(HKEY root, const std::string& path, std::string& text);
bool RegistryReadMultiSzPath(HKEY root, const std::string& path, std::string& text, DWORD& error);
bool RegistryReadDword(HKEY root, const std::string& key, const std::string& name,
                       uint32_t& value, DWORD& error);
// One character per byte.
bool RegistryReadBinaryPath(HKEY root, const std::string& path, std::string& text);

bool RegistryKeyExists(HKEY root, const std::string& key);
bool RegistryValueExists(HKEY root, const std::string& key, const std::string& name);
bool RegistryHasDefaultValue(HKEY root, const std::string& key);
bool RegistryGetValueType(HKEY root, const std::string& key, const std::string& name, DWORD& type);

bool RegistryDeleteValue(HKEY root, const std::string& key, const std::string& name, DWORD& error);
// The key as the system deletes it (no subkeys removed first), in RegistryViewFlag's view.
bool RegistryDeleteKey(HKEY root, const std::string& key, DWORD& error);
// path = parent + "\" + key; deletes the key in the 64-bit view.
bool DeleteRegistryKey64(HKEY root, const std::string& path);

// Names joined with CR LF, in enumeration order; true once the key opened.
bool RegistryListValueNames(HKEY root, const std::string& key, std::string& names);
bool RegistryListSubkeys(HKEY root, const std::string& key, std::string& names);

void UpdateRegistryViewFlag();
void SetRegistryView32();
void DisableFsRedirection(bool force);
void RevertFsRedirection(bool force);

// The keys (below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER) whose values Windows runs at every
// log-on and at the next log-on only.
inline constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
inline constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";

// ---- System information ----

TWindowsVersion GetWindowsVersion();
std::string GetComputerNameText();
std::string GetUserOrDomainName(bool account);
void GetRegisteredOwner(std::string& owner, std::string& organization);
bool IsTokenElevated();
bool IsBuiltinGroupMember(DWORD relativeId);
bool IsAdministratorsMember();
bool IsUsersMember();
bool IsGuestsMember();
bool IsPowerUsersMember();
bool IsUserAdmin();
// Raises EOSError when winver.exe's version data cannot be read.
void GetSystemUILanguage(std::string& languageName, uint16_t& languageId);
int GetDisplayColorCount();
void GetScreenSize(int& width, int& height);

struct TMemoryTotals {
  int64_t Physical = 0;
  int64_t PageFile = 0;
  int64_t Virtual = 0;
};
TMemoryTotals GetMemoryTotals(bool totals);
int64_t GetMemoryMB(int selector);

std::string GetFirstCdRomDrive();
// Throws ERegistryException when BootDir holds another type than text.
std::string GetBootDir();
std::string GetSpecialFolder(int csidl);

struct TFileVersion {
  uint32_t Major = 0, Minor = 0, Release = 0, Build = 0;
  uint32_t VersionMS = 0, VersionLS = 0;
};
bool GetFileVersionParts(const std::string& fileName, TFileVersion& version);

std::string GetLongFileName(const std::string& path);
std::string GetShortFileName(const std::string& path);
std::string GetEnvironmentText();
std::string GetInternetExplorerVersion();
