/*
 * Reads, writes and deletes single INI keys through the Win32 private-profile calls, and posts the
 * environment-change notice. The writers turn the API's BOOL into an error code, with 0 for
 * success. After deleting a key, a caller can run the section cleanup, which may remove the whole
 * file.
 */
#include "backends/native/SettingsFiles_w32.h"

#include <windows.h>

#include <memory>

namespace {
const DWORD kIniBuffer = 266240;

uint32_t LastErrorOr(uint32_t fallback) {
  DWORD e = GetLastError();
  return e ? e : fallback;
}
}  // namespace

AnsiString ReadIniText(const AnsiString& file, const AnsiString& section, const AnsiString& key) {
  std::unique_ptr<char[]> buffer(new char[kIniBuffer]);
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.get(), kIniBuffer,
                                     file.c_str());
  return AnsiString(buffer.get(), n);
}

uint32_t WriteIniText(const AnsiString& file, const AnsiString& section, const AnsiString& key,
                      const AnsiString& value) {
  // Clearing the last error keeps a stale code from being reported. If the failing call sets none,
  // ERROR_ACCESS_DENIED stands in, so a failure cannot read as 0.
  SetLastError(0);
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str())
             ? 0
             : LastErrorOr(ERROR_ACCESS_DENIED);
}

uint32_t DeleteIniKey(const AnsiString& file, const AnsiString& section, const AnsiString& key) {
  SetLastError(0);
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, file.c_str())
             ? 0
             : LastErrorOr(ERROR_ACCESS_DENIED);
}

void DropEmptyIniSection(const AnsiString& file, const AnsiString& section) {
  char probe[4] = {0};
  // Four bytes are enough: a section too long for them is truncated and still returns 2, not 0.
  if (GetPrivateProfileSectionA(section.c_str(), probe, sizeof probe, file.c_str()) != 0) return;
  WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file.c_str());
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeHigh == 0 &&
      data.nFileSizeLow == 0)
    DeleteFileA(file.c_str());
}

void BroadcastEnvironmentChange() {
  SendNotifyMessageA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("Environment"));
}
