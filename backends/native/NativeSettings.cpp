// The action blocks that change settings rather than copy files: Write Registry, Create
// Shortcut, Create File Type, Set Environment and Edit INI File, with the nested runs other
// blocks use for their registry values.
#include <charconv>

#include "backends/native/NativeEngine.h"
#include "backends/native/NativeRetry.h"
#include "backends/native/UndoLogFormat.h"
#include "base/Classes.h"
#include "core/EngineMessages.h"
#include "core/OsFunctions.h"
#include "core/VariableManager.h"

namespace {

AnsiString JoinComma(const std::vector<AnsiString>& items) {
  // CommaText quotes items that hold commas, spaces or quotes, so each parameter survives the trip
  // through one text.
  TStringList list;
  for (const AnsiString& s : items) list.Add(s);
  return list.CommaText();
}

AnsiString WithSlash(const AnsiString& part) { return IncludeTrailingPathDelimiter(part); }

// Root numbers as lines write them: "0" to "3" and nothing else (a "+1" or " 2" names none).
int RootNumber(const AnsiString& text) {
  return text.size() == 1 && text[0] >= '0' && text[0] <= '3' ? text[0] - '0' : -1;
}

// A decimal 32-bit integer, sign allowed; the bits of a negative number are kept.
bool ParseDword(const AnsiString& text, uint32_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts a minus sign but no plus, so a plus is skipped by hand.
  if (first != last && *first == '+') ++first;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  // The whole text must be a number from -2147483648 to 4294967295. "-1" is stored as FFFFFFFF,
  // while "12x" and an empty text are refused.
  if (ec != std::errc() || end != last || first == last || v < INT32_MIN || v > UINT32_MAX)
    return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Takes the number only if it fills the whole text: "7" gives 7, but "7 ", "+7" and an empty text
// give the fallback.
int SmallNumber(const AnsiString& text, int fallback) {
  int32_t v = 0;
  const char* first = text.data();
  auto [end, ec] = std::from_chars(first, first + text.size(), v);
  return ec == std::errc() && end == first + text.size() && !text.empty() ? v : fallback;
}

// Registry text is stored with its closing zero as part of the data, so the zero is added to the
// bytes here.
AnsiString TextBytes(const AnsiString& text) {
  AnsiString bytes = text;
  bytes.push_back('\0');
  return bytes;
}

// A stored text value without its terminator.
AnsiString StoredText(AnsiString bytes) {
  // Takes off one zero at most, since a value may also have been stored without any.
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

const char kSystemEnvironment[] = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
const int kRootHkcr = 0, kRootHkcu = 1, kRootHklm = 2;

}  // namespace

AnsiString RegistryRootName(int root) {
  return undolog::RootDisplayName(undolog::kRootHandleBase + root);
}

// Runs another action inside the current one by putting its name and parameters in the run's own
// fields. The outer values are copied first and put back on return and on an exception, so the
// outer block can go on using them.
bool TNativeRun::RunNested(const AnsiString& action, const std::vector<AnsiString>& params) {
  const AnsiString outerName = actionName_, outerText = paramText_;
  const std::vector<AnsiString> outerParams = params_;
  actionName_ = action;
  paramText_ = JoinComma(params);
  bool ok = false;
  try {
    ok = ApplyAction(true);
  } catch (...) {
    actionName_ = outerName;
    paramText_ = outerText;
    params_ = outerParams;
    throw;  // restores the outer block's state and passes it on
  }
  actionName_ = outerName;
  paramText_ = outerText;
  params_ = outerParams;
  return ok;
}

// Goes through the full Write Registry action, so a nested write gets the same progress step,
// error question and undo handling as a script line. The list must follow the parameter order
// WriteRegistry reads.
bool TNativeRun::WriteRegistryString(int root, const AnsiString& key, const AnsiString& name,
                                     const AnsiString& data, bool permanent) {
  return RunNested("Write Registry", {permanent ? "TRUE" : "FALSE", IntToStr(root), key, name,
                                      data, "STRING"});
}

bool TNativeRun::WriteRegistryInteger(int root, const AnsiString& key, const AnsiString& name,
                                      int64_t number, bool permanent) {
  return RunNested("Write Registry", {permanent ? "TRUE" : "FALSE", IntToStr(root), key, name,
                                      IntToStr(number), "INTEGER"});
}

// Writes one registry value from six parameters: permanent, root, key, name, data and type. The
// data is turned into bytes inside the retried step, so a retry builds them afresh.
bool TNativeRun::WriteRegistry() {
  const bool permanent = TextToBool(Param(0));
  const AnsiString rootText = Param(1), key = Param(2), name = Param(3), data = Param(4),
                   type = Param(5);
  TPackageView view(host_);
  const int root = RootNumber(rootText);
  const AnsiString display = root >= 0 ? RegistryRootName(root) : rootText;
  const AnsiString object = WithSlash(display) + WithSlash(key) + WithSlash(name) + WithSlash(data);
  if (!StepProgress(object, 512)) return false;
  if (root < 0) {
    // A root outside the table names no key at all: refused, never written elsewhere.
    bool retry = false;
    // Code 87 is the system's invalid parameter error. An answer that does not abort returns true
    // and skips the line; the retry flag is not acted on, as the same text would fail again.
    return !HandleError("Unknown registry root \"" + rootText + "\"\r\r" + object, retry, 87);
  }
  uint32_t valueType;
  if (type == "STRING")
    valueType = kRegSz;
  else if (type == "EXPANDSTRING")
    valueType = kRegExpandSz;
  else if (type == "INTEGER")
    valueType = kRegDword;
  else if (type == "APPEND" || type == "PREPEND")
    valueType = kRegMultiSz;
  else if (type == "BINARY")
    valueType = kRegBinary;
  else
    return true;  // a type this action does not know writes nothing
  // Made before the write and dropped if the write fails. A permanent write keeps ticket 0, which
  // means there is no entry to drop.
  const uint64_t ticket =
      permanent ? 0 : host_.AddUndoItems("Write Registry", {undolog::RootHandleText(root), key, name});
  bool aborted = false;
  const bool ok = RetryLoop(
      [&](uint32_t& code) {
        AnsiString bytes;
        switch (valueType) {
          case kRegSz:
          case kRegExpandSz:
            bytes = TextBytes(data);
            break;
          case kRegDword: {
            uint32_t v;
            if (!ParseDword(data, v)) {
              // A text that is no 32-bit integer takes the same error question as a refused write,
              // and the registry is not touched.
              code = 1700;
              return false;
            }
            // Low byte first, as the registry keeps it: 258 becomes 02 01 00 00.
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
            break;
          }
          case kRegMultiSz: {
            AnsiString existing;
            uint32_t oldType = 0;
            AnsiString stored;
            // Read on each try, so the new item joins the list as it is now. A value of another
            // type is not merged but replaced.
            if (host_.RegReadValue(root, key, name, oldType, stored) && oldType == kRegMultiSz) {
              // The list's own terminator and the final empty item.
              existing = stored;
              // A stored a, zero, b, zero, zero is cut to a, zero, b. Appending c then gives a,
              // zero, b, zero, c and two closing zeros. Without the cut, the old end would hide
              // the new item.
              for (int i = 0; i < 2 && !existing.empty() && existing.back() == '\0'; ++i)
                existing.pop_back();
            }
            AnsiString list;
            if (existing.empty())
              list = data;
            else if (type == "APPEND")
              list = existing + AnsiString(1, '\0') + data;
            else
              list = data + AnsiString(1, '\0') + existing;
            bytes = list + AnsiString(2, '\0');
            break;
          }
          case kRegBinary: {
            for (uint8_t b : HexToByteArray(data)) bytes.push_back(static_cast<char>(b));
            break;
          }
        }
        code = host_.RegWriteValue(root, key, name, valueType, bytes);
        return code == 0;
      },
      object, aborted);
  // The undo entry goes, as nothing was written. True after an ignored error lets the run
  // continue; only an abort stops it.
  if (!ok) {
    if (ticket) host_.DropUndoEntry(ticket);
    return !aborted;
  }
  host_.Trace("        < " + WithSlash(display) + WithSlash(key) + ExcludeTrailingPathDelimiter(name) +
              data + " >");
  return true;
}

bool TNativeRun::CreateShortcut() {
  const AnsiString name = Param(0), description = Param(1), folder = Param(2), target = Param(3),
                   arguments = Param(4), working = Param(5), iconFile = Param(6),
                   iconIndex = Param(7), show = Param(8);
  host_.RedirectionOff(host_.PackagePlatform());
  // A missing folder is made by its own nested action before the link is tried, and a failure
  // there ends this block.
  if (!host_.DirectoryExists(folder) && !RunNested("Create Folder", {folder})) return false;
  const AnsiString link = WithSlash(folder) + name + ".lnk";
  if (!StepProgress(link, 10240)) return false;
  TNativeHost::TShellLink l;
  l.target = target;
  // An empty working folder stays empty (a lone backslash would name the drive's root).
  l.workingFolder = working.empty() ? working : WithSlash(working);
  l.linkFile = link;
  l.arguments = arguments;
  l.description = description;
  l.iconFile = iconFile;
  // Unknown show modes open the program normally, as "0" does.
  l.showCommand = show == "1" ? 3 : show == "2" ? 7 : 1;
  l.iconIndex = SmallNumber(iconIndex, 0);
  // Recorded as a created file, because a shortcut is an ordinary .lnk file to undo.
  const uint64_t ticket = host_.AddUndoEntry("Create File", link);
  // A loop of its own, since a failed link reports a text where RetryLoop expects an error code. A
  // general message stands in when that text is empty.
  for (;;) {
    AnsiString error;
    if (host_.CreateShellLink(l, error)) break;
    bool retry = false;
    const bool aborted = HandleError((error.empty() ? EngineMessage(118) : error) + "\r\r" + link,
                                     retry, 0xFFFFFFFFu);
    if (aborted || host_.Terminated() || !retry) {
      if (ticket) host_.DropUndoEntry(ticket);
      // A stop request returns false even if the error itself was ignored.
      return !aborted && !host_.Terminated();
    }
  }
  host_.Trace("        < " + link + " >");
  return true;
}

// Registers a file type under the classes root: the type's description and icon, the extensions
// that point to it, and one command for each verb. Each value is a nested write that can be
// undone, and the first aborted one ends the block with the earlier values left in place.
bool TNativeRun::CreateFileType() {
  const AnsiString type = Param(0), program = Param(1), description = Param(2),
                   iconFile = Param(3), iconIndex = Param(4);
  TStringList extensions, verbs;
  extensions.SetCommaText(Param(5));
  verbs.SetCommaText(Param(6));
  TPackageView view(host_);
  host_.RedirectionOff(host_.PackagePlatform());
  const AnsiString text = type + ": " + description + "/" + program;
  if (!StepProgress(text, 5120)) return false;
  auto write = [&](const AnsiString& key, const AnsiString& value) {
    return WriteRegistryString(kRootHkcr, key, "", value, false);
  };
  if (!write(type, description)) return false;
  // An index is added behind a comma: "app.ico" and "2" give "app.ico,2". Without an icon file the
  // key is not written at all.
  if (!iconFile.empty() &&
      !write(type + "\\DefaultIcon", iconIndex.empty() ? iconFile : iconFile + "," + iconIndex))
    return false;
  for (int i = 0; i < extensions.Count(); ++i)
    if (!write(extensions[i], type)) return false;
  for (int i = 0; i < verbs.Count(); ++i) {
    TStringList verb;
    // Each verb is a comma list inside the outer one: name, arguments, DDE command, application
    // and topic.
    verb.SetCommaText(verbs[i]);
    // Trailing parts may be left out and then read as empty.
    auto part = [&](int n) { return n < verb.Count() ? verb[n] : AnsiString(); };
    const AnsiString shell = type + "\\Shell\\" + part(0);
    // The program is quoted and the arguments follow as given: C:\a.exe with %1 gives "C:\a.exe"
    // %1.
    if (!write(shell + "\\Command", "\"" + program + "\" " + part(1))) return false;
    if (!part(2).empty() &&
        (!write(shell + "\\ddeexec", part(2)) || !write(shell + "\\ddeexec\\application", part(3)) ||
         !write(shell + "\\ddeexec\\topic", part(4))))
      return false;
  }
  host_.Trace("        < " + text + " >");
  return true;
}

// Mode 1 writes only a variable that does not exist yet, and mode 2 deletes it. Join 0 puts the
// line's text before the old value, 1 behind it, and 2 replaces it.
bool TNativeRun::SetEnvironment() {
  const AnsiString name = Param(0), lineValue = Param(1);
  const int mode = SmallNumber(Param(2), 0), join = SmallNumber(Param(3), 0);
  const bool undo = TextToBool(Param(4)), system = TextToBool(Param(5));
  TPackageView view(host_);
  const int root = system ? kRootHklm : kRootHkcu;
  const AnsiString key = system ? AnsiString(kSystemEnvironment) : AnsiString("Environment");
  uint32_t oldType = 0;
  AnsiString stored;
  const bool exists = host_.RegReadValue(root, key, name, oldType, stored);
  if (mode == 1 && exists) return true;
  AnsiString value = lineValue;
  uint32_t type = kRegSz;
  // The old type is kept when joining, or references such as %SystemRoot% in an expandable value
  // would stop being expanded.
  if (join != 2 && exists && (oldType == kRegSz || oldType == kRegExpandSz)) {
    type = oldType;
    const AnsiString old = StoredText(stored);
    // No separator is added, so the line must bring its own: "C:\x;" before "C:\y" gives
    // "C:\x;C:\y".
    value = join == 0 ? value + old : join == 1 ? old + value : value;
  }
  uint64_t ticket = 0;
  // Holds the line's own piece and not the joined value, with TRUE when the whole value was
  // replaced. A deletion gets no entry.
  if (undo && mode != 2)
    ticket = host_.AddUndoItems("Set Environment",
                                {undolog::RootHandleText(root), key, name, lineValue,
                                 IntToStr(type), join == 2 ? "TRUE" : "FALSE"});
  const AnsiString object = name + "=" + value;
  if (!StepProgress(object, 1024)) {
    if (ticket) host_.DropUndoEntry(ticket);
    return false;
  }
  bool aborted = false;
  const bool ok = RetryLoop(
      [&](uint32_t& code) {
        if (mode == 2) {
          code = host_.RegDeleteValue(root, key, name);
          // A variable that is not there is as deleted as it gets.
          uint32_t t;
          AnsiString d;
          return code == 0 || !host_.RegReadValue(root, key, name, t, d);
        }
        code = host_.RegWriteValue(root, key, name, type, TextBytes(value));
        return code == 0;
      },
      object, aborted);
  if (!ok) {
    if (ticket) host_.DropUndoEntry(ticket);
    return !aborted;
  }
  host_.Trace("        < " + object + " >");
  // Sent after the value is in place, so programs that read the environment again find the new
  // one.
  host_.BroadcastEnvironmentChange();
  return true;
}

// Mode 0 writes the key, 1 writes it only if it is empty, 2 deletes it, 3 puts the value in front
// of a list and 4 takes it out of one. Undo entries are made before the file is touched, so each
// later way out that writes nothing must drop them.
bool TNativeRun::EditIniFile() {
  const AnsiString file = Param(0), section = Param(1), key = Param(2);
  AnsiString value = Param(3);
  const int mode = SmallNumber(Param(4), 0);
  host_.RedirectionOff(host_.PackagePlatform());
  uint64_t ticket = 0, fileTicket = 0;
  const bool writes = mode == 0 || mode == 1 || mode == 3;
  // A file this line brings into being goes again with its entries, or its folder could never
  // be removed.
  if (writes && !host_.FileFacts(file).exists) fileTicket = host_.AddUndoEntry("Create File", file);
  auto dropRecords = [&] {
    if (ticket) host_.DropUndoEntry(ticket);
    if (fileTicket) host_.DropUndoEntry(fileTicket);
  };
  // Only mode 3 records the value, as it adds one item to a list that may hold others.
  if (writes)
    ticket = host_.AddUndoItems("Edit INI File",
                                {file, section, key, mode == 3 ? value : AnsiString()});
  if (mode == 4) {
    AnsiString current = host_.IniRead(file, section, key);
    // A quick test that ignores case. Mode 4 has made no undo entries by now, so the early returns
    // have none to drop.
    if (Pos(UpperCase(value), UpperCase(current)) == 0) return true;
    // Whole items only: "b" never takes a piece out of "ab".
    if (!undolog::RemoveIniListItem(current, value)) return true;
    // From here on value is the rest of the list, which is written back.
    value = current;
  }
  if (mode == 1 || mode == 3) {
    const AnsiString current = host_.IniRead(file, section, key);
    if (mode == 1 && !current.empty()) {
      // The key keeps what it had, so an entry left here would let undo change a value this line
      // never wrote.
      dropRecords();
      return true;
    }
    // The new item goes first: "b" with a current "a, c" gives "b, a, c".
    if (mode == 3 && !current.empty()) value = value + ", " + current;
  }
  const AnsiString object = file + ": [" + section + "] " + key + "=" + value;
  if (!StepProgress(object, 10240)) {
    dropRecords();
    return false;
  }
  // When mode 4 takes out the last item, the key is deleted instead of being left empty.
  const bool remove = mode == 2 || (mode == 4 && value.empty());
  bool aborted = false;
  const bool ok = RetryLoop(
      [&](uint32_t& code) {
        code = remove ? host_.IniDeleteKey(file, section, key)
                      : host_.IniWrite(file, section, key, value);
        return code == 0;
      },
      object, aborted);
  if (!ok) {
    dropRecords();
    return !aborted;
  }
  host_.Trace("        < " + object + " >");
  return true;
}
