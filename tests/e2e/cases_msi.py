"""End-to-end case of the commit step on the Windows Installer road: "Apply Changes" installs a
per-user package built here with wixl (setup.msi beside setup.exe), runs it again as a
maintenance run, and removes it; the product state, the package's file and registry value, and
what the commit step records are checked after each step.

The script's exit code is 1MR: M 1 in a maintenance run, R the answer (1 COMPLETE, 2 REBOOT,
3 CANCEL, 4 ERROR, 9 none). Loaded by run_e2e.py."""

import os
import shutil
import subprocess
import uuid

UNINSTALL = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
IDENT = "HKCU\\Software\\Harrowgate\\Brambleworks\\Ident.Cache\\"
ANSWERS = {"COMPLETE": 1, "REBOOT": 2, "CANCEL": 3, "ERROR": 4}
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "..", "backends", "msi", "tests", "data", "make-fixture.sh")


def cases(h):
    line, expect, winpath = h.line, h.expect, h.winpath

    def guid():
        return "{%s}" % str(uuid.uuid4()).upper()

    def reg_query(key, name):
        r = subprocess.run(["wine", "reg", "query", key, "/v", name], capture_output=True, text=True)
        if r.returncode != 0:
            return None
        for text in r.stdout.splitlines():
            parts = text.strip().split(None, 2)
            if len(parts) == 3 and parts[0] == name:
                return parts[2]
        return None

    def local_appdata():
        out = subprocess.run(["wine", "cmd", "/c", "echo %LOCALAPPDATA%"], capture_output=True,
                             text=True).stdout.strip().rstrip("\\")
        return subprocess.run(["winepath", "-u", out], capture_output=True, text=True).stdout.strip()

    def script():
        s = [line("Set Variable", "M", "0"), line("Set Variable", "R", "9")]
        s += [line("If", "$MAINTENANCE$", "0", "TRUE", ""), line("Set Variable", "M", "1"), line("End")]
        s += [line("If", "$REMOVE$", "0", "TRUE", ""),
              line("Apply Changes", "", "RES", "FALSE", "TRUE"),
              line("Else"),
              line("Apply Changes", "", "RES", "TRUE", "FALSE"),
              line("End")]
        for text, code in ANSWERS.items():
            s += [line("If", "$RES$", "0", text, ""), line("Set Variable", "R", str(code)), line("End")]
        s.append(line("Terminate with Exit Code", "1$M$$R$"))
        return s

    def registered(code):
        """The product stands in the installer's per-user product list (packed code)."""
        r = subprocess.run(["wine", "reg", "query",
                            "HKCU\\Software\\Microsoft\\Installer\\Products"], capture_output=True,
                           text=True)
        packed = pack_guid(code)
        return packed in r.stdout.upper()

    def pack_guid(code):
        g = code.strip("{}").replace("-", "")
        parts = [g[0:8][::-1], g[8:12][::-1], g[12:16][::-1]]
        rest = g[16:]
        parts.append("".join(rest[i + 1] + rest[i] for i in range(0, len(rest), 2)))
        return "".join(parts).upper()

    @h.locks("msi_fixture")
    def case_install_maintain_remove(b, d):
        """A first install, a maintenance run that brings a deleted file back, the removal."""
        code, rev = guid(), guid()
        title = "Msi Demo " + code[1:9]
        # The package code is the setup's revision: the installed product is then this setup's.
        subprocess.run(["sh", FIXTURE, d, code, "1.0.0", "", rev], check=True)
        expect(os.path.exists(os.path.join(d, "fixture.done")),
               "fixture not built: %s" % open(os.path.join(d, "fixture.log")).read())
        shutil.move(os.path.join(d, "fixture.msi"), os.path.join(d, "setup.msi"))
        exe = b.make_setup(d, {"script": script(), "product_code": code, "revision_code": rev,
                               "title": title, "version": "1.0", "publisher": "Pub"})
        h.res_archive(d, {"readme.txt": "x"})
        target = os.path.join(d, "app")
        os.makedirs(target)
        installed = os.path.join(local_appdata(), "FixtureApp", "readme.txt")
        base = ["/s", "ALLUSERS=FALSE", "TARGETDIR=" + winpath(target)]
        try:
            rc, _ = b.run(exe, base)
            expect(rc == 101, "install: exit %d" % rc)
            expect(registered(code), "install: product not registered")
            expect(os.path.isfile(installed), "install: %s missing" % installed)
            expect(reg_query("HKCU\\Software\\FixtureApp", "Value") == "packaged",
                   "install: registry value %r" % reg_query("HKCU\\Software\\FixtureApp", "Value"))
            expect(reg_query(UNINSTALL + title, "DisplayName") == title, "install: no Uninstall entry")
            # The maintenance run needs the setup's sources: they are the setup's data folder.
            os.makedirs(os.path.join(d, "data"), exist_ok=True)
            open(os.path.join(d, "data", code), "w").close()
            os.remove(installed)
            rc, _ = b.run(exe, base)
            expect(rc == 111, "maintenance: exit %d" % rc)
            expect(os.path.isfile(installed), "maintenance: file not repaired")
            rc, _ = b.run(exe, base + ["REMOVE=TRUE"])
            expect(rc == 111, "removal: exit %d" % rc)
            expect(not registered(code), "removal: product still registered")
            expect(not os.path.exists(installed), "removal: file left")
            expect(reg_query("HKCU\\Software\\FixtureApp", "Value") is None, "removal: value left")
            expect(reg_query(UNINSTALL + title, "DisplayName") is None, "removal: Uninstall entry left")
        finally:
            subprocess.run(["wine", "msiexec", "/x", code, "/qn"], capture_output=True)
            for key in (UNINSTALL + title, UNINSTALL + code, IDENT + code):
                subprocess.run(["wine", "reg", "delete", key, "/f"], capture_output=True)

    return [("msi_install_maintain_remove", case_install_maintain_remove)]
