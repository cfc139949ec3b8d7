"""End-to-end cases of the run's predefined variables and of the command line: switches,
properties that override predefined values, the "/m=" and "/g=" paths and the program path.
Each value is checked with a condition that ends the run with 100 + the row on a mismatch.
Loaded by run_e2e.py."""

import os
import subprocess


def cases(h):
    line, expect, cond, exit_, checks = h.line, h.expect, h.cond, h.exit_line, h.checks
    setup = h.setup_with_script

    def winpath(path):
        return subprocess.run(["winepath", "-w", path], capture_output=True, text=True).stdout.strip()

    def case_predefined_variables(b, d):
        """The predefined variables of a run, each checked with a condition (exit 100 + row)."""
        log = os.path.join(d, "run.log")
        exe_w = winpath(os.path.join(d, "setup.exe"))
        exe_dir = exe_w[:exe_w.rfind("\\") + 1]
        temp_w = winpath(b.temp).rstrip("\\") + "\\"
        fixed = [("QORV_TIMEOUT", "10"), ("QORV_COMPRESS_INSTALLER_CACHE", "TRUE"),
                 ("QORV_DISABLE_ROLLBACK", "FALSE"), ("QORV_DISABLE_VISTA_RESTART_MANAGER", "FALSE"),
                 ("NATIVE_ENGINE", "FALSE"), ("NATIVE_LOGGING", ""), ("NATIVE_ROLLBACK", "TRUE"),
                 ("NATIVE_ERROR", "PROMPT"), ("NATIVE_OVERWRITE", "PROMPT"),
                 ("NATIVE_OVERWRITE_OLDER", "FALSE"), ("NATIVE_PROGRESS", "0"),
                 ("DELAYUNTIL_APPLYCHANGES", "FALSE"), ("IISHOST", "localhost"),
                 ("OVERRIDECACHE", ""), ("QORVLOGO", ""), ("SELECTED", "0"), ("WINDOWHANDLE", "0"),
                 ("PROGRESSTEXT", ""), ("PROGRESSMODE", ""), ("ABORT", "FALSE"), ("PROGRESS", "0"),
                 ("LASTERROR", ""), ("LICENSE", "FALSE"), ("COPYZEDEVEV", ""),
                 ("REBOOTCOMPUTER", "FALSE"), ("RUNAPP", "TRUE"), ("WIZARD", "NEXT"),
                 ("VERSION", "4.5.6"), ("SILENT", "TRUE"), ("CMDLINE", "/s /l=" + log.lower()),
                 ("REBOOTNOW", "OK"), ("SFXPATH", ""), ("SFXFILE", ""), ("GPOPATH", ""),
                 ("COMPLETE", "TRUE"), ("MINIMUM", "FALSE"), ("PERSONALIZED", "FALSE"),
                 ("MODIFY", "TRUE"), ("REPAIR", "FALSE"), ("REMOVE", "FALSE"),
                 ("TITLE", "Thistle Demo"), ("COMPANY", "Bramble Ltd"), ("ADVERTISE", "FALSE"),
                 ("ABORTONERROR", "TRUE"), ("ABORTEDONERROR", "FALSE"), ("SAVEDATA", "FALSE"),
                 # ALLUSERS follows the rights: the Wine user is an elevated administrator.
                 ("STARTMENU", "Thistle Demo"), ("ALLUSERS", "TRUE"), ("LANGUAGE", "")]
        table = [("$%s$" % n, "0", v, True) for n, v in fixed]
        table += [
            ("$LOGGED$", "0", log.lower(), True),                     # taken lower-cased
            ("$EXEFILE$", "4", exe_w, True),
            ("$EXEDIR$", "4", exe_dir, True),                          # trailing backslash
            ("$ROOTDIR$", "4", exe_dir, True),
            ("$SETUPPATH$", "0", "$EXEDIR$", True),                    # "$EXEDIR$", expanded
            ("$TEMPDIR$", "4", temp_w, True),
            ("$SUPPORTDIR$", "4", temp_w + "zim1\\", True),
            ("$MSIFILE$", "4", temp_w + "zim1\\setup.msi", True),
            ("$DATE$", "0", "", False), ("$TIME$", "0", "", False),
            ("$ENGINECACHE$", "1", "{11111111-2222-3333-4444-555555555555}\\", True),
            ("$UNINSTALLLINK$", "1", "{11111111-2222-3333-4444-555555555555}\\setup.exe", True),
            ("NEWLINE", "5", "", True), ("QORV_thMax", "5", "", True), ("$QORV_thMax$", "0", "100", True),
        ]
        # Names that the compile check does not declare itself must be declared by a line.
        names = sorted({left.strip("$") for left, _, _, _ in table})
        # "$NAME$" as the value keeps what the variable holds (the value is expanded first).
        script = [line("Set Variable", n, "$%s$" % n) for n in names] + checks(table, 100)
        # GLASS depends on the desktop: "TRUE" or "FALSE", nothing else.
        script += [cond("If", "$GLASS$", "0", "TRUE"), cond("Else If", "$GLASS$", "0", "FALSE"),
                   line("Else"), exit_(98), line("End"), exit_(1)]
        exe = b.make_setup(d, {"script": script, "title": "Thistle Demo", "publisher": "Bramble Ltd",
                               "version": "4.5.6",
                               "revision_code": "{11111111-2222-3333-4444-555555555555}"})
        h.res_archive(d, {"readme.txt": "x"})
        rc, _ = b.run(exe, ["/s", "/l=" + log])
        expect(rc == 1, "exit %d: row %r" % (rc, h.failed_row(rc, table, 100)))
        h.expect_normal_end(h.read_log(log))

    def case_sfx_and_gpo_paths(b, d):
        """/m= and /g= give SFXPATH, SFXFILE, GPOPATH (lower-cased) and SETUPPATH's choice."""
        base = [("$SFXPATH$", "0", "c:\\media\\", True), ("$SFXFILE$", "0", "pack.exe", True)]
        exe = setup(b, d, checks(base + [("$SETUPPATH$", "0", "c:\\media\\", True)], 100) + [exit_(1)])
        rc, trace, _ = b.run_traced(exe, ["/s", "/m=C:\\Media\\Pack.EXE"])
        expect(rc == 1, "sfx: exit %d" % rc)
        h.expect_normal_end(trace)
        gpo = os.path.join(d, "g")
        os.makedirs(gpo)
        exe = setup(b, gpo, checks(base + [("$GPOPATH$", "0", "d:\\gpo\\", True),
                                   ("$SETUPPATH$", "0", "d:\\gpo\\", True)], 100) + [exit_(1)])
        rc, trace, _ = b.run_traced(exe, ["/s", "/m=C:\\Media\\Pack.EXE", "/g=D:\\GPO\\x.msi"])
        expect(rc == 1, "gpo: exit %d" % rc)
        h.expect_normal_end(trace)

    def case_command_line_overrides(b, d):
        """Properties override predefined values; in silent mode the per-statement refresh keeps a
        value given on the command line, otherwise the refresh overwrites it."""
        script = [line("Comment", "a statement refreshes DATE first")]
        script += checks([("$TITLE$", "0", "Other", True), ("$ALLUSERS$", "0", "TRUE", True),
                          ("$QORV_TIMEOUT$", "0", "99", True)], 100)
        script += [cond("If", "$DATE$", "0", "frozen"), exit_(1), line("Else"), exit_(2), line("End")]
        exe = setup(b, d, script)
        args = ["TITLE=Other", "allusers=TRUE", "Qorv_Timeout=99", "DATE=frozen"]
        for mode, want in ((["/s"], 1), ([], 2)):
            rc, trace, _ = b.run_traced(exe, mode + args)
            expect(rc == want, "%r: exit %d, not %d" % (mode, rc, want))
            h.expect_normal_end(trace)

    # ---- command line

    def case_command_line_switches(b, d):
        """"/S" is silent, "/silent" is not, "/l=" is lower-cased, "=" stays in a value, and
        arguments beginning with "/" or "-" are never properties."""
        log = os.path.join(d, "Run.LOG")
        # Existence tests (code 5) need no declaration; a "Set Variable" would create the name.
        script = [line("Set Variable", "WANT", "$WANT$")]
        script += checks([("$TARGETDIR$", "0", "D:\\App=1", True), ("$LOGGED$", "0", log.lower(), True),
                          ("SLASH", "5", "", False), ("DASH", "5", "", False),
                          ("/SLASH", "5", "", False), ("-DASH", "5", "", False)], 100)
        script += [cond("If", "$SILENT$", "0", "$WANT$", "TRUE"), exit_(99), line("End"), exit_(1)]
        exe = setup(b, d, script)
        common = ["/l=" + log, "TargetDir=D:\\App=1", "/SLASH=1", "-DASH=2", ""]
        rc, _ = b.run(exe, ["/S"] + common + ["WANT=TRUE"])
        expect(rc == 1, "/S: exit %d" % rc)
        expect(os.path.exists(log.lower()) and not os.path.exists(log), "log files: %r" % os.listdir(d))
        h.expect_normal_end(h.read_log(log.lower()))
        rc, _ = b.run(exe, ["-qn"] + common + ["WANT=TRUE"])
        expect(rc == 1, "-qn: exit %d" % rc)
        rc, _ = b.run(exe, ["/silent"] + common + ["WANT=FALSE"])
        expect(rc == 1, "/silent: exit %d" % rc)

    def case_quoted_program_path(b, d):
        """A quoted program path (here with a blank) is cut off whole: CMDLINE is the rest."""
        folder = os.path.join(d, "with blank")
        os.makedirs(folder)
        script = [line("Set Variable", "WANT", "")]
        script += [cond("If", "$CMDLINE$", "0", "/s WANT=/s"), exit_(1), line("End"), exit_(2)]
        exe = setup(b, folder, script)
        rc, _ = b.run(exe, ["/s", "WANT=/s"])  # Wine quotes an argument that holds a blank
        expect(rc == 1, "quoted: exit %d" % rc)
        # Unquoted, without a blank in the path.
        exe = setup(b, d, script)
        rc, _ = b.run(exe, ["/s", "WANT=/s"])
        expect(rc == 1, "unquoted: exit %d" % rc)

    return [case_predefined_variables, case_sfx_and_gpo_paths, case_command_line_overrides,
            case_command_line_switches, case_quoted_program_path]
