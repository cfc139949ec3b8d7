// The file, folder and text-file commands that act at once: existence, versions, disk space,
// the recursive delete, INI values, the script's text-file reader and writer, folder locations,
// path forms and COM registration.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "script/commands/CommandContext.h"
#include "script/commands/CommandRow.h"
#include "script/commands/SystemQueries.h"

// The one text file a run reads line by line. Lines are 8-bit texts ended by CR LF; a lone LF
// ends a line too.
class TScriptTextFile {
 public:
  ~TScriptTextFile() { Close(); }
  const AnsiString& Name() const { return name_; }
  // Closes whatever is open first; false (and no name) when the file cannot be opened.
  bool Open(const AnsiString& path);
  void Close();
  bool AtEnd();
  AnsiString ReadLine();

 private:
  std::FILE* file_ = nullptr;
  AnsiString name_;
};

TScriptTextFile& ScriptTextFile();
// The run's end lets go of the reader's file.
void CloseScriptTextFile();

// The lines of a text as the reader reads them: no empty line after a final line end.
std::vector<std::string> SplitTextLines(const std::string& text);
// True when the file was read; false with `missing` telling a file that is not there from one
// that is there but cannot be read.
bool LoadTextFile(const AnsiString& path, std::string& text, bool& missing);
// The file's attributes made normal so that a read-only file can be rewritten (nothing where
// the system has no such attributes).
void MakeFileAttributesNormal(const AnsiString& path);

// File-system redirection off while a file command runs (a 64-bit package sees the 64-bit
// system folders), restored when it ends, by an error too.
class TRedirectionOff {
 public:
  TRedirectionOff();
  ~TRedirectionOff();
  TRedirectionOff(const TRedirectionOff&) = delete;
  TRedirectionOff& operator=(const TRedirectionOff&) = delete;
};

// True when a is above b, compared part by part from the major part down.
bool VersionNewer(const TVersionQuad& a, const TVersionQuad& b);
// The folder part of a "Delete Files Recursive" path may be emptied: an absolute path below a
// drive or share root, without "." or ".." parts.
bool IsRemovableTreeFolder(const std::string& folder);

TFlow DoReadFromTextFile(TCommandContext& ctx);
TFlow DoWriteToTextFile(TCommandContext& ctx);
TFlow DoDoesFileFolderExist(TCommandContext& ctx);
TFlow DoGetFileVersion(TCommandContext& ctx);
TFlow DoCheckFileVersion(TCommandContext& ctx);
TFlow DoCheckDiskSpace(TCommandContext& ctx);
TFlow DoDeleteFilesRecursive(TCommandContext& ctx);
TFlow DoGetIniFileSettings(TCommandContext& ctx);
TFlow DoGetFolderLocation(TCommandContext& ctx);
TFlow DoConvertPath(TCommandContext& ctx);
TFlow DoRegisterLibrary(TCommandContext& ctx);
