// The payload helpers over a loaded module: the image end read from the module's headers in
// memory, and the copy of a module file's bytes behind that end.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// File offset of the end of the module's image (the largest section end); 0 without sections.
uint32_t GetImageEndOffset(HMODULE module);

// Copies the bytes of `filePath` behind the module's image end (or behind `explicitOffset` when
// that is not 0) to `targetPath`. False and nothing written when there are none.
bool CopyModuleOverlay(const std::string& filePath, const std::string& targetPath, HMODULE module,
                       uint32_t explicitOffset);
