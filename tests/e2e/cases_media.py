"""End-to-end cases of media acquisition in cache mode 2: web media from a local HTTP server
(which logs its requests) land in the engine cache with their marker, a second line makes no
request, a mirror that is down is passed over, an archive beside the setup is used in place, the
HTTP client serves when the URL monikers are missing, and the local media is copied from the
setup's data folder. Loaded by run_e2e.py."""

import http.server
import os
import shutil
import socket
import subprocess
import threading

PLUGIN = "Greet Someone"
REV = "{00000000-0000-0000-0000-000000000002}"


class MediaServer:
    """Serves the files of a folder; logs "VERB path" per request."""

    def __init__(self, folder):
        log = self.log = []
        server = self
        self.down = False  # answer 404 to everything while set

        class Handler(http.server.BaseHTTPRequestHandler):
            def _answer(self, body):
                name = os.path.join(folder, self.path.lstrip("/"))
                log.append("%s %s" % (self.command, self.path))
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


def cases(h):
    line, expect = h.line, h.expect

    def web_archive(folder, name, secret):
        """name.7zip holding name/file.txt and name/sub/deep.txt, with the secret as password."""
        src = os.path.join(folder, "src_" + name)
        os.makedirs(os.path.join(src, name, "sub"))
        open(os.path.join(src, name, "file.txt"), "w").write("web " + name)
        open(os.path.join(src, name, "sub", "deep.txt"), "w").write("deep")
        out = os.path.join(folder, name + ".7zip")
        subprocess.run(["7z", "a", "-t7z", "-bso0", "-bsp0", "-p" + secret, out, name], cwd=src,
                       check=True)
        return out

    def media_line(media):
        d = line(PLUGIN, "x", "C:\\build\\plugins\\none.dll")
        d["media"] = media
        return d

    def run(b, d, body, env=None):
        cache = os.path.join(d, "cache")
        script = [line("Set Variable", "OVERRIDECACHE", h.winpath(cache) + "\\")] + body + [h.exit_line(0)]
        exe = b.make_setup(d, {"script": script, "cache_mode": 2, "plugins": [PLUGIN],
                               "media_secrets": ["web1", "s3cr3t", "other", "x"]})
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

    return [case_web_media_from_the_second_mirror, case_retry_question_after_a_failed_download, case_http_client_without_url_monikers,
            case_archive_beside_the_setup, case_local_media_copied_from_the_data_folder]
