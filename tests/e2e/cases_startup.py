"""End-to-end cases of the start-up: support folder, payload, resource archive, package copies,
the start-up failure exits (11, 13, 14, 15) with their boxes and trace, the engine messages
of the language file and the shell value of the executable.
Loaded by run_e2e.py."""

import json
import os
import shutil
import subprocess
import time


def cases(h):
    line, expect, read_log = h.line, h.expect, h.read_log

    def case_writer_matches_reader_sample(b, d):
        """The writer reproduces the bytes the C++ reader's test reads, and hand-made bytes."""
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
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 13, "exit %d" % rc)
        expect(trace == h.SKELETON_START, "trace %r" % trace)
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
        expect(read_log(lower) == h.SKELETON_PAYLOAD, "trace %r" % read_log(lower))
        expect(b.support_dirs() == ["zim1"], "support dirs %r" % b.support_dirs())
        expect(b.temp_leftovers() == [], "temporary files left: %r" % b.temp_leftovers())

    def case_corrupt_archive(b, d):
        exe = b.make_setup(d, {"script": []})
        open(os.path.join(d, "setup.res"), "wb").write(b"7z\xbc\xaf\x27\x1c junk" * 10)
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 15, "exit %d" % rc)
        expect(trace == h.SKELETON_PAYLOAD, "trace %r" % trace)
        expect(b.support_dirs() == ["zim1"], "support dirs %r" % b.support_dirs())

    def case_valid_setup(b, d):
        exe = b.make_setup(d, {"script": []})
        h.res_archive(d, {"readme.txt": "hello"})
        open(os.path.join(d, "setup.msi"), "wb").write(b"msi")
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 0, "exit %d" % rc)
        expect(trace == h.SKELETON_FULL, "trace %r" % trace)
        expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())
        expect(b.temp_leftovers() == [], "temporary files left: %r" % b.temp_leftovers())

    def case_script_does_not_compile(b, d):
        """A script that fails the compile check ends with 314 at once: nothing after
        "<CompileScript>" is traced and the support folder stays."""
        exe = b.make_setup(d, {"script": [line("End")]})
        h.res_archive(d, {"readme.txt": "hello"})
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 314, "exit %d" % rc)
        h.expect_compile_failed(trace)
        expect(b.support_dirs() == ["zim1"], "support folders: %r" % b.support_dirs())
        expect(os.listdir(os.path.join(b.temp, "zim1")) == ["readme.txt"],
               "support folder: %r" % os.listdir(os.path.join(b.temp, "zim1")))

    def case_resources_present_while_script_runs(b, d):
        """The resource archive is extracted whole, its folders kept, before the script runs.

        The script loops for ever; once the trace shows the statement loop, the support folder is
        read and the setup is ended from outside.
        """
        exe = b.make_setup(d, {"script": [line("Set Variable", "SPIN", ""), line("Repeat"), line("Comment", "spin"),
                                          line("Until", "$SPIN$", "0", "never", "")]})
        h.res_archive(d, {"readme.txt": "hello", "sub/deeper/b.txt": "deep"})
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
            subprocess.run(["wine", "taskkill", "/f", "/pid", str(b.pid)], capture_output=True, timeout=60)

        b.run(exe, ["/s", "/l=" + log], during=look)
        expect("trace" in found, "the statement loop was not reached: %r" %
               (read_log(log) if os.path.exists(log) else None))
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

    @h.locks("hkcr_applications_e2e_hostapp")
    def case_is_host_app(b, d):
        """The executable's own file name gets the shell value; its key is removed first so that
        only this run can have written it."""
        key = "HKCR\\Applications\\e2e_hostapp.exe"
        subprocess.run(["wine", "reg", "delete", key, "/f"], capture_output=True, timeout=60)
        before = subprocess.run(["wine", "reg", "query", key], capture_output=True, text=True, timeout=60)
        expect("IsHostApp" not in before.stdout, "the key could not be removed: %r" % before.stdout)
        rc, _ = b.run(b.make_setup(d, name="e2e_hostapp.exe"), ["/s"])
        expect(rc == 13, "exit %d" % rc)
        r = subprocess.run(["wine", "reg", "query", key, "/v", "IsHostApp"], capture_output=True, text=True,
                           timeout=60)
        expect("IsHostApp" in r.stdout and "REG_SZ" in r.stdout, "value missing: %r" % r.stdout)

    # ---- the exits of an exception

    def case_preload_failure_exit_11(b, d):
        """A dialog the archive does not hold fails the pre-load: an exception inside the guarded
        steps. The box shows engine message 5 and the error; the exit code is 11, the clean-up still
        runs (the support folder goes) and the trace ends with it."""
        script = [line("Display Dialog", "Missing", "RES", "TRUE", "", "", "FALSE")]
        exe = b.make_setup(d, {"script": script})
        h.res_archive(d, {"readme.txt": "x"})
        rc, listing = b.run(exe, [], box=True)
        expect(rc == 11, "exit %d" % rc)
        expect(listing and "Runtime error in install: " in listing, "box: %r" % listing)
        first = listing.splitlines()[0].split("\t")
        expect(first[1] == "#32770" and first[3] == "Brambleworks Wizard", "box window: %r" % first)
        expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())
        # Silent: no box, the same exit; the trace stops in the pre-load and closes with the clean-up.
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 11, "silent exit %d" % rc)
        expect(trace == h.SKELETON_PAYLOAD + ["    </ExtractArchive>", "    <ResourcePath>", "    </ResourcePath>",
                                              "    <Dialogs>", "  <CachedSupportDir>", "  </CachedSupportDir>",
                                              "</Brambleworks>"], "trace %r" % trace)
        expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())

    return [case_writer_matches_reader_sample, case_no_payload, case_support_folder_numbering,
            case_missing_archive, case_corrupt_archive, case_valid_setup, case_script_does_not_compile,
            case_resources_present_while_script_runs, case_box_no_payload, case_french_box, case_is_host_app,
            case_preload_failure_exit_11]
