// Platform-neutral rules of binding dialog controls to script variables: which variable a Hint
// names, how values are cleaned before a control shows them, the folder a folder control starts
// in, progress clamping, the default texts of edits and the default files of the viewers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/SysUtils.h"

// Every "\\" becomes "\"; a text that began with "\\" keeps its leading pair (network paths).
AnsiString CollapseBackslashes(const AnsiString& text);

// The variable a control's Hint names, as handlers write it: "$NAME$" and NAME both name NAME;
// upper-cased. Empty for an empty Hint.
AnsiString BoundVariableName(const AnsiString& hint);

// The folder shortened one level at a time (trailing backslash removed, folder part taken,
// backslash added) until it exists or a step changes nothing.
AnsiString DeepestExistingFolder(const AnsiString& folder,
                                 const std::function<bool(const AnsiString&)>& exists);

// A progress value for a bar of 0..100: the number clamped; text that is not a number is 100.
int32_t ProgressPercent(const AnsiString& text);

// Default text of an empty edit by its Tag ("$TARGETDIR$" for Tag 2); empty for other Tags.
AnsiString EditTagDefault(int32_t tag);

// The viewers that load default files from the support folder.
enum class TViewerKind { Memo, RichEdit, Html, Flash };
// Candidate files, first existing one wins; empty when the kind and Tag load nothing.
std::vector<AnsiString> ViewerDefaultFiles(TViewerKind kind, int32_t tag, const AnsiString& lang);
// The text a viewer shows when none of its files exists.
AnsiString ViewerMissingText(TViewerKind kind, int32_t tag, const AnsiString& lang);

// Lines of a list control written into one variable: each followed by a line break, the breaks
// written as "$NEWLINE$".
AnsiString EncodeItemLines(const std::vector<std::string>& items);
// The value of a variable as lines ("$NEWLINE$" and CR LF both break).
std::vector<std::string> ValueLines(const AnsiString& value);
// A text's lines (CR LF, CR or LF break; a last line break adds no empty line).
std::vector<std::string> TextLines(const AnsiString& text);
// Index of the first item equal to the value without case, -1 when none.
int FindItemNoCase(const std::vector<std::string>& items, const AnsiString& value);

// The text a browsed folder puts into the folder edits: empty for no folder; base itself when
// the folder is base or one of its ancestors; otherwise the folder followed by the remainder.
AnsiString BrowsedFolderText(const AnsiString& folder, const AnsiString& base,
                             const AnsiString& remainder);

// A decimal integer, or false (the control then keeps what it shows).
bool ParseDecimal(const AnsiString& text, int32_t& value);
