#include "script/commands/Media.h"

#include "script/commands/ProgramRuns.h"

namespace {

AnsiString FileNamePart(const AnsiString& path) {
  size_t at = path.find_last_of("\\:");
  return at == AnsiString::npos ? path : path.substr(at + 1);
}

// Parameter 1 names the media (and its archive file), parameter 2 holds its download addresses.
bool CheckWebMediaBlock(TCompileLine& line) {
  AnsiString name = line.Param(1);
  if (!name.empty() && line.Param(2).empty())
    return line.Fail("Web Media Block must have at least one download URL");
  if (FileNamePart(name).find_first_of("\\/:*?\"<>|") != AnsiString::npos)
    return line.Fail("Web Media Block name must be a legal file name");
  return true;
}

const TCommandRow kRows[] = {
    {"Web Media Block", kNotBuilt, {.check = CheckWebMediaBlock}},
    {"Extract 7Zip Archive", DoExtract7ZipArchive, {.declares = {Declares(3)}}},
};

}  // namespace

TCommandRows MediaCommands() { return kRows; }
