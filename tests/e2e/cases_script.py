"""End-to-end cases of the interpreter through setup.exe: skipped and unknown lines, exit codes,
the run-time error box, predefined variables, command-line properties, blocks, loops and jumps.

Nothing in the engine can change a variable at run time yet except "Display Dialog" (its result
variable) and the command line, so branches are observed through exit codes, and loops that must
run more than once change their variable with a silent "Display Dialog". Loaded by run_e2e.py."""

import os
import subprocess


def cases(h):
    line, expect = h.line, h.expect

    def off(command, *params):
        d = line(command, *params)
        d["disabled"] = True
        return d

    def cond(command, left, code, right, negate=""):
        return line(command, left, code, right, negate)

    def exit_(code):
        return line("Terminate with Exit Code", str(code))

    def setup(b, d, script, **desc):
        desc["script"] = script
        exe = b.make_setup(d, desc)
        h.res_archive(d, {"readme.txt": "x"})
        return exe

    def checks(table, first_code):
        """Lines that end with first_code + i at the first row i whose condition does not give the
        expected result. A row: (left, code, right, expected truth)."""
        out = []
        for i, (left, code, right, want) in enumerate(table):
            # The If holds when the row fails: negate the condition whose truth is expected.
            out += [cond("If", left, code, right, "TRUE" if want else ""), exit_(first_code + i),
                    line("End")]
        return out

    def winpath(path):
        return subprocess.run(["winepath", "-w", path], capture_output=True, text=True).stdout.strip()

    def need_extract(b):
        if not b.can_extract:
            raise h.Skip("the archive library of this build extracts nothing yet")

    def with_page(d, name="Page"):
        """Resource archive holding one dialog, so that "Display Dialog" lines can run."""
        import cases_dialogs
        cases_dialogs.archive(d, cases_dialogs.pages(name))

    def dialog(name, var):
        return line("Display Dialog", name, var, "TRUE", "", "", "FALSE")

    # ---- statement loop

    def case_skipped_and_unknown_lines(b, d):
        """Disabled and "Ignore" lines never run, unknown names (with case) do nothing."""
        exe = setup(b, d, [off("Terminate with Exit Code", "7"),
                           line("Ignore", "Terminate with Exit Code", "8"),
                           line("No Such Command", "9"),
                           line("terminate install"),
                           line("Label", "here"),
                           line("Comment", "x"),
                           exit_(5),
                           exit_(6)])
        rc, _ = b.run(exe, ["/s"])
        expect(rc == 5, "exit %d" % rc)
        expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())

    def case_only_disabled_lines(b, d):
        log = os.path.join(d, "run.log")
        exe = setup(b, d, [off("Terminate with Exit Code", "3"), off("Terminate Install")])
        rc, _ = b.run(exe, ["/s", "/l=" + log])
        expect(rc == 0, "exit %d" % rc)
        expect(h.read_log(log) == h.SKELETON_FULL, "trace %r" % h.read_log(log))

    def runtime_error_script():
        # The last line reads a parameter that its list does not hold: a list-index error at
        # run time (the compile check does not look at this command's parameters).
        return [dict(line("Comment", "first"), source="main.zim*10"),
                dict(line("Terminate with Exit Code"), source="main.zim*11")]

    def case_runtime_error_box(b, d):
        """The box names the source file (without extension) and the stored line number + 1."""
        exe = setup(b, d, runtime_error_script())
        rc, listing = b.run(exe, [], box=True)
        expect(listing and "Runtime error in setup script:" in listing, "box: %r" % listing)
        expect("Source File: main" in listing and "main.zim" not in listing, "box: %r" % listing)
        expect("Line Number: 12" in listing, "box: %r" % listing)
        expect(rc == 0, "exit %d" % rc)
        expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())
        expect(b.temp_leftovers() == [], "temporary files left: %r" % b.temp_leftovers())

    def case_runtime_error_silent(b, d):
        """Silent: no box, the run still ends and tidies; the interpreter's closing tags are
        missing, the start-up skeleton's are not."""
        log = os.path.join(d, "run.log")
        exe = setup(b, d, runtime_error_script())
        rc, _ = b.run(exe, ["/s", "/l=" + log])
        expect(rc == 0, "exit %d" % rc)
        trace = h.read_log(log)
        expect("    <qorv>" in trace and "    </qorv>" not in trace and "    <ExitScript>" not in trace,
               "trace %r" % trace)
        expect(trace[-1] == "</Brambleworks>", "trace %r" % trace)
        expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())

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
        script = [line("Set Variable", n, "") for n in names] + checks(table, 100)
        # GLASS depends on the desktop: "TRUE" or "FALSE", nothing else.
        script += [cond("If", "$GLASS$", "0", "TRUE"), cond("Else If", "$GLASS$", "0", "FALSE"),
                   line("Else"), exit_(98), line("End"), exit_(1)]
        exe = b.make_setup(d, {"script": script, "title": "Thistle Demo", "publisher": "Bramble Ltd",
                               "version": "4.5.6",
                               "revision_code": "{11111111-2222-3333-4444-555555555555}"})
        h.res_archive(d, {"readme.txt": "x"})
        rc, _ = b.run(exe, ["/s", "/l=" + log])
        expect(rc == 1, "exit %d: row %r" % (rc, table[rc - 100] if 100 <= rc < 100 + len(table) else None))

    def case_sfx_and_gpo_paths(b, d):
        """/m= and /g= give SFXPATH, SFXFILE, GPOPATH (lower-cased) and SETUPPATH's choice."""
        base = [("$SFXPATH$", "0", "c:\\media\\", True), ("$SFXFILE$", "0", "pack.exe", True)]
        exe = setup(b, d, checks(base + [("$SETUPPATH$", "0", "c:\\media\\", True)], 100) + [exit_(1)])
        rc, _ = b.run(exe, ["/s", "/m=C:\\Media\\Pack.EXE"])
        expect(rc == 1, "sfx: exit %d" % rc)
        gpo = os.path.join(d, "g")
        os.makedirs(gpo)
        exe = setup(b, gpo, checks(base + [("$GPOPATH$", "0", "d:\\gpo\\", True),
                                   ("$SETUPPATH$", "0", "d:\\gpo\\", True)], 100) + [exit_(1)])
        rc, _ = b.run(exe, ["/s", "/m=C:\\Media\\Pack.EXE", "/g=D:\\GPO\\x.msi"])
        expect(rc == 1, "gpo: exit %d" % rc)

    def case_command_line_overrides(b, d):
        """Properties override predefined values; in silent mode the per-statement refresh keeps a
        value given on the command line, otherwise the refresh overwrites it."""
        script = [line("Comment", "a statement refreshes DATE first")]
        script += checks([("$TITLE$", "0", "Other", True), ("$ALLUSERS$", "0", "TRUE", True),
                          ("$QORV_TIMEOUT$", "0", "99", True)], 100)
        script += [cond("If", "$DATE$", "0", "frozen"), exit_(1), line("Else"), exit_(2), line("End")]
        exe = setup(b, d, script)
        args = ["TITLE=Other", "allusers=TRUE", "Qorv_Timeout=99", "DATE=frozen"]
        rc, _ = b.run(exe, ["/s"] + args)
        expect(rc == 1, "silent: exit %d" % rc)
        rc, _ = b.run(exe, args)
        expect(rc == 2, "not silent: exit %d" % rc)

    # ---- command line

    def case_command_line_switches(b, d):
        """"/S" is silent, "/silent" is not, "/l=" is lower-cased, "=" stays in a value, and
        arguments beginning with "/" or "-" are never properties."""
        log = os.path.join(d, "Run.LOG")
        script = [line("Set Variable", "SLASH", ""), line("Set Variable", "DASH", ""),
                  line("Set Variable", "WANT", "")]
        script += checks([("$TARGETDIR$", "0", "D:\\App=1", True), ("$LOGGED$", "0", log.lower(), True),
                          ("SLASH", "5", "", False), ("DASH", "5", "", False),
                          ("/SLASH", "5", "", False), ("-DASH", "5", "", False)], 100)
        script += [cond("If", "$SILENT$", "0", "$WANT$", "TRUE"), exit_(99), line("End"), exit_(1)]
        exe = setup(b, d, script)
        common = ["/l=" + log, "TargetDir=D:\\App=1", "/SLASH=1", "-DASH=2", ""]
        rc, _ = b.run(exe, ["/S"] + common + ["WANT=TRUE"])
        expect(rc == 1, "/S: exit %d" % rc)
        expect(os.path.exists(log.lower()) and not os.path.exists(log), "log files: %r" % os.listdir(d))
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

    # ---- blocks, conditions, loops, jumps

    def case_nested_blocks_skipped_whole(b, d):
        """A false branch with a nested If/Else/End and a disabled End is skipped whole."""
        exe = setup(b, d, [
            line("Set Variable", "A", ""),
            cond("If", "$A$", "0", "x"),
            cond("If", "$A$", "0", ""), exit_(11), line("Else"), exit_(12), line("End"),
            off("End"),
            exit_(13),
            cond("Else If", "$A$", "0", ""),
            cond("If", "$A$", "0", "y"), exit_(14), off("Else"), exit_(15), line("End"),
            off("End"), off("Wend"),
            exit_(20),
            line("Else"), exit_(16),
            line("End"), exit_(17)])
        rc, _ = b.run(exe, ["/s"])
        expect(rc == 20, "exit %d" % rc)

    def case_condition_codes(b, d):
        """Condition codes on numbers and texts, with the negation parameter (exit 100 + row)."""
        values = {"N12": "12", "N007": "007", "N10": "10", "TA12": "a12", "TABC": "abc",
                  "THW": "HelloWorld", "V110": "1.10", "V2": "2", "TB": "b", "NEG": "-3"}
        table = [
            ("$TABC$", "0", "abc", True), ("$TABC$", "0", "ABC", False), ("$N007$", "0", "7", True),
            ("$N12$", "1", "2", False), ("$TA12$", "1", "2", True), ("$TABC$", "1", "B", False),
            ("$N10$", "2", "9", True), ("$N10$", "2", "9x", False), ("$TB$", "2", "a", True),
            ("$NEG$", "2", "-4", True), ("$N12$", "2", "12", False),
            ("$THW$", "3", "WORLD", True), ("$THW$", "3", "planet", False), ("$N12$", "3", "012", True),
            ("$TABC$", "4", "ABC", True), ("$TABC$", "4", "ABD", False),
            ("N12", "5", "", True), ("MISSING", "5", "", False),
            ("$V110$", "6", "1.9", True), ("$V2$", "6", "2.0.0.0", False), ("$V110$", "6", "1.10.0.1", False),
            ("$TABC$", "7", "abc", False), ("$TABC$", "", "abc", False),
            ("N12", "0", "12", True),           # a plain name on the left
            ("$N12$", "0", "$N12$", True),       # references on the right are expanded
            ("$TABC$", "0", "a$TB$c", True), ("$TABC$", "0", "ab$MISSING$c", False),
        ]
        script = [line("Set Variable", n, "") for n in values] + checks(table, 100) + [exit_(1)]
        exe = setup(b, d, script)
        rc, _ = b.run(exe, ["/s"] + ["%s=%s" % kv for kv in values.items()])
        expect(rc == 1, "exit %d: row %r" % (rc, table[rc - 100] if 100 <= rc < 100 + len(table) else None))

    def case_while_break(b, d):
        """A While whose condition stays true is left by Break (from inside an If); a false While
        never runs its body; the line after Wend runs next."""
        exe = setup(b, d, [
            line("Set Variable", "X", ""),
            cond("While", "$X$", "0", "never"), exit_(31), line("Wend"),
            cond("While", "$X$", "0", ""),
            cond("If", "$X$", "0", ""), line("Break"), line("End"),
            exit_(32),
            line("Wend"),
            exit_(30)])
        rc, _ = b.run(exe, ["/s"])
        expect(rc == 30, "exit %d" % rc)

    def case_repeat_continue_break(b, d):
        """Repeat: the first pass changes PASS (silent dialog) and continues; the second breaks."""
        need_extract(b)
        exe = b.make_setup(d, {"script": [
            line("Set Variable", "PASS", ""), line("Set Variable", "X", ""),
            line("Repeat"),
            cond("If", "$PASS$", "0", "NEXT"), line("Break"), line("End"),
            dialog("Page", "PASS"),
            line("Continue"),
            exit_(41),
            cond("Until", "$X$", "0", "never"),
            exit_(40)]})
        with_page(d)
        rc, _ = b.run(exe, ["/s"])
        expect(rc == 40, "exit %d" % rc)

    def case_while_continue_retests_nothing(b, d):
        """Continue in a While restarts the body without re-testing; Wend re-tests and ends."""
        need_extract(b)
        exe = b.make_setup(d, {"script": [
            line("Set Variable", "PASS", ""), line("Set Variable", "SEEN", ""),
            cond("While", "$PASS$", "0", ""),
            # Second pass (after Continue): the While was not re-tested, so the body runs with
            # PASS already "NEXT"; a Wend then re-tests and leaves.
            cond("If", "$PASS$", "0", "NEXT"), exit_(50), line("End"),
            dialog("Page", "PASS"),
            line("Continue"),
            line("Wend"),
            exit_(51)]})
        with_page(d)
        rc, _ = b.run(exe, ["/s"])
        expect(rc == 50, "exit %d" % rc)

    def case_goto_loop_and_out_of_block(b, d):
        """A GoTo loop runs twice (a dialog changes its variable) and a GoTo leaves a While and an
        If; blocks after the label work normally (the If state was reset)."""
        need_extract(b)
        exe = b.make_setup(d, {"script": [
            line("Set Variable", "PASS", ""), line("Set Variable", "X", ""),
            line("Label", "top"),
            cond("While", "$X$", "0", ""),
            cond("If", "$PASS$", "0", "NEXT"), line("GoTo Label", "OUT"), line("End"),
            dialog("Page", "PASS"),
            line("GoTo Label", "Top"),
            line("Wend"),
            exit_(61),
            line("Label", "out"),
            cond("If", "$X$", "0", "z"), exit_(62), line("Else"), exit_(60), line("End"),
            exit_(63)]})
        with_page(d)
        rc, _ = b.run(exe, ["/s"])
        expect(rc == 60, "exit %d" % rc)

    return [("script_skipped_and_unknown_lines", case_skipped_and_unknown_lines),
            ("script_only_disabled_lines", case_only_disabled_lines),
            ("script_runtime_error_box", case_runtime_error_box),
            ("script_runtime_error_silent", case_runtime_error_silent),
            ("script_predefined_variables", case_predefined_variables),
            ("script_sfx_and_gpo_paths", case_sfx_and_gpo_paths),
            ("script_command_line_overrides", case_command_line_overrides),
            ("script_command_line_switches", case_command_line_switches),
            ("script_quoted_program_path", case_quoted_program_path),
            ("script_nested_blocks_skipped_whole", case_nested_blocks_skipped_whole),
            ("script_condition_codes", case_condition_codes),
            ("script_while_break", case_while_break),
            ("script_repeat_continue_break", case_repeat_continue_break),
            ("script_while_continue", case_while_continue_retests_nothing),
            ("script_goto_loop_and_out_of_block", case_goto_loop_and_out_of_block)]
