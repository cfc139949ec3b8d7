// Registry values read in the package's registry view.
#include <windows.h>

#include "core/uRegEx_w32.h"
#include "script/commands/PackageView_w32.h"
#include "script/commands/RegistryQueries.h"
#include "script/commands/SystemQueries.h"

namespace {

bool RootKey(int number, HKEY& root) {
  static const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                HKEY_USERS, HKEY_CURRENT_CONFIG};
  if (number < 0 || number > 4) return false;
  root = kRoots[number];
  return true;
}

struct TOpenKey {
  HKEY h = nullptr;
  ~TOpenKey() {
    if (h) RegCloseKey(h);
  }
};

// The value's text, or one of the markers.
AnsiString ValueText(HKEY root, const std::string& key, const std::string& name) {
  TOpenKey k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | RegistryViewFlag, &k.h) != ERROR_SUCCESS)
    return kNoKeyMarker;
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExA(k.h, name.c_str(), nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return kNoValueMarker;
  if (rc != ERROR_SUCCESS) return kReadErrorMarker;
  std::string data;
  // The value may grow between the two calls; ask again with the size the system names.
  for (int tries = 0; tries < 4; ++tries) {
    data.assign(size, '\0');
    DWORD got = size;
    rc = RegQueryValueExA(k.h, name.c_str(), nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &got);
    if (rc == ERROR_SUCCESS) {
      data.resize(got);
      break;
    }
    if (rc != ERROR_MORE_DATA) break;
    size = got > size ? got : size * 2 + 16;
  }
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return rc == ERROR_SUCCESS ? RegistryDataText(data) : AnsiString(kReadErrorMarker);
    case REG_DWORD: {
      if (rc != ERROR_SUCCESS) return kReadErrorMarker;
      uint32_t v = 0;
      for (size_t i = 0; i < data.size() && i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
      return IntToStr(static_cast<int32_t>(v));
    }
    case REG_BINARY:
      return rc == ERROR_SUCCESS ? RegistryBytesToHex(data) : AnsiString();
    case REG_MULTI_SZ:
      return rc == ERROR_SUCCESS ? RegistryMultiSzText(data) : AnsiString(kReadErrorMarker);
  }
  return kUnknownTypeMarker;
}

}  // namespace

TFlow DoReadRegistry(TCommandContext& ctx) {
  TPackageView view;
  CreatePlainResult(ctx, 1);
  AnsiString answer;
  HKEY root = nullptr;
  // A root number that is no number raises; one outside 0 to 4 names no key.
  if (!RootKey(StrToInt(ctx.Raw(2)), root)) {
    answer = kNoKeyMarker;
  } else {
    try {
      answer = ValueText(root, ctx.Path(3), ctx.Path(4));
    } catch (const std::exception&) {
      // Whatever stops the read (memory for a huge value) is a read error of this value.
      answer = kReadErrorMarker;
    }
  }
  if (ctx.Command() == "Read Registry" && IsRegistryMarker(answer)) answer.clear();
  ctx.SetPlainResult(1, answer);
  return TFlow::Next;
}
