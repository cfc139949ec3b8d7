/*
 * Wraps the archive library's calls so that callers get a Boolean and an error text, with an
 * Exception turned into a failure carrying its message. Extraction without a file list first runs
 * the listing to get the names, then hands the library pointers to local copies of them. The
 * default callbacks receive the password and the overwrite choice through two file-level variables
 * shared by all calls, so calls that rely on these defaults must not overlap.
 */
#include "core/SevenZipWrap_w32.h"

#include <cstring>
#include <vector>

#include "base/DateUtils_w32.h"

namespace {

// Handed out once by the default password callback, then cleared.
AnsiString PendingPassword;
bool OverwriteAllFlag = false;

// The trip through the DOS format makes odd seconds even. It fails for times that format cannot
// hold, such as those before 1980.
bool DosTime(const FILETIME& ft, SYSTEMTIME* st) {
  FILETIME local, rounded;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToDosDateTime(&local, &date, &time) ||
      !DosDateTimeToFileTime(date, time, &rounded) || !FileTimeToSystemTime(&rounded, st))
    return false;
  return true;
}

// FILETIME counts 100 ns steps, 864000000000 to a day, so noon on 1601-01-02 is 1.5 - 109205 =
// -109203.5.
double SystemTimeToDateTime(const SYSTEMTIME& st) {
  // Days from 1899-12-30 through the FILETIME epoch (1601-01-01 is day -109205).
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  return static_cast<double>(u.QuadPart) / 864000000000.0 - 109205.0;
}

}  // namespace

// Answers with the password once; a further request, or an empty password, gets 0.
int ZIM_CALL SZW_DefaultPasswordCallback(char* buffer) {
  if (PendingPassword.empty()) return 0;
  // Cuts a longer password so that the terminator still fits; buffer must hold ZIM_PASSWORD_BUFFER
  // bytes.
  size_t n = std::min<size_t>(PendingPassword.size(), ZIM_PASSWORD_BUFFER - 1);
  std::memcpy(buffer, PendingPassword.data(), n);
  buffer[n] = '\0';
  PendingPassword.clear();
  return 1;
}

int ZIM_CALL SZW_DefaultProgressCallback(const char*, uint64_t, uint64_t) { return 1; }

int ZIM_CALL SZW_DefaultSecondCallback(int32_t, int32_t) { return 1; }

int ZIM_CALL SZW_DefaultOverwriteCallback(const char*, uint32_t, uint32_t, uint32_t, uint32_t,
                                          uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return OverwriteAllFlag ? ZIM_OVERWRITE_ALL : ZIM_OVERWRITE_KEEP;
}

AnsiString ArchiveErrorText(int code) {
  switch (code) {
    case 1001: return "The archive file was not found";
    case 1002: return "Illegal path used in a wildcard expression";
    case 1003: return "The archive cannot be opened: unsupported archive or incorrect password";
    default: return "General failure opening archive";
  }
}

double FileTimeToDateTimeLocal(const FILETIME& fileTime) {
  SYSTEMTIME st;
  return DosTime(fileTime, &st) ? SystemTimeToDateTime(st) : 0.0;
}

bool ListArchiveFiles(const AnsiString& archive, const AnsiString& password,
                      AnsiString& errorText, TStringList* names, TStringList* attributes,
                      TStringList* firstSizes, TStringList* secondSizes, TStringList* dates,
                      ZimPasswordCallback passwordCallback) {
  try {
    errorText.clear();
    // Cleared before the archive is opened, so a failed open leaves no entries of an earlier
    // listing.
    for (TStringList* l : {names, attributes, firstSizes, secondSizes, dates})
      if (l) l->Clear();
    if (!passwordCallback) {
      PendingPassword = password;
      passwordCallback = SZW_DefaultPasswordCallback;
    }
    ZimListEntry* entries = nullptr;
    int32_t count = 0;
    void* h = OpenListArchive(archive.c_str(), 0, passwordCallback, 0, 0, 0, password.c_str(),
                              &entries, &count);
    if (!h) {
      errorText = ArchiveErrorText(GetLastArchiveError());
      return false;
    }
    for (int32_t i = 0; i < count; i++) {
      const ZimListEntry& e = entries[i];
      if (names) names->Add(e.name);
      if (attributes) attributes->Add(IntToStr(e.attributes));
      if (firstSizes) firstSizes->Add(IntToStr(static_cast<int64_t>(e.size)));
      if (secondSizes) secondSizes->Add(IntToStr(static_cast<int64_t>(e.packSize)));
      if (dates) {
        FILETIME ft{e.timeLow, e.timeHigh};
        SYSTEMTIME st;
        // A time without a DOS form is listed as 1899-12-30, day 0 of the class-library date-time,
        // which keeps the lists parallel: one index means one entry in each.
        if (!DosTime(ft, &st)) {
          st = SYSTEMTIME{};
          st.wYear = 1899;
          st.wMonth = 12;
          st.wDay = 30;
        }
        dates->Add(FormatShortDateLongTime(st));
      }
    }
    CloseListArchive(h);
    errorText.clear();
    return true;
  } catch (const Exception& e) {
    errorText = e.Message();
    return false;
  }
}

bool ExtractArchiveFiles(const AnsiString& archive, const AnsiString& password,
                         const AnsiString& destination, bool modeFlag, bool overwriteAll,
                         AnsiString& errorText, const TStringList* files,
                         ZimProgressCallback progress, ZimOverwriteCallback overwrite,
                         ZimSecondCallback second, ZimPasswordCallback passwordCallback) {
  try {
    errorText.clear();
    // Declared at this level because files may point to it until the extraction is over.
    TStringList listed;
    if (!files) {
      if (!ListArchiveFiles(archive, password, errorText, &listed, nullptr, nullptr, nullptr,
                            nullptr, passwordCallback))
        return false;
      files = &listed;
    }
    // One copy of every name for the call.
    std::vector<std::vector<char>> copies(files->Count());
    std::vector<char*> pointers(files->Count());
    for (int i = 0; i < files->Count(); i++) {
      const AnsiString& n = (*files)[i];
      // The copies are writable and null-terminated. copies has its full length from the start, so
      // the pointers taken here stay valid through the call.
      copies[i].assign(n.begin(), n.end());
      copies[i].push_back('\0');
      pointers[i] = copies[i].data();
    }
    TSZW_TARGETFILES target{pointers.data(), static_cast<int32_t>(pointers.size())};
    if (!passwordCallback) {
      // Set again even after the listing above, whose open may have used up the one-time password.
      PendingPassword = password;
      passwordCallback = SZW_DefaultPasswordCallback;
    }
    if (!overwrite) {
      // overwriteAll takes effect only through the default callback; a callback given by the
      // caller decides for itself.
      OverwriteAllFlag = overwriteAll;
      overwrite = SZW_DefaultOverwriteCallback;
    }
    if (!second) second = SZW_DefaultSecondCallback;
    if (!progress) progress = SZW_DefaultProgressCallback;
    int32_t rc = ExtractArchive(archive.c_str(), 1, destination.c_str(), &target,
                                modeFlag ? 0 : 1, password.c_str(), passwordCallback, progress,
                                second, overwrite);
    // Nonzero is success here, and 0 is the failure that leads to the error code.
    if (rc != 0) return true;
    char code[16];
    // Gives a bare number such as "#1003", whereas a failed listing has already put a sentence
    // into errorText.
    wsprintfA(code, "#%d", static_cast<int>(GetLastArchiveError()));
    errorText = code;
    return false;
  } catch (const Exception& e) {
    errorText = e.Message();
    return false;
  }
}
