// The file search of "Find All Files" and the engine's own callers, over a seam for the
// directory listing so that its order is tested on the host.
//
// Order: a folder's contents come before the folder itself, subfolders before the files of a
// folder; the mask filters files only (subfolders are always descended into and, with
// includeFolders, listed whatever their names). A reparse point is listed as itself and never
// descended into: it may lead anywhere, the whole drive included.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Classes.h"

struct TFindEntry {
  std::string name;
  bool folder = false;
  bool reparsePoint = false;
};

class TFindListing {
 public:
  virtual ~TFindListing() = default;
  // The entries matching pattern (folder + mask) in the order the system gives them, "." and
  // ".." included where the system gives them. No match, or no such folder: nothing.
  virtual std::vector<TFindEntry> List(const std::string& pattern) = 0;
};

// Progress and stop request of the reporting search (the worker's); both may be empty.
struct TFindReporting {
  // A folder is visited: the bar's position (the text is left alone).
  std::function<void(int position)> folderVisited;
  // A file is listed: its path as progress text.
  std::function<void(const std::string& path)> fileFound;
  std::function<bool()> stopRequested;
};

// pathWithMask: "C:\Data\*.txt". The caller owns the list.
std::unique_ptr<TStringList> FindAllFilesWith(TFindListing& listing,
                                              const std::string& pathWithMask, bool recurse,
                                              bool includeFolders,
                                              const TFindReporting* reporting = nullptr);

// The result text of "Find All Files": entries joined by "|", an entry holding a blank or
// control character, '"' or "|" quoted with inner quotes doubled.
std::string FindFilesResultText(const TStringList& list);
