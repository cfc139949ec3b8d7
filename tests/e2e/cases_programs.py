"""End-to-end cases of the program, archive and search commands: "Run Program", "Run Program As",
"Run Light Mode Setup", "Extract 7Zip Archive" and "Find All Files". The probe program
(tools/probe_w32.cpp) records how it was started. Results are checked by "If" lines: the run
ends with 100 + row at the first wrong row, and with 1 when every row holds. Loaded by
run_e2e.py."""

import getpass
import os
import shutil
import subprocess
import time


def cases(h):
    line, expect = h.line, h.expect

    def declare(names):
        """A block that never runs, declaring the checked names for the compile check."""
        return ([line("If", "ZIM_NEVER_SET", "5", "", "")] +
                [line("Set Variable", n, "") for n in names] + [line("End")])

    def run_checks(b, d, body, table, args=("/s",)):
        names = sorted({row[0] for row in table})
        exe = h.setup_with_script(b, d, declare(names) + body + h.checks(table, 100) + [h.exit_line(1)])
        rc, _ = b.run(exe, list(args))
        expect(rc == 1, "exit %d: row %r" % (rc, h.failed_row(rc, table, 100)))

    def probe(b):
        return h.winpath(os.path.join(b.bin, "probe.exe"))

    def args(out, *rest):
        return " ".join(['"%s"' % h.winpath(out)] + list(rest))

    def record(path, wait=10):
        """The probe's record: its keys, and "env" as the list of its variables."""
        end = time.time() + wait
        while not os.path.exists(path):
            expect(time.time() < end, "no record %s" % path)
            time.sleep(0.05)
        r = {"env": []}
        for text in open(path, encoding="latin-1").read().split("\n"):
            key, _, value = text.partition("=")
            if key == "env":
                r["env"].append(value)
            elif key:
                r[key] = value
        return r

    def same_folder(a, b):
        return a.rstrip("\\").lower() == b.rstrip("\\").lower()

    def case_run_program(b, d):
        """Show state from the hidden flag, the program's folder as working folder, whole exit
        codes (negative, above 2^31), 259 without waiting, -1 for a file the shell cannot start."""
        out = [os.path.join(d, "r%d.txt" % i) for i in range(3)]
        p = probe(b)
        body = [line("Run Program", p, "TRUE", args(out[0], "-5"), "TRUE", "R1"),
                line("Run Program", p, "FALSE", args(out[1], "3000000000"), "TRUE", "R2"),
                line("Run Program", p, "FALSE", args(out[2], "0", "3000"), "FALSE", "R3"),
                line("Run Program", h.winpath(os.path.join(d, "missing.exe")), "FALSE", "", "TRUE", "R4")]
        table = [("R1", "0", "-5", True), ("R2", "0", "-1294967296", True), ("R3", "0", "259", True),
                 ("R4", "0", "-1", True)]
        run_checks(b, d, body, table)
        hidden, shown = record(out[0]), record(out[1])
        expect(hidden["show"] == "0", "hidden: show %s" % hidden["show"])
        expect(shown["show"] == "5", "shown: show %s" % shown["show"])
        expect(same_folder(shown["folder"], h.winpath(b.bin)), "folder %r" % shown["folder"])
        record(out[2])

    def case_run_program_as(b, d):
        """Show modes, the working folder made current, a replaced environment (an empty line
        in it skipped), the shell-token marker running normally where there is no desktop
        shell, 259 without waiting, and the current user through the logon launcher, which
        Wine refuses (-11)."""
        work = os.path.join(d, "work")
        os.makedirs(work)
        out = [os.path.join(d, "a%d.txt" % i) for i in range(4)]
        p = probe(b)
        env = "A=1$NEWLINE$$NEWLINE$B=two words"

        def run_as(a, show, user, result, wait="TRUE", folder="", environment=""):
            return line("Run Program As", p, folder, a, show, user, "", "", result, wait, environment)

        body = [run_as(args(out[0], "-7"), "2", "", "RA", folder=h.winpath(work), environment=env),
                run_as(args(out[1], "4000000000"), "4", "$QORV_UAC$", "RB"),
                run_as(args(out[2], "0", "3000"), "1", "", "RC", wait="FALSE"),
                run_as(args(out[3], "9"), "1", getpass.getuser(), "RD"),
                line("Run Program As", h.winpath(os.path.join(d, "missing.exe")), "", "", "1", "", "",
                     "", "RE", "TRUE", "")]
        table = [("RA", "0", "-7", True), ("RB", "0", "-294967296", True), ("RC", "0", "259", True),
                 ("RD", "0", "-11", True), ("RE", "0", "-11", True)]
        run_checks(b, d, body, table)
        a = record(out[0])
        expect(a["show"] == "3", "show %s" % a["show"])
        expect(same_folder(a["folder"], h.winpath(work)), "folder %r" % a["folder"])
        expect("A=1" in a["env"] and "B=two words" in a["env"], "env %r" % a["env"])
        expect(not any(e.upper().startswith("PATH=") for e in a["env"]), "inherited: %r" % a["env"])
        rb = record(out[1])
        expect(rb["show"] == "7", "show %s" % rb["show"])
        expect(not same_folder(rb["folder"], h.winpath(work)), "working folder not restored")
        expect(any(e.upper().startswith("PATH=") for e in rb["env"]), "not inherited: %r" % rb["env"])
        record(out[2])
        expect(not os.path.exists(out[3]), "the logon launch ran something")

    def case_light_mode(b, d):
        """A payload file made a setup by the engine's own stub: its exit code comes back, the
        file is restored byte for byte, the library copied beside it is removed again while one
        that was there already stays; a file that cannot be converted gives -1 and stays."""
        light, own = os.path.join(d, "light"), os.path.join(d, "own")
        payloads = {}
        for folder, code in ((light, 37), (own, 38)):
            os.makedirs(folder)
            payloads[folder] = b.mk.build_payload({"script": [h.exit_line(code)]})
            open(os.path.join(folder, "pack.exe"), "wb").write(payloads[folder])
            h.res_archive(folder, {"readme.txt": "x"})
            os.rename(os.path.join(folder, "setup.res"), os.path.join(folder, "pack.res"))
        zim = open(os.path.join(b.bin, "zim.lib"), "rb").read()
        zim = zim[:b.mk.image_end(zim)]
        open(os.path.join(own, "zim.lib"), "wb").write(zim)
        aside = os.path.join(d, "aside")
        os.makedirs(aside)
        open(os.path.join(aside, "pack.exe"), "wb").write(b"KEEP")
        open(os.path.join(aside, "pack.exe.nox"), "wb").write(b"OLDER")
        lm = lambda f, r: line("Run Light Mode Setup", h.winpath(os.path.join(f, "pack.exe")), r, "/s", "TRUE")
        body = [lm(light, "L1"), lm(own, "L2"), lm(aside, "L3"), lm(os.path.join(d, "none"), "L4")]
        table = [("L1", "0", "37", True), ("L2", "0", "38", True), ("L3", "0", "-1", True),
                 ("L4", "0", "-1", True)]
        run_checks(b, d, body, table)
        for folder in (light, own):
            data = open(os.path.join(folder, "pack.exe"), "rb").read()
            expect(data == payloads[folder], "%s: payload file not restored" % folder)
            expect(not os.path.exists(os.path.join(folder, "pack.exe.nox")), "%s: .nox left" % folder)
        expect(not os.path.exists(os.path.join(light, "zim.lib")), "copied library left")
        expect(open(os.path.join(own, "zim.lib"), "rb").read() == zim, "existing library touched")
        expect(open(os.path.join(aside, "pack.exe"), "rb").read() == b"KEEP", "unconvertible file changed")
        expect(open(os.path.join(aside, "pack.exe.nox"), "rb").read() == b"OLDER", "older copy changed")
        expect(sorted(os.listdir(aside)) == ["pack.exe", "pack.exe.nox"], "left: %r" % os.listdir(aside))

    def case_extract_7zip(b, d):
        """Extraction into a new folder with and without the archive's folders, the last
        progress text and position, and a file that is no archive."""
        src = os.path.join(d, "arc_src")
        os.makedirs(os.path.join(src, "sub"))
        open(os.path.join(src, "a.txt"), "w").write("alpha")
        open(os.path.join(src, "sub", "b.txt"), "w").write("beta")
        sevenz = lambda out, cwd: subprocess.run(["7z", "a", "-bso0", "-bsp0", out, "."], cwd=cwd, check=True)
        sevenz(os.path.join(d, "files.7z"), src)
        big = os.path.join(d, "big_src")
        os.makedirs(big)
        open(os.path.join(big, "big.bin"), "wb").write(os.urandom(300000))
        sevenz(os.path.join(d, "big.7z"), big)
        open(os.path.join(d, "junk.7z"), "wb").write(b"not an archive at all")
        w = lambda *p: h.winpath(os.path.join(d, *p))
        body = [line("Extract 7Zip Archive", w("files.7z"), w("out", "new", "deep"), "X1", "", "TRUE", "TRUE"),
                line("Extract 7Zip Archive", w("files.7z"), w("flat"), "X2", "", "TRUE", "FALSE"),
                line("Extract 7Zip Archive", w("big.7z"), w("big"), "X3", "", "TRUE", "TRUE"),
                line("Set Variable", "PT", "$QORV_thProgressText$"),
                line("Set Variable", "PP", "$QORV_thProgress$"),
                line("Extract 7Zip Archive", w("junk.7z"), w("junk"), "X4", "", "TRUE", "TRUE")]
        table = [("X1", "0", "SUCCESS", True), ("X2", "0", "SUCCESS", True), ("X3", "0", "SUCCESS", True),
                 ("PT", "0", "big.bin, 100% complete", True), ("PP", "0", "100", True),
                 ("X4", "0", "SUCCESS", False), ("X4", "0", "", False)]
        run_checks(b, d, body, table)
        deep = os.path.join(d, "out", "new", "deep")
        expect(open(os.path.join(deep, "a.txt")).read() == "alpha", "a.txt")
        expect(open(os.path.join(deep, "sub", "b.txt")).read() == "beta", "sub/b.txt")
        expect(os.path.exists(os.path.join(d, "flat", "b.txt")), "flat: %r" % os.listdir(os.path.join(d, "flat")))
        expect(os.path.getsize(os.path.join(d, "big", "big.bin")) == 300000, "big.bin")
        expect(os.path.isdir(os.path.join(d, "junk")), "target folder of the failed extraction")

    def case_find_all_files(b, d):
        """One entry of each kind per folder, so the system's listing order cannot change the
        result: contents before their folder, subfolders before files, the mask on files only,
        entries with a blank quoted; $NAME$ and NAME name the same variable."""
        data = os.path.join(d, "data")
        for rel in ("a.txt", "a.log", "Sub dir/b.txt", "Sub dir/c.log", "Sub dir/Deep/d.txt"):
            path = os.path.join(data, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").write("x")
        w = h.winpath(data)
        expect(" " not in w, "the case folder has a blank: %s" % w)
        want = '|'.join(['"%s\\Sub dir\\Deep\\d.txt"' % w, '"%s\\Sub dir\\Deep"' % w, '"%s\\Sub dir\\b.txt"' % w,
                         '"%s\\Sub dir"' % w, "%s\\a.txt" % w])
        body = [line("Find All Files", w + "\\*.txt", "TRUE", "TRUE", "$FOUND$"),
                line("Find All Files", w + "\\*.txt", "FALSE", "FALSE", "found2")]
        table = [("FOUND", "0", want, True), ("FOUND2", "0", w + "\\a.txt", True)]
        run_checks(b, d, body, table)

    def case_check_and_terminate_process(b, d):
        """A probe started without waiting, under a name of this case's own, is found (any case),
        ended, then no longer found; ending a name no process has answers TRUE. Check Service
        names the prefix's running, stopped and missing services."""
        name = "e2eprobe%d.exe" % os.getpid()
        exe = os.path.join(d, name)
        shutil.copyfile(os.path.join(b.bin, "probe.exe"), exe)
        out = os.path.join(d, "p.txt")
        body = [line("Run Program", h.winpath(exe), "TRUE", args(out, "0", "60000"), "FALSE", ""),
                line("Check Process", name.upper(), "C1"),
                line("Terminate Process", name, "T1"),
                line("Check Process", name, "C2"),
                line("Terminate Process", "no-such-program.exe", "T2"),
                line("Check Service", "PlugPlay", "", "S1"),
                line("Check Service", "Spooler", "", "S2"),
                line("Check Service", "NoSuchServiceAtAll", "", "S3")]
        table = [("C1", "0", "TRUE", True), ("T1", "0", "TRUE", True), ("C2", "0", "FALSE", True),
                 ("T2", "0", "TRUE", True), ("S1", "0", "RUNNING", True), ("S2", "0", "STOPPED", True),
                 ("S3", "0", "NOTINSTALLED", True)]
        run_checks(b, d, body, table)

    return [case_run_program, case_run_program_as, case_light_mode, case_extract_7zip,
            case_find_all_files, case_check_and_terminate_process]
