"""End-to-end cases of media acquisition in cache mode 2: web media from a local HTTP server
(which logs its requests) land in the engine cache with their marker, a second line makes no
request, a mirror that is down is passed over, an archive beside the setup is used in place, the
HTTP client serves when the URL monikers are missing, the local media is copied from the setup's
data folder, names outside the code page are copied and distributed, and the retry questions
(resume, proxy, extract again, fresh copy) are answered through windriver. Loaded by
run_e2e.py."""

import http.server
import os
import shutil
import socket
import subprocess
import threading
import urllib.parse

PLUGIN = "Greet Someone"
REV = "{00000000-0000-0000-0000-000000000002}"


class MediaServer:
    """Serves the files of a folder; logs "VERB path" per request."""

    def __init__(self, folder):
        log = self.log = []
        server = self
        self.down = False  # answer 404 to everything while set
        self.proxy_auth = []  # Proxy-Authorization headers seen

        class Handler(http.server.BaseHTTPRequestHandler):
            def _answer(self, body):
                # As a proxy it is asked for the whole URL; it serves the path of any host.
                path = urllib.parse.urlsplit(self.path).path if "://" in self.path else self.path
                name = os.path.join(folder, path.lstrip("/"))
                log.append("%s %s" % (self.command, self.path))
                if self.headers.get("Proxy-Authorization"):
                    server.proxy_auth.append(self.headers["Proxy-Authorization"])
                if server.down or not os.path.isfile(name):
                    self.send_error(404)
                    return
                data = open(name, "rb").read()
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                if body:
                    self.wfile.write(data)

            def do_GET(self):
                self._answer(True)

            def do_HEAD(self):
                self._answer(False)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def dead_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def seven_zip(args, cwd):
    # 7z reads and stores names through the locale: a UTF-8 one keeps names outside ASCII.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    subprocess.run(["7z", "a", "-t7z", "-bso0", "-bsp0"] + args, cwd=cwd, check=True, env=env)


def cases(h):
    line, expect = h.line, h.expect

    def web_archive(folder, name, secret):
        """name.7zip holding name/file.txt and name/sub/deep.txt, with the secret as password."""
        src = os.path.join(folder, "src_" + name)
        os.makedirs(os.path.join(src, name, "sub"))
        open(os.path.join(src, name, "file.txt"), "w").write("web " + name)
        open(os.path.join(src, name, "sub", "deep.txt"), "w").write("deep")
        out = os.path.join(folder, name + ".7zip")
        seven_zip(["-p" + secret, out, name], src)
        return out

    def media_line(media):
        d = line(PLUGIN, "x", "C:\\build\\plugins\\none.dll")
        d["media"] = media
        return d

    def run(b, d, body, env=None, extra=None):
        cache = os.path.join(d, "cache")
        script = [line("Set Variable", "OVERRIDECACHE", h.winpath(cache) + "\\")] + body + [h.exit_line(0)]
        desc = {"script": script, "cache_mode": 2, "plugins": [PLUGIN],
                "media_secrets": ["web1", "s3cr3t", "other", "x"]}
        desc.update(extra or {})
        exe = b.make_setup(d, desc)
        h.res_archive(d, {"readme.txt": "x"})
        rc, _ = b.run(exe, ["/s"], env=env)
        expect(rc == 0, "exit %d" % rc)
        return os.path.join(cache, REV)

    def expect_media(data, name):
        expect(open(os.path.join(data, name, "file.txt")).read() == "web " + name,
               "%s: file.txt missing in %r" % (name, os.listdir(data) if os.path.isdir(data) else data))
        expect(open(os.path.join(data, name, "sub", "deep.txt")).read() == "deep", "deep.txt missing")
        marker = os.path.join(data, name, REV)
        expect(os.path.isfile(marker) and os.path.getsize(marker) == 0, "no empty marker")

    def case_web_media_from_the_second_mirror(b, d):
        """The first mirror is down, the second serves: one request; a second line with the same
        media finds the marker and asks nothing; the downloaded archive is gone afterwards."""
        served = os.path.join(d, "served")
        os.makedirs(served)
        web_archive(served, "web1", "s3cr3t")
        server = MediaServer(served)
        try:
            mirrors = "http://127.0.0.1:%d/web1.7zip$NEWLINE$%s" % (dead_port(), server.url("web1.7zip"))
            data = run(b, d, [line("Web Media Block", "web1", mirrors), media_line("web1\\"),
                              media_line("web1\\")])
        finally:
            server.close()
        expect_media(data, "web1")
        gets = [r for r in server.log if r.startswith("GET")]
        expect(gets == ["GET /web1.7zip"], "requests: %r" % server.log)
        expect(not os.path.exists(os.path.join(data, "web1.7zip")), "downloaded archive left")

    def case_http_client_without_url_monikers(b, d):
        """With urlmon.dll unavailable the engine's own client fetches the media (HEAD, GET)."""
        served = os.path.join(d, "served")
        os.makedirs(served)
        web_archive(served, "web1", "s3cr3t")
        server = MediaServer(served)
        env = dict(os.environ)
        env["WINEDLLOVERRIDES"] = env.get("WINEDLLOVERRIDES", "") + ";urlmon=d"
        try:
            data = run(b, d, [line("Web Media Block", "web1", server.url("web1.7zip")),
                              media_line("web1\\")], env=env)
        finally:
            server.close()
        expect_media(data, "web1")
        expect(server.log == ["HEAD /web1.7zip", "GET /web1.7zip"], "requests: %r" % server.log)

    def case_archive_beside_the_setup(b, d):
        """An archive beside the setup is extracted in place of a download and stays there."""
        beside = web_archive(d, "web1", "s3cr3t")
        before = open(beside, "rb").read()
        data = run(b, d, [line("Web Media Block", "web1", "http://127.0.0.1:%d/web1.7zip" % dead_port()),
                          media_line("web1\\")])
        expect_media(data, "web1")
        expect(open(beside, "rb").read() == before, "archive beside the setup changed")

    def case_local_media_copied_from_the_data_folder(b, d):
        """OFFLINE\\: the offline tree keeps its folder, the mergemod tree goes to the top."""
        for rel, text in (("offline/a.txt", "A"), ("offline/deep/b.txt", "B"), ("mergemod/m.msm", "M")):
            p = os.path.join(d, "data", *rel.split("/"))
            os.makedirs(os.path.dirname(p), exist_ok=True)
            open(p, "w").write(text)
        data = run(b, d, [media_line("OFFLINE\\"), media_line("OFFLINE\\")])
        names = {n.lower(): n for n in os.listdir(data)}
        expect("offline" in names, "no offline folder: %r" % os.listdir(data))
        off = os.path.join(data, names["offline"])
        expect(open(os.path.join(off, "a.txt")).read() == "A", "a.txt")
        expect(open(os.path.join(off, "deep", "b.txt")).read() == "B", "deep/b.txt")
        expect(open(os.path.join(data, "m.msm")).read() == "M", "m.msm")
        expect(os.path.isfile(os.path.join(off, REV)), "no marker")

    def case_retry_question_after_a_failed_download(b, d):
        """A download that fails asks "Retry Download?"; OK tries the mirrors again and the media
        lands. Not silent: the missing plug-in's box follows and is answered too."""
        served = os.path.join(d, "served")
        os.makedirs(served)
        web_archive(served, "web1", "s3cr3t")
        server = MediaServer(served)
        server.down = True
        seen = {}

        def answer():
            r = b.windriver("--title", "Retry Download?", "--wait", "30000", "--list")
            seen["form"] = r.stdout
            server.down = False
            h.drive(b, ["--title", "Retry Download?"], "--click", "#1", "--wait-gone", "10000")
            h.drive(b, ["--class", "#32770"], "--click", "OK")

        try:
            cache = os.path.join(d, "cache")
            script = [line("Set Variable", "OVERRIDECACHE", h.winpath(cache) + "\\"),
                      line("Web Media Block", "web1", server.url("web1.7zip")),
                      media_line("web1\\"), h.exit_line(0)]
            exe = b.make_setup(d, {"script": script, "cache_mode": 2, "plugins": [PLUGIN],
                                   "media_secrets": ["web1", "s3cr3t"]})
            h.res_archive(d, {"readme.txt": "x"})
            rc, _ = b.run(exe, [], during=answer, timeout=90)
        finally:
            server.close()
        expect(rc == 0, "exit %d" % rc)
        expect("Try to &resume the broken download?" in seen.get("form", ""), "form: %r" % seen)
        expect_media(os.path.join(cache, REV), "web1")
        gets = [r for r in server.log if r.startswith("GET")]
        expect(len(gets) == 2, "requests: %r" % server.log)

    def case_names_outside_the_code_page(b, d):
        """Names the system code page (1252) cannot hold: the local media's file is copied through
        the wide search with its long name, and a web media's file map entry, written in the
        media's code page (1251), reaches its file through the wide names."""
        cyr = "\u0444\u0430\u0439\u043b"  # four Cyrillic letters, outside code page 1252
        offline = os.path.join(d, "data", "offline")
        os.makedirs(os.path.join(offline, "deep"))
        open(os.path.join(offline, cyr + ".txt"), "w").write("local")
        open(os.path.join(offline, "deep", "plain.txt"), "w").write("plain")
        src = os.path.join(d, "src_web1")
        os.makedirs(os.path.join(src, "web1"))
        open(os.path.join(src, "web1", cyr + ".txt"), "w").write("mapped")
        open(os.path.join(src, "web1", "file.txt"), "w").write("stays")
        seven_zip(["-ps3cr3t", os.path.join(d, "web1.7zip"), "web1"], src)
        data = run(b, d, [media_line("OFFLINE\\"),
                          line("Web Media Block", "web1", "http://127.0.0.1:%d/web1.7zip" % dead_port()),
                          media_line("web1\\")],
                   extra={"encoding": "cp1251", "media_code_page": 1251,
                          "media_files": ["web1", cyr + ".txt", "app"]})
        names = {n.lower(): n for n in os.listdir(data)}
        off = os.path.join(data, names.get("offline", "offline"))
        expect(os.listdir(off) and cyr + ".txt" in os.listdir(off), "offline: %r" % os.listdir(off))
        expect(open(os.path.join(off, cyr + ".txt")).read() == "local", "local file content")
        expect(open(os.path.join(off, "deep", "plain.txt")).read() == "plain", "deep/plain.txt")
        app = os.path.join(data, "app")
        expect(os.path.isdir(app) and os.listdir(app) == [cyr + ".txt"],
               "app: %r" % (os.listdir(app) if os.path.isdir(app) else os.listdir(data)))
        expect(open(os.path.join(app, cyr + ".txt")).read() == "mapped", "mapped file content")
        expect(sorted(os.listdir(os.path.join(data, "web1"))) == sorted(["file.txt", REV]),
               "web1: %r" % os.listdir(os.path.join(data, "web1")))

    def driven(b, d, server_url, steps, env=None):
        """A setup that is not silent acquires web1 from the URL while steps() answers its
        questions; afterwards the missing plug-in's box is answered. The data folder."""
        cache = os.path.join(d, "cache")
        script = [line("Set Variable", "OVERRIDECACHE", h.winpath(cache) + "\\"),
                  line("Web Media Block", "web1", server_url),
                  media_line("web1\\"), h.exit_line(0)]
        exe = b.make_setup(d, {"script": script, "cache_mode": 2, "plugins": [PLUGIN],
                               "media_secrets": ["web1", "s3cr3t"]})
        h.res_archive(d, {"readme.txt": "x"})

        def all_steps():
            steps()
            h.drive(b, ["--class", "#32770"], "--click", "OK")

        rc = h.run_driven(b, exe, [], all_steps, timeout=120, env=env)
        expect(rc == 0, "exit %d" % rc)
        return os.path.join(cache, REV)

    def case_proxy_question_after_a_failed_download(b, d):
        """With the HTTP client, a failed download asks "Retry Download?" with the four proxy
        edits; Yes with a proxy (the test server) fetches the mirror through it, with the proxy
        user and password."""
        served = os.path.join(d, "served")
        os.makedirs(served)
        web_archive(served, "web1", "s3cr3t")
        server = MediaServer(served)
        mirror = "http://127.0.0.1:%d/web1.7zip" % dead_port()
        seen = {}

        def steps():
            find = ["--title", "Retry Download?"]
            seen["form"] = h.drive(b, find, "--list")
            h.drive(b, find, "--set-text", "#211", "127.0.0.1", "--set-text", "#212", str(server.port),
                    "--set-text", "#213", "agent", "--set-text", "#214", "pa55")
            h.drive(b, find, "--click", "#1", "--wait-gone", "10000")

        try:
            env = dict(os.environ)
            env["WINEDLLOVERRIDES"] = env.get("WINEDLLOVERRIDES", "") + ";urlmon=d"
            data = driven(b, d, mirror, steps, env=env)
        finally:
            server.close()
        expect("Proxy Information (optional)" in seen.get("form", ""), "form: %r" % seen)
        expect_media(data, "web1")
        gets = [r for r in server.log if r.startswith("GET")]
        expect(gets == ["GET " + mirror], "requests: %r" % server.log)
        expect(server.proxy_auth and set(server.proxy_auth) == {"Basic YWdlbnQ6cGE1NQ=="},
               "proxy authorisation: %r" % server.proxy_auth)

    def answer_failed_extraction(b, d, good_to, actions):
        """The server's web1.7zip is no archive: it is tried ten times, then "Retry Extraction?"
        asks. The answer puts the real archive at good_to (below d) and runs the windriver
        actions on the form. The form's listing, the data folder and the requests."""
        served = os.path.join(d, "served")
        os.makedirs(served)
        open(os.path.join(served, "web1.7zip"), "wb").write(b"not an archive" * 100)
        # Made beside the setup, it would be used in place of the download: kept elsewhere.
        good = os.path.join(d, "good.bin")
        shutil.move(web_archive(d, "web1", "s3cr3t"), good)
        server = MediaServer(served)
        seen = {}

        def steps():
            find = ["--title", "Retry Extraction?"]
            seen["form"] = h.drive(b, find, "--list")
            shutil.copy(good, os.path.join(d, *good_to))
            h.drive(b, find, *actions, "--wait-gone", "10000")

        try:
            data = driven(b, d, server.url("web1.7zip"), steps)
        finally:
            server.close()
        expect_media(data, "web1")
        return seen.get("form", ""), data, [r for r in server.log if r.startswith("GET")]

    def case_extract_again_after_a_failed_extraction(b, d):
        """"Extract" tries the same download again (no new request), which now holds the
        archive."""
        form, _, gets = answer_failed_extraction(b, d, ["cache", REV, "web1.7zip"],
                                                 ["--check", "#202", "--click", "#1"])
        expect("Try to &extract the existing download data again." in form, "form: %r" % form)
        expect(len(gets) == 1, "requests: %r" % gets)

    def case_fresh_copy_after_a_failed_extraction(b, d):
        """"Download" (checked at show) deletes the download and starts the acquisition again,
        without resuming: a second request fetches the archive the server now holds."""
        form, data, gets = answer_failed_extraction(b, d, ["served", "web1.7zip"], ["--click", "#1"])
        expect("&Download a fresh copy of the installation data." in form, "form: %r" % form)
        expect(len(gets) == 2, "requests: %r" % gets)
        expect(not os.path.exists(os.path.join(data, "web1.7zip")), "downloaded archive left")

    return [case_web_media_from_the_second_mirror, case_retry_question_after_a_failed_download, case_http_client_without_url_monikers,
            case_archive_beside_the_setup, case_local_media_copied_from_the_data_folder,
            case_names_outside_the_code_page, case_proxy_question_after_a_failed_download,
            case_extract_again_after_a_failed_extraction, case_fresh_copy_after_a_failed_extraction]
