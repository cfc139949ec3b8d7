// The resume entry in the registry and the restart request through the exit-Windows seam.
#include <windows.h>

#include "base/OSError_w32.h"
#include "core/OsFunctions_w32.h"
#include "core/uRegEx_w32.h"
#include "script/commands/Reboot.h"

namespace {

class TWin32RebootSeam : public TRebootSeam {
 public:
  void WriteResumeEntry(const TResumeEntry& entry) override {
    const char* key = entry.runOnce ? kRunOnceKey : kRunKey;
    HKEY h;
    LONG rc = RegCreateKeyExA(entry.allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key, 0,
                              nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &h, nullptr);
    // The registry functions return their error code instead of setting the last error, so rc
    // itself is passed on.
    if (rc != ERROR_SUCCESS) RaiseOSError(static_cast<DWORD>(rc), "Resume entry key not writable");
    // The size counts the closing zero, which REG_SZ data must include: a command of 20 characters
    // is written as 21 bytes.
    rc = RegSetValueExA(h, entry.name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(entry.command.c_str()),
                        static_cast<DWORD>(entry.command.size() + 1));
    // Closed before rc is checked, because RaiseOSError leaves by exception and the handle would
    // otherwise stay open.
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) RaiseOSError(static_cast<DWORD>(rc), "Resume entry not written");
  }

  void RequestReboot() override { ExitWindowsWithPrivilege(EWX_REBOOT); }
};

}  // namespace

TRebootSeam* CreatePlatformRebootSeam() {
  static TWin32RebootSeam seam;
  return &seam;
}
