/*
 * Lists each folder twice through the listing it is given: once in full to find subfolders to
 * descend into, then by the mask to collect files. One list is passed down the whole recursion,
 * and the optional callbacks report progress and may end the walk early, in which case the entries
 * gathered so far are kept. A separate routine joins such a list into a single text.
 */
#include "core/FindAllFiles.h"

namespace {

// The bar moves one step per folder visited over the whole run and wraps after 100.
int g_folderCounter = 0;

bool IsDots(const std::string& name) { return name == "." || name == ".."; }

bool Stopped(const TFindReporting* reporting) {
  return reporting && reporting->stopRequested && reporting->stopRequested();
}

void Search(TFindListing& listing, const std::string& pathWithMask, bool recurse,
            bool includeFolders, const TFindReporting* reporting, TStringList& out) {
  if (reporting && reporting->folderVisited) {
    g_folderCounter = (g_folderCounter + 1) % 101;
    reporting->folderVisited(g_folderCounter);
  }
  const std::string folder = EnsureTrailingBackslash(ExtractFilePath(pathWithMask));
  const std::string mask = ExtractFileName(pathWithMask);
  // The caller's mask would hide subfolders here: "*.txt" does not match a folder named "Data".
  for (const TFindEntry& e : listing.List(folder + "*.*")) {
    if (!e.folder || IsDots(e.name)) continue;
    if (recurse && !e.reparsePoint)
      Search(listing, folder + e.name + "\\" + mask, true, includeFolders, reporting, out);
    // A stop inside the nested call ends only that level, so each level asks again on the way out.
    if (Stopped(reporting)) return;
    if (includeFolders) out.Add(folder + e.name);
  }
  for (const TFindEntry& e : listing.List(pathWithMask)) {
    if (e.folder || IsDots(e.name)) continue;
    if (reporting && reporting->fileFound) reporting->fileFound(folder + e.name);
    out.Add(folder + e.name);
    if (Stopped(reporting)) return;
  }
}

}  // namespace

std::unique_ptr<TStringList> FindAllFilesWith(TFindListing& listing,
                                              const std::string& pathWithMask, bool recurse,
                                              bool includeFolders,
                                              const TFindReporting* reporting) {
  auto list = std::make_unique<TStringList>();
  Search(listing, pathWithMask, recurse, includeFolders, reporting, *list);
  return list;
}

std::string FindFilesResultText(const TStringList& list) {
  // The delimiter and quote settings go on a copy, since the caller's list is const.
  TStringList copy;
  copy.Assign(list);
  copy.SetDelimiter('|');
  copy.SetQuoteChar('"');
  return copy.DelimitedText();
}
