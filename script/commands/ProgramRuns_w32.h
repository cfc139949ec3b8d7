// The platform's runs of the program, archive and search commands, and the pieces tests reach.
#pragma once

#include <memory>
#include <string>

#include "base/Classes.h"
#include "base/Threads_w32.h"

// Puts this program's own image (without its payload) in front of the file: the file moves to
// file + ".nox" and the joined copy takes its name. False, with the file as it was, on failure.
bool PrependStub(const std::string& file);

// FindAllFiles with the worker's reports: the bar moves per folder visited, each file found is
// the progress text; a termination request of worker stops the search with what was found.
std::unique_ptr<TStringList> FindAllFilesReporting(const std::string& pathWithMask, bool recurse,
                                                   bool includeFolders,
                                                   const TThread* worker = nullptr);
