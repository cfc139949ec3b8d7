// Which objects an access change may touch, and how registry object names split into root and
// key.
#include <gtest/gtest.h>

#include "core/AccessControl.h"

namespace {

// Names are judged after normalisation, so a root is refused however it is spelled:
// "C:\Windows\.." climbs back to the drive root, "C:\.\" stays there, and the "\\?\" prefix hides
// neither a drive root nor a share root. A relative path such as "App\data" passes. A registry
// name needs a known root and a key below it; shares, services and printers need only a name that
// is not blank.
TEST(AccessControl, RootsAndEmptyNamesAreRefused) {
  struct Case {
    TSecurityKind kind;
    const char* name;
    bool allowed;
  };
  const Case cases[] = {
      {TSecurityKind::File, "", false},
      {TSecurityKind::File, "   ", false},
      {TSecurityKind::File, "C:", false},
      {TSecurityKind::File, "C:\\", false},
      {TSecurityKind::File, "c:/", false},
      {TSecurityKind::File, "\\", false},
      {TSecurityKind::File, "C:\\Windows\\..", false},
      {TSecurityKind::File, "C:\\.\\", false},
      {TSecurityKind::File, "\\\\server\\share\\", false},
      {TSecurityKind::File, "\\\\server", false},
      {TSecurityKind::File, "\\\\?\\C:\\", false},
      {TSecurityKind::File, "\\\\?\\UNC\\server\\share", false},
      {TSecurityKind::File, "C:\\Program Files\\App", true},
      {TSecurityKind::File, "C:\\App\\", true},
      {TSecurityKind::File, "\\\\server\\share\\App", true},
      {TSecurityKind::File, "\\\\?\\C:\\App", true},
      {TSecurityKind::File, "App\\data", true},
      {TSecurityKind::RegistryKey, "", false},
      {TSecurityKind::RegistryKey, "HKLM", false},
      {TSecurityKind::RegistryKey, "HKEY_LOCAL_MACHINE\\", false},
      {TSecurityKind::RegistryKey, "\\HKCU\\\\", false},
      {TSecurityKind::RegistryKey, "Software\\App", false},  // no root
      {TSecurityKind::RegistryKey, "hklm\\Software\\App", true},
      {TSecurityKind::RegistryKey, "HKEY_USERS\\.DEFAULT", true},
      {TSecurityKind::Share, "", false},
      {TSecurityKind::Share, "Data", true},
      {TSecurityKind::Service, " ", false},
      {TSecurityKind::Service, "AppService", true},
      {TSecurityKind::Printer, "", false},
      {TSecurityKind::Printer, "Office Printer", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AccessTargetAllowed(c.kind, c.name), c.allowed) << static_cast<int>(c.kind) << " " << c.name;
}

// Short and long root names match without case, and extra backslashes before, between and after
// the parts are dropped. "HKLMX" fails because the root must match as a whole part. A bare root
// splits successfully with an empty key, so success alone does not mean that the name points below
// a root.
TEST(AccessControl, RegistryNamesSplitIntoRootAndKey) {
  struct Case {
    const char* name;
    bool ok;
    // Index of the root: 0 HKCR, 1 HKCU, 2 HKLM, 3 HKU, 4 HKCC.
    int root;
    const char* key;
  };
  const Case cases[] = {
      {"HKCR\\.txt", true, 0, ".txt"},
      {"HKEY_CLASSES_ROOT\\.txt", true, 0, ".txt"},
      {"hkcu\\Software\\App\\", true, 1, "Software\\App"},
      {"HKEY_CURRENT_USER\\Software", true, 1, "Software"},
      {"HKLM\\Software\\App", true, 2, "Software\\App"},
      {"\\HKEY_LOCAL_MACHINE\\\\Software", true, 2, "Software"},
      {"HKU\\.DEFAULT", true, 3, ".DEFAULT"},
      {"HKEY_USERS", true, 3, ""},
      {"HKCC\\System", true, 4, "System"},
      {"HKEY_CURRENT_CONFIG\\System", true, 4, "System"},
      {"HKLMX\\Software", false, -1, ""},
      {"Software\\App", false, -1, ""},
      {"", false, -1, ""},
  };
  for (const Case& c : cases) {
    int root = -1;
    std::string key;
    EXPECT_EQ(SplitRegistryObjectName(c.name, root, key), c.ok) << c.name;
    // After a refused name the outputs are not compared, so -1 and "" in those rows are only
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(root, c.root) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
  }
}

}  // namespace
