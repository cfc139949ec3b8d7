// NTFS compression of a file or folder.
#pragma once
#include <string>

// Always 0; failures (a file system without compression, say) are ignored.
int SetNtfsCompression(const std::string& path, bool on);

// The file-system control call SetNtfsCompression makes on the opened file or folder: handle,
// control code and the compression format asked for; true when the system did it. Tests replace
// it to see the request (the bench's file system refuses compression).
using NtfsControlCall = bool (*)(void* handle, unsigned long code, unsigned short format);
extern NtfsControlCall NtfsCompressionControl;
