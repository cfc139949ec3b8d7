"""End-to-end cases of the message and tray commands: every button set of "MessageBox" driven
through windriver with its answer checked by the exit code, a silent box that shows nothing,
and "System Tray" hiding the wizard's page and bringing it back. Loaded by run_e2e.py."""

import os
import subprocess

PAGE = r"""object Page: TPageForm
  Left = 0
  Top = 0
  Caption = 'Tray page'
  ClientWidth = 300
  ClientHeight = 120
  Position = poScreenCenter
end
"""


def cases(h):
    line, expect = h.line, h.expect

    def answered(answer):
        return [line("If", "$ANSWER$", "0", answer, "TRUE"), h.exit_line(1), line("End"), h.exit_line(0)]

    def drive(b, *args):
        r = b.windriver(*args, timeout=40)
        if r.returncode != 0:
            raise AssertionError("%r: windriver %s" % (args, (r.returncode, r.stdout + r.stderr)))
        return r.stdout

    def run_driven(b, exe, args, steps):
        return h.run_driven(b, exe, args, steps, timeout=90)

    def case_every_button_set(b, d):
        """Each button set shows its buttons; the one clicked is the answer."""
        table = [("0", "Ignore", "IGNORE"), ("1", "OK", "OK"), ("2", "Cancel", "CANCEL"),
                 ("3", "Retry", "RETRY"), ("4", "No", "NO"), ("5", "Yes", "YES")]
        for buttons, click, answer in table:
            folder = os.path.join(d, "buttons" + buttons)
            os.makedirs(folder)
            exe = h.setup_with_script(b, folder, [line("Set Variable", "ANSWER", ""),
                                             line("MessageBox", "Question", "Pick one", "1", buttons, "ANSWER")] +
                                      answered(answer))
            box = ["--class", "#32770", "--title", "Question", "--wait", "20000"]
            seen = {}

            def steps():
                seen["list"] = drive(b, *box, "--list")
                drive(b, *box, "--click", click)

            rc = run_driven(b, exe, [], steps)
            expect(rc == 0, "buttons %s, %s clicked: exit %d" % (buttons, click, rc))
            expect("Pick one" in seen["list"], "box %r" % seen["list"])

    def case_silent_box_shows_nothing(b, d):
        """A silent run shows no box and leaves the result variable as it was."""
        exe = h.setup_with_script(b, d, [line("Set Variable", "ANSWER", "before"),
                                         line("MessageBox", "Question", "Pick one", "1", "4", "ANSWER")] +
                                  answered("before"))
        rc, _ = b.run(exe, ["/s"], timeout=60)
        expect(rc == 0, "exit %d" % rc)

    def case_tray_hides_and_restores_the_page(b, d):
        """"System Tray" hides the shown page and brings it back; boxes in between tell when."""
        h.dialog_archive(b, d, [("Page", PAGE, [])])
        script = [line("Display Dialog", "Page", "RES", "FALSE", "", "", "FALSE"),
                  line("System Tray", "TRUE", "", "", ""),
                  line("MessageBox", "Hidden", "The page is in the tray", "0", "1", ""),
                  line("System Tray", "", "", "TRUE", ""),
                  line("MessageBox", "Back", "The page is back", "0", "1", ""),
                  line("System Tray", "", "", "", "TRUE"),
                  h.exit_line(0)]
        exe = b.make_setup(d, {"script": script})
        page = h.page("Tray page")
        seen = {}

        def visible():
            return b.windriver("--title", page, "--wait", "500", "--rect", timeout=40).returncode == 0

        def steps():
            drive(b, "--class", "#32770", "--title", "Hidden", "--wait", "20000", "--list")
            seen["hidden"] = not visible()
            seen["exists"] = b.windriver("--title", page, "--hidden", "--wait", "500", "--rect",
                                         timeout=40).returncode == 0
            drive(b, "--class", "#32770", "--title", "Hidden", "--click", "OK")
            drive(b, "--class", "#32770", "--title", "Back", "--wait", "20000", "--list")
            seen["back"] = visible()
            drive(b, "--class", "#32770", "--title", "Back", "--click", "OK")

        rc = run_driven(b, exe, [], steps)
        expect(rc == 0, "exit %d" % rc)
        expect(seen.get("hidden") and seen.get("exists"), "while in the tray: %r" % seen)
        expect(seen.get("back"), "after the restore: %r" % seen)

    return [case_every_button_set, case_silent_box_shows_nothing, case_tray_hides_and_restores_the_page]
