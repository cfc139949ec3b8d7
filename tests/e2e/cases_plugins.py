"""End-to-end cases of plug-in commands with the test plug-in DLL carried in the setup's
resources: its answer replaces the variables, its progress reaches the shown page, a cancel
through the page stops it, and failing answers leave the variables as they were. Loaded by
run_e2e.py."""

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

    return [case_answer_replaces_the_variables, case_failures_leave_the_variables,
            case_no_answer_with_abortonerror_fails,
            ("progress_and_cancel_goes_on", progress_and_cancel("FALSE")),
            ("progress_and_cancel_ends", progress_and_cancel("TRUE"))]
