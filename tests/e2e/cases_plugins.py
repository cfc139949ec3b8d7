"""End-to-end cases of plug-in commands with the test plug-in DLL carried in the setup's
resources: its answer replaces the variables, its progress reaches the shown page, a cancel
through the page stops it, failing answers leave the variables as they were, and faults inside
the DLL count as its failure. In cache mode 3 a DLL missing from the setup's media is looked for
at the setup's sources and asked for. Loaded by run_e2e.py."""

import os
import shutil
import subprocess
import time

PAGE = r"""object Progress: TPageForm
  Left = 0
  Top = 0
  Caption = 'Installing'
  ClientWidth = 400
  ClientHeight = 160
  Position = poScreenCenter
  object Status: TStaticText
    Left = 10
    Top = 10
    Width = 380
    Height = 17
    Caption = 'Preparing'
    Tag = 1
  end
  object Bar: TProgressBar
    Left = 10
    Top = 40
    Width = 380
    Height = 17
    Tag = 1
  end
  object CancelButton: TButton
    Left = 310
    Top = 120
    Width = 75
    Height = 25
    Caption = 'Cancel'
    Tag = 3
  end
end
"""

COMMAND = "Greet Someone"
# The default product code: the file that marks a folder of the setup's sources.
MARKER = "{00000000-0000-0000-0000-000000000001}"


def cases(h):
    line, expect = h.line, h.expect

    def setup(b, d, script):
        res = os.path.join(d, "res_src")
        os.makedirs(res, exist_ok=True)
        shutil.copy(os.path.join(b.bin, "testplugin.dll"), os.path.join(res, "testplugin.dll"))
        h.dialog_archive(b, d, [("Progress", PAGE, [])])
        return b.make_setup(d, {"plugins": [COMMAND], "script": script})

    def plugin(mode):
        return line(COMMAND, mode, "C:\\build\\plugins\\testplugin.dll")

    def sources_setup(b, d, script):
        """A cache-mode-3 setup in d whose own data folder lacks the plug-in; a copy of its sources
        in d/src2, whose data folder holds the marker and Disk1\\testplugin.dll; d/empty holds
        neither."""
        data = os.path.join(d, "src2", "data")
        os.makedirs(os.path.join(data, "Disk1"))
        os.makedirs(os.path.join(d, "empty"))
        open(os.path.join(data, MARKER), "w").close()
        shutil.copy(os.path.join(b.bin, "testplugin.dll"), os.path.join(data, "Disk1", "testplugin.dll"))
        h.res_archive(d, {"readme.txt": "x"})
        # A title of its own: another case's Uninstall entry must not name these sources.
        return b.make_setup(d, {"plugins": [COMMAND], "script": script, "cache_mode": 3,
                                "title": "Plug-in Sources Case"})

    def media_plugin(mode):
        found = line(COMMAND, mode, "testplugin.dll")
        found["media"] = "Disk1\\"
        return found

    PLUGGED = [("$PLUGGED$", "0", "yes", True)]

    def plugged_script():
        return [line("Set Variable", "PLUGGED", ""), media_plugin("set")] + h.checks(PLUGGED, 1) + [h.exit_line(0)]

    def expect_exit(rc, table):
        expect(rc == 0, "exit %d: %s" % (rc, table[rc - 1] if 0 < rc <= len(table) else "?"))

    def case_answer_replaces_the_variables(b, d):
        """"set" changes one variable and adds one; the others come back as sent."""
        table = [("$GREETING$", "0", "changed", True), ("$PLUGGED$", "0", "yes", True),
                 ("$KEEP$", "0", "kept", True)]
        script = ([line("Set Variable", "GREETING", "hello"), line("Set Variable", "KEEP", "kept"),
                   line("Set Variable", "PLUGGED", ""), plugin("set")] +
                  h.checks(table, 1) + [h.exit_line(0)])
        rc, _ = b.run(setup(b, d, script), [])
        expect_exit(rc, table)

    def case_failures_leave_the_variables(b, d):
        """A failed call, an unusable length, no answer and a malformed one change nothing."""
        script = [line("Set Variable", "ABORTONERROR", "FALSE"), line("Set Variable", "KEEP", "kept")]
        for mode in ("fail", "huge", "empty", "odd"):
            script.append(plugin(mode))
        table = [("$KEEP$", "0", "kept", True)]
        script += h.checks(table, 1) + [h.exit_line(0)]
        rc, _ = b.run(setup(b, d, script), [])
        expect_exit(rc, table)

    def case_no_answer_with_abortonerror_fails(b, d):
        """No answer while ABORTONERROR is TRUE ends the run with the failure box."""
        script = [line("Set Variable", "ABORTONERROR", "TRUE"), plugin("empty"), h.exit_line(5)]
        rc, listing = b.run(setup(b, d, script), [], box=True)
        expect(listing and "General setup failure" in listing, "box: %r" % listing)
        expect(rc == 0, "exit %d" % rc)

    def progress_and_cancel(abort_on_error):
        """The plug-in's progress shows on the page; Cancel there stops it and "Setup
        cancelled" is shown once; the run goes on marked as aborted, or with ABORTONERROR
        ends there."""
        table = [("$STOPPED$", "0", "yes", True), ("$ABORTEDONERROR$", "0", "TRUE", True),
                 ("$QORV_IsCancelled$", "0", "TRUE", True)]
        # The compile check wants the cancel flag declared: a block that never runs does it.
        script = ([line("If", "$NATIVE_ROLLBACK$", "0", "never", ""),
                   line("Set Variable", "QORV_IsCancelled", ""), line("End"),
                   line("Set Variable", "STOPPED", ""), line("Set Variable", "ABORTONERROR", abort_on_error),
                   line("Display Dialog", "Progress", "RES", "FALSE", "", "", "FALSE"), plugin("progress")] +
                  h.checks(table, 1) + [h.exit_line(0 if abort_on_error == "FALSE" else 9)])

        def case(b, d):
            outcome = {}

            def drive(*args):
                r = b.windriver(*args, timeout=40)
                if r.returncode != 0:
                    raise AssertionError("%r: windriver %s" % (args, (r.returncode, r.stdout + r.stderr)))
                return r.stdout

            def steps():
                try:
                    page = ["--title", h.page("Installing"), "--wait", "20000"]
                    seen = ""
                    for _ in range(40):
                        seen = drive(*page, "--list")
                        if "step " in seen:
                            break
                        time.sleep(0.5)
                    outcome["status"] = seen
                    drive(*page, "--click", "Cancel")
                    drive("--class", "#32770", "--title-part", "Wizard", "--wait", "20000", "--click", "Yes")
                    outcome["box"] = drive("--class", "#32770", "--wait", "20000", "--list")
                    drive("--class", "#32770", "--wait", "5000", "--click", "OK")
                except AssertionError as e:
                    outcome["err"] = str(e)
                    subprocess.run(["wine", "taskkill", "/f", "/pid", str(b.pid)], capture_output=True, timeout=60)

            rc, _ = b.run(setup(b, d, script), [], during=steps, timeout=120)
            expect("err" not in outcome, outcome.get("err"))
            expect("step " in outcome.get("status", ""), "page showed %r" % outcome.get("status"))
            expect("Setup cancelled" in outcome.get("box", ""), "box: %r" % outcome.get("box"))
            if abort_on_error == "TRUE":
                expect(rc == 0, "exit %d: the run must end at the cancel" % rc)
            else:
                expect_exit(rc, table)
        return case

    def case_sources_named_on_the_command_line(b, d):
        """The "/p=" folder takes the place of the data folder that lacks the DLL; no chooser
        (silent, so a missed search ends at once)."""
        exe = sources_setup(b, d, plugged_script())
        rc, _ = b.run(exe, ["/s", "/p=" + h.winpath(os.path.join(d, "src2", "data"))])
        expect_exit(rc, PLUGGED)

    def case_sources_asked_for_until_the_marker_is_there(b, d):
        """The chooser asks for the sources; a folder without the marker asks again, the copy
        of the sources (its data folder holds the marker) is taken and the DLL found there."""
        exe = sources_setup(b, d, plugged_script())
        shown = []

        def steps():
            for folder in ("empty", "src2"):
                chooser = ["--class", "#32770"]
                shown.append(h.drive(b, chooser, "--list"))
                # The chooser's "/" node holds the host's folders, opened as the path goes.
                node = "\\".join(["Desktop", "/"] + os.path.abspath(os.path.join(d, folder)).strip("/").split("/"))
                # Under load the chooser may still be filling its tree: the node is looked for again.
                for attempt in range(3):
                    r = b.windriver(*chooser, "--wait", "20000", "--select", "%SysTreeView32:0", node,
                                    timeout=60)
                    if r.returncode != 2:
                        break
                    time.sleep(2)
                expect(r.returncode == 0, "%s not selected: %r" % (node, r.stdout + r.stderr))
                h.drive(b, chooser, "--click", "OK", "--wait-gone", "10000")

        rc = h.run_driven(b, exe, [], steps)
        expect(len(shown) == 2 and all("Please locate your original setup sources to continue operation" in s
                                       for s in shown), "choosers: %r" % shown)
        expect_exit(rc, PLUGGED)

    def case_silent_run_gives_up_on_missing_sources(b, d):
        """Silent, sources not found: no chooser and no box; the line is skipped and the run goes
        on, or with ABORTONERROR the run ends at the line."""
        for abort, want in (("FALSE", 7), ("TRUE", 0)):
            sub = os.path.join(d, "abort" + abort)
            os.makedirs(sub)
            script = [line("Set Variable", "ABORTONERROR", abort), line("Set Variable", "PLUGGED", ""),
                      media_plugin("set"), h.cond("If", "$PLUGGED$", "0", "yes"), h.exit_line(3), line("End"),
                      h.exit_line(7)]
            rc, _ = b.run(sources_setup(b, sub, script), ["/s"], timeout=30)
            expect(rc == want, "ABORTONERROR %s: exit %d, not %d" % (abort, rc, want))

    def case_faults_inside_the_plugin_are_its_failure(b, d):
        """An access violation or a raised exception in either call ends only that call: the
        variables stay as they were (a half-written answer is not taken) and the next line runs,
        a plug-in call after them included."""
        table = [("$KEEP$", "0", "kept", True), ("$HALF$", "0", "", True), ("$PLUGGED$", "0", "yes", True)]
        script = [line("Set Variable", "ABORTONERROR", "FALSE"), line("Set Variable", "KEEP", "kept"),
                  line("Set Variable", "HALF", ""), line("Set Variable", "PLUGGED", "")]
        for mode in ("fault", "raise", "throw", "fault2"):
            script.append(plugin(mode))
        script += [plugin("set")] + h.checks(table, 1) + [h.exit_line(0)]
        rc, _ = b.run(setup(b, d, script), [])
        expect_exit(rc, table)

    def case_fault_in_the_second_call_with_abortonerror_fails(b, d):
        """With ABORTONERROR a fault in the first call still hands the variables back (no box, the
        run goes on); one in the second call leaves no answer: "General setup failure" ends the
        run."""
        first = os.path.join(d, "first")
        os.makedirs(first)
        script = [line("Set Variable", "ABORTONERROR", "TRUE"), plugin("fault"), plugin("raise"), h.exit_line(6)]
        rc, _ = b.run(setup(b, first, script), [], timeout=30)
        expect(rc == 6, "first-call faults: exit %d" % rc)
        script = [line("Set Variable", "ABORTONERROR", "TRUE"), plugin("fault2"), h.exit_line(5)]
        rc, listing = b.run(setup(b, d, script), [], box=True)
        expect(listing and "General setup failure" in listing, "box: %r" % listing)
        expect(rc == 0, "exit %d" % rc)

    return [case_answer_replaces_the_variables, case_failures_leave_the_variables,
            case_no_answer_with_abortonerror_fails,
            ("progress_and_cancel_goes_on", progress_and_cancel("FALSE")),
            ("progress_and_cancel_ends", progress_and_cancel("TRUE")),
            case_sources_named_on_the_command_line, case_sources_asked_for_until_the_marker_is_there,
            case_silent_run_gives_up_on_missing_sources, case_faults_inside_the_plugin_are_its_failure,
            case_fault_in_the_second_call_with_abortonerror_fails]
