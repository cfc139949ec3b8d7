#!/usr/bin/env python3
"""End-to-end runs of setup.exe under Wine with setups made by tools/mkpayload.py.

Usage: run_e2e.py --build BUILD --source SRC [--case FAMILY.NAME | -k TEXT]
       run_e2e.py --list
The cases live beside this file, one file per command family: cases_<family>.py exports
cases(h), which returns the family's cases, each a function case_x(b, d) or a pair (name, case).
A case is named FAMILY.NAME ("startup.no_payload"); CTest runs each as its own test (see
tests/CMakeLists.txt, which asks --list at configure time). Run whole (or with -k), the runner
prints "N passed, N failed".

The bench environment (WINEPREFIX, DISPLAY, a running wineserver) comes from scripts/test.
Each case gets a fresh folder d and a temporary folder of its own (b.temp, given to the setup as
TEMP), so cases running at the same time never see each other's support folders. A case that
must read or change other state of the shared prefix (registry values that every setup writes)
declares a lock with @h.locks("name"): CTest never runs two cases holding one lock at once.
A case that cannot run fails; nothing is skipped.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

SKELETON_START = ["<Brambleworks>", "    <SupportDir>", "    </SupportDir>", "  <SetupSplash>", "    <StubSize>"]
SKELETON_PAYLOAD = SKELETON_START + ["    </StubSize>", "    <StubData>", "    </StubData>", "    <GlobalLists>",
                                     "    </GlobalLists>", "    <ExtractArchive>"]
SKELETON_SCRIPT = SKELETON_PAYLOAD + ["    </ExtractArchive>", "    <ResourcePath>", "    </ResourcePath>",
                                      "    <Dialogs>", "    </Dialogs>", "  </SetupSplash>", "  <RunScript>",
                                      "    <Variables>", "    </Variables>", "    <CompileScript>"]
# The closing lines of a run whose script ran out or was left by a command.
NORMAL_END = ["    </qorv>", "    <ExitScript>", "    </ExitScript>", "  </RunScript>", "  <Free>", "  </Free>",
              "  <CachedSupportDir>", "  </CachedSupportDir>", "</Brambleworks>"]
SKELETON_FULL = SKELETON_SCRIPT + ["    </CompileScript>", "    <BootStrap>", "    </BootStrap>",
                                   "    <qorv>"] + NORMAL_END


class Skip(Exception):
    """Raised by a case that cannot run here: reported as a failure, never passed over."""


class Bench:
    # The archive library always extracts; kept for cases that still ask.
    can_extract = True

    def __init__(self, build, source):
        self.build, self.source = build, source
        self.bin = os.path.join(build, "bin")
        self.mkpayload = os.path.join(source, "tools", "mkpayload.py")
        sys.path.insert(0, os.path.join(source, "tools"))
        import mkpayload  # noqa: E402
        self.mk = mkpayload
        self.temp = None
        self.pid = None
        self._logs = 0

    def begin_case(self, d):
        """A temporary folder of the case's own, empty: the setups' TEMP and TMP."""
        self.temp = os.path.join(d, "temp")
        os.makedirs(self.temp)
        self.pid = None

    def clear_support_dirs(self):
        for name in self.support_dirs():
            shutil.rmtree(os.path.join(self.temp, name), ignore_errors=True)

    def support_dirs(self):
        # Support folders are "zim" and a number.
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

    def windriver(self, *args, timeout=60):
        """windriver.exe on the windows of the setup now running (b.pid) only; a CompletedProcess."""
        expect(self.pid is not None, "windriver called while no setup runs")
        drv = os.path.join(self.bin, "windriver.exe")
        return subprocess.run(["wine", drv, "--pid", str(self.pid)] + list(args), capture_output=True, text=True,
                              timeout=timeout)

    def run(self, exe, args, env=None, box=None, during=None, timeout=60, cwd=None):
        """Runs the setup; with box, waits for a message box, returns its listing and clicks OK.

        during, when given, is called while the setup runs (with box: while the box is open);
        b.pid is the setup's process id meanwhile (b.windriver uses it)."""
        # runexit.exe reports the process id and the whole 32-bit exit code (the host sees only
        # its low 8 bits); it gives the setup the case's temporary folder.
        runexit = os.path.join(self.bin, "runexit.exe")
        proc = subprocess.Popen(["wine", runexit, "--temp", winpath(self.temp), exe] + args,
                                cwd=cwd or os.path.dirname(exe), env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        lines = []
        started = threading.Event()

        def read():
            for text in proc.stdout:
                lines.append(text)
                started.set()
            started.set()

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        try:
            expect(started.wait(60), "runexit did not start the setup")
            found = re.match(r"pid=(\d+)", lines[0] if lines else "")
            expect(found, "runexit gave no process id: %r" % lines)
            self.pid = int(found.group(1))
            listing = None
            if box:
                r = self.windriver("--class", "#32770", "--wait", "20000", "--list")
                listing = r.stdout
                if during:
                    during()
                self.windriver("--class", "#32770", "--wait", "5000", "--click", "OK")
            elif during:
                during()
            try:
                proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                raise AssertionError("setup did not end (a box left open?)")
            reader.join(10)
        finally:
            if proc.poll() is None:
                proc.kill()
            self.pid = None
        found = re.search(r"exit=(\d+)", "".join(lines))
        if not found:
            raise AssertionError("runexit gave no exit code (rc %d)" % proc.returncode)
        rc = int(found.group(1))
        if rc >= 1 << 31:
            rc -= 1 << 32
        return rc, listing

    def run_traced(self, exe, args, **kw):
        """run() with "/l=" naming a fresh log beside the setup; returns (exit code, trace, listing)."""
        self._logs += 1
        log = os.path.join(os.path.dirname(exe), "trace%d.log" % self._logs)
        rc, listing = self.run(exe, list(args) + ["/l=" + log], **kw)
        expect(os.path.exists(log), "no trace log written")
        return rc, read_log(log), listing


# Every wizard page's caption ends with the wizard-title suffix.
PAGE_SUFFIX = " - Brambleworks Wizard"


def page(title):
    """The caption a page designed with this title shows."""
    return title + PAGE_SUFFIX


def winpath(path):
    """The Windows form of a host path (drive Z: is the host's root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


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


def expect_normal_end(trace, what=""):
    """The run went through the script (the compile check passed) and ended normally."""
    expect(trace[:len(SKELETON_SCRIPT)] == SKELETON_SCRIPT, "%sstart of trace %r" % (what, trace))
    expect(trace[len(SKELETON_SCRIPT):len(SKELETON_SCRIPT) + 4] ==
           ["    </CompileScript>", "    <BootStrap>", "    </BootStrap>", "    <qorv>"], "%strace %r" % (what, trace))
    expect(trace[-len(NORMAL_END):] == NORMAL_END, "%send of trace %r" % (what, trace))


def expect_compile_failed(trace):
    """The compile check failed: the process ended at once, nothing after "<CompileScript>"."""
    expect(trace == SKELETON_SCRIPT, "trace %r" % trace)


def unescape(s):
    """A text field of windriver's --list or --read output, with its escapes undone."""
    out, i = "", 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out += {"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}.get(s[i + 1], s[i + 1])
            i += 2
        else:
            out += s[i]
            i += 1
    return out


def dialog_archive(b, d, pages):
    """setup.res holding each (name, text form, rule lines) page as a binary dialog file with its
    rule file (empty when there are no rules)."""
    res = os.path.join(d, "res_src")
    os.makedirs(res, exist_ok=True)
    for name, text, rules in pages:
        src = os.path.join(d, name + ".txt")
        open(src, "w", newline="\r\n").write(text)
        out = os.path.join(res, name + ".dfm")
        subprocess.run(["wine", os.path.join(b.bin, "dfmconv.exe"), "text2bin", src, out],
                       check=True, capture_output=True, timeout=60)
        open(out + ".zimf", "wb").write("".join(r + "\r\n" for r in rules).encode("latin-1"))
    subprocess.run(["7z", "a", "-bso0", "-bsp0", os.path.join(d, "setup.res"), "."], cwd=res, check=True)


def drive(b, find, *actions):
    """windriver on the running setup's window that find names, asked again when a call hangs;
    its output. An error exit fails the case."""
    r = None
    for attempt in range(3):
        try:
            r = b.windriver(*find, "--wait", "20000", *actions, timeout=30)
            break
        except subprocess.TimeoutExpired:
            r = None
    if r is None or r.returncode != 0:
        raise AssertionError("%r: windriver %s" % (actions, r and (r.returncode, r.stdout + r.stderr)))
    return r.stdout


def run_driven(b, exe, args, steps, timeout=120, env=None):
    """Runs the setup while steps() drives it; a step that fails ends the setup and fails the
    case. The exit code."""
    outcome = {}

    def during():
        try:
            steps()
        except AssertionError as e:
            outcome["err"] = str(e)
            subprocess.run(["wine", "taskkill", "/f", "/pid", str(b.pid)], capture_output=True, timeout=60)

    rc, _ = b.run(exe, args, during=during, timeout=timeout, env=env)
    expect("err" not in outcome, outcome.get("err"))
    return rc


def line(command, *params):
    return {"command": command, "params": list(params)}


def off(command, *params):
    """A disabled line."""
    d = line(command, *params)
    d["disabled"] = True
    return d


def cond(command, left, code, right, negate=""):
    return line(command, left, code, right, negate)


def exit_line(code):
    return line("Terminate with Exit Code", str(code))


def checks(table, first_code):
    """Lines that end with first_code + i at the first row i whose condition does not give the
    expected result. A row: (left, code, right, expected truth)."""
    out = []
    for i, (left, code, right, want) in enumerate(table):
        # The If holds when the row fails: negate the condition whose truth is expected.
        out += [cond("If", left, code, right, "TRUE" if want else ""), exit_line(first_code + i), line("End")]
    return out


def failed_row(rc, table, first_code):
    """The row of a checks() table that an exit code names, for messages."""
    return table[rc - first_code] if first_code <= rc < first_code + len(table) else None


def setup_with_script(b, d, script, **desc):
    """A setup in d running script, with a one-file resource archive."""
    desc["script"] = script
    exe = b.make_setup(d, desc)
    res_archive(d, {"readme.txt": "x"})
    return exe


def locks(*names):
    """Declares the shared state a case uses: cases holding one lock never run at once."""
    def mark(fn):
        fn.locks = tuple(names)
        return fn
    return mark


def collect():
    """Every case of every cases_*.py, as (FAMILY.NAME, function) in file order."""
    sys.path.insert(0, HERE)
    out, seen = [], set()
    me = sys.modules[__name__]
    for f in sorted(glob.glob(os.path.join(HERE, "cases_*.py"))):
        family = os.path.basename(f)[len("cases_"):-3]
        for item in __import__(os.path.basename(f)[:-3]).cases(me):
            name, fn = item if isinstance(item, tuple) else (item.__name__, item)
            for prefix in ("case_", family + "_"):
                if name.startswith(prefix):
                    name = name[len(prefix):]
            full = "%s.%s" % (family, name)
            if full in seen:
                raise SystemExit("two cases named %s" % full)
            seen.add(full)
            out.append((full, fn))
    return out


def run_case(b, name, fn):
    d = tempfile.mkdtemp(prefix="e2e_%s_" % name.replace(".", "_"))
    try:
        b.begin_case(d)
        fn(b, d)
        print("PASS %s" % name)
        return True
    except Skip as s:
        print("FAIL %s: cannot run here: %s" % (name, s))
    except Exception as e:  # a failed case must not stop the others
        print("FAIL %s: %s: %s" % (name, type(e).__name__, e))
    finally:
        sys.stdout.flush()
        shutil.rmtree(d, ignore_errors=True)
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build")
    ap.add_argument("--source")
    ap.add_argument("--list", action="store_true", help="print FAMILY.NAME and its locks, one case a line")
    ap.add_argument("--case", help="run this one case")
    ap.add_argument("-k", dest="only", help="run the cases whose name holds this text")
    a = ap.parse_args()
    # The runner module is imported by the case files; make both names one module.
    sys.modules.setdefault("run_e2e", sys.modules[__name__])
    cases = collect()
    if a.list:
        for name, fn in cases:
            print("%s\t%s" % (name, ",".join(getattr(fn, "locks", ()))))
        return 0
    if not a.build or not a.source:
        ap.error("--build and --source are needed to run cases")
    b = Bench(os.path.abspath(a.build), os.path.abspath(a.source))
    if a.case:
        chosen = [c for c in cases if c[0] == a.case]
        if not chosen:
            print("no case named %s" % a.case)
            return 2
        return 0 if run_case(b, *chosen[0]) else 1
    passed = failed = 0
    for name, fn in cases:
        if a.only and a.only not in name:
            continue
        if run_case(b, name, fn):
            passed += 1
        else:
            failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
