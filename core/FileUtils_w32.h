// File and folder utilities: existence tests, searches, folder emptying, delete at restart,
// free space, the folder chooser, 64-bit sizes and the wide-name fallbacks. Names the ANSI
// code page cannot hold come back from the 8-bit functions with "?"; the fallbacks then ask the
// wide functions and hand on the short 8.3 path, which always fits.
//
// No walk here ever descends into a reparse point (junction or symbolic link): a link is
// listed or removed as itself, never what it points to.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/Classes.h"
#include "core/FileUtils.h"

// The Windows, system and temporary folders with a trailing backslash, set at start.
extern std::string WinDir;
extern std::string SysDir;
extern std::string TempDir;
// The per-user folder "...\Thistlebank\" created at start (left empty).
extern std::string UserDataDir;

bool FileExistsAnsi(const std::string& path);
bool FolderExistsAnsi(const std::string& path);
bool DirectoryExistsAnsi(const std::string& path);
bool ForceDirectoriesAnsi(const std::string& path);
int64_t DiskFreeForPath(const std::string& path);
int64_t GetFileSize64(const std::string& path);
int GetScreenDPI();

// Each search gives a new list that the caller owns.
// Deeper folders' entries come before the folder's own; no sorting.
std::unique_ptr<TStringList> FindFiles(const std::string& mask, bool recurse);
// Hidden and system subfolders are not descended; hidden and system files are listed.
std::unique_ptr<TStringList> FindFilesInTree(const std::string& mask, bool recurse);
// Wide search; every file is listed as the 8-bit form of its short path.
std::unique_ptr<TStringList> FindFilesWide(const std::string& mask, bool recurse);
// Subfolders (not hidden or system) without trailing "\"; a subfolder's own result first.
std::unique_ptr<TStringList> ListSubfolders(const std::string& folder, bool recurse);

void DeleteFolderContents(const std::string& folder, bool recurse);
// Empties the folder in three passes (an entry that a program is just letting go of may resist
// the first) and removes it. Like DeleteFolderContents it never follows a link.
void DeleteFolderTree(const std::string& folder);
bool DeleteFileOnReboot(const std::string& path);

bool BrowseForFolder(const std::string& title, const std::wstring& root, std::string& path,
                     HWND owner);
bool GetSpecialFolderPath(int csidl, std::string& path);
// buffer holds at least MAX_PATH characters.
BOOL SHGetPathFromIDListSafe(LPCITEMIDLIST items, char* buffer);

std::string ParamStrSafe(int index);
// Always NUL-terminated; a path longer than size - 1 characters is cut and 122 returned.
DWORD GetModuleFileNameSafe(HMODULE module, char* buffer, DWORD size);
void GetLongPathNameWide(const std::wstring& path, bool nameOnly, std::wstring& result);
bool WideFileExists(const std::wstring& path);
std::wstring AnsiToWideCP(const std::string& text, UINT codePage);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
// The short 8.3 form of a wide path in the 8-bit code page; empty when the system gives none.
std::string WideShortPath(const std::wstring& path);

// The files matching the mask's name part in its folder and every subfolder, and the subfolders
// themselves: a folder's contents before the folder, its subfolders before its files. Links
// (and, under Wine, host links shown as plain files) are neither listed nor descended, so that a
// removal of the list never reaches beyond the tree.
std::unique_ptr<TStringList> FindEntriesForRemoval(const std::string& mask);
