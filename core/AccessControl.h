// Shares and access lists: the operations the share and access commands ask of the system, as
// an interface a test can replace, and the platform-neutral rules about object names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class TSecurityKind { File, Share, RegistryKey, Service, Printer };

enum class TAccountKind { Everyone, AuthenticatedUsers, CurrentUser, Named };

// An account to grant to; Named takes a name ("DOMAIN\user", "Administrators") or a SID text
// ("S-1-" and a digit).
struct TAccount {
  TAccountKind kind = TAccountKind::Everyone;
  std::string name;
};

// Access masks and inheritance flags of the grants.
inline constexpr uint32_t kReadExecuteAccess = 0x1200A9;
inline constexpr uint32_t kFullAccess = 0x1F01FF;
inline constexpr uint8_t kObjectAndContainerInherit = 3;
inline constexpr uint32_t kPrinterUseAccess = 0x20008;
inline constexpr uint32_t kPrinterFullAccess = 0xF000C;
inline constexpr uint32_t kPrinterJobFullAccess = 0xF0010;
inline constexpr uint8_t kObjectInheritOnly = 9;

// The discretionary access list of one object, read when the object was opened. Changes stay in
// memory until WriteDacl. Each operation answers whether it worked; a failure leaves the list
// as it was.
class TSecurityObject {
 public:
  virtual ~TSecurityObject() = default;
  virtual bool RemoveEntries(const TAccount& account) = 0;
  virtual bool AddAllowEntry(const TAccount& account, uint32_t mask, uint8_t flags) = 0;
  // A list without entries where the object has none at all; a present list stays.
  virtual bool CreateEmptyDaclIfMissing() = 0;
  // No list at all: everyone has every access.
  virtual bool DropDacl() = 0;
  // A present list without entries: nobody has access.
  virtual bool ReplaceByEmptyDacl() = 0;
  virtual bool WriteDacl() = 0;
};

class TSecurityLayer {
 public:
  virtual ~TSecurityLayer() = default;
  // A disk share of folder, unlimited users, no password, every permission; an empty server is
  // this computer.
  virtual bool CreateShare(const std::string& folder, const std::string& name,
                           const std::string& remark, const std::string& server) = 0;
  virtual bool DeleteShare(const std::string& name, const std::string& server) = 0;
  // Null when the object cannot be opened or its list cannot be read.
  virtual std::unique_ptr<TSecurityObject> Open(TSecurityKind kind, const std::string& name) = 0;
  // The system error code of the last failure (0 when none was recorded).
  virtual uint32_t LastError() const = 0;
};

TSecurityLayer& SecurityLayer();
// Replaces the layer (tests); null restores the platform's own.
void SetSecurityLayer(TSecurityLayer* layer);
TSecurityLayer* CreatePlatformSecurityLayer();

// Registry roots in the order HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_USERS, HKEY_CURRENT_CONFIG. Splits "HKLM\Software\x" (short or long root name, any case)
// into root and sub-key without surrounding backslashes; false for an unknown root.
bool SplitRegistryObjectName(const std::string& name, int& root, std::string& subKey);

// Whether an access change may touch this object: an empty name, a drive or share root, or a
// bare registry root is refused, because an access list written there reaches far beyond what a
// setup installs.
bool AccessTargetAllowed(TSecurityKind kind, const std::string& name);
