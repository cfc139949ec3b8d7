"""End-to-end cases of the commit step on the native road: "Apply Changes" installs, maintains,
repairs and removes a product, and what it records (engine cache folder, Uninstall entry,
identity-cache key, "instance.dat") is checked after each step.

One script serves every run. It creates $TARGETDIR$\\Sub, deletes $TARGETDIR$\\*.old and, with
FAIL given, tries a folder that cannot exist; with REMOVE=TRUE it removes the product instead.
Its exit code is 1MRA: M 1 in a maintenance run, R the answer (1 COMPLETE, 2 REBOOT, 3 CANCEL,
4 ERROR, 9 none), A 1 when ABORTEDONERROR is set. Every case has its own product code, revision
code and title, and removes what it left. Loaded by run_e2e.py."""

import os
import shutil
import subprocess
import time
import uuid

UNINSTALL = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
IDENT = "HKCU\\Software\\Harrowgate\\Brambleworks\\Ident.Cache\\"
RUNONCE = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
SESSION = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"
LOG_SUFFIXES = (".native.elements.log", ".native.data.log", ".native.weight.log", ".native.bitness.log")
ANSWERS = {"COMPLETE": 1, "REBOOT": 2, "CANCEL": 3, "ERROR": 4}


def cases(h):
    line, expect, winpath = h.line, h.expect, h.winpath

    def guid():
        return "{%s}" % str(uuid.uuid4()).upper()

    def unix(path):
        return subprocess.run(["winepath", "-u", path], capture_output=True, text=True).stdout.strip()

    def local_appdata():
        out = subprocess.run(["wine", "cmd", "/c", "echo %LOCALAPPDATA%"], capture_output=True,
                             text=True).stdout.strip()
        return out.rstrip("\\")

    def reg_values(key):
        """The values of a key as {name: (type, data)}; None when the key is missing."""
        r = subprocess.run(["wine", "reg", "query", key], capture_output=True, text=True)
        if r.returncode != 0:
            return None
        values = {}
        for text in r.stdout.splitlines():
            parts = text.strip().split(None, 2) if text.startswith("    ") else []
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                name = "" if parts[0] == "(Default)" else parts[0]
                values[name] = (parts[1], parts[2] if len(parts) > 2 else "")
        return values

    def script():
        s = [line("Set Variable", "NATIVE_ENGINE", "TRUE")]
        for name, value in (("M", "0"), ("R", "9"), ("A", "0")):
            s.append(line("Set Variable", name, value))
        s += [line("If", "$MAINTENANCE$", "0", "TRUE", ""), line("Set Variable", "M", "1"), line("End")]
        s += [line("If", "$REMOVE$", "0", "TRUE", ""),
              line("Apply Changes", "", "RES", "FALSE", "TRUE"),
              line("Else"),
              line("Create Folder", "$TARGETDIR$\\Sub"),
              line("Delete Files", "$TARGETDIR$", "*.old", "TRUE", "FALSE"),
              # Code 5: FAIL exists (given on the command line).
              line("If", "FAIL", "5", "", ""),
              line("Create Folder", "C:\\bad<|>name\\x"),
              line("End"),
              line("Apply Changes", "", "RES", "TRUE", "FALSE"),
              line("End")]
        for text, code in ANSWERS.items():
            s += [line("If", "$RES$", "0", text, ""), line("Set Variable", "R", str(code)), line("End")]
        s += [line("If", "$ABORTEDONERROR$", "0", "TRUE", ""), line("Set Variable", "A", "1"), line("End")]
        s.append(line("Terminate with Exit Code", "1$M$$R$$A$"))
        return s

    class Product:
        def __init__(self, b, d):
            self.b, self.d = b, d
            self.code, self.rev = guid(), guid()
            self.title = "Commit Demo " + self.code[1:9]
            self.root_w = local_appdata()
            self.cache_w = self.root_w + "\\" + self.rev + "\\"
            self.cache = unix(self.cache_w)
            self.target = os.path.join(d, "app")
            self.target_w = winpath(self.target)
            os.makedirs(self.target)
            desc = {"script": script(), "product_code": self.code, "revision_code": self.rev,
                    "title": self.title, "version": "v1.2", "publisher": "Pub Ltd",
                    "comments": "demo"}
            self.exe = b.make_setup(d, desc)
            h.res_archive(d, {"readme.txt": "x"})

        def run(self, *args, exe=None, **kw):
            base = ["/s", "ALLUSERS=FALSE", "TARGETDIR=" + self.target_w]
            rc, listing = self.b.run(exe or self.exe, (base if exe is None else ["/s"]) + list(args), **kw)
            return rc, listing

        def uninstall_key(self):
            return reg_values(UNINSTALL + self.title)

        def ident_key(self):
            return reg_values(IDENT + self.code)

        def expect_installed(self, what):
            e = self.cache_w
            u = self.uninstall_key()
            expect(u is not None, "%s: no Uninstall key" % what)
            want = {"DisplayIcon": e + "setup.exe", "DisplayName": self.title,
                    "UninstallString": '"%ssetup.exe" REMOVE=TRUE MODIFY=FALSE' % e,
                    "ModifyPath": e + "setup.exe", "Publisher": "Pub Ltd", "Comments": "demo",
                    "DisplayVersion": "v1.2", "InstallLocation": self.target_w}
            for name, data in want.items():
                expect(u.get(name) == ("REG_SZ", data), "%s: %s = %r" % (what, name, u.get(name)))
            # A version part that is not a number counts 0.
            expect(u.get("VersionMajor") == ("REG_DWORD", "0x0"), "%s: major %r" % (what, u.get("VersionMajor")))
            expect(u.get("VersionMinor") == ("REG_DWORD", "0x2"), "%s: minor %r" % (what, u.get("VersionMinor")))
            p = reg_values(UNINSTALL + self.code)
            expect(p is not None and p.get("UninstallString") == ("REG_SZ", e + "setup.exe"),
                   "%s: product-code key %r" % (what, p))
            i = self.ident_key()
            expect(i is not None and i.get("") == ("REG_SZ", e), "%s: identity key %r" % (what, i))
            expect(i.get("VersionMajor") == ("REG_DWORD", "0x0") and i.get("VersionMinor") == ("REG_DWORD", "0x2"),
                   "%s: identity versions %r" % (what, i))
            for name in ("setup.exe", "zim.lib", "setup.res", "setup.dat", "setup.par", "setup.lnk"):
                expect(os.path.isfile(os.path.join(self.cache, name)), "%s: cache lacks %s" % (what, name))
            expect(not os.path.exists(os.path.join(self.cache, "setup.lan")), "%s: a .lan file" % what)
            data = open(os.path.join(self.cache, "instance.dat"), "rb").read()
            expect(data == ("%s\r\n%s\r\n%s\r\n" % (self.code, self.rev, self.title)).encode(),
                   "%s: instance.dat %r" % (what, data))
            for s in LOG_SUFFIXES:
                expect(os.path.isfile(os.path.join(self.cache, self.code + s)), "%s: undo log lacks %s" % (what, s))
            expect(os.path.isdir(os.path.join(self.target, "Sub")), "%s: folder not created" % what)

        def expect_removed(self, what, running=False):
            expect(self.uninstall_key() is None, "%s: Uninstall key left %r" % (what, self.uninstall_key()))
            expect(self.ident_key() is None, "%s: identity key left" % what)
            expect(not os.path.exists(os.path.join(self.target, "Sub")), "%s: folder left" % what)
            # The cache folder is gone; a removal run from it keeps only its own running files
            # (moved aside or in place, they go at the next reboot).
            left = sorted(os.listdir(self.cache)) if os.path.exists(self.cache) else []
            expect(left in ([], ["setup.exe", "zim.lib"]) and (not left or running),
                   "%s: cache folder left: %r" % (what, left))

        def done(self):
            for key in (UNINSTALL + self.title, UNINSTALL + self.code, IDENT + self.code):
                subprocess.run(["wine", "reg", "delete", key, "/f"], capture_output=True)
            shutil.rmtree(self.cache, ignore_errors=True)

    def with_product(b, d, body):
        p = Product(b, d)
        try:
            body(p)
        finally:
            p.done()

    def cache_root_entries(p):
        root = os.path.dirname(p.cache.rstrip("/"))
        return set(os.listdir(root)), root

    # ---- cases

    def case_fresh_install_deferred(b, d):
        """Queued Create Folder and Delete Files lines are replayed by "Apply Changes"; the product
        is recorded."""
        def body(p):
            open(os.path.join(p.target, "a.old"), "w").write("old")
            open(os.path.join(p.target, "keep.txt"), "w").write("keep")
            rc, _ = p.run("DELAYUNTIL_APPLYCHANGES=TRUE")
            expect(rc == 1010, "install: exit %d" % rc)
            p.expect_installed("install")
            expect(not os.path.exists(os.path.join(p.target, "a.old")), "a.old not deleted")
            expect(os.path.exists(os.path.join(p.target, "keep.txt")), "keep.txt deleted")
        with_product(b, d, body)

    def case_maintenance_repair_and_removal(b, d):
        """Applied at once: install, a modify run (maintenance); a queued repair of a deleted
        folder (refused without the setup's sources, done with them); then the removal through
        the Uninstall entry's own command."""
        def body(p):
            rc, _ = p.run()
            expect(rc == 1010, "install: exit %d" % rc)
            p.expect_installed("install")
            rc, _ = p.run()
            expect(rc == 1110, "modify: exit %d" % rc)
            p.expect_installed("modify")
            os.rmdir(os.path.join(p.target, "Sub"))
            # A queued repair needs the setup's sources: silent, nobody is asked for them.
            rc, _ = p.run("DELAYUNTIL_APPLYCHANGES=TRUE")
            expect(rc == 1130, "repair without sources: exit %d" % rc)
            expect(not os.path.exists(os.path.join(p.target, "Sub")), "repaired without sources")
            os.makedirs(os.path.join(d, "data"))
            open(os.path.join(d, "data", p.code), "w").close()
            rc, _ = p.run("DELAYUNTIL_APPLYCHANGES=TRUE")
            expect(rc == 1110, "repair: exit %d" % rc)
            p.expect_installed("repair")
            before, root = cache_root_entries(p)
            command = p.uninstall_key()["UninstallString"][1]
            program, args = command[1:].split('" ', 1)
            rc, _ = p.run(*args.split(), exe=unix(program))
            expect(rc == 1110, "removal through the Uninstall entry: exit %d" % rc)
            p.expect_removed("removal", running=True)
            # Moved aside, the folder is "~n" beside the others. Other cases' products may come
            # and go in the same root meanwhile: only this product's folders count.
            for n in cache_root_entries(p)[0] - before:
                info = os.path.join(root, n, "instance.dat")
                if not (os.path.isfile(info) and p.code.encode() in open(info, "rb").read()):
                    continue
                expect(n.startswith("~"), "new folder in the cache root: %s" % n)
                shutil.rmtree(os.path.join(root, n), ignore_errors=True)
        with_product(b, d, body)

    def case_removal_through_remove(b, d):
        """REMOVE=TRUE on the original setup replays the undo log and withdraws the records."""
        def body(p):
            rc, _ = p.run("DELAYUNTIL_APPLYCHANGES=TRUE")
            expect(rc == 1010, "install: exit %d" % rc)
            before, _ = cache_root_entries(p)
            rc, _ = p.run("REMOVE=TRUE", "MODIFY=FALSE")
            expect(rc == 1110, "removal: exit %d" % rc)
            p.expect_removed("removal")
            moved = [n for n in cache_root_entries(p)[0] - before if n.startswith("~")]
            expect(not moved, "cache moved aside although nothing held it: %r" % moved)
        with_product(b, d, body)

    def case_second_apply_replays_the_queue(b, d):
        """The queue stays after a replay: a second "Apply Changes" in the same run applies it
        again (here: the folder is made twice, the second time it exists already)."""
        def body(p):
            s = script()
            at = next(i for i, l in enumerate(s) if l["command"] == "Apply Changes" and l["params"][2] == "TRUE")
            s.insert(at + 1, line("Apply Changes", "", "RES", "TRUE", "FALSE"))
            desc = {"script": s, "product_code": p.code, "revision_code": p.rev, "title": p.title,
                    "version": "v1.2", "publisher": "Pub Ltd", "comments": "demo"}
            p.exe = b.make_setup(d, desc)
            rc, trace, _ = b.run_traced(p.exe, ["/s", "ALLUSERS=FALSE", "TARGETDIR=" + p.target_w,
                                                "DELAYUNTIL_APPLYCHANGES=TRUE"])
            expect(rc == 1010, "install: exit %d" % rc)
            replays = [t for t in trace if t.strip() == "<NATIVE DELAYEDINSTALL>"]
            expect(len(replays) == 2, "replays %d: %r" % (len(replays), trace))
            p.expect_installed("install")
        with_product(b, d, body)

    def case_failed_install_rolls_back(b, d):
        """A queued line that fails: the replay is rolled back (the folder made before it is gone),
        the answer is "CANCEL" and nothing is recorded."""
        def body(p):
            rc, _ = p.run("DELAYUNTIL_APPLYCHANGES=TRUE", "FAIL=TRUE", "NATIVE_ERROR=ABORT")
            expect(rc == 1030, "failed install: exit %d" % rc)
            expect(not os.path.exists(os.path.join(p.target, "Sub")), "not rolled back")
            expect(p.uninstall_key() is None, "Uninstall key written")
            expect(p.ident_key() is None, "identity key written")
            expect(not os.path.exists(p.cache), "cache folder written")
        with_product(b, d, body)

    def case_failed_maintenance_keeps_product(b, d):
        """A maintenance run whose line fails rolls back only what that run did: the product
        installed before keeps its folder, its log and its records."""
        def body(p):
            rc, _ = p.run()
            expect(rc == 1010, "install: exit %d" % rc)
            logs = {s: open(os.path.join(p.cache, p.code + s), "rb").read() for s in LOG_SUFFIXES}
            rc, trace, _ = b.run_traced(p.exe, ["/s", "ALLUSERS=FALSE", "TARGETDIR=" + p.target_w,
                                                "FAIL=TRUE", "NATIVE_ERROR=ABORT"])
            # The failed line leaves the script before its exit code is set.
            expect(rc == 0, "failed maintenance: exit %d" % rc)
            expect(any(t.strip() == "<NATIVE ROLLBACK>" for t in trace), "no rollback: %r" % trace)
            p.expect_installed("after the failed maintenance run")
            for s, data in logs.items():
                now = open(os.path.join(p.cache, p.code + s), "rb").read()
                expect(now == data, "undo log %s changed: %r -> %r" % (s, data, now))
        with_product(b, d, body)

    def case_cancelled_install(b, d):
        """A cancel during the replay shows "Setup cancelled" once (not silent); with ABORTONERROR
        the changes are rolled back and the answer is "CANCEL"; without it the run goes on marked
        ABORTEDONERROR."""
        def body(p):
            for abort, want in (("TRUE", 1030), ("FALSE", None)):
                rc, listing = b.run(p.exe, ["ALLUSERS=FALSE", "TARGETDIR=" + p.target_w,
                                            "DELAYUNTIL_APPLYCHANGES=TRUE", "QORV_IsCancelled=TRUE",
                                            "ABORTONERROR=" + abort], box=True)
                expect("Setup cancelled" in (listing or ""), "ABORTONERROR=%s: box %r" % (abort, listing))
                if want is not None:
                    expect(rc == want, "ABORTONERROR=%s: exit %d" % (abort, rc))
                    expect(not os.path.exists(os.path.join(p.target, "Sub")), "not rolled back")
                    expect(p.uninstall_key() is None, "Uninstall key written")
                else:
                    expect(rc % 10 == 1, "ABORTONERROR=FALSE: exit %d (no ABORTEDONERROR)" % rc)
                p.done()
        with_product(b, d, body)

    def case_first_run_state_then_maintenance(b, d):
        """The commit step of a first run writes the state file in full (components, folder,
        ALLUSERS, the persisted values, platform and engine switches); the next run is a
        maintenance run that restores the persisted value."""
        def body(p):
            s = script()
            keep = [line("If", "SERIAL", "5", "", "TRUE"), line("Set Variable", "SERIAL", "none"), line("End"),
                    line("Set Variable", "SERIAL$QORV$QORV$TRUE", "$SERIAL$")]
            check = [line("If", "$SERIAL$", "0", "12-34", "TRUE"), line("Terminate with Exit Code", "99"),
                     line("End")]
            s = s[:1] + keep + s[1:-1] + check + s[-1:]
            p.exe = b.make_setup(d, {"script": s, "product_code": p.code, "revision_code": p.rev,
                                     "title": p.title, "version": "v1.2", "publisher": "Pub Ltd",
                                     "comments": "demo"})
            rc, _ = p.run("SERIAL=12-34")
            expect(rc == 1010, "install: exit %d" % rc)
            lines = open(os.path.join(p.cache, "setup.dat"), "rb").read().decode("cp1252").split("\r\n")
            expect(lines[-1] == "", "state file does not end with a line break")
            lines = lines[:-1]
            # Six "$"-ended component sections, then folder, ALLUSERS, start menu, data folder.
            ends = [i for i, t in enumerate(lines) if t == "$"][:6]
            expect(len(ends) == 6 and lines[0] == "QORV-PREDEF-COMPONENT", "sections %r" % lines)
            head = lines[ends[5] + 1:ends[5] + 5]
            expect(head[0] == p.target_w and head[1] == "FALSE" and head[3] != "", "head %r" % head)
            tail = lines[ends[5] + 5:]
            expect(tail == ["SERIAL", "12-34", "QORV64WOW", "Win32", "OVERRIDECACHE", "",
                            "NATIVE_ENGINE", "TRUE"], "persisted part %r" % tail)
            rc, _ = p.run()
            expect(rc == 1110, "maintenance run: exit %d" % rc)
        with_product(b, d, body)

    def pending_renames():
        """PendingFileRenameOperations as a list of (source, destination) pairs."""
        r = subprocess.run(["wine", "reg", "query", SESSION, "/v", "PendingFileRenameOperations"],
                           capture_output=True, text=True)
        for text in r.stdout.splitlines():
            parts = text.strip().split(None, 2)
            if len(parts) == 3 and parts[0] == "PendingFileRenameOperations":
                items = parts[2].split("\\0")
                return list(zip(items[0::2], items[1::2]))
        return []

    def hold(b, d, path, share):
        """holdfile.exe holding path open with the share mode until the returned process ends."""
        ready = os.path.join(d, "held.ready")
        proc = subprocess.Popen(["wine", os.path.join(b.bin, "holdfile.exe"), winpath(path), share,
                                 "file:" + winpath(ready), "120000"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(ready) or proc.poll() is not None:
                break
            time.sleep(0.1)
        expect(os.path.exists(ready), "holdfile did not open %s" % path)
        return proc

    @h.locks("pending_renames")
    def case_locked_target_reboot_and_resume(b, d):
        """A target held open without delete sharing: the new bytes wait in a placeholder that
        replaces it at the next start, "Apply Changes" answers "REBOOT" with REBOOTCOMPUTER set,
        and "Reboot and Resume" registers the setup's own command line under RunOnce. After the
        simulated restart the resume command runs a maintenance run that completes and takes the
        entry away."""
        p = Product(b, d)
        marker = os.path.join(d, "answer.txt")
        s = [line("Set Variable", "NATIVE_ENGINE", "TRUE"), line("Set Variable", "M", "0"),
             line("Set Variable", "R", "9"),
             line("If", "$MAINTENANCE$", "0", "TRUE", ""), line("Set Variable", "M", "1"), line("End"),
             # Index 6: self-registering, so the locked file also registers at the next start.
             line("Install Files", "", "", "$TARGETDIR$", "FALSE", "FALSE", "FALSE", "FALSE", "",
                  "TRUE", "FALSE", "FALSE", "FALSE"),
             line("Apply Changes", "", "RES", "TRUE", "FALSE"),
             line("Write to Text File", winpath(marker), "$RES$ $REBOOTCOMPUTER$", "FALSE"),
             line("If", "$RES$", "0", "REBOOT", ""), line("Reboot and Resume"), line("End")]
        for text, code in ANSWERS.items():
            s += [line("If", "$RES$", "0", text, ""), line("Set Variable", "R", str(code)), line("End")]
        s.append(line("Terminate with Exit Code", "1$M$$R$"))
        p.exe = b.make_setup(d, {"script": s, "product_code": p.code, "revision_code": p.rev,
                                 "title": p.title, "version": "v1.2", "publisher": "Pub Ltd",
                                 "comments": "demo", "command_headers": ["0000D001", "6"],
                                 "install_files": ["0000D001", "NEWHEADER", "app.dll", ""]})
        os.makedirs(os.path.join(d, "data"))
        new, old = b"new library bytes\r\n", b"old library\r\n"
        open(os.path.join(d, "data", "app.dll"), "wb").write(new)
        # The data folder is the setup's own sources, which a maintenance run needs.
        open(os.path.join(d, "data", p.code), "w").close()
        target = os.path.join(p.target, "app.dll")
        target_w = winpath(target)
        open(target, "wb").write(old)
        # Older than the new file, so NATIVE_OVERWRITE "ALWAYS" replaces it (silent, the default
        # policy keeps an existing file).
        os.utime(target, (time.time() - 3600, time.time() - 3600))
        resume = p.code[1:9]
        args = ["/s", "ALLUSERS=FALSE", "TARGETDIR=" + p.target_w, "NATIVE_OVERWRITE=ALWAYS"]
        # The restart request would end the whole Wine session: its helper is switched off for
        # the setup, whose request then fails as it may on any system.
        env = dict(os.environ)
        env["WINEDLLOVERRIDES"] = (env.get("WINEDLLOVERRIDES", "") + ";wineboot.exe=d").lstrip(";")
        holder = hold(b, d, target, "r")
        registrations = []
        try:
            rc, _ = b.run(p.exe, args, env=env)
            answer = open(marker, "rb").read() if os.path.exists(marker) else None
            expect(answer == b"REBOOT TRUE\r\n", "answer and REBOOTCOMPUTER: %r" % answer)
            expect(rc == 0, "the run goes on after the reboot request: exit %d" % rc)
            expect(open(target, "rb").read() == old, "the held file was replaced at once")
            placeholder = p.cache_w + "move.0"
            expect(open(unix(placeholder), "rb").read() == new, "placeholder lacks the new bytes")
            pairs = [(src, dst) for src, dst in pending_renames()
                     if dst.lower() == ("!\\??\\" + target_w).lower()]
            expect(pairs == [("\\??\\" + placeholder, "!\\??\\" + target_w)],
                   "pending rename of the target: %r" % (pairs,))
            values = reg_values(RUNONCE) or {}
            expect(values.get(resume) == ("REG_SZ", '"%s" %s' % (winpath(p.exe), " ".join(args))),
                   "resume entry %r" % (values.get(resume),))
            registrations = [n for n, (_, data) in values.items()
                             if n != resume and data.endswith('regsvr32.exe "%s" /s' % target_w)]
            expect(len(registrations) == 1, "self-registration at the next start: %r" % values)
            expect(p.uninstall_key() is not None, "a reboot answer still records the product")

            # The restart: the holder is gone and the placeholder takes the target's place.
            holder.kill()
            holder.wait(30)
            os.replace(unix(placeholder), target)
            command = values[resume][1]
            program, rest = command[1:].split('" ', 1)
            rc, _ = b.run(unix(program), rest.split())
            expect(rc == 111, "resumed run: exit %d" % rc)
            answer = open(marker, "rb").read()
            # A new run: REBOOTCOMPUTER starts "FALSE" again.
            expect(answer == b"REBOOT TRUE\r\nCOMPLETE FALSE\r\n", "resumed answer %r" % answer)
            expect(resume not in (reg_values(RUNONCE) or {}), "resume entry left after the resumed run")
            expect(open(target, "rb").read() == new, "target after the restart")
            # The simulated restart leaves the first run's entry in the list; the free target
            # adds none.
            again = [(src, dst) for src, dst in pending_renames()
                     if dst.lower() == ("!\\??\\" + target_w).lower()]
            expect(again == pairs, "the resumed run scheduled another replacement: %r" % (again,))
        finally:
            if holder.poll() is None:
                holder.kill()
            for name in registrations + [resume]:
                subprocess.run(["wine", "reg", "delete", RUNONCE, "/v", name, "/f"], capture_output=True)
            p.done()

    return [("commit_fresh_install_deferred", case_fresh_install_deferred),
            ("commit_first_run_state_then_maintenance", case_first_run_state_then_maintenance),
            ("commit_maintenance_repair_and_removal", case_maintenance_repair_and_removal),
            ("commit_removal_through_remove", case_removal_through_remove),
            ("commit_second_apply_replays_the_queue", case_second_apply_replays_the_queue),
            ("commit_failed_install_rolls_back", case_failed_install_rolls_back),
            ("commit_failed_maintenance_keeps_product", case_failed_maintenance_keeps_product),
            ("commit_cancelled_install", case_cancelled_install),
            ("commit_locked_target_reboot_and_resume", case_locked_target_reboot_and_resume)]
