// zimtool: lists or extracts an archive through zim.lib, for tests and debugging.
//   zimtool l <archive> [password]
//   zimtool x <archive> <destination> [password] [flat]
// Extraction prints the process's peak working set at the end ("peak_mb=...").
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "zimlib/ZimApi.h"

// Lists first in both modes, because extraction passes the listed names back as its request. Exit
// codes are 0 for success, 1 for a library error and 2 for wrong usage.
int main(int argc, char** argv) {
  if (argc < 3 || (argv[1][0] != 'l' && argv[1][0] != 'x') || (argv[1][0] == 'x' && argc < 4)) {
    std::fprintf(stderr, "usage: zimtool l <archive> [password] | x <archive> <dest> [password] [flat]\n");
    return 2;
  }
  bool extract = argv[1][0] == 'x';
  // "flat" is recognised only after a password, so an archive without one needs an empty argument:
  // x a.7z out "" flat.
  const char* password = argc > (extract ? 4 : 3) ? argv[extract ? 4 : 3] : "";
  ZimListEntry* entries = nullptr;
  int32_t count = 0;
  void* h = OpenListArchive(argv[2], 0, nullptr, 0, 0, 0, password, &entries, &count);
  if (!h) {
    std::printf("error %d\n", GetLastArchiveError());
    return 1;
  }
  if (!extract) {
    for (int32_t i = 0; i < count; i++) {
      const ZimListEntry& e = entries[i];
      std::printf("%s\t%llu\t%lu\t%s\n", e.flags & ZIM_ENTRY_FOLDER ? "D" : "F",
                  static_cast<unsigned long long>(e.size), static_cast<unsigned long>(e.attributes),
                  e.name);
    }
    CloseListArchive(h);
    return 0;
  }
  // These pointers refer to strings owned by the listing, so it must stay open until
  // ExtractArchive has returned.
  std::vector<char*> names;
  for (int32_t i = 0; i < count; i++) names.push_back(const_cast<char*>(entries[i].name));
  ZimTargetFiles files{names.data(), count};
  int mode = argc > 5 && std::strcmp(argv[5], "flat") == 0 ? 1 : 0;
  // Without an overwrite callback, files already at the destination are kept.
  int ok = ExtractArchive(argv[2], 1, argv[3], &files, mode, password, nullptr, nullptr, nullptr,
                          nullptr);
  CloseListArchive(h);
  // Measured before the result is checked, so a failed extraction reports its peak too.
  PROCESS_MEMORY_COUNTERS pmc = {};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  std::printf("peak_mb=%.1f pagefile_peak_mb=%.1f\n", pmc.PeakWorkingSetSize / 1048576.0,
              pmc.PeakPagefileUsage / 1048576.0);
  if (!ok) {
    // Still the extraction's code, since closing the listing does not change it.
    std::printf("error %d\n", GetLastArchiveError());
    return 1;
  }
  return 0;
}
