// Downloads against a small HTTP server on 127.0.0.1 inside the test: both roads, resumption
// with and without a server that honours ranges, dropped connections, error statuses, a proxy
// that wants credentials, and the progress answers.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "base/Classes.h"
#include "core/tests/w32_temp_dir.h"
#include "script/WebDownload_w32.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

// Gives the same varied bytes on each call, so a piece written at the wrong offset shows up in a
// comparison. The unsigned state wraps at 32 bits, and bits 16 to 23 become the byte.
std::string Body(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  return s;
}

// One request at a time; each connection is answered and closed.
class TestServer {
 public:
  std::string body = Body(100000);
  // The serving thread reads these settings without a lock, so change them only between downloads.
  bool honourRange = true, sendLength = true, proxy = false;
  int status = 200;
  long dropAfter = -1;  // body bytes sent before the connection is cut (-1: all)
  std::string wantAuth;  // Proxy-Authorization (proxy) or Authorization value asked for

  TestServer() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one and getsockname reads it back for
    // Url.
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::listen(listen_, 8);
    // Started last, when the port is known and the socket is listening; a client that connects
    // before the first accept waits in the queue.
    thread_ = std::thread([this] { Serve(); });
  }
  ~TestServer() {
    // The order matters: the flag goes up first, closing the socket then wakes the thread out of
    // accept, and only after that can the join return.
    stop_ = true;
    closesocket(listen_);
    thread_.join();
  }

  int port = 0;
  std::string Url(const std::string& path = "/web1.7zip") const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  // "VERB target|Range|auth" per request.
  std::vector<std::string> Log() {
    // Returns a copy made under the lock, because the serving thread may be adding an entry at the
    // same time.
    std::lock_guard<std::mutex> l(m_);
    return log_;
  }
  std::vector<std::string> Verbs() {
    std::vector<std::string> v;
    for (const std::string& s : Log()) v.push_back(s.substr(0, s.find(' ')));
    return v;
  }

 private:
  // Finds a header regardless of case but cuts the value from the request as it was sent, since
  // Base64 credentials depend on case. The line break in front of the key keeps "Authorization"
  // from matching inside "Proxy-Authorization". A missing header gives empty text.
  static std::string Header(const std::string& req, const std::string& name) {
    std::string lower = req;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string key = "\r\n" + name + ":";
    for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    size_t end = req.find("\r\n", at);
    std::string v = req.substr(at, end - at);
    while (!v.empty() && v[0] == ' ') v.erase(0, 1);
    return v;
  }
  static void SendAll(SOCKET s, const std::string& data) {
    size_t done = 0;
    // send may take only part of the data, so the rest is offered again. If the client has gone,
    // as after a cancel, sending simply ends.
    while (done < data.size()) {
      int n = send(s, data.data() + done, static_cast<int>(data.size() - done), 0);
      if (n <= 0) return;
      done += n;
    }
  }
  void Serve() {
    while (!stop_) {
      SOCKET c = accept(listen_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      std::string req;
      char buf[4096];
      // A request is complete at its empty line; HEAD and GET carry no body that would have to be
      // read.
      while (req.find("\r\n\r\n") == std::string::npos) {
        int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, n);
      }
      const std::string first = req.substr(0, req.find("\r\n"));
      const std::string verb = first.substr(0, first.find(' '));
      const std::string range = Header(req, "Range");
      const std::string auth = Header(req, proxy ? "Proxy-Authorization" : "Authorization");
      {
        std::lock_guard<std::mutex> l(m_);
        // Cutting at the last space drops the protocol version, which leaves "GET /web1.7zip". The
        // entry is made before the answer goes out, so a client that has its answer finds the
        // request already logged.
        log_.push_back(first.substr(0, first.rfind(' ')) + "|" + range + "|" + auth);
      }
      Answer(c, verb, first, range, auth);
      shutdown(c, SD_BOTH);
      closesocket(c);
    }
  }
  // Checks in a fixed order: credentials, then the error status, then the body. A request without
  // the wanted credentials gets 401 or 407 whatever status is set.
  void Answer(SOCKET c, const std::string& verb, const std::string& first,
              const std::string& range, const std::string& auth) {
    if (!wantAuth.empty() && auth != wantAuth) {
      SendAll(c, proxy ? "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                         "Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n"
                       : "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"s\"\r\n"
                         "Content-Length: 0\r\n\r\n");
      return;
    }
    if (status >= 400) {
      // The announced 9 is the length of "not here!". A HEAD answer carries the same headers but
      // no body.
      SendAll(c, "HTTP/1.0 " + std::to_string(status) + " Nope\r\nContent-Length: 9\r\n\r\n" +
                     (verb == "HEAD" ? "" : "not here!"));
      return;
    }
    size_t from = 0;
    // stoul stops at the dash, so "bytes=2952-" gives 2952. If ranges are not honoured, from stays
    // 0 and the whole body goes out with status 200.
    if (honourRange && range.rfind("bytes=", 0) == 0) from = std::stoul(range.substr(6));
    std::string head = from ? "HTTP/1.0 206 Partial Content\r\n" : "HTTP/1.0 200 OK\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    // Announces what is left from the offset on: 100000 - 2952 = 97048 bytes.
    if (sendLength) head += "Content-Length: " + std::to_string(body.size() - from) + "\r\n";
    head += "\r\n";
    SendAll(c, head);
    if (verb == "HEAD") return;
    std::string part = body.substr(from);
    // The headers have already announced the full length, so the client can tell that the
    // connection ended early. The limit counts from the start of this answer, not of the whole
    // body.
    if (dropAfter >= 0 && static_cast<size_t>(dropAfter) < part.size()) part.resize(dropAfter);
    SendAll(c, part);
  }

  SOCKET listen_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::vector<std::string> log_;
};

// A file that cannot be read gives a marker text, so the comparison fails with a message instead
// of an exception ending the test.
std::string ReadAll(const std::string& file) {
  try {
    return ReadFileBytes(file);
  } catch (const Exception&) {
    return "<missing>";
  }
}

class WebDownload : public ::testing::Test {
 protected:
  TempTree tree{"webdl"};
  TestServer server;
  TDownloadSettings settings;
  std::vector<std::string> texts;
  // Taken before the test body chooses a road, and put back by TearDown because the switch is
  // global.
  bool savedRoad = UseUrlMonDownloader;

  void TearDown() override { UseUrlMonDownloader = savedRoad; }
  std::string Target() { return tree.Path() + "cache\\web1.7zip"; }
  bool Download(const std::string& url, int cancelAt = -1) {
    texts.clear();
    return DownloadUrlToFile(url, Target(), settings,
                             [&](int, const AnsiString& t) {
                               texts.push_back(t);
                               // The report with number cancelAt answers false. With 2, the first
                               // report lets the download go on and the second stops it; a
                               // negative number never cancels.
                               return cancelAt < 0 || static_cast<int>(texts.size()) < cancelAt;
                             },
                             nullptr);
  }
};

TEST_F(WebDownload, HttpRoadResumesWithTheRightRange) {
  UseUrlMonDownloader = false;
  struct Case {
    const char* name;
    size_t partial;
    bool resume, honour;
    // The resumed request steps back 2048 bytes from the end of the partial file: 5000 - 2048 =
    // 2952. A file of exactly 2048 bytes has nothing left after that step and is fetched from the
    // start.
    const char* range;
  } cases[] = {
      {"resume", 5000, true, true, "bytes=2952-"},
      {"server ignores the range", 5000, true, false, "bytes=2952-"},
      {"no resume asked", 5000, false, true, ""},
      {"too small to resume", 2048, true, true, ""},
      {"nothing there", 0, true, true, ""},
  };
  for (const Case& c : cases) {
    DeleteFileA(Target().c_str());
    if (c.partial) tree.File("cache\\web1.7zip", server.body.substr(0, c.partial));
    // A partial file whose tail is wrong shows a restart that kept it.
    server.honourRange = c.honour;
    settings.resume = c.resume;
    // The log grows over the whole test, so each case looks only at the entries after this point.
    const size_t before = server.Log().size();
    EXPECT_TRUE(Download(server.Url())) << c.name;
    const std::vector<std::string> log = server.Log();
    // A download takes two requests, HEAD and then GET; only the GET carries the range.
    ASSERT_EQ(log.size(), before + 2) << c.name;
    EXPECT_EQ(log[before], "HEAD /web1.7zip||") << c.name;
    EXPECT_EQ(log[before + 1], std::string("GET /web1.7zip|") + c.range + "|") << c.name;
    EXPECT_TRUE(ReadAll(Target()) == server.body) << c.name;
  }
  EXPECT_EQ(texts.back(), "100,000 bytes received, 100% complete");
}

TEST_F(WebDownload, HttpRoadFailures) {
  UseUrlMonDownloader = false;
  // An error status ends after the HEAD request.
  server.status = 404;
  EXPECT_FALSE(Download(server.Url()));
  EXPECT_EQ(server.Verbs(), (std::vector<std::string>{"HEAD"}));
  server.status = 200;
  // A connection cut before the announced end is a failure, the part stays for a resume ...
  server.dropAfter = 30000;
  EXPECT_FALSE(Download(server.Url()));
  // Exactly the bytes that arrived are on disk. The resume below therefore asks from 30000 - 2048
  // = 27952.
  EXPECT_EQ(GetFileSize64(Target()), 30000);
  server.dropAfter = -1;
  settings.resume = true;
  EXPECT_TRUE(Download(server.Url()));
  EXPECT_EQ(server.Log().back(), "GET /web1.7zip|bytes=27952-|");
  EXPECT_TRUE(ReadAll(Target()) == server.body);
  // ... and a cancel from the progress answer stops it.
  settings.resume = false;
  EXPECT_FALSE(Download(server.Url(), 2));
  // No further report follows the one that was answered with a cancel.
  EXPECT_EQ(texts.size(), 2u);
}

TEST_F(WebDownload, HttpRoadWithoutLengthCountsReports) {
  UseUrlMonDownloader = false;
  // Only the closing of the connection marks the end of the body now. With no total known the text
  // gives a byte count but no percentage.
  server.sendLength = false;
  EXPECT_TRUE(Download(server.Url()));
  EXPECT_TRUE(ReadAll(Target()) == server.body);
  EXPECT_EQ(texts.back().find('%'), AnsiString::npos) << texts.back();
  EXPECT_NE(texts.back().find("100,000 bytes received"), AnsiString::npos) << texts.back();
}

TEST_F(WebDownload, HttpRoadThroughAProxyWithCredentials) {
  UseUrlMonDownloader = false;
  server.proxy = true;
  server.wantAuth = "Basic dTpw";  // u:p
  settings.proxyServer = "127.0.0.1";
  settings.proxyPort = std::to_string(server.port);
  // Names under .invalid never resolve, so this request can reach the server only by way of the
  // proxy settings.
  const std::string url = "http://media.invalid/web1.7zip";
  EXPECT_FALSE(Download(url));  // no credentials: 407
  settings.proxyUser = "u";
  settings.proxyPassword = "p";
  EXPECT_TRUE(Download(url));
  // The request names the whole URL (the port may be spelt out).
  const std::string last = server.Log().back();
  EXPECT_EQ(last.rfind("GET http://media.invalid", 0), 0u) << last;
  // The empty field between the two bars is the range: this download starts from nothing.
  EXPECT_NE(last.find("/web1.7zip||Basic dTpw"), std::string::npos) << last;
  EXPECT_TRUE(ReadAll(Target()) == server.body);
}

TEST_F(WebDownload, UrlMonikerRoad) {
  UseUrlMonDownloader = true;
  EXPECT_TRUE(Download(server.Url("/one.7zip")));
  EXPECT_TRUE(ReadAll(Target()) == server.body);
  EXPECT_FALSE(texts.empty());
  EXPECT_TRUE(UseUrlMonDownloader);
  // An error page is not the file.
  DeleteFileA(Target().c_str());
  server.status = 404;
  // A different name from the first download, so a copy in the system's URL cache cannot answer in
  // place of the server.
  EXPECT_FALSE(Download(server.Url("/two.7zip")));
  EXPECT_FALSE(FileExistsAnsi(Target()));
  // The road is still the chosen one, after the success above as well as after this failure.
  EXPECT_TRUE(UseUrlMonDownloader);
}

TEST_F(WebDownload, UrlMonikerRoadTakesCredentialsOutOfTheUrl) {
  UseUrlMonDownloader = true;
  server.wantAuth = "Basic bWU6cHc=";  // me:pw
  const std::string url = "http://me:pw@127.0.0.1:" + std::to_string(server.port) + "/auth.7zip";
  // The server answers 401 until the header matches, so success proves that the name and password
  // from the URL were sent as Basic credentials.
  EXPECT_TRUE(Download(url));
  EXPECT_TRUE(ReadAll(Target()) == server.body);
  // The log keeps each request's target as sent, so credentials left in the URL would be found
  // here; the progress texts are searched for the same reason.
  for (const std::string& entry : server.Log())
    EXPECT_EQ(entry.find("me:pw"), std::string::npos) << entry;
  for (const AnsiString& t : texts) EXPECT_EQ(t.find("pw@"), AnsiString::npos) << t;
}

}  // namespace
