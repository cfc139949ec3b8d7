"""End-to-end cases of the registry, shortcut, file-type, INI and environment commands on the
native road, applied at once: a script using each of them changes the machine as written, and
the same script ending in a failed line with ABORTONERROR takes every change back. Loaded by
run_e2e.py."""

import os
import re
import shutil
import subprocess
import uuid

UNINSTALL = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
IDENT = "HKCU\\Software\\Harrowgate\\Brambleworks\\Ident.Cache\\"


def cases(h):
    line, expect = h.line, h.expect

    def reg_export(key, view="32"):
        """{value name: (type, value)} of a key, read through Wine's reg.exe; None when the key
        is missing. Text types are decoded; binary stays bytes; REG_MULTI_SZ is a list."""
        out = os.path.join(os.environ.get("TMPDIR", "/tmp"), "e2e_changes_%d.reg" % os.getpid())
        r = subprocess.run(["wine", "reg", "export", key, h.winpath(out), "/y", "/reg:" + view],
                           capture_output=True, timeout=60)
        if r.returncode != 0:
            return None
        text = open(out, "rb").read().decode("utf-16")
        os.remove(out)
        values, current = {}, None
        for raw in re.sub(r"\\\r?\n\s*", "", text).splitlines():
            if raw.startswith("["):
                current = raw.strip("[]")
                continue
            if current != key.replace("HKCU", "HKEY_CURRENT_USER").replace("HKCR", "HKEY_CLASSES_ROOT") or "=" not in raw:
                continue
            name, data = raw.split("=", 1)
            name = "" if name == "@" else name.strip('"').replace('\\\\', '\\')
            if data.startswith('"'):
                values[name] = ("REG_SZ", data[1:-1].replace('\\\\', '\\').replace('\\"', '"'))
            elif data.startswith("dword:"):
                values[name] = ("REG_DWORD", int(data[6:], 16))
            else:
                kind, _, hexes = data.partition(":")
                blob = bytes(int(x, 16) for x in hexes.split(",") if x)
                if kind == "hex":
                    values[name] = ("REG_BINARY", blob)
                elif kind == "hex(2)":
                    values[name] = ("REG_EXPAND_SZ", blob.decode("utf-16-le").rstrip("\0"))
                elif kind == "hex(7)":
                    values[name] = ("REG_MULTI_SZ", blob.decode("utf-16-le").rstrip("\0").split("\0"))
                else:
                    values[name] = (kind, blob)
        return values

    def reg(*args):
        subprocess.run(["wine", "reg"] + list(args), capture_output=True, timeout=60)

    class Changes:
        """The script of one case, and what it should leave on the machine."""

        def __init__(self, b, d, tag):
            self.d, self.tag = d, tag
            self.key = "Software\\BrambleE2E\\" + tag
            self.ftype = "Bramble.E2E" + tag
            self.ext = ".be2e" + tag.lower()
            self.env = "BRAMBLE_E2E_" + tag.upper()
            self.target = os.path.join(d, "target")
            self.ini = os.path.join(self.target, "app.ini")
            self.exe = h.winpath(os.path.join(d, "setup.exe"))
            self.cleanup()

        def cleanup(self):
            reg("delete", "HKCU\\Software\\BrambleE2E", "/f")
            reg("delete", "HKCR\\" + self.ftype, "/f")
            reg("delete", "HKCR\\" + self.ext, "/f")
            reg("delete", "HKCU\\Environment", "/v", self.env, "/f")

        def script(self):
            k, t = self.key, "$TARGET$"

            def w(name, data, string, kind):
                return line("Write Registry", "0", "1", k, name, data, string, kind)
            return [
                w("Text", t, "TRUE", "FALSE"),
                w("Count", "42", "FALSE", "TRUE"),
                w("Expand", "%SystemRoot%\\x", "FALSE", "EXPANDSTRING"),
                w("Bin", "0aff", "FALSE", "BINARY"),
                w("List", "one", "FALSE", "APPEND"),
                w("List", "two", "FALSE", "APPEND"),
                w("List", "zero", "FALSE", "PREPEND"),
                line("Write Registry", "0", "1", k, "Gone", "x", "TRUE", "FALSE"),
                line("Delete Registry", "1", k, "Gone", "FALSE"),
                line("Create Folder", t),
                line("Create Shortcut", self.exe, "E2E App", t + "\\menu", "Starts the app", "/go", t,
                     self.exe, "2", "1"),
                line("Create File Type", self.ftype, self.exe, "E2E document", self.exe, "1", self.ext,
                     "open"),
                line("Edit INI File", t, "app.ini", "0", "Main", "Path", t),
                line("Edit INI File", t, "app.ini", "3", "Main", "List", "new"),
                line("Set Environment", self.env, ";" + t, "0", "1", "TRUE", "FALSE"),
            ]

        def args(self):
            return ["/s", "NATIVE_ENGINE=TRUE", "DELAYUNTIL_APPLYCHANGES=FALSE",
                    "TARGET=" + h.winpath(self.target)]

        def expect_applied(self, queued=False):
            t = h.winpath(self.target)
            values = reg_export("HKCU\\" + self.key)
            want = {"Text": ("REG_SZ", t), "Count": ("REG_DWORD", 42),
                    "Expand": ("REG_EXPAND_SZ", "%SystemRoot%\\x"), "Bin": ("REG_BINARY", b"\x0a\xff"),
                    "List": ("REG_MULTI_SZ", ["zero", "one", "two"])}
            if queued:
                # "Delete Registry" acts when its line runs, before the queue writes the value.
                want["Gone"] = ("REG_SZ", "x")
            expect(values == want, "values %r" % values)
            link = os.path.join(self.target, "menu", "E2E App.lnk")
            expect(os.path.exists(link), "no shortcut")
            data = open(link, "rb").read()
            expect(data[0x3C] == 3, "show command %d" % data[0x3C])
            expect(b"/go" in data.replace(b"\0", b""), "arguments not in the link")
            ftype = reg_export("HKCR\\" + self.ftype)
            expect(ftype == {"": ("REG_SZ", "E2E document")}, "file type %r" % ftype)
            cmd = reg_export("HKCR\\" + self.ftype + "\\Shell\\open\\Command")
            expect(cmd == {"": ("REG_SZ", '"%s" ' % self.exe)}, "command %r" % cmd)
            ext = reg_export("HKCR\\" + self.ext)
            expect(ext == {"": ("REG_SZ", self.ftype)}, "extension %r" % ext)
            ini = open(self.ini, "rb").read()
            expect(ini == ("[Main]\r\nPath=%s\r\nList=new\r\n" % t).encode(), "ini %r" % ini)
            env = reg_export("HKCU\\Environment").get(self.env)
            expect(env == ("REG_SZ", ";" + t), "environment %r" % (env,))

        def expect_taken_back(self):
            expect(reg_export("HKCU\\" + self.key) is None, "registry key left")
            expect(reg_export("HKCR\\" + self.ftype) is None, "file type left")
            expect(reg_export("HKCR\\" + self.ext) is None, "extension left")
            expect(self.env not in (reg_export("HKCU\\Environment") or {}), "environment left")
            expect(not os.path.exists(self.target), "target folder left: %r" % (
                os.listdir(self.target) if os.path.isdir(self.target) else None))

    @h.locks("hkcu_environment")
    def case_native_immediate(b, d):
        c = Changes(b, d, "Now")
        exe = h.setup_with_script(b, d, c.script())
        try:
            rc, trace, _ = b.run_traced(exe, c.args())
            expect(rc == 0, "exit %d" % rc)
            h.expect_normal_end(trace)
            expect(trace.count("      <NATIVE INSTALL>") == 14, "native starts %d" % trace.count("      <NATIVE INSTALL>"))
            c.expect_applied()
        finally:
            c.cleanup()

    @h.locks("hkcu_environment")
    def case_native_failure_rolls_back(b, d):
        """A last line that fails with ABORTONERROR and the abort policy takes every change of
        the run back: values, the folders, the shortcut, the file type, INI keys, the variable."""
        c = Changes(b, d, "Back")
        blocker = os.path.join(d, "blocker")
        open(blocker, "w").write("x")
        script = c.script() + [line("Create Folder", h.winpath(blocker) + "\\sub"),
                               line("Terminate with Exit Code", "5")]
        exe = h.setup_with_script(b, d, script)
        try:
            rc, trace, _ = b.run_traced(exe, c.args() + ["ABORTONERROR=TRUE", "NATIVE_ERROR=ABORT"])
            expect(rc != 5, "the run went on after the failure")
            expect("      <NATIVE ROLLBACK>" in trace, "no rollback in %r" % trace[-20:])
            c.expect_taken_back()
        finally:
            c.cleanup()

    @h.locks("hkcu_environment")
    def case_native_install_and_removal(b, d):
        """Installed through "Apply Changes" (applied at once, then queued) and removed by a
        second run with REMOVE=TRUE: the undo log takes every change back."""
        for delay in ("FALSE", "TRUE"):
            here = os.path.join(d, "delay" + delay)
            os.makedirs(here)
            c = Changes(b, here, "Rm" + delay[0])
            code, rev = "{%s}" % str(uuid.uuid4()).upper(), "{%s}" % str(uuid.uuid4()).upper()
            title = "Changes Demo " + code[1:9]
            script = [line("Set Variable", "RES", ""),
                      line("If", "$REMOVE$", "0", "TRUE", ""),
                      line("Apply Changes", "", "RES", "FALSE", "TRUE"),
                      line("Else")] + c.script() + [
                      line("Apply Changes", "", "RES", "TRUE", "FALSE"),
                      line("End"),
                      line("If", "$RES$", "0", "COMPLETE", "TRUE"), h.exit_line(9), line("End")]
            exe = b.make_setup(here, {"script": script, "product_code": code, "revision_code": rev,
                                      "title": title})
            h.res_archive(here, {"readme.txt": "x"})
            args = c.args()
            args[2] = "DELAYUNTIL_APPLYCHANGES=" + delay
            try:
                rc, _ = b.run(exe, args + ["ALLUSERS=FALSE"])
                expect(rc == 0, "delay %s: install exit %d" % (delay, rc))
                try:
                    c.expect_applied(queued=delay == "TRUE")
                except AssertionError as e:
                    raise AssertionError("delay %s: %s" % (delay, e))
                rc, _ = b.run(exe, ["/s", "ALLUSERS=FALSE", "REMOVE=TRUE", "MODIFY=FALSE",
                                    "NATIVE_ENGINE=TRUE", "TARGET=" + h.winpath(c.target)])
                expect(rc == 0, "delay %s: removal exit %d" % (delay, rc))
                c.expect_taken_back()
            finally:
                c.cleanup()
                for key in (UNINSTALL + title, UNINSTALL + code, IDENT + code):
                    reg("delete", key, "/f")
                appdata = subprocess.run(["wine", "cmd", "/c", "echo %LOCALAPPDATA%"], capture_output=True,
                                         text=True).stdout.strip().rstrip("\\")
                cache = subprocess.run(["winepath", "-u", appdata + "\\" + rev], capture_output=True,
                                       text=True).stdout.strip()
                if cache:
                    shutil.rmtree(cache, ignore_errors=True)

    install_type = {"Write Registry", "Create Shortcut", "Create File Type", "Edit INI File",
                    "Set Environment", "Create Folder"}

    def package(d, code, c):
        """A per-user package that holds one of the values the lines stand for."""
        wxs = os.path.join(d, "setup.wxs")
        open(wxs, "w").write("""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="%s" Name="Changes Package" Language="1033" Version="1.0.0" Manufacturer="Bramble"
           UpgradeCode="{%s}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Component Id="Changes" Guid="{%s}">
        <RegistryValue Root="HKCU" Key="%s" Name="Text" Type="string" Value="package" KeyPath="yes"/>
      </Component>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="Changes"/></Feature>
  </Product>
</Wix>
""" % (code, str(uuid.uuid4()).upper(), str(uuid.uuid4()).upper(), c.key))
        subprocess.run(["wixl", "-o", os.path.join(d, "setup.msi"), wxs], check=True, capture_output=True)

    @h.locks("hkcu_environment")
    def case_package_records(b, d):
        """Without the native engine the lines change nothing themselves: each records that it ran
        and its values for the package (kept in the engine cache's ".par" list), the package makes
        its changes, and a removal run takes the package's changes back."""
        c = Changes(b, d, "Wi")
        code, rev = "{%s}" % str(uuid.uuid4()).upper(), "{%s}" % str(uuid.uuid4()).upper()
        title = "Changes Package " + code[1:9]
        body = c.script()
        script = [line("Set Variable", "RES", ""), line("If", "$REMOVE$", "0", "TRUE", ""),
                  line("Apply Changes", "", "RES", "FALSE", "TRUE"), line("Else")] + body + [
                  line("Apply Changes", "", "RES", "TRUE", "FALSE"), line("End"),
                  line("If", "$RES$", "0", "COMPLETE", "TRUE"), h.exit_line(9), line("End")]
        headers, header_of = [], {}
        for i, l in enumerate(script):
            if l["command"] in install_type:
                header_of[i] = "%08X" % (0xB000 + i)
                headers += [header_of[i], str(i)]
        exe = b.make_setup(d, {"script": script, "product_code": code, "revision_code": rev,
                               "title": title, "command_headers": headers})
        h.res_archive(d, {"readme.txt": "x"})
        package(d, code, c)
        appdata = subprocess.run(["wine", "cmd", "/c", "echo %LOCALAPPDATA%"], capture_output=True,
                                 text=True).stdout.strip().rstrip("\\")
        cache = subprocess.run(["winepath", "-u", appdata + "\\" + rev], capture_output=True,
                               text=True).stdout.strip()
        t = h.winpath(c.target)
        try:
            rc, _ = b.run(exe, ["/s", "ALLUSERS=FALSE", "TARGET=" + t])
            expect(rc == 0, "install exit %d" % rc)
            values = reg_export("HKCU\\" + c.key)
            expect(values == {"Text": ("REG_SZ", "package")}, "values %r" % values)
            expect(reg_export("HKCR\\" + c.ftype) is None, "file type written by a line")
            expect(not os.path.exists(c.target), "a line acted on its own")
            expect(c.env not in (reg_export("HKCU\\Environment") or {}), "variable set by a line")
            par = open(os.path.join(cache, "setup.par"), "rb").read().decode("cp1252").split("\r\n")
            ran = [par[i + 1] for i in range(len(par) - 1) if par[i] == "A" + header_of[min(header_of)]]
            expect(ran[-1:] == ["TRUE"], "first line not recorded as run: %r" % ran)
            start = max(i for i, v in enumerate(par) if v == "A" + header_of[min(header_of)])
            records = par[start:]
            want = []
            first = min(header_of)
            for i in sorted(header_of):
                hd, l = header_of[i], script[i]
                want += ["A" + hd, "TRUE"]
                p = l["params"]
                if l["command"] == "Write Registry":
                    values = [(n - 2, p[n - 1]) for n in (3, 4, 5) if "$" in p[n - 1]]
                else:
                    order = {"Create Shortcut": [3, 1, 5, 6], "Create File Type": [1, 2, 3, 4, 5],
                             "Edit INI File": [1, 4, 5, 6], "Set Environment": [2],
                             "Create Folder": [1]}[l["command"]]
                    values = [(k + 1, p[n - 1]) for k, n in enumerate(order)]
                for k, v in values:
                    want += ["P%s_%d" % (hd, k), v.replace("$TARGET$", t)]
            named = sum(1 for w in want[::2] if w.startswith("P"))
            expect(named == 20, "parameter records %d" % named)
            expect(records[:len(want)] == want, "records %r, wanted %r" % (records[:len(want)], want))
            expect(first == 4, "first install-type line at %d" % first)
            rc, _ = b.run(exe, ["/s", "ALLUSERS=FALSE", "REMOVE=TRUE", "MODIFY=FALSE"])
            expect(rc == 0, "removal exit %d" % rc)
            expect(reg_export("HKCU\\" + c.key) is None, "package value left")
        finally:
            c.cleanup()
            for key in (UNINSTALL + title, UNINSTALL + code, IDENT + code):
                reg("delete", key, "/f")
            if cache:
                shutil.rmtree(cache, ignore_errors=True)

    return [case_native_immediate, case_native_failure_rolls_back, case_native_install_and_removal,
            case_package_records]
