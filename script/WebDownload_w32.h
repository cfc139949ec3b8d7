// One URL to one file, for the web-media worker: first through the system's URL monikers (the
// Internet cache and the user's connection settings), and, once those prove unavailable, through
// our own HTTP client over WinINet with an explicit proxy and resumption of a partial file.
#pragma once

#include <windows.h>

#include <functional>

#include "base/SysUtils.h"
#include "script/MediaAcquire.h"

// True until urlmon.dll, one of its download functions or (with credentials in a URL) wininet's
// option function turns out to be missing; then the HTTP client serves the rest of the run.
extern bool UseUrlMonDownloader;

// false from the callback cancels the download.
using TDownloadCallback = std::function<bool(int percent, const AnsiString& text)>;

// On the worker thread. True: the whole file is at target.
bool DownloadUrlToFile(const AnsiString& url, const AnsiString& target,
                       const TDownloadSettings& settings, const TDownloadCallback& progress,
                       HWND progressWindow);
