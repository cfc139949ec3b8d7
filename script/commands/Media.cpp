#include "script/commands/Media.h"

#include "core/SetupEntry.h"
#include "script/MediaAcquire.h"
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

// Describes the web media the following lines acquire; the secret falls back to the one of the
// local media.
TFlow WebMediaBlock(TCommandContext& ctx) {
  const AnsiString name = ctx.Raw(1);
  WebMedia.mirrors.SetText(ctx.Expanded(2));
  WebMedia.archivePath = AnsiString(DataDir) + name + ".7zip";
  AnsiString secret = FindMediaSecret(name);
  if (secret.empty()) secret = FindMediaSecret("offline");
  WebMedia.secret = DescrambleMediaSecret(secret);
  return TFlow::Next;
}

const TCommandRow kRows[] = {
    {"Web Media Block", WebMediaBlock, {.check = CheckWebMediaBlock}},
    {"Extract 7Zip Archive", DoExtract7ZipArchive, {.declares = {Declares(3)}}},
};

}  // namespace

TCommandRows MediaCommands() { return kRows; }
