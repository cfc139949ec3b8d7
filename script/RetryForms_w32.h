// The three questions after a failed download or extraction: dialog border, white background,
// centred on the owner, texts from the engine messages at each show, the taskbar button paused
// while open. The resume and extraction questions answer OK with the choice shown when nobody
// answers within RetryFormTimeout.
#pragma once

#include <windows.h>

#include "script/MediaAcquire.h"

extern UINT RetryFormTimeout;  // milliseconds; 60000

// Control ids (windriver drives them).
enum : WORD {
  kRetryFirstChoice = 201,   // Resume / Download (radio)
  kRetrySecondChoice = 202,  // NewCopy / Extract (radio)
  kRetryServer = 211,
  kRetryPort = 212,
  kRetryUser = 213,
  kRetryPassword = 214,
};

// "Retry Download?" with Resume / NewCopy. True: OK (resume = Resume checked).
bool AskRetryResumeForm(HWND owner, bool& resume);
// "Retry Download?" with the proxy edits. True: Yes (settings hold the edits' texts).
bool AskRetryProxyForm(HWND owner, TDownloadSettings& settings);
// "Retry Extraction?" with Download / Extract. True: OK (fresh = Download checked).
bool AskRetryExtractForm(HWND owner, bool& fresh);
