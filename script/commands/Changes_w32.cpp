// "Delete Registry" in the package's registry view, and the system version the shortcut lines
// ask about.
#include <windows.h>

#include "base/Registry_w32.h"
#include "core/uRegEx_w32.h"
#include "script/commands/Changes.h"

namespace {

HKEY RootKey(int root) {
  static const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                HKEY_USERS, HKEY_CURRENT_CONFIG};
  return kRoots[root >= 0 && root <= 4 ? root : 1];
}

// The package view for one deletion, the 32-bit default again afterwards.
class TViewScope {
 public:
  TViewScope() { UpdateRegistryViewFlag(); }
  ~TViewScope() { SetRegistryView32(); }
};

class TWin32ChangesSeam : public TChangesSeam {
 public:
  void DeleteRegistryKey(int root, const AnsiString& key) override {
    TViewScope view;
    TRegistry reg(KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | RegistryViewFlag);
    reg.SetRootKey(RootKey(root));
    AnsiString path = key;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    // The same recursive deletion in either view: the key goes with everything below it.
    reg.DeleteKey("\\" + ExcludeTrailingPathDelimiter(path));
  }
  void DeleteRegistryValue(int root, const AnsiString& key, const AnsiString& name) override {
    TViewScope view;
    HKEY k;
    if (RegOpenKeyExA(RootKey(root), key.c_str(), 0,
                      KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | RegistryViewFlag,
                      &k) != ERROR_SUCCESS)
      return;
    RegDeleteValueA(k, name.c_str());
    RegCloseKey(k);
  }
  bool Windows7OrLater() override {
    const TWindowsVersion v = GetWindowsVersion();
    return v.Major > 6 || (v.Major == 6 && v.Minor >= 1);
  }
};

}  // namespace

TChangesSeam* CreatePlatformChangesSeam() { return new TWin32ChangesSeam; }
