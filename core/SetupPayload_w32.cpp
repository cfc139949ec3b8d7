/*
 * Runs the image-end walk on the headers of a module loaded in this process and uses the result as
 * the default start of the overlay copy.
 */
#include "core/SetupPayload_w32.h"

#include "core/SetupPayload.h"

uint32_t GetImageEndOffset(HMODULE module) {
  if (!module) return 0;
  // The headers lie in the image's first committed region; never read past it.
  MEMORY_BASIC_INFORMATION info{};
  if (!VirtualQuery(module, &info, sizeof info) || info.State != MEM_COMMIT) return 0;
  size_t avail = info.RegionSize - (reinterpret_cast<const uint8_t*>(module) -
                                    static_cast<const uint8_t*>(info.BaseAddress));
  return GetImageEndOffset(reinterpret_cast<const uint8_t*>(module), avail);
}

bool CopyModuleOverlay(const std::string& filePath, const std::string& targetPath, HMODULE module,
                       uint32_t explicitOffset) {
  uint32_t offset = explicitOffset != 0 ? explicitOffset : GetImageEndOffset(module);
  // An offset of 0 means that no image end was found; copying from there would take the whole
  // file.
  if (offset == 0) return false;
  return CopyFileOverlay(filePath, targetPath, offset);
}
