/*
 * Places a media's extracted files where the file map sends them, and lists the files of a local
 * media's two trees with their copy targets. Both functions begin with 8-bit names and turn to
 * wide ones when a move fails or a listed file cannot be found; a local flag keeps that choice for
 * the rest of the call. File access goes through the TMediaFiles passed in, and no state outlives
 * a call. The distribution moves files itself, whereas the listing only returns items and leaves
 * the copying to its caller.
 */
#include "script/MediaAcquireFiles.h"

#include <algorithm>

namespace {

AnsiString Slash(const AnsiString& s) { return s.empty() || s.back() == '\\' ? s : s + "\\"; }

// What an earlier triple moved: the lower-cased source it left empty and where the file went.
struct TMoved {
  AnsiString source, target;
  TWideName wideTarget;
};

const TMoved* MovedFrom(const std::vector<TMoved>& moved, const AnsiString& source) {
  const AnsiString key = LowerCase(source);
  for (const TMoved& m : moved)
    if (m.source == key) return &m;
  return nullptr;
}

}  // namespace

bool DistributeMediaFiles(TMediaFiles& files, const TStringList& fileMap, const AnsiString& media,
                          const AnsiString& root, const AnsiString& dataDir, unsigned codePage) {
  std::vector<TMoved> moved;
  bool wide = false;
  // The bound drops an incomplete triple at the end: with 7 entries only i = 0 and i = 3 run.
  for (int i = 0; i + 2 < fileMap.Count(); i += 3) {
    if (!SameText(fileMap[i], media)) continue;
    const AnsiString relative = fileMap[i + 1], sub = fileMap[i + 2];
    // Names stay below the media folder and the data folder.
    if (relative.find("..") != AnsiString::npos || sub.find("..") != AnsiString::npos) return false;
    const AnsiString folder = Slash(Slash(dataDir) + sub);
    files.ForceFolder(folder);
    const AnsiString target = folder + ExtractFileName(relative);
    const AnsiString source = root + relative;
    if (!wide) {
      files.ResetAndDelete(target);
      if (!files.FileExists(source))
        if (const TMoved* m = MovedFrom(moved, source)) files.Copy(m->target, source, true);
      if (files.Move(source, target)) {
        // The wide target is noted even for an 8-bit move, because a later triple with the same
        // source may already run in wide mode and copy back from it.
        moved.push_back({LowerCase(source), target, files.Widen(target, 0)});
        continue;
      }
      wide = true;  // this triple again, and every later one, through wide names
    }
    const TWideName name = files.Widen(ExtractFileName(relative), codePage);
    const TWideName wideSource = files.Widen(ExtractFilePath(source), 0) + name;
    const TWideName wideTarget = files.Widen(folder, 0) + name;
    files.ResetAndDeleteW(wideTarget);
    if (!files.FileExistsW(wideSource))
      if (const TMoved* m = MovedFrom(moved, source)) files.CopyW(m->wideTarget, wideSource, true);
    if (!files.MoveW(wideSource, wideTarget)) return false;
    moved.push_back({LowerCase(source), target, wideTarget});
  }
  return true;
}

std::vector<TMediaCopyItem> ListMediaCopyItems(TMediaFiles& files, const AnsiString& source,
                                               const AnsiString& target) {
  std::vector<TMediaCopyItem> items;
  bool wide = false;
  for (const char* tree : {"offline\\", "mergemod\\"}) {
    const AnsiString root = Slash(source) + tree;
    // Only the offline tree keeps its folder name: from "D:\s" to "E:\t", "D:\s\offline\a\b.msi"
    // goes to "E:\t\offline\a\b.msi", but "D:\s\mergemod\c.msm" goes to "E:\t\c.msm".
    const AnsiString into = Slash(target) + (tree[0] == 'o' ? tree : "");
    const std::vector<AnsiString> listed = files.FindFiles(root);
    // An empty listing counts as reachable, so a tree without files adds no items and does not
    // switch to wide names.
    const bool reachable = std::all_of(listed.begin(), listed.end(),
                                       [&](const AnsiString& f) { return files.FileExists(f); });
    if (reachable) {
      for (const AnsiString& f : listed) {
        TMediaCopyItem item;
        item.file = f;
        // The min keeps substr from throwing when a listed path is shorter than the root.
        item.target = into + f.substr(std::min(root.size(), f.size()));
        if (wide) {
          item.wide = true;
          item.wideFile = files.Widen(item.file, 0);
          item.wideTarget = files.Widen(item.target, 0);
        }
        items.push_back(std::move(item));
      }
      continue;
    }
    // Short paths reach every file; the targets take the long names below the tree.
    wide = true;
    TWideName longRoot = files.LongPath(root);
    if (!longRoot.empty() && longRoot.back() != L'\\') longRoot += L'\\';
    const TWideName wideInto = files.Widen(into, 0);
    for (const AnsiString& f : files.FindFilesWide(root)) {
      TMediaCopyItem item;
      item.file = f;
      item.wide = true;
      item.wideFile = files.Widen(f, 0);
      const TWideName longFile = files.LongPath(f);
      TWideName below;
      // The long path must be strictly longer than the root, so that something is left to name the
      // file below it.
      if (!longRoot.empty() && longFile.size() > longRoot.size() &&
          longFile.compare(0, longRoot.size(), longRoot) == 0) {
        below = longFile.substr(longRoot.size());
      } else {
        // No long form below the tree: the file keeps its place by name alone (its short one
        // when even that is missing), rather than stay behind.
        const TWideName name = longFile.empty() ? files.Widen(ExtractFileName(f), 0) : longFile;
        const size_t cut = name.find_last_of(L'\\');
        below = cut == TWideName::npos ? name : name.substr(cut + 1);
      }
      item.wideTarget = wideInto + below;
      item.target = into + ExtractFileName(f);
      items.push_back(std::move(item));
    }
  }
  return items;
}
