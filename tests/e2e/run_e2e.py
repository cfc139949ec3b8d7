#!/usr/bin/env python3
"""End-to-end runs of setup.exe under Wine with setups made by tools/mkpayload.py.

Usage: run_e2e.py --build BUILD --source SRC [-k NAME]
The bench environment (WINEPREFIX, DISPLAY, a running wineserver) comes from scripts/test.
Each case builds a setup in a fresh folder, runs it and checks the exit code, the trace log, the
support folder and the boxes (read and closed with windriver.exe). Prints "N passed, N failed".
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

SKELETON_START = ["<Brambleworks>", "    <SupportDir>", "    </SupportDir>", "  <SetupSplash>", "    <StubSize>"]
SKELETON_PAYLOAD = SKELETON_START + ["    </StubSize>", "    <StubData>", "    </StubData>", "    <GlobalLists>",
                                     "    </GlobalLists>", "    <ExtractArchive>"]
SKELETON_FULL = SKELETON_PAYLOAD + ["    </ExtractArchive>", "    <ResourcePath>", "    </ResourcePath>",
                                    "    <Dialogs>", "    </Dialogs>", "  </SetupSplash>", "  <RunScript>",
                                    "    <Variables>", "    </Variables>", "    <CompileScript>",
                                    "    </CompileScript>", "    <BootStrap>", "    </BootStrap>",
                                    "    <qorv>", "    </qorv>", "    <ExitScript>", "    </ExitScript>",
                                    "  </RunScript>", "  <Free>", "  </Free>", "  <CachedSupportDir>",
                                    "  </CachedSupportDir>", "</Brambleworks>"]


class Skip(Exception):
    pass


class Bench:
    def __init__(self, build, source):
        self.build, self.source = build, source
        self.bin = os.path.join(build, "bin")
        self.mkpayload = os.path.join(source, "tools", "mkpayload.py")
        sys.path.insert(0, os.path.join(source, "tools"))
        import mkpayload  # noqa: E402
        self.mk = mkpayload
        out = subprocess.run(["wine", "cmd", "/c", "echo %TEMP%"], capture_output=True, text=True).stdout.strip()
        self.temp = subprocess.run(["winepath", "-u", out], capture_output=True, text=True).stdout.strip()
        zim = open(os.path.join(self.bin, "zim.lib"), "rb").read()
        self.can_extract = b"ExtractArchive\0" in zim

    def clear_support_dirs(self):
        for name in self.support_dirs():
            shutil.rmtree(os.path.join(self.temp, name), ignore_errors=True)

    def support_dirs(self):
        # Support folders are "zim" and a number; other tests' temporary folders may share the prefix.
        return sorted(n for n in os.listdir(self.temp)
                      if re.fullmatch(r"zim\d+", n) and os.path.isdir(os.path.join(self.temp, n)))

    def temp_leftovers(self):
        return sorted(os.path.basename(f) for f in glob.glob(os.path.join(self.temp, "zim*.tmp")) +
                      glob.glob(os.path.join(self.temp, "lang*.loc")))

    def make_setup(self, folder, desc=None, name="setup.exe", lang=None):
        stub = os.path.join(self.bin, "setup.exe")
        exe = os.path.join(folder, name)
        if desc is None:
            shutil.copy(stub, exe)
        else:
            data = open(stub, "rb").read()
            open(exe, "wb").write(data[:self.mk.image_end(data)] + self.mk.build_payload(desc))
        zim = open(os.path.join(self.bin, "zim.lib"), "rb").read()
        tail = self.mk.build_lang(lang) if lang else b""
        open(os.path.join(folder, "zim.lib"), "wb").write(zim[:self.mk.image_end(zim)] + tail)
        return exe

    def run(self, exe, args, env=None, box=None, during=None):
        """Runs the setup; with box, waits for a message box, returns its listing and clicks OK.

        during, when given, is called while the setup runs (with box: while the box is open)."""
        # runexit.exe reports the whole 32-bit exit code; the host sees only its low 8 bits.
        runexit = os.path.join(self.bin, "runexit.exe")
        proc = subprocess.Popen(["wine", runexit, exe] + args, cwd=os.path.dirname(exe), env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        listing = None
        if box:
            drv = os.path.join(self.bin, "windriver.exe")
            r = subprocess.run(["wine", drv, "--class", "#32770", "--wait", "20000", "--list"],
                               capture_output=True, text=True, env=env, timeout=60)
            listing = r.stdout
            if during:
                during()
            subprocess.run(["wine", drv, "--class", "#32770", "--wait", "5000", "--click", "OK"],
                           capture_output=True, text=True, env=env, timeout=60)
        elif during:
            during()
        try:
            out, _ = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            raise AssertionError("setup did not end (a box left open?)")
        found = re.search(r"exit=(\d+)", out or "")
        if not found:
            raise AssertionError("runexit gave no exit code (rc %d)" % proc.returncode)
        rc = int(found.group(1))
        if rc >= 1 << 31:
            rc -= 1 << 32
        return rc, listing


def read_log(path):
    data = open(path, "rb").read()
    return data.decode("utf-16-le").split("\r\n")[:-1]


def res_archive(folder, files):
    src = os.path.join(folder, "res_src")
    os.makedirs(src)
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(src, name)), exist_ok=True)
        open(os.path.join(src, name), "w").write(text)
    subprocess.run(["7z", "a", "-bso0", "-bsp0", os.path.join(folder, "setup.res"), "."], cwd=src, check=True)


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


# ---- cases -----------------------------------------------------------------------------------

def case_writer_matches_reader_sample(b, d):
    """The writer reproduces the bytes the C++ reader's test reads, and hand-made bytes."""
    import json
    data = os.path.join(b.source, "core", "tests", "data")
    desc = json.load(open(os.path.join(data, "sample_payload.json"), encoding="utf-8"))
    expect(b.mk.build_payload(desc) == open(os.path.join(data, "sample.payload"), "rb").read(), "sample differs")
    empty = b.mk.build_payload({"script": [], "product_code": "P", "title": "T", "revision_code": "R",
                                "components": [], "default_language": "English"})
    hand = (b"$\r\n" * 4 + b"P\r\nT\r\n$\r\n" + b"\r\n" * 6 + b"$\r\n$\r\n0\r\n$\r\nR\r\n$\r\nFALSE\r\nEnglish\r\n"
            b"$\r\n$\r\n0\r\n$\r\n0\r\n$\r\n")
    expect(empty == hand, "empty payload differs from hand-made bytes: %r" % empty)
    lang = b.mk.build_lang({"blocks": [{"lines": {"2": "a"}, "cut": 3}, {"header": "French", "cut": 1}]})
    expect(lang == b"\r\na\r\n\r\nFrench\r\n\r\n", "language file differs: %r" % lang)
    for bad in ({"plugins": ["$"]}, {"title": "a\r\nb"}, {"cache_mode": 1 << 40}):
        try:
            b.mk.build_payload(bad)
        except b.mk.DescriptionError:
            continue
        raise AssertionError("writer accepted %r" % bad)


def case_no_payload(b, d):
    exe = b.make_setup(d)
    rc, _ = b.run(exe, ["/s", "/l=" + os.path.join(d, "run.log")])
    expect(rc == 13, "exit %d" % rc)
    expect(read_log(os.path.join(d, "run.log")) == SKELETON_START, "trace %r" % read_log(os.path.join(d, "run.log")))
    expect(b.support_dirs() == ["zim1"], "support dirs %r" % b.support_dirs())
    expect(os.listdir(os.path.join(b.temp, "zim1")) == [], "silent run wrote into the support folder")


def case_support_folder_numbering(b, d):
    os.makedirs(os.path.join(b.temp, "zim1"))
    os.makedirs(os.path.join(b.temp, "zim2"))
    rc, _ = b.run(b.make_setup(d), ["/S"])
    expect(rc == 13, "exit %d" % rc)
    expect(b.support_dirs() == ["zim1", "zim2", "zim3"], "support dirs %r" % b.support_dirs())


def case_missing_archive(b, d):
    exe = b.make_setup(d, {"script": []})
    log = os.path.join(d, "Logs", "Run.LOG")
    os.makedirs(os.path.dirname(log))
    rc, _ = b.run(exe, ["-QN", "/l=" + log.replace("/", "\\")])
    expect(rc == 14, "exit %d" % rc)
    # The log path is taken lower-cased.
    lower = os.path.join(d, "Logs", "run.log")  # the folder exists; the new file is lower-cased
    expect(os.path.exists(lower), "no lower-cased log: %r" % os.listdir(d))
    expect(read_log(lower) == SKELETON_PAYLOAD, "trace %r" % read_log(lower))
    expect(b.support_dirs() == ["zim1"], "support dirs %r" % b.support_dirs())
    expect(b.temp_leftovers() == [], "temporary files left: %r" % b.temp_leftovers())


def case_corrupt_archive(b, d):
    exe = b.make_setup(d, {"script": []})
    open(os.path.join(d, "setup.res"), "wb").write(b"7z\xbc\xaf\x27\x1c junk" * 10)
    rc, _ = b.run(exe, ["/s"])
    expect(rc == 15, "exit %d" % rc)
    expect(b.support_dirs() == ["zim1"], "support dirs %r" % b.support_dirs())


def case_valid_setup(b, d):
    if not b.can_extract:
        raise Skip("the archive library of this build extracts nothing yet")
    exe = b.make_setup(d, {"script": []})
    res_archive(d, {"readme.txt": "hello"})
    open(os.path.join(d, "setup.msi"), "wb").write(b"msi")
    rc, _ = b.run(exe, ["/s", "/l=" + os.path.join(d, "run.log")])
    expect(rc == 0, "exit %d" % rc)
    expect(read_log(os.path.join(d, "run.log")) == SKELETON_FULL, "trace %r" % read_log(os.path.join(d, "run.log")))
    expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())
    expect(b.temp_leftovers() == [], "temporary files left: %r" % b.temp_leftovers())


def line(command, *params):
    return {"command": command, "params": list(params)}


def case_script_exit_code(b, d):
    exe = b.make_setup(d, {"script": [line("Terminate with Exit Code", "42"),
                                      line("Terminate with Exit Code", "7")]})
    res_archive(d, {"readme.txt": "hello"})
    rc, _ = b.run(exe, ["/s"])
    expect(rc == 42, "exit %d" % rc)
    expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())


def case_script_branches(b, d):
    """Exactly one branch runs, chosen by a property given on the command line."""
    exe = b.make_setup(d, {"script": [
        line("Set Variable", "FLAVOUR", ""),
        line("If", "$FLAVOUR$", "0", "a", ""), line("Terminate with Exit Code", "1"),
        line("Else If", "$FLAVOUR$", "0", "b", ""), line("Terminate with Exit Code", "2"),
        line("Else"), line("Terminate with Exit Code", "3"),
        line("End"), line("Terminate with Exit Code", "9")]})
    res_archive(d, {"readme.txt": "hello"})
    for flavour, want in (("a", 1), ("b", 2), ("c", 3)):
        rc, _ = b.run(exe, ["/s", "FLAVOUR=" + flavour])
        expect(rc == want, "FLAVOUR=%s ended with %d, not %d" % (flavour, rc, want))


def case_script_does_not_compile(b, d):
    """A script that fails the compile check ends with 314 and leaves its support folder."""
    exe = b.make_setup(d, {"script": [line("End")]})
    res_archive(d, {"readme.txt": "hello"})
    rc, _ = b.run(exe, ["/s"])
    expect(rc == 314, "exit %d" % rc)
    expect(len(b.support_dirs()) == 1, "support folders: %r" % b.support_dirs())


def case_resources_present_while_script_runs(b, d):
    """The resource archive is extracted whole, its folders kept, before the script runs.

    The script loops for ever; once the trace shows the statement loop, the support folder is
    read and the setup is ended from outside.
    """
    if not b.can_extract:
        raise Skip("the archive library of this build extracts nothing yet")
    exe = b.make_setup(d, {"script": [line("Set Variable", "SPIN", ""), line("Repeat"), line("Comment", "spin"),
                                      line("Until", "$SPIN$", "0", "never", "")]})
    res_archive(d, {"readme.txt": "hello", "sub/deeper/b.txt": "deep"})
    log = os.path.join(d, "run.log")
    found = {}

    def look():
        deadline = time.time() + 30
        while time.time() < deadline:
            if os.path.exists(log) and "    <qorv>" in read_log(log):
                break
            time.sleep(0.2)
        else:
            return
        dirs = b.support_dirs()
        found["dirs"] = dirs
        if len(dirs) == 1:
            root = os.path.join(b.temp, dirs[0])
            found["files"] = sorted(os.path.relpath(os.path.join(r, f), root).replace(os.sep, "/")
                                    for r, _, fs in os.walk(root) for f in fs)
            deep = os.path.join(root, "sub", "deeper", "b.txt")
            found["text"] = open(deep).read() if os.path.exists(deep) else None
        found["trace"] = read_log(log)
        subprocess.run(["wine", "taskkill", "/f", "/im", os.path.basename(exe)], capture_output=True, timeout=60)

    b.run(exe, ["/s", "/l=" + log], during=look)
    expect("trace" in found, "the statement loop was not reached: %r" % (read_log(log) if os.path.exists(log) else None))
    expect("  </RunScript>" not in found["trace"], "the script ended: %r" % found["trace"])
    expect(len(found["dirs"]) == 1, "support folders while running: %r" % found["dirs"])
    expect(found["files"] == ["readme.txt", "sub/deeper/b.txt"], "support folder: %r" % found["files"])
    expect(found["text"] == "deep", "extracted text %r" % found["text"])


def case_box_no_payload(b, d):
    """"/silent" is no silent switch: the box shows, owned by the preparation window."""
    exe = b.make_setup(d)
    rc, listing = b.run(exe, ["/silent"], box=True)
    expect(rc == 13, "exit %d" % rc)
    expect("For internal use only" in (listing or ""), "box: %r" % listing)
    expect("Brambleworks Wizard" in listing.splitlines()[0], "caption: %r" % listing)
    expect(os.listdir(os.path.join(b.temp, "zim1")) == ["brambleworks.png"], "support folder: %r" %
           os.listdir(os.path.join(b.temp, "zim1")))


def case_french_box(b, d):
    lines_en = {"2": "Setup resource not found"}
    lines_fr = {"2": "Ressource d'installation introuvable"}
    lang = {"blocks": [{"lines": lines_en}, {"header": "German", "lines": {"2": "Nicht gefunden"}},
                       {"header": "French", "lines": lines_fr}, {"header": "Italian", "lines": {"2": "x"}}]}
    exe = b.make_setup(d, {"script": []}, lang=lang)
    env = dict(os.environ, LC_ALL="fr_FR.UTF-8", LANG="fr_FR.UTF-8")
    rc, listing = b.run(exe, [], env=env, box=True)
    expect(rc == 14, "exit %d" % rc)
    expect("Ressource d'installation introuvable" in (listing or ""), "box: %r" % listing)
    expect(b.temp_leftovers() == [], "temporary files left: %r" % b.temp_leftovers())


def case_is_host_app(b, d):
    b.run(b.make_setup(d), ["/s"])
    r = subprocess.run(["wine", "reg", "query", "HKCR\\Applications\\setup.exe", "/v", "IsHostApp"],
                       capture_output=True, text=True)
    expect("IsHostApp" in r.stdout, "value missing: %r" % r.stdout)


CASES = [
    ("writer_matches_reader_sample", case_writer_matches_reader_sample),
    ("no_payload", case_no_payload),
    ("support_folder_numbering", case_support_folder_numbering),
    ("missing_archive", case_missing_archive),
    ("corrupt_archive", case_corrupt_archive),
    ("valid_setup", case_valid_setup),
    ("script_exit_code", case_script_exit_code),
    ("script_branches", case_script_branches),
    ("script_does_not_compile", case_script_does_not_compile),
    ("resources_present_while_script_runs", case_resources_present_while_script_runs),
    ("box_no_payload", case_box_no_payload),
    ("french_box", case_french_box),
    ("is_host_app", case_is_host_app),
]

# Further cases live beside this file in cases_*.py, each with a cases(runner) list.
sys.path.insert(0, HERE)
for _f in sorted(glob.glob(os.path.join(HERE, "cases_*.py"))):
    CASES += __import__(os.path.basename(_f)[:-3]).cases(sys.modules[__name__])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("-k", dest="only")
    a = ap.parse_args()
    b = Bench(os.path.abspath(a.build), os.path.abspath(a.source))
    passed = failed = skipped = 0
    for name, fn in CASES:
        if a.only and a.only not in name:
            continue
        b.clear_support_dirs()
        d = tempfile.mkdtemp(prefix="e2e_%s_" % name)
        try:
            fn(b, d)
            print("PASS %s" % name)
            passed += 1
        except Skip as s:
            print("SKIP %s: %s" % (name, s))
            skipped += 1
        except Exception as e:  # a failed case must not stop the others
            print("FAIL %s: %s" % (name, e))
            failed += 1
        finally:
            shutil.rmtree(d, ignore_errors=True)
            b.clear_support_dirs()
            time.sleep(0)
    print("%d passed, %d failed%s" % (passed, failed, ", %d skipped" % skipped if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
