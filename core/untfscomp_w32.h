// NTFS compression of a file or folder.
#pragma once
#include <string>

// Always 0; failures (a file system without compression, say) are ignored.
int SetNtfsCompression(const std::string& path, bool on);
