// "Find All Files" over the system's directory listing (the rules are in FindAllFiles.h).
#pragma once
#include <memory>
#include <string>

#include "core/FindAllFiles.h"

class TSystemFindListing : public TFindListing {
 public:
  std::vector<TFindEntry> List(const std::string& pattern) override;
};

// Without progress reports or stop checks: the media cache, the native engine, the interpreter.
std::unique_ptr<TStringList> FindAllFiles(const std::string& pathWithMask, bool recurse,
                                          bool includeFolders);
