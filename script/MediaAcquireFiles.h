// The file steps of media acquisition that must reach names the 8-bit API cannot: handing the
// extracted files of a media to the places its file map names, and listing the local media's
// files for the copy. The names of a media come from the build machine's code page (the media
// code page); on a machine with another code page such a name leads nowhere through the 8-bit
// functions, so these steps fall back to wide names. The file system is a seam, whose platform
// form is in MediaAcquire_w32.cpp.
#pragma once

#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/SysUtils.h"

// Wide names are UTF-16 on Windows; the steps here only build and pass them on.
using TWideName = std::wstring;

class TMediaFiles {
 public:
  virtual ~TMediaFiles() = default;
  // 8-bit names in the system code page.
  virtual bool FileExists(const AnsiString& file) = 0;
  virtual void ForceFolder(const AnsiString& folder) = 0;
  // Normal attributes, then deleted (a read-only target must not keep the old file).
  virtual void ResetAndDelete(const AnsiString& file) = 0;
  virtual bool Copy(const AnsiString& from, const AnsiString& to, bool overwrite) = 0;
  virtual bool Move(const AnsiString& from, const AnsiString& to) = 0;
  // Every file below the folder (trailing backslash), deeper folders' files first.
  virtual std::vector<AnsiString> FindFiles(const AnsiString& folder) = 0;

  // Wide forms. codePage 0: the system code page.
  virtual TWideName Widen(const AnsiString& text, unsigned codePage) = 0;
  virtual bool FileExistsW(const TWideName& file) = 0;
  virtual void ResetAndDeleteW(const TWideName& file) = 0;
  virtual bool CopyW(const TWideName& from, const TWideName& to, bool overwrite) = 0;
  virtual bool MoveW(const TWideName& from, const TWideName& to) = 0;
  // The same files found through the wide search, each as its 8.3 short path (which the 8-bit
  // functions reach), and the long wide form of such a path.
  virtual std::vector<AnsiString> FindFilesWide(const AnsiString& folder) = 0;
  virtual TWideName LongPath(const AnsiString& path) = 0;
};

// Moves the files that the file map's triples (media name, file below the media, target folder
// below the data folder) name for this media from the extracted media folder `root` (trailing
// backslash) to their targets below `dataDir`, in list order. A source an earlier triple moved
// is first copied back from that triple's target. After the first failing move, that triple and
// every later one go through wide names: the file name converted with `codePage`, the folders
// with the system code page. False: a wide move failed, or a triple's names leave their folders.
bool DistributeMediaFiles(TMediaFiles& files, const TStringList& fileMap, const AnsiString& media,
                          const AnsiString& root, const AnsiString& dataDir, unsigned codePage);

// One file of the local media's copy: 8-bit names, or wide ones once a tree needed them.
struct TMediaCopyItem {
  AnsiString file, target;  // file: as listed (an 8.3 short path in a wide-listed tree)
  bool wide = false;
  TWideName wideFile, wideTarget;
};

// The files of the local media: the "offline" tree of `source` to `target` + "offline\", then
// the "mergemod" tree straight into `target` (both with trailing backslashes). A tree with a
// name the 8-bit functions cannot reach is listed through the wide search instead, its targets
// taking the files' long names; from the first such tree on, every item is copied wide.
std::vector<TMediaCopyItem> ListMediaCopyItems(TMediaFiles& files, const AnsiString& source,
                                               const AnsiString& target);
