// msi.dll as the driver and the fix-ups reach it: one table of entry points, each bound by name
// on first use. Tests put a table of their own in its place (a busy installer, a patch, a
// removal) and forward what they do not replace to the real one.
#pragma once

#include <windows.h>

typedef unsigned long MSIHANDLE_T;  // MSIHANDLE
typedef int(WINAPI* TMsiUIHandler)(LPVOID context, UINT messageType, LPCSTR message);

struct TMsiApi {
  int(WINAPI* SetInternalUI)(int level, HWND* window);
  TMsiUIHandler(WINAPI* SetExternalUIA)(TMsiUIHandler handler, DWORD filter, LPVOID context);
  UINT(WINAPI* EnableLogA)(DWORD mode, LPCSTR file, DWORD attributes);
  int(WINAPI* QueryProductStateA)(LPCSTR product);
  UINT(WINAPI* InstallProductA)(LPCSTR package, LPCSTR commandLine);
  UINT(WINAPI* ApplyPatchA)(LPCSTR patch, LPCSTR installPackage, int installType,
                            LPCSTR commandLine);
  UINT(WINAPI* OpenPackageA)(LPCSTR package, MSIHANDLE_T* handle);
  UINT(WINAPI* SetPropertyA)(MSIHANDLE_T handle, LPCSTR name, LPCSTR value);
  UINT(WINAPI* DoActionA)(MSIHANDLE_T handle, LPCSTR action);
  BOOL(WINAPI* GetMode)(MSIHANDLE_T handle, int mode);
  UINT(WINAPI* CloseHandle)(MSIHANDLE_T handle);
  UINT(WINAPI* SourceListAddSourceA)(LPCSTR product, LPCSTR user, DWORD reserved, LPCSTR source);
  UINT(WINAPI* GetProductInfoA)(LPCSTR product, LPCSTR property, LPSTR value, DWORD* size);
  // Database and summary information (the fix-ups).
  UINT(WINAPI* OpenDatabaseA)(LPCSTR path, LPCSTR persist, MSIHANDLE_T* handle);
  UINT(WINAPI* DatabaseOpenViewA)(MSIHANDLE_T db, LPCSTR query, MSIHANDLE_T* view);
  UINT(WINAPI* ViewExecute)(MSIHANDLE_T view, MSIHANDLE_T record);
  UINT(WINAPI* ViewFetch)(MSIHANDLE_T view, MSIHANDLE_T* record);
  UINT(WINAPI* ViewModify)(MSIHANDLE_T view, int mode, MSIHANDLE_T record);
  UINT(WINAPI* ViewClose)(MSIHANDLE_T view);
  UINT(WINAPI* DatabaseCommit)(MSIHANDLE_T db);
  MSIHANDLE_T(WINAPI* CreateRecord)(UINT fields);
  UINT(WINAPI* RecordSetStringA)(MSIHANDLE_T record, UINT field, LPCSTR value);
  int(WINAPI* RecordGetInteger)(MSIHANDLE_T record, UINT field);
  UINT(WINAPI* RecordGetStringA)(MSIHANDLE_T record, UINT field, LPSTR value, DWORD* size);
  BOOL(WINAPI* RecordIsNull)(MSIHANDLE_T record, UINT field);
  UINT(WINAPI* RecordSetInteger)(MSIHANDLE_T record, UINT field, int value);
  UINT(WINAPI* GetSummaryInformationA)(MSIHANDLE_T db, LPCSTR path, UINT updateCount,
                                       MSIHANDLE_T* summary);
  UINT(WINAPI* SummaryInfoGetPropertyA)(MSIHANDLE_T summary, UINT property, UINT* type,
                                        INT* intValue, FILETIME* time, LPSTR text, DWORD* size);
  UINT(WINAPI* SummaryInfoSetPropertyA)(MSIHANDLE_T summary, UINT property, UINT type,
                                        INT intValue, FILETIME* time, LPCSTR text);
  UINT(WINAPI* SummaryInfoPersist)(MSIHANDLE_T summary);
};

// The table in use: the one a test set, else msi.dll's (entries it lacks stay null).
const TMsiApi& MsiApi();
// The real table, bound on first use (tests forward to it).
const TMsiApi& SystemMsiApi();
// Replaces the table (tests); null restores msi.dll's.
void SetMsiApi(const TMsiApi* api);
