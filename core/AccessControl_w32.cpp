// The Win32 side of shares and access lists. An access list is read from and written to the one
// named object through the object's own security calls (file or key handle, service, printer,
// share), which never walk down to the objects below it.
#include <windows.h>
#include <lm.h>
#include <sddl.h>
#include <winspool.h>

#include <functional>
#include <vector>

#include "base/LazyProc_w32.h"
#include "base/SysUtils.h"
#include "core/AccessControl.h"
#include "core/FileUtils_w32.h"
#include "core/uRegEx_w32.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Reading and writing one object's security descriptor (self-relative when read); each answers
// 0 or the system error code.
using TReadSd = std::function<DWORD(TBytes& sd)>;
using TWriteSd = std::function<DWORD(PSECURITY_DESCRIPTOR sd)>;

// The share functions are bound on first use: netapi32.dll brings four more libraries with it,
// and most runs never touch a share. A missing library answers as the call's own failure code.
const TLazyProc<decltype(&NetShareAdd)> LazyNetShareAdd("netapi32.dll", "NetShareAdd");
const TLazyProc<decltype(&NetShareDel)> LazyNetShareDel("netapi32.dll", "NetShareDel");
const TLazyProc<decltype(&NetShareGetInfo)> LazyNetShareGetInfo("netapi32.dll", "NetShareGetInfo");
const TLazyProc<decltype(&NetShareSetInfo)> LazyNetShareSetInfo("netapi32.dll", "NetShareSetInfo");
const TLazyProc<decltype(&NetApiBufferFree)> LazyNetApiBufferFree("netapi32.dll", "NetApiBufferFree");

// The status of a share call, or the reason its function is missing.
template <class Proc, class... A>
NET_API_STATUS CallNet(const Proc& proc, A... args) {
  auto fn = proc.Get();
  return fn ? fn(args...) : static_cast<NET_API_STATUS>(GetLastError());
}

// For use after a failed call: 0 means success to the callers, so a failure that left no error
// code must still give a nonzero one.
DWORD LastErrorOr(DWORD fallback) {
  DWORD e = GetLastError();
  return e ? e : fallback;
}

// Grows the buffer until the call fits; calls answer with a BOOL and the needed size.
template <typename Call>
DWORD ReadGrowing(TBytes& sd, Call call) {
  // A call that reports 300 needed bytes fails at 256 and is repeated with 300. The tries are
  // limited because the data may grow between two calls.
  DWORD need = 256;
  for (int i = 0; i < 4; ++i) {
    sd.assign(need, 0);
    DWORD got = 0;
    // Clears an older code, so that a failure that sets none is reported as ERROR_GEN_FAILURE and
    // not as a leftover error.
    SetLastError(0);
    if (call(sd.data(), need, &got)) return 0;
    DWORD e = GetLastError();
    // Stops on a real error, and also when the call wants more room but names no larger size,
    // since repeating it with the same buffer would gain nothing.
    if (e != ERROR_INSUFFICIENT_BUFFER || got <= need) return e ? e : ERROR_GEN_FAILURE;
    need = got;
  }
  return ERROR_INSUFFICIENT_BUFFER;
}

DWORD SidOfText(const char* text, TBytes& sid) {
  PSID p = nullptr;
  if (!ConvertStringSidToSidA(text, &p)) return LastErrorOr(ERROR_INVALID_SID);
  // The system allocated the SID; its bytes are copied so that the caller holds a plain vector and
  // the allocation can be released here.
  sid.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + GetLengthSid(p));
  LocalFree(p);
  return 0;
}

// Turns an account into the bytes of its SID, the form in which entries are compared and written.
// Answers 0 or an error code; sid is meant for use only after 0.
DWORD ResolveAccount(const TAccount& account, TBytes& sid) {
  switch (account.kind) {
    case TAccountKind::Everyone: return SidOfText("S-1-1-0", sid);
    case TAccountKind::AuthenticatedUsers: return SidOfText("S-1-5-11", sid);
    // Asks the process token, so this is the user the process runs as, even if the calling thread
    // impersonates someone else.
    case TAccountKind::CurrentUser: {
      HANDLE token;
      if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return LastErrorOr(ERROR_ACCESS_DENIED);
      TBytes info;
      DWORD e = ReadGrowing(info, [&](uint8_t* buf, DWORD size, DWORD* got) {
        return GetTokenInformation(token, TokenUser, buf, size, got);
      });
      CloseHandle(token);
      if (e) return e;
      // The SID pointer leads into info, so the SID has to be copied out before info goes.
      PSID p = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
      sid.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + GetLengthSid(p));
      return 0;
    }
    case TAccountKind::Named: {
      const std::string& n = account.name;
      // The digit after the prefix tells a SID text from an account name: "S-1-5-32-544" is
      // converted directly, while a name such as "S-1-Team" is looked up.
      if (n.size() > 4 && CompareText(n.substr(0, 4), "S-1-") == 0 && n[4] >= '0' && n[4] <= '9')
        return SidOfText(n.c_str(), sid);
      DWORD sidSize = 0, domainSize = 0;
      SID_NAME_USE use;
      // This first call is expected to fail; it only asks for the sizes. A SID size still 0
      // afterwards means the name could not be resolved.
      LookupAccountNameA(nullptr, n.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
      if (sidSize == 0) return LastErrorOr(ERROR_NONE_MAPPED);
      sid.assign(sidSize, 0);
      // The domain name is not used, but the lookup needs room for it to succeed.
      std::string domain(domainSize + 1, '\0');
      if (!LookupAccountNameA(nullptr, n.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use))
        return LastErrorOr(ERROR_NONE_MAPPED);
      return 0;
    }
  }
  return ERROR_INVALID_PARAMETER;
}

// The SID of a basic allow, deny, audit or alarm entry; null for the object and callback kinds.
PSID SidOfAce(ACE_HEADER* ace) {
  // The four basic kinds share one layout, with the SID right after the mask, so the cast holds
  // for each of them. Later kinds may have other fields there.
  if (ace->AceType > SYSTEM_ALARM_ACE_TYPE) return nullptr;
  return &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
}

// Edits a copy of an object's access list in memory and hands it to write_ on WriteDacl. hasList_
// keeps apart two states that mean opposite things: no list (everyone has access) and a list
// without entries (nobody has). list_ holds a valid ACL whenever hasList_ is true, and Rebuild
// relies on that.
class TWin32SecurityObject : public TSecurityObject {
 public:
  TWin32SecurityObject(TWriteSd write, DWORD& lastError) : write_(std::move(write)), lastError_(lastError) {}

  DWORD Load(const TBytes& sd) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(const_cast<uint8_t*>(sd.data()), &present, &acl, &defaulted))
      return LastErrorOr(ERROR_INVALID_SECURITY_DESCR);
    // A descriptor may lack the list or carry a null one; both grant everyone access, so both
    // count as no list.
    hasList_ = present && acl != nullptr;
    if (hasList_) {
      ACL_SIZE_INFORMATION info{};
      GetAclInformation(acl, &info, sizeof info, AclSizeInformation);
      auto* p = reinterpret_cast<uint8_t*>(acl);
      list_.assign(p, p + info.AclBytesInUse);
    }
    return 0;
  }

  bool RemoveEntries(const TAccount& account) override {
    TBytes sid;
    // The account is resolved before the list is looked at, so an unknown account fails even where
    // there is nothing to remove.
    if (!Ok(ResolveAccount(account, sid))) return false;
    if (!hasList_) return true;
    // Drops allow and deny entries alike, inherited ones too, as long as SidOfAce can read their
    // SID; other kinds of entry stay.
    return Rebuild(&sid, nullptr, 0, 0);
  }

  bool AddAllowEntry(const TAccount& account, uint32_t mask, uint8_t flags) override {
    TBytes sid;
    if (!Ok(ResolveAccount(account, sid))) return false;
    // Rebuild needs a list to copy. Starting from an empty one changes the meaning: where everyone
    // had access before, only the account granted here has it once the list is written.
    if (!hasList_ && !CreateEmptyDaclIfMissing()) return false;
    return Rebuild(nullptr, &sid, mask, flags);
  }

  bool CreateEmptyDaclIfMissing() override {
    if (hasList_) return true;
    return ReplaceByEmptyDacl();
  }

  bool DropDacl() override {
    hasList_ = false;
    list_.clear();
    return true;
  }

  bool ReplaceByEmptyDacl() override {
    // An ACL with no entries is just its header, so the buffer needs no room beyond that.
    TBytes fresh(sizeof(ACL), 0);
    if (!InitializeAcl(reinterpret_cast<PACL>(fresh.data()), sizeof(ACL), ACL_REVISION))
      return Ok(LastErrorOr(ERROR_INVALID_ACL));
    list_ = std::move(fresh);
    hasList_ = true;
    return true;
  }

  bool WriteDacl() override {
    // This descriptor only points at list_, so write_ must finish with it before the method
    // returns.
    SECURITY_DESCRIPTOR sd;
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd, TRUE, hasList_ ? reinterpret_cast<PACL>(list_.data()) : nullptr,
                                   FALSE))
      return Ok(LastErrorOr(ERROR_INVALID_SECURITY_DESCR));
    return Ok(write_(&sd));
  }

 private:
  bool Ok(DWORD e) {
    if (e) lastError_ = e;
    return e == 0;
  }

  // The list again without the entries of `drop`, with an allow entry for `add` placed before
  // the first inherited entry so that explicit entries keep their place in front.
  bool Rebuild(const TBytes* drop, const TBytes* add, uint32_t mask, uint8_t flags) {
    auto* old = reinterpret_cast<PACL>(list_.data());
    DWORD size = sizeof(ACL);
    ACL_SIZE_INFORMATION info{};
    GetAclInformation(old, &info, sizeof info, AclSizeInformation);
    // AclBytesInUse already includes the old header, so the sum is an upper bound. Adding Everyone
    // (a 12-byte SID) to an empty list reserves 8 + 8 + 12 + 12 = 40 bytes, of which 28 are used.
    size += info.AclBytesInUse;
    if (add) size += sizeof(ACCESS_ALLOWED_ACE) + static_cast<DWORD>(add->size());
    // An ACL's size must be a multiple of 4.
    size = (size + 3) & ~3u;
    TBytes fresh(size, 0);
    auto* acl = reinterpret_cast<PACL>(fresh.data());
    // A list holding object entries has the later revision; the copy keeps it.
    const DWORD revision = old->AclRevision > ACL_REVISION ? old->AclRevision : ACL_REVISION;
    if (!InitializeAcl(acl, size, revision)) return Ok(LastErrorOr(ERROR_INVALID_ACL));
    bool added = false;
    auto addEntry = [&]() -> bool {
      // SidStart is the first DWORD of the SID itself, so it is taken off the structure's size to
      // avoid counting it twice: for Everyone 12 - 4 + 12 = 20 bytes.
      TBytes ace(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + add->size(), 0);
      auto* a = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace.data());
      a->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
      a->Header.AceFlags = flags;
      a->Header.AceSize = static_cast<WORD>(ace.size());
      a->Mask = mask;
      CopySid(static_cast<DWORD>(add->size()), &a->SidStart, const_cast<uint8_t*>(add->data()));
      added = true;
      return AddAce(acl, revision, MAXDWORD, ace.data(), static_cast<DWORD>(ace.size())) != FALSE;
    };
    // Copies entries in their old order, since the system evaluates a list from front to back.
    // With two explicit entries followed by inherited ones, the new entry becomes the third,
    // behind any explicit deny.
    for (DWORD i = 0; i < info.AceCount; ++i) {
      ACE_HEADER* ace = nullptr;
      if (!GetAce(old, i, reinterpret_cast<void**>(&ace))) return Ok(LastErrorOr(ERROR_INVALID_ACL));
      if (drop) {
        PSID sid = SidOfAce(ace);
        if (sid && EqualSid(sid, const_cast<uint8_t*>(drop->data()))) continue;
      }
      if (add && !added && (ace->AceFlags & INHERITED_ACE) && !addEntry())
        return Ok(LastErrorOr(ERROR_INVALID_ACL));
      if (!AddAce(acl, revision, MAXDWORD, ace, ace->AceSize))
        return Ok(LastErrorOr(ERROR_INVALID_ACL));
    }
    // No inherited entry was met, or the list was empty: the new entry goes last.
    if (add && !added && !addEntry()) return Ok(LastErrorOr(ERROR_INVALID_ACL));
    // The old list is replaced only here, so a failure in any earlier step leaves it untouched.
    list_ = std::move(fresh);
    return true;
  }

  TWriteSd write_;
  DWORD& lastError_;
  bool hasList_ = false;
  TBytes list_;
};

// A handle closed with the object it belongs to.
struct THandles {
  // CreateFile reports failure with INVALID_HANDLE_VALUE and not null, so this member has a
  // different idle value from the others.
  HANDLE file = INVALID_HANDLE_VALUE;
  HKEY key = nullptr;
  SC_HANDLE manager = nullptr, service = nullptr;
  HANDLE printer = nullptr;
  ~THandles();
};

using OpenPrinterFn = BOOL(WINAPI*)(LPSTR, LPHANDLE, LPPRINTER_DEFAULTSA);
using GetPrinterFn = BOOL(WINAPI*)(HANDLE, DWORD, LPBYTE, DWORD, LPDWORD);
using SetPrinterFn = BOOL(WINAPI*)(HANDLE, DWORD, LPBYTE, DWORD);
using ClosePrinterFn = BOOL(WINAPI*)(HANDLE);

// The print spooler's library is loaded only when a printer's list is asked for.
template <typename Fn>
Fn Spooler(const char* name) {
  // Static per function type: the library is loaded on the first request for that type and not
  // released here. A failed load is remembered too, and later requests then answer null.
  static HMODULE module = LoadSystemLibrary("winspool.drv");
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Closes whichever handles were opened, so Prepare can give up halfway, for example with the
// manager open and no service, without cleaning up itself.
THandles::~THandles() {
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (key) RegCloseKey(key);
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  if (printer)
    if (auto close = Spooler<ClosePrinterFn>("ClosePrinter")) close(printer);
}

// The owned object keeps its handles open until it goes.
class TOwnedSecurityObject : public TWin32SecurityObject {
 public:
  // The write function holds bare handle values, so the handles must stay open for as long as
  // WriteDacl can be called.
  TOwnedSecurityObject(std::shared_ptr<THandles> handles, TWriteSd write, DWORD& lastError)
      : TWin32SecurityObject(std::move(write), lastError), handles_(std::move(handles)) {}

 private:
  std::shared_ptr<THandles> handles_;
};

// The index must come from a successful SplitRegistryObjectName, which uses the same order (HKLM
// is 2 in both); it is not checked here.
HKEY RegistryRoot(int root) {
  static const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                HKEY_USERS, HKEY_CURRENT_CONFIG};
  return kRoots[root];
}

// Maps each kind of object to its own pair of read and write functions, so that loading, editing
// and writing a list are the same for all kinds. Objects it opens report errors into its
// lastError_ by reference, so the layer must outlive them. A success does not reset that code.
class TWin32SecurityLayer : public TSecurityLayer {
 public:
  bool CreateShare(const std::string& folder, const std::string& name, const std::string& remark,
                   const std::string& server) override {
    // The share structure only points at these strings, so they must live until the call returns.
    std::wstring wName = AnsiToWide(name), wRemark = AnsiToWide(remark), wPath = AnsiToWide(folder),
                 wServer = AnsiToWide(server);
    SHARE_INFO_2 info{};
    info.shi2_netname = wName.data();
    info.shi2_type = STYPE_DISKTREE;
    info.shi2_remark = wRemark.data();
    info.shi2_permissions = 255;
    info.shi2_max_uses = static_cast<DWORD>(-1);
    info.shi2_path = wPath.data();
    info.shi2_passwd = nullptr;
    DWORD bad = 0;
    return Net(CallNet(LazyNetShareAdd, server.empty() ? nullptr : wServer.data(), 2, reinterpret_cast<LPBYTE>(&info), &bad));
  }

  bool DeleteShare(const std::string& name, const std::string& server) override {
    std::wstring wName = AnsiToWide(name), wServer = AnsiToWide(server);
    return Net(CallNet(LazyNetShareDel, server.empty() ? nullptr : wServer.data(), wName.data(), 0));
  }

  // Prepare opens the object and supplies both functions; the list is then read at once, and only
  // writing is left for later. On an early return the last reference to the handles goes and they
  // are closed.
  std::unique_ptr<TSecurityObject> Open(TSecurityKind kind, const std::string& name) override {
    auto handles = std::make_shared<THandles>();
    TReadSd read;
    TWriteSd write;
    if (!Prepare(kind, name, *handles, read, write)) return nullptr;
    TBytes sd;
    DWORD e = read(sd);
    if (e) {
      lastError_ = e;
      return nullptr;
    }
    auto object = std::make_unique<TOwnedSecurityObject>(handles, write, lastError_);
    if ((e = object->Load(sd))) {
      lastError_ = e;
      return nullptr;
    }
    return object;
  }

  uint32_t LastError() const override { return lastError_; }

 private:
  bool Net(NET_API_STATUS status) {
    if (status != NERR_Success) lastError_ = status;
    return status == NERR_Success;
  }

  bool Fail(DWORD e) {
    lastError_ = e ? e : ERROR_GEN_FAILURE;
    return false;
  }

  bool Prepare(TSecurityKind kind, const std::string& name, THandles& h, TReadSd& read, TWriteSd& write) {
    // The rights to read and to change the list are asked for together, so an account that may not
    // change it fails at Open and not later in WriteDacl.
    const DWORD rights = READ_CONTROL | WRITE_DAC;
    switch (kind) {
      case TSecurityKind::File: {
        // A relative name or one with ".." may still lead to a root: judge the full path.
        char full[MAX_PATH * 2] = {};
        DWORD n = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
        // On success the length excludes the terminating null; a result as large as the buffer or
        // larger means the path did not fit.
        if (n == 0 || n >= sizeof full) return Fail(GetLastError());
        if (!AccessTargetAllowed(kind, full)) return Fail(ERROR_ACCESS_DENIED);
        // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all. Sharing every mode keeps
        // the open from clashing with programs that already use the file.
        h.file = CreateFileA(full, rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h.file == INVALID_HANDLE_VALUE) return Fail(GetLastError());
        HANDLE file = h.file;
        read = [file](TBytes& sd) {
          return ReadGrowing(sd, [&](uint8_t* buf, DWORD size, DWORD* got) {
            return GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, buf, size, got);
          });
        };
        write = [file](PSECURITY_DESCRIPTOR sd) -> DWORD {
          return SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, sd) ? 0 : LastErrorOr(ERROR_ACCESS_DENIED);
        };
        return true;
      }
      case TSecurityKind::RegistryKey: {
        int root = -1;
        std::string subKey;
        // A bare root is refused here as well, so opening never yields a hive's own root key.
        if (!SplitRegistryObjectName(name, root, subKey) || subKey.empty()) return Fail(ERROR_INVALID_PARAMETER);
        LONG r = RegOpenKeyExA(RegistryRoot(root), subKey.c_str(), 0, rights | RegistryViewFlag, &h.key);
        if (r != ERROR_SUCCESS) return Fail(static_cast<DWORD>(r));
        HKEY key = h.key;
        read = [key](TBytes& sd) {
          // The registry call returns its status directly and uses one variable for the given and
          // the needed size, so it cannot go through ReadGrowing.
          DWORD need = 256;
          for (int i = 0; i < 4; ++i) {
            sd.assign(need, 0);
            DWORD size = need;
            LONG r = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, sd.data(), &size);
            if (r == ERROR_SUCCESS) return DWORD{0};
            if (r != ERROR_INSUFFICIENT_BUFFER || size <= need) return static_cast<DWORD>(r);
            need = size;
          }
          return DWORD{ERROR_INSUFFICIENT_BUFFER};
        };
        write = [key](PSECURITY_DESCRIPTOR sd) {
          return static_cast<DWORD>(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd));
        };
        return true;
      }
      case TSecurityKind::Service: {
        // Connecting is all the manager is needed for; the rights on the list are asked of the
        // service itself.
        h.manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (!h.manager) return Fail(GetLastError());
        h.service = OpenServiceA(h.manager, name.c_str(), rights);
        if (!h.service) return Fail(GetLastError());
        SC_HANDLE svc = h.service;
        read = [svc](TBytes& sd) {
          return ReadGrowing(sd, [&](uint8_t* buf, DWORD size, DWORD* got) {
            return QueryServiceObjectSecurity(svc, DACL_SECURITY_INFORMATION, buf, size, got);
          });
        };
        write = [svc](PSECURITY_DESCRIPTOR sd) -> DWORD {
          return SetServiceObjectSecurity(svc, DACL_SECURITY_INFORMATION, sd) ? 0 : LastErrorOr(ERROR_ACCESS_DENIED);
        };
        return true;
      }
      case TSecurityKind::Printer: {
        auto open = Spooler<OpenPrinterFn>("OpenPrinterA");
        auto get = Spooler<GetPrinterFn>("GetPrinterA");
        auto set = Spooler<SetPrinterFn>("SetPrinterA");
        if (!open || !get || !set) return Fail(ERROR_PROC_NOT_FOUND);
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, rights};
        // The spooler takes a non-const string, hence the copy.
        std::string printerName = name;
        if (!open(printerName.data(), &h.printer, &defaults)) {
          h.printer = nullptr;
          return Fail(GetLastError());
        }
        HANDLE printer = h.printer;
        read = [printer, get](TBytes& sd) {
          // The descriptor lies inside the buffer the spooler filled, so it is copied to sd before
          // info goes.
          TBytes info;
          DWORD e = ReadGrowing(info, [&](uint8_t* buf, DWORD size, DWORD* got) {
            return get(printer, 3, buf, size, got);
          });
          if (e) return e;
          auto* p = static_cast<PSECURITY_DESCRIPTOR>(reinterpret_cast<PRINTER_INFO_3*>(info.data())->pSecurityDescriptor);
          if (!p) return DWORD{ERROR_INVALID_SECURITY_DESCR};
          sd.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + GetSecurityDescriptorLength(p));
          return DWORD{0};
        };
        write = [printer, set](PSECURITY_DESCRIPTOR sd) -> DWORD {
          // Level 3 carries nothing but the descriptor, so the printer's other settings are left
          // alone.
          PRINTER_INFO_3 info{sd};
          return set(printer, 3, reinterpret_cast<LPBYTE>(&info), 0) ? 0 : LastErrorOr(ERROR_ACCESS_DENIED);
        };
        return true;
      }
      case TSecurityKind::Share: {
        std::string shareName = name, server;
        // A share on another computer is named with the server after a bar: "Data|SRV" is the
        // share Data on SRV. Without a bar the server stays empty, which means this computer.
        if (size_t bar = name.find('|'); bar != std::string::npos) {
          shareName = name.substr(0, bar);
          server = name.substr(bar + 1);
        }
        // Held through shared pointers because the functions below outlive this call, and because
        // the share calls want non-const text, which a string captured by value could not give
        // inside a const lambda.
        auto wName = std::make_shared<std::wstring>(AnsiToWide(shareName));
        auto wServer = std::make_shared<std::wstring>(AnsiToWide(server));
        auto serverArg = [wServer]() { return wServer->empty() ? nullptr : wServer->data(); };
        read = [wName, serverArg](TBytes& sd) -> DWORD {
          LPBYTE buf = nullptr;
          NET_API_STATUS s = CallNet(LazyNetShareGetInfo, serverArg(), wName->data(), 502, &buf);
          if (s != NERR_Success) return s;
          auto* p = static_cast<PSECURITY_DESCRIPTOR>(reinterpret_cast<SHARE_INFO_502*>(buf)->shi502_security_descriptor);
          DWORD e = 0;
          if (p) {
            sd.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + GetSecurityDescriptorLength(p));
          } else {
            // A share without a descriptor has no list: start from an empty descriptor.
            SECURITY_DESCRIPTOR empty;
            InitializeSecurityDescriptor(&empty, SECURITY_DESCRIPTOR_REVISION);
            DWORD size = 0;
            // The first call only asks for the size; the second fills the buffer. Load then finds
            // no list in the result and treats the share as open to everyone.
            MakeSelfRelativeSD(&empty, nullptr, &size);
            sd.assign(size, 0);
            if (!MakeSelfRelativeSD(&empty, sd.data(), &size)) e = LastErrorOr(ERROR_INVALID_SECURITY_DESCR);
          }
          // The system allocated this buffer and p points into it, so it is released only after
          // the copy.
          CallNet(LazyNetApiBufferFree, static_cast<LPVOID>(buf));
          return e;
        };
        write = [wName, serverArg](PSECURITY_DESCRIPTOR sd) -> DWORD {
          // Level 1501 sets the descriptor alone, so the share's path, remark and user limit stay
          // as they are.
          SHARE_INFO_1501 info{0, sd};
          DWORD bad = 0;
          return CallNet(LazyNetShareSetInfo, serverArg(), wName->data(), 1501, reinterpret_cast<LPBYTE>(&info), &bad);
        };
        return true;
      }
    }
    return Fail(ERROR_INVALID_PARAMETER);
  }

  DWORD lastError_ = 0;
};

}  // namespace

// One layer for the whole run, so the error reference held by opened objects stays valid.
TSecurityLayer* CreatePlatformSecurityLayer() {
  static TWin32SecurityLayer layer;
  return &layer;
}
