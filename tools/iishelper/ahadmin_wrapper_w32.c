/* The IIS 7 helper library setup.exe carries and writes into the support folder. This build
   administers nothing: every export gives its "not available" answer (failure, no site, empty
   text), which is what the engine reports on a machine without a usable IIS. Plain Win32, no C
   runtime, so it stays a few kilobytes. */
#include <windows.h>

/* WINAPI is part of the contract: on 32-bit x86 the callee pops the arguments, so each export must
   keep its exact parameter list although the values go unused. Dropping one would unbalance the
   caller's stack. */
#define EXPORT __declspec(dllexport) int WINAPI

/* Writes a single terminator at most, so a size of 1 is enough. A null buffer or a size of zero or
   less is left untouched. */
static void EmptyText(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
}

/* The casts to void only silence unused-parameter warnings; no argument is checked, so even null
   pointers give the same 0. */
EXPORT CreateIISSite(const char* comment, const char* site, const char* ip, const char* host,
                     const char* port, const char* sslPort, int timeout, int keepAlive,
                     int logging, int asp, int executables, int unlimited, int flag,
                     int maxConnections, int serverSize) {
  (void)comment; (void)site; (void)ip; (void)host; (void)port; (void)sslPort; (void)timeout;
  (void)keepAlive; (void)logging; (void)asp; (void)executables; (void)unlimited; (void)flag;
  (void)maxConnections; (void)serverSize;
  return 0;
}

EXPORT CreateIISSiteFolder(const char* folder, int site, const char* path, int source, int read,
                           int write, int browse, int logging, int indexed, int mode, int level,
                           int enableDefault, const char* defaultDoc, const char* footer,
                           int anonymous, int ntlm, int basic, const char* mimeMap,
                           const char* pool) {
  (void)folder; (void)site; (void)path; (void)source; (void)read; (void)write; (void)browse;
  (void)logging; (void)indexed; (void)mode; (void)level; (void)enableDefault; (void)defaultDoc;
  (void)footer; (void)anonymous; (void)ntlm; (void)basic; (void)mimeMap; (void)pool;
  return 0;
}

/* The buffer is emptied before the failure is returned, so a caller that ignores the result reads
   "" and not what the buffer held before. */
EXPORT GetIISProperty(int site, const char* folder, const char* name, char* buffer, int size) {
  (void)site; (void)folder; (void)name;
  EmptyText(buffer, size);
  return 0;
}

EXPORT SetIISProperty(int site, const char* folder, const char* name, const char* value) {
  (void)site; (void)folder; (void)name; (void)value;
  return 0;
}

EXPORT DeleteIISSiteFolder(int site, const char* folder) {
  (void)site; (void)folder;
  return 0;
}

EXPORT DeleteIISSite(int site) {
  (void)site;
  return 0;
}

EXPORT ControlIISSite(int site, int operation) {
  (void)site; (void)operation;
  return 0;
}

/* The state is set to -1 even though the call fails; a null pointer skips the write but not the
   return. */
EXPORT GetIISSiteState(int site, int* state) {
  (void)site;
  if (state) *state = -1;
  return 0;
}

/* The "no site" answer here is index 0, unlike the -1 that the state and account id queries store. */
EXPORT GetIISSiteIndex(const char* comment, int* index) {
  (void)comment;
  if (index) *index = 0;
  return 0;
}

EXPORT GetIISUniqueAccountID(int* id) {
  if (id) *id = -1;
  return 0;
}

EXPORT GetIISSiteList(char* buffer, int size) {
  EmptyText(buffer, size);
  return 0;
}

EXPORT GetIISAnonUser(char* buffer, int size) {
  EmptyText(buffer, size);
  return 0;
}

/* Returning TRUE on process attach is required: FALSE would make the load of the library fail.
   There is no state to set up or release. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance; (void)reason; (void)reserved;
  return TRUE;
}
