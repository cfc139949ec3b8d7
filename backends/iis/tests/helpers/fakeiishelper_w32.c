/* A stand-in IIS helper library for the export-call tests: it keeps the text of its last call
   (read through LastCall while the test holds the library loaded) and answers in set ways. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static char last[4096];

__declspec(dllexport) const char* WINAPI LastCall(void) { return last; }

__declspec(dllexport) int WINAPI CreateIISSiteFolder(
    const char* folder, int site, const char* path, int source, int read, int write, int browse,
    int logging, int indexed, int mode, int level, int enableDefault, const char* doc,
    const char* footer, int anonymous, int ntlm, int basic, const char* mime, const char* pool) {
  snprintf(last, sizeof last, "%s|%d|%s|%d%d%d%d%d%d|%d|%d|%d|%s|%s|%d%d%d|%s|%s", folder, site,
           path, source, read, write, browse, logging, indexed, mode, level, enableDefault, doc,
           footer, anonymous, ntlm, basic, mime, pool);
  return 0x11;
}

/* Site 1 fills the whole buffer with no closing zero; others write "folder|name". */
__declspec(dllexport) int WINAPI GetIISProperty(int site, const char* folder, const char* name,
                                                char* buffer, int size) {
  snprintf(last, sizeof last, "%d|%s|%s|%d", site, folder, name, size);
  if (site == 1) {
    memset(buffer, 'x', size);
    return 0x100;
  }
  snprintf(buffer, size, "%s|%s", folder, name);
  return 0x101;
}

__declspec(dllexport) int WINAPI GetIISSiteState(int site, int* state) {
  *state = site * 2;
  return 0;
}
