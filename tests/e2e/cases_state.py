"""End-to-end cases of the setup state file, the engine cache and the product identity.

What an installed product leaves behind (the identity-cache key, the undo log files, a state file
from an earlier run) is laid down by the case itself, the way the commit step writes it. Values are
observed with conditions and exit codes (exit 100 + the row that failed). Every case uses its own
product and revision codes and removes its cache folders and registry keys. Loaded by run_e2e.py."""

import os
import shutil
import subprocess
import uuid

IDENT = "HKCU\\Software\\Harrowgate\\Brambleworks\\Ident.Cache\\"
LOG_SUFFIXES = (".native.elements.log", ".native.data.log", ".native.weight.log", ".native.bitness.log")
PERSIST = "$QORV$QORV$TRUE"


def cases(h):
    line, expect = h.line, h.expect

    def env_folder(var):
        out = subprocess.run(["wine", "cmd", "/c", "echo %" + var + "%"], capture_output=True,
                             text=True).stdout.strip()
        return out.rstrip("\\")

    def unix(path):
        return subprocess.run(["winepath", "-u", path], capture_output=True, text=True).stdout.strip()

    def guid():
        return "{%s}" % str(uuid.uuid4()).upper()

    def exit_(code):
        return line("Terminate with Exit Code", str(code))

    def declare(name):
        # A disabled persisted "Set Variable" declares the name for the compile check only.
        d = line("Set Variable", name + PERSIST, "")
        d["disabled"] = True
        return d

    def checks(table, first=100):
        out = []
        for i, (left, code, right) in enumerate(table):
            out += [line("If", left, code, right, "TRUE"), exit_(first + i), line("End")]
        return out

    def names_of(table):
        return sorted({left.strip("$") for left, _, _ in table if left.startswith("$")})

    class Product:
        """Codes, cache folders and registry key of one case; cleaned up by done()."""

        def __init__(self, b, d):
            self.b, self.d = b, d
            self.code, self.rev = guid(), guid()
            self.local_w = env_folder("LOCALAPPDATA")
            self.common_w = env_folder("ProgramData")
            self.folders = []

        def cache_w(self, rev=None, root=None):
            return (root or self.local_w) + "\\" + (rev or self.rev) + "\\"

        def cache(self, rev=None, root=None):
            path = unix(self.cache_w(rev, root))
            self.folders.append(path)
            return path

        def setup(self, table, extra=None, persisted=None, rev=None, tail=None):
            script = [declare(n) for n in names_of(table)] + checks(table) + (tail or [exit_(1)])
            desc = {"script": script, "product_code": self.code, "revision_code": rev or self.rev,
                    "title": "State Demo"}
            if persisted:
                desc["persisted"] = persisted
            desc.update(extra or {})
            exe = self.b.make_setup(self.d, desc)
            if not os.path.exists(os.path.join(self.d, "setup.res")):
                h.res_archive(self.d, {"readme.txt": "x"})
            return exe

        def installed(self, rev=None):
            """The undo log of a native install and the identity key naming its cache folder."""
            folder = self.cache(rev)
            os.makedirs(folder, exist_ok=True)
            for s in LOG_SUFFIXES:
                open(os.path.join(folder, self.code + s), "w").close()
            subprocess.run(["wine", "reg", "add", IDENT + self.code, "/ve", "/d", self.cache_w(rev), "/f"],
                           capture_output=True, check=True)

        def done(self):
            subprocess.run(["wine", "reg", "delete", IDENT + self.code, "/f"], capture_output=True)
            for f in self.folders:
                shutil.rmtree(f, ignore_errors=True)

    def run_case(b, d, body):
        p = Product(b, d)
        try:
            body(p)
        finally:
            p.done()

    def expect_rc(rc, table, what):
        row = table[rc - 100] if 100 <= rc < 100 + len(table) else None
        expect(rc == 1, "%s: exit %d, row %r" % (what, rc, row))

    def state_bytes(target, allusers, pairs, platform="x64", trailer=(("OVERRIDECACHE", ""), ("NATIVE_ENGINE", "TRUE"))):
        sections = [["QORV-PREDEF-COMPONENT", "App", "Docs"], ["TRUE", "FALSE", "TRUE"], ["Docs"], [],
                    ["App"], ["App", "100", "Docs", "20"]]
        lines = []
        for s in sections:
            lines += s + ["$"]
        lines += [target, allusers, "Saved Menu", ""]
        for k, v in list(pairs) + [("QORV64WOW", platform)] + list(trailer):
            lines += [k, v]
        return ("".join(l + "\r\n" for l in lines)).encode("cp1252")

    # ---- cases

    def case_first_run_without_commit_writes_no_state(b, d):
        """A first run with persisted variables is not a maintenance run, and its end writes no
        state file: the end of a run only updates the one that the commit step wrote in full."""
        def body(p):
            table = [("$MAINTENANCE$", "0", "FALSE"), ("$NEWINSTANCE$", "0", "FALSE"),
                     ("$NEEDSUPGRADE$", "0", "FALSE"), ("$RECOMMENDEDUPGRADE$", "0", "FALSE"),
                     ("$SERIAL$", "0", "12-34")]
            exe = p.setup(table, persisted={"SERIAL": "12-34", "NOTE": "a$NEWLINE$b"})
            rc, _ = b.run(exe, ["/s", "ALLUSERS=FALSE"])
            expect_rc(rc, table, "first run")
            state = os.path.join(p.cache(), "setup.dat")
            expect(not os.path.exists(state), "a state file without a commit step: %s" % state)
            expect(not os.path.exists(state + ".dat"), "a half-written update was left behind")
        run_case(b, d, body)

    def case_second_run_is_maintenance(b, d):
        """An installed product: the second run restores the saved values, folder and ALLUSERS, and
        its end saves the current values again (update mode keeps the saved sections)."""
        def body(p):
            p.installed()
            state = os.path.join(p.cache(), "setup.dat")
            old = state_bytes("D:\\Saved Target\\", "FALSE", [("SERIAL", "12-34"), ("NOTE", "a$NEWLINE$b")])
            open(state, "wb").write(old)
            table = [("$MAINTENANCE$", "0", "TRUE"), ("$NEEDSUPGRADE$", "0", "FALSE"),
                     ("$NEWINSTANCE$", "0", "TRUE"), ("$SERIAL$", "0", "12-34"),
                     ("$TARGETDIR$", "0", "D:\\Saved Target\\"), ("$ALLUSERS$", "0", "FALSE"),
                     ("$STARTMENU$", "0", "Saved Menu"), ("$NATIVE_ENGINE$", "0", "TRUE"),
                     ("$ENGINECACHE$", "4", p.cache_w()), ("$UNINSTALLLINK$", "4", p.cache_w() + "setup.exe"),
                     ("$NOTE$", "0", "a$NEWLINE$b")]
            exe = p.setup(table)
            rc, _ = b.run(exe, ["/s"])
            expect_rc(rc, table, "maintenance run")
            # The end of the run writes the values back; a command-line value wins.
            rc, _ = b.run(exe, ["/s", "SERIAL=99"])
            expect(rc == 103, "with SERIAL=99: exit %d" % rc)
            data = open(state, "rb").read()
            head = old[:old.index(b"SERIAL\r\n")]
            expect(data == head + b"SERIAL\r\n99\r\nNOTE\r\na$NEWLINE$b\r\nQORV64WOW\r\nx64\r\n"
                   b"OVERRIDECACHE\r\n\r\nNATIVE_ENGINE\r\nTRUE\r\n", "state file %r" % data)
            expect(not os.path.exists(state + ".dat"), "temporary state file left")
        run_case(b, d, body)

    def case_newer_revision_is_an_upgrade(b, d):
        """The identity key names another revision's cache with a complete undo log: no maintenance,
        the old log is offered for the upgrade."""
        def body(p):
            old_rev = guid()
            p.installed(old_rev)
            table = [("$MAINTENANCE$", "0", "FALSE"), ("$RECOMMENDEDUPGRADE$", "0", "TRUE"),
                     ("$NATIVE_OLDLOG$", "4", p.cache_w(old_rev) + p.code),
                     ("$NEWINSTANCE$", "0", "FALSE"), ("$ENGINECACHE$", "4", p.cache_w())]
            exe = p.setup(table, extra={})
            rc, _ = b.run(exe, ["/s", "ALLUSERS=FALSE"])
            expect_rc(rc, table, "upgrade")
        run_case(b, d, body)

    def case_cache_roots_follow_allusers(b, d):
        """ALLUSERS picks the all-users or the per-user root; without it the rights decide (the
        Wine user is an elevated administrator)."""
        def body(p):
            for allusers, root in (("TRUE", p.common_w), ("FALSE", p.local_w)):
                table = [("$ENGINECACHE$", "4", p.cache_w(root=root)),
                         ("$UNINSTALLLINK$", "4", p.cache_w(root=root) + "setup.exe")]
                exe = p.setup(table)
                rc, _ = b.run(exe, ["/s", "ALLUSERS=" + allusers])
                expect_rc(rc, table, "ALLUSERS=" + allusers)
            table = [("$ALLUSERS$", "0", "TRUE"), ("$ENGINECACHE$", "4", p.cache_w(root=p.common_w))]
            rc, _ = b.run(p.setup(table), ["/s"])
            expect_rc(rc, table, "default ALLUSERS")
        run_case(b, d, body)

    def case_override_cache_moves_the_cache(b, d):
        """OVERRIDECACHE moves the engine cache; the folders made to prove the path are removed."""
        def body(p):
            moved_u = os.path.join(d, "moved", "deeper")
            moved_w = subprocess.run(["winepath", "-w", moved_u], capture_output=True, text=True).stdout.strip()
            table = [("$OVERRIDECACHE$", "4", moved_w + "\\"),
                     ("$ENGINECACHE$", "4", moved_w + "\\" + p.rev + "\\"),
                     ("$UNINSTALLLINK$", "4", moved_w + "\\" + p.rev + "\\setup.exe")]
            exe = p.setup(table)
            rc, _ = b.run(exe, ["/s", "OVERRIDECACHE=" + moved_w])
            expect_rc(rc, table, "override")
            expect(not os.path.exists(os.path.join(d, "moved")), "proof folders left: %r" % os.listdir(d))
        run_case(b, d, body)

    def case_cached_setup_identity(b, d):
        """An "instance.dat" beside the executable gives the identity; empty lines keep the
        payload's values."""
        def body(p):
            other = guid()
            open(os.path.join(d, "instance.dat"), "wb").write(("%s\r\n\r\nCached Title\r\n" % other).encode())
            table = [("$PRODUCTCODE$", "4", other), ("$REVISIONCODE$", "4", p.rev),
                     ("$TITLE$", "0", "Cached Title"), ("$NEWINSTANCE$", "0", "FALSE"),
                     ("$ENGINECACHE$", "4", p.cache_w())]
            exe = p.setup(table)
            rc, _ = b.run(exe, ["/s", "ALLUSERS=FALSE"])
            expect_rc(rc, table, "cached setup")
        run_case(b, d, body)

    return [("state_first_run_without_commit_writes_no_state", case_first_run_without_commit_writes_no_state),
            ("state_second_run_is_maintenance", case_second_run_is_maintenance),
            ("state_newer_revision_is_an_upgrade", case_newer_revision_is_an_upgrade),
            ("state_cache_roots_follow_allusers", case_cache_roots_follow_allusers),
            ("state_override_cache_moves_the_cache", case_override_cache_moves_the_cache),
            ("state_cached_setup_identity", case_cached_setup_identity)]
