// Files the engine cannot replace while Windows runs: moved aside, or replaced at the next
// start through a placeholder and a pending rename.
#pragma once

#include "base/SysUtils.h"

// Deletes file when nothing holds it; true when it stays locked. With allowRename a locked file
// is renamed to file + "." + n (the first free n) and that name is deleted at the next start
// (movedAside); a failed rename leaves it locked.
bool ClearTargetFile(const AnsiString& file, bool allowRename, bool& movedAside);
// A new empty file "move." + n (the first free n) in folder (with a trailing backslash).
AnsiString NewMovePlaceholder(const AnsiString& folder);
// Moves source over destination at the next start; an empty destination deletes source then.
bool MoveFileAtReboot(const AnsiString& source, const AnsiString& destination);
// Registers file at the next log-on through RunOnce (HKEY_LOCAL_MACHINE when ALLUSERS is true,
// else HKEY_CURRENT_USER): ".exe" files with "/regserver", others through registrar " /s".
// Returns the value name, empty when nothing could be written.
AnsiString AddRunOnceRegistration(const AnsiString& registrar, const AnsiString& file);
