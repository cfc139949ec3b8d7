/*
 * Asks the file system to switch compression of one file or folder on or off, through a
 * replaceable function pointer that starts out as SystemControl.
 */
#include "core/untfscomp_w32.h"

#include <windows.h>
#include <winioctl.h>

namespace {
bool SystemControl(void* handle, unsigned long code, unsigned short format) {
  USHORT f = format;
  DWORD returned = 0;
  return DeviceIoControl(handle, code, &f, sizeof f, nullptr, 0, &returned, nullptr) != FALSE;
}
}  // namespace

NtfsControlCall NtfsCompressionControl = SystemControl;

int SetNtfsCompression(const std::string& path, bool on) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder as well as a file.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  NtfsCompressionControl(h, FSCTL_SET_COMPRESSION,
                         on ? COMPRESSION_FORMAT_LZNT1 : COMPRESSION_FORMAT_NONE);
  CloseHandle(h);
  return 0;
}
