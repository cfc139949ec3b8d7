/*
 * Fetches one URL into one local file on Windows, by one of two roads. DownloadUrlToFile takes the
 * URL-moniker road while UseUrlMonDownloader holds: UrlMonDownload lets urlmon fill an Internet
 * cache file and copies that to the target, while TUrlCallBack carries progress, status and
 * credentials. When that road reports itself unavailable, the flag drops and HttpDownload takes
 * over, sending HEAD and then GET through THttpDownload and writing the body itself. The flag and
 * CacheFileName outlive a call, so what one download leaves there steers the next. Both roads
 * report through Report, whose false result cancels the transfer.
 */
#include "script/WebDownload_w32.h"

#include <urlmon.h>
#include <wininet.h>

#include <vector>

#include "base/LazyProc_w32.h"
#include "base/Library_w32.h"
#include "core/EngineMessages.h"
#include "core/FileUtils_w32.h"
#include "script/ScriptState.h"

bool UseUrlMonDownloader = true;

namespace {

// The Internet cache copy of the last URL-moniker download: a fresh download deletes it first.
AnsiString CacheFileName;

const char kInternetSettings[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kAgent[] = "Mozilla/3.0 (compatible)";
const char kAccept[] = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
constexpr DWORD kAbsentTimeout = 2147483647;

// WinINet is bound on first use: it brings its own libraries and its cache set-up into every
// start, and only downloads need it. A missing function fails its call the usual way.
const TLazyProc<decltype(&InternetOpenA)> LazyInternetOpen("wininet.dll", "InternetOpenA");
const TLazyProc<decltype(&InternetConnectA)> LazyInternetConnect("wininet.dll", "InternetConnectA");
const TLazyProc<decltype(&InternetCrackUrlA)> LazyInternetCrackUrl("wininet.dll", "InternetCrackUrlA");
const TLazyProc<decltype(&InternetSetOptionA)> LazyInternetSetOption("wininet.dll", "InternetSetOptionA");
const TLazyProc<decltype(&InternetReadFile)> LazyInternetReadFile("wininet.dll", "InternetReadFile");
const TLazyProc<decltype(&InternetCloseHandle)> LazyInternetCloseHandle("wininet.dll", "InternetCloseHandle");
const TLazyProc<decltype(&HttpOpenRequestA)> LazyHttpOpenRequest("wininet.dll", "HttpOpenRequestA");
const TLazyProc<decltype(&HttpSendRequestA)> LazyHttpSendRequest("wininet.dll", "HttpSendRequestA");
const TLazyProc<decltype(&HttpQueryInfoA)> LazyHttpQueryInfo("wininet.dll", "HttpQueryInfoA");

// False comes solely from the callback's refusal; an empty callback cannot cancel. WM_NULL does
// nothing in the window, but SendMessageA returns after the window's thread has handled it, so a
// transfer on another thread waits here for the window to keep up.
bool Report(const TDownloadCallback& progress, HWND window, int percent, const AnsiString& text) {
  if (progress && !progress(percent, text)) return false;
  if (window && IsWindow(window)) SendMessageA(window, WM_NULL, 0, 0);
  return true;
}

// The user's receive time-out for the URL monikers, put back afterwards (deleted when absent).
class TReceiveTimeout {
 public:
  // Zero seconds leaves the registry alone: key_ stays null, and a null key_ tells the destructor
  // that there is nothing to put back. Otherwise the old value is read before the new one is
  // written, in milliseconds: 30 becomes 30000.
  explicit TReceiveTimeout(int seconds) {
    if (seconds == 0) return;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD type = 0, size = sizeof old_;
    if (RegQueryValueExA(key_, "ReceiveTimeout", nullptr, &type,
                         reinterpret_cast<BYTE*>(&old_), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      old_ = kAbsentTimeout;
    const DWORD value = static_cast<DWORD>(seconds) * 1000;
    if (RegSetValueExA(key_, "ReceiveTimeout", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS) {
      // After a failed write the old setting still stands, so the key is closed and nulled here to
      // keep the destructor from restoring it or closing it again.
      RegCloseKey(key_);
      key_ = nullptr;
    }
  }
  ~TReceiveTimeout() {
    if (!key_) return;
    if (old_ == kAbsentTimeout)
      RegDeleteValueA(key_, "ReceiveTimeout");
    else
      RegSetValueExA(key_, "ReceiveTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_),
                     sizeof old_);
    RegCloseKey(key_);
  }
  TReceiveTimeout(const TReceiveTimeout&) = delete;
  TReceiveTimeout& operator=(const TReceiveTimeout&) = delete;

 private:
  HKEY key_ = nullptr;
  DWORD old_ = kAbsentTimeout;
};

// Three bytes become four characters of six bits; a remainder is padded with '='. "M" (0x4D) gives
// indices 19 and 16, so "TQ==", and "Ma" gives 19, 22 and 4, so "TWE=". Empty input gives empty
// output.
AnsiString Base64(const AnsiString& in) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  AnsiString out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap for texts shorter than two bytes. The
  // uint8_t casts keep bytes above 127 from sign-extending over their neighbours' bits.
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 |
                       static_cast<uint8_t>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kChars[(v >> s) & 63];
  }
  if (i < in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    out += kChars[(v >> 18) & 63];
    out += kChars[(v >> 12) & 63];
    out += i + 1 < in.size() ? kChars[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

AnsiString Narrow(LPCWSTR text) { return text ? AnsiString(WideToAnsi(text)) : AnsiString(); }

// The bind-status callback: progress and cancel, the HTTP status (urlmon answers an error page
// with success, so the status decides), and the URL's credentials when the server asks.
class TUrlCallBack : public IBindStatusCallback, public IHttpNegotiate, public IAuthenticate {
 public:
  TUrlCallBack(const TDownloadCallback& progress, HWND window, const AnsiString& user,
               const AnsiString& password)
      : progress_(progress), window_(window), user_(user), password_(password) {}

  DWORD httpStatus = 0;
  bool cancelled = false;

  // Each interface has its own base subobject, so each pointer needs its own cast; IUnknown is
  // answered with the IBindStatusCallback one every time, since COM compares objects by it.
  // IAuthenticate is denied without a user name, so the system does not ask for credentials that
  // are not there.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IBindStatusCallback)
      *out = static_cast<IBindStatusCallback*>(this);
    else if (riid == IID_IHttpNegotiate)
      *out = static_cast<IHttpNegotiate*>(this);
    else if (riid == IID_IAuthenticate && !user_.empty())
      *out = static_cast<IAuthenticate*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // Lives on the stack of the call; counting keeps the system's references honest.
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs_); }

  STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
  STDMETHODIMP OnProgress(ULONG position, ULONG maximum, ULONG code, LPCWSTR text) override {
    const AnsiString extra = Narrow(text);
    // Kept as soon as urlmon names the file, so that a download cancelled or broken later still
    // leaves the name for the next call to delete.
    if (code == BINDSTATUS_CACHEFILENAMEAVAILABLE) CacheFileName = extra;
    AnsiString shown = BindStatusText(code, extra);
    const int percent = percent_.Next(position, maximum);
    // A text that begins with message 59 is swapped for the one built from position, maximum and
    // percentage. The empty check matters: an empty prefix would match every text.
    const AnsiString& transferring = EngineMessage(59);
    if (!transferring.empty() && shown.rfind(transferring, 0) == 0)
      shown = TDownloadProgress::Text(position, maximum, percent);
    if (!Report(progress_, window_, percent, shown)) {
      // The flag records the cancel on its own, so UrlMonDownload fails the download whatever
      // result urlmon makes of E_ABORT.
      cancelled = true;
      return E_ABORT;
    }
    return S_OK;
  }
  STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  STDMETHODIMP GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown* object) override {
    if (object) object->Release();
    return E_NOTIMPL;
  }

  // The URL's credentials go with the request itself: not every URL-moniker implementation
  // asks IAuthenticate when the server answers 401.
  STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* headers) override {
    // The caller frees the returned string, hence the task allocator in CoTaskText. User "a" with
    // password "b" encodes "a:b" and sends "Authorization: Basic YTpi" with its CR LF; without a
    // user the pointer stays null and no line is added.
    if (!headers) return S_OK;
    *headers = nullptr;
    if (user_.empty()) return S_OK;
    *headers = CoTaskText("Authorization: Basic " + Base64(user_ + ":" + password_) + "\r\n");
    return *headers ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP OnResponse(DWORD status, LPCWSTR, LPCWSTR, LPWSTR* headers) override {
    httpStatus = status;
    if (headers) *headers = nullptr;
    return S_OK;
  }

  STDMETHODIMP Authenticate(HWND* window, LPWSTR* user, LPWSTR* password) override {
    *window = nullptr;
    *user = CoTaskText(user_);
    *password = CoTaskText(password_);
    return *user && *password ? S_OK : E_OUTOFMEMORY;
  }

 private:
  static LPWSTR CoTaskText(const AnsiString& text) {
    const std::wstring wide = AnsiToWide(text);
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    if (out) memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return out;
  }

  LONG refs_ = 1;
  TDownloadCallback progress_;
  HWND window_;
  AnsiString user_, password_;
  TDownloadProgress percent_;
};

using TUrlDownloadToCacheFile = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPSTR, DWORD, DWORD,
                                                 IBindStatusCallback*);

// The URL-moniker road. available := false when the system lacks what it needs.
bool UrlMonDownload(const AnsiString& rawUrl, const AnsiString& target,
                    const TDownloadCallback& progress, HWND window, bool& available) {
  // First in the function, so the registry value is in place before urlmon is loaded and is put
  // back on every way out, a thrown bad_alloc included.
  TReceiveTimeout timeout(UrlMonReceiveTimeout);
  available = true;
  const HRESULT com = CoInitialize(nullptr);
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  bool ok = false;
  {
    TLibrary urlmon("urlmon.dll");
    auto toCache = urlmon.Find<TUrlDownloadToCacheFile>("URLDownloadToCacheFileA");
    if (!toCache || !urlmon.Find<void*>("URLDownloadToFileA")) {
      available = false;
    } else {
      AnsiString url = rawUrl, user, password;
      SplitUrlCredentials(url, user, password);
      auto setOption = LazyInternetSetOption.Get();
      if (!user.empty() && !setOption) {
        available = false;
      } else {
        if (!user.empty()) {
          // Process-wide and cleared right after; the callback also answers the server's ask.
          setOption(nullptr, INTERNET_OPTION_USERNAME, const_cast<char*>(user.c_str()),
                    user.size());
          setOption(nullptr, INTERNET_OPTION_PASSWORD, const_cast<char*>(password.c_str()),
                    password.size());
        }
        TUrlCallBack callback(progress, window, user, password);
        char buffer[MAX_PATH] = {};
        const HRESULT hr = toCache(nullptr, url.c_str(), buffer, MAX_PATH, 0, &callback);
        // Done before hr is examined, so that the throw below cannot leave the credentials set for
        // the whole process.
        if (!user.empty()) {
          setOption(nullptr, INTERNET_OPTION_USERNAME, const_cast<char*>(""), 0);
          setOption(nullptr, INTERNET_OPTION_PASSWORD, const_cast<char*>(""), 0);
        }
        if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
        // Status 0 means that no HTTP response was seen and passes; S_OK with a 404 does not.
        const bool served = hr == S_OK && !callback.cancelled &&
                            (callback.httpStatus == 0 || callback.httpStatus < 400);
        if (served && buffer[0]) {
          CacheFileName = buffer;
          // The cache copy is the download; the target takes a copy of it.
          if (!SameText(CacheFileName, target)) {
            // The old target goes first, because success is judged further down by whether the
            // target exists: without this, a failed copy over an older file would pass as a
            // download.
            DeleteFileA(target.c_str());
            ForceDirectoriesAnsi(ExtractFilePath(target));
            CopyFileA(CacheFileName.c_str(), target.c_str(), FALSE);
          }
        }
        ok = served && FileExistsAnsi(target);
      }
    }
  }
  SetErrorMode(oldMode);
  // S_FALSE, COM already initialised on this thread, also needs its matching call; a failed
  // CoInitialize, as on a thread with another apartment model, must not have one.
  if (SUCCEEDED(com)) CoUninitialize();
  return ok;
}

// ---- the HTTP client road

struct TInternetHandle {
  HINTERNET h = nullptr;
  TInternetHandle() = default;
  explicit TInternetHandle(HINTERNET handle) : h(handle) {}
  ~TInternetHandle() {
    if (h) LazyInternetCloseHandle.CallOr(FALSE, h);
  }
  TInternetHandle(const TInternetHandle&) = delete;
  TInternetHandle& operator=(const TInternetHandle&) = delete;
  TInternetHandle& operator=(HINTERNET handle) {
    if (h) LazyInternetCloseHandle.CallOr(FALSE, h);
    h = handle;
    return *this;
  }
};

DWORD QueryNumber(HINTERNET request, DWORD what, bool& present) {
  DWORD value = 0, size = sizeof value;
  present = LazyHttpQueryInfo.CallOr(FALSE, request, what | HTTP_QUERY_FLAG_NUMBER, &value,
                                      &size, nullptr) != 0;
  return present ? value : 0;
}

class THttpDownload {
 public:
  THttpDownload(const AnsiString& url, const TDownloadSettings& s) : url_(url), settings_(s) {}

  // One request of the verb; false when no answer came. headers: extra request lines.
  bool Send(const char* verb, const AnsiString& headers) {
    URL_COMPONENTSA parts = {};
    char host[256] = {}, path[2048] = {}, user[256] = {}, password[256] = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszUserName = user;
    parts.dwUserNameLength = sizeof user;
    parts.lpszPassword = password;
    parts.dwPasswordLength = sizeof password;
    if (!LazyInternetCrackUrl.CallOr(FALSE, url_.c_str(), 0, 0, &parts)) return false;
    // The session, with its proxy and time-out, is made by the first Send and reused by the next;
    // connection and request are made anew each time. A proxy without a port gets 80, so "proxy"
    // becomes "proxy:80"; a time-out that is not positive becomes 10 seconds, 10000 ms.
    if (!session_.h) {
      const AnsiString proxy = settings_.proxyServer.empty()
                                   ? AnsiString()
                                   : settings_.proxyServer + ":" +
                                         (settings_.proxyPort.empty() ? AnsiString("80")
                                                                      : settings_.proxyPort);
      session_ = LazyInternetOpen.CallOr(
          nullptr, kAgent, proxy.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
          proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0);
      if (!session_.h) return false;
      DWORD timeout = (UrlMonReceiveTimeout > 0 ? UrlMonReceiveTimeout : 10) * 1000;
      LazyInternetSetOption.CallOr(FALSE, session_.h, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout,
                                   sizeof timeout);
    }
    connection_ = LazyInternetConnect.CallOr(nullptr, session_.h, host, parts.nPort,
                                             user[0] ? user : nullptr,
                                             password[0] ? password : nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection_.h) return false;
    const char* accept[] = {kAccept, nullptr};
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                  INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_KEEP_CONNECTION;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    request_ = LazyHttpOpenRequest.CallOr(nullptr, connection_.h, verb, path, "HTTP/1.0",
                                          nullptr, accept, flags, 0);
    if (!request_.h) return false;
    AnsiString all = headers;
    if (!settings_.proxyServer.empty() && !settings_.proxyUser.empty())
      all += "Proxy-Authorization: Basic " +
             Base64(settings_.proxyUser + ":" + settings_.proxyPassword) + "\r\n";
    if (!LazyHttpSendRequest.CallOr(FALSE, request_.h, all.empty() ? nullptr : all.c_str(),
                                    all.empty() ? 0 : static_cast<DWORD>(all.size()), nullptr,
                                    0))
      return false;
    // True means that a status arrived, whatever it was: a 404 returns true, and the caller has to
    // look at Status().
    bool present = false;
    status_ = QueryNumber(request_.h, HTTP_QUERY_STATUS_CODE, present);
    return present;
  }

  DWORD Status() const { return status_; }
  HINTERNET Request() const { return request_.h; }

 private:
  AnsiString url_;
  const TDownloadSettings& settings_;
  // Declaration order matters: destruction runs backwards, closing the request before its
  // connection and that before the session.
  TInternetHandle session_, connection_, request_;
  DWORD status_ = 0;
};

bool HttpDownload(const AnsiString& url, const AnsiString& target, const TDownloadSettings& s,
                  const TDownloadCallback& progress, HWND window) {
  THttpDownload http(url, s);
  int64_t existing = FileExistsAnsi(target) ? GetFileSize64(target) : 0;
  if (existing < 0) existing = 0;
  int64_t total = 0;
  // HEAD is a trial: when no answer comes, the GET is still tried, but an error status ends the
  // download. Its length is the total to fall back on should the GET announce none.
  if (http.Send("HEAD", "")) {
    if (http.Status() >= 400) return false;
    bool present = false;
    const DWORD length = QueryNumber(http.Request(), HTTP_QUERY_CONTENT_LENGTH, present);
    if (present) total = length;
  }
  // The last 2 KiB of a broken download are fetched again: they may be what broke.
  int64_t start = existing > 2048 && s.resume ? existing - 2048 : 0;
  // With resume set and 5000 bytes present, start is 2952 and the request line reads "Range:
  // bytes=2952-". A file of 2048 bytes or fewer starts from 0 with no range.
  const AnsiString range =
      start > 0 ? "Range: bytes=" + std::to_string(start) + "-\r\n" : AnsiString();
  if (!http.Send("GET", range) || http.Status() >= 400) return false;
  // A server that ignores the range sends the whole file: it is written again from 0.
  if (start > 0 && http.Status() != 206) start = 0;
  bool present = false;
  const DWORD length = QueryNumber(http.Request(), HTTP_QUERY_CONTENT_LENGTH, present);
  // A 206 answer announces the remainder: for a file of 10000 bytes resumed at 2952 the length is
  // 7048 and the total 10000 again. A full answer has start 0, so its length is the total.
  if (present) total = start + length;

  ForceDirectoriesAnsi(ExtractFilePath(target));
  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = start;
  // Cuts the file at start, so that neither the bytes to be fetched again nor an older, longer
  // file leaves a tail behind the new data.
  bool ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  int64_t received = start;
  TDownloadProgress percent;
  std::vector<char> buffer(64 * 1024);
  while (ok) {
    DWORD read = 0;
    if (!LazyInternetReadFile.CallOr(FALSE, http.Request(), buffer.data(),
                                     static_cast<DWORD>(buffer.size()), &read)) {
      ok = false;
      break;
    }
    // A successful read of no bytes is the end of the body; whether it came too early is judged by
    // the total after the loop.
    if (read == 0) break;
    DWORD written = 0;
    if (!WriteFile(file, buffer.data(), read, &written, nullptr) || written != read) {
      ok = false;
      break;
    }
    received += read;
    // total is 0 while the length is unknown. A refused report ends the loop with the block
    // already written, so a later resume can build on it.
    const int p = percent.Next(received, total);
    if (!Report(progress, window, p, TDownloadProgress::Text(received, total, p))) ok = false;
  }
  CloseHandle(file);
  // A connection dropped before the announced end leaves a partial file for a resume.
  return ok && (total == 0 || received == total);
}

}  // namespace

bool DownloadUrlToFile(const AnsiString& url, const AnsiString& target,
                       const TDownloadSettings& settings, const TDownloadCallback& progress,
                       HWND progressWindow) {
  if (UseUrlMonDownloader) {
    if (!settings.resume && !CacheFileName.empty()) DeleteFileA(CacheFileName.c_str());
    bool available = true;
    // The available flag chooses what follows a failure: with the road available it is final, so a
    // 404 or a cancel is not tried again over HTTP. Once the road is unavailable, later calls skip
    // it at once.
    const bool ok = UrlMonDownload(url, target, progress, progressWindow, available);
    if (ok) return true;
    if (available) return false;
    UseUrlMonDownloader = false;
  }
  return HttpDownload(url, target, settings, progress, progressWindow);
}
