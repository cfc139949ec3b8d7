"""End-to-end cases of the statement loop and control flow through setup.exe: skipped and
unknown lines, the run-time error box, If/Else If/Else, nested blocks, condition codes, loops
and jumps.

Branches are observed through exit codes; loops that must run more than once change their
variable with a silent "Display Dialog". Loaded by run_e2e.py."""

import os


def cases(h):
    line, expect, off, cond, exit_ = h.line, h.expect, h.off, h.cond, h.exit_line
    setup = h.setup_with_script

    def with_page(d, name="Page"):
        """Resource archive holding one dialog, so that "Display Dialog" lines can run."""
        import cases_dialogs
        cases_dialogs.archive(d, cases_dialogs.pages(name))

    def dialog(name, var):
        return line("Display Dialog", name, var, "TRUE", "", "", "FALSE")

    def ends(b, exe, args, want):
        """Runs exe traced; the exit code is want and the run ended normally."""
        rc, trace, _ = b.run_traced(exe, args)
        expect(rc == want, "%r: exit %d, not %d" % (args, rc, want))
        h.expect_normal_end(trace, "%r: " % (args,))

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
        ends(b, exe, ["/s"], 5)
        expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())

    def case_only_disabled_lines(b, d):
        exe = setup(b, d, [off("Terminate with Exit Code", "3"), off("Terminate Install")])
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 0, "exit %d" % rc)
        expect(trace == h.SKELETON_FULL, "trace %r" % trace)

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
        exe = setup(b, d, runtime_error_script())
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 0, "exit %d" % rc)
        expect(trace == h.SKELETON_FULL[:-len(h.NORMAL_END)] + h.NORMAL_END[3:], "trace %r" % trace)
        expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())

    # ---- blocks, conditions, loops, jumps

    def case_branches(b, d):
        """Exactly one branch runs, chosen by a property given on the command line."""
        exe = setup(b, d, [
            line("Set Variable", "FLAVOUR", ""),
            cond("If", "$FLAVOUR$", "0", "a"), exit_(1),
            cond("Else If", "$FLAVOUR$", "0", "b"), exit_(2),
            line("Else"), exit_(3),
            line("End"), exit_(9)])
        for flavour, want in (("a", 1), ("b", 2), ("c", 3)):
            ends(b, exe, ["/s", "FLAVOUR=" + flavour], want)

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
        ends(b, exe, ["/s"], 20)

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
        script = [line("Set Variable", n, "") for n in values] + h.checks(table, 100) + [exit_(1)]
        exe = setup(b, d, script)
        rc, trace, _ = b.run_traced(exe, ["/s"] + ["%s=%s" % kv for kv in values.items()])
        expect(rc == 1, "exit %d: row %r" % (rc, h.failed_row(rc, table, 100)))
        h.expect_normal_end(trace)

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
        ends(b, exe, ["/s"], 30)

    def case_repeat_continue_break(b, d):
        """Repeat: the first pass changes PASS (silent dialog) and continues; the second breaks."""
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
        ends(b, exe, ["/s"], 40)

    def case_while_continue(b, d):
        """Continue in a While restarts the body without re-testing; Wend re-tests and ends."""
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
        ends(b, exe, ["/s"], 50)

    def case_goto_loop_and_out_of_block(b, d):
        """A GoTo loop runs twice (a dialog changes its variable) and a GoTo leaves a While and an
        If; blocks after the label work normally (the If state was reset)."""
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
        ends(b, exe, ["/s"], 60)

    return [case_skipped_and_unknown_lines, case_only_disabled_lines, case_runtime_error_box,
            case_runtime_error_silent, case_branches, case_nested_blocks_skipped_whole, case_condition_codes,
            case_while_break, case_repeat_continue_break, case_while_continue, case_goto_loop_and_out_of_block]
