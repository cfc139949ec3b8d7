// A registration server for the COM registration tests. Each entry counts its calls and
// notes the current folder under HKCU "Software\EngineTests\RegTestDll" (or the key the
// environment variable REGTESTDLL_KEY names, so that test programs running at the same time keep
// apart); the result it returns comes from the environment variable REGTESTDLL_RESULT
// (hexadecimal, 0 when unset).
#include <windows.h>

#include <cstdlib>

namespace {
const char kKey[] = "Software\\EngineTests\\RegTestDll";

HRESULT Record(const char* counter) {
  char keyName[256] = {0};
  if (!GetEnvironmentVariableA("REGTESTDLL_KEY", keyName, sizeof keyName) ||
      keyName[sizeof keyName - 1] != 0)
    lstrcpynA(keyName, kKey, sizeof keyName);
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    DWORD n = 0, size = sizeof n;
    RegQueryValueExA(key, counter, nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size);
    ++n;
    RegSetValueExA(key, counter, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    char cwd[MAX_PATH + 1] = {0};
    DWORD len = GetCurrentDirectoryA(sizeof cwd, cwd);
    RegSetValueExA(key, "CurrentFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(cwd), len + 1);
    RegCloseKey(key);
  }
  char text[32] = {0};
  if (!GetEnvironmentVariableA("REGTESTDLL_RESULT", text, sizeof text)) return S_OK;
  return static_cast<HRESULT>(std::strtoul(text, nullptr, 16));
}
}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() { return Record("Register"); }
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() { return Record("Unregister"); }
