"""End-to-end cases of dialog rule files: a page whose rule file enables, disables, shows and
hides controls and sets captions as windriver changes the controls, and a rule file whose rules
run themselves again. Loaded by run_e2e.py."""

import os
import subprocess

PAGE = r"""object Page: TPageForm
  Left = 0
  Top = 0
  Caption = 'Ruled page'
  ClientWidth = 420
  ClientHeight = 240
  Position = poScreenCenter
  object Title: TLabel
    Left = 8
    Top = 6
    Width = 300
    Height = 13
    Caption = 'Install $PRODUCT$ into $TARGETDIR$'
  end
  object AgreeBox: TRzCheckBox
    Left = 8
    Top = 30
    Width = 120
    Height = 17
    Hint = 'AGREE'
    Caption = 'I agree'
    TabOrder = 0
  end
  object DetailsBox: TRzCheckBox
    Left = 8
    Top = 56
    Width = 120
    Height = 17
    Hint = 'DETAILS'
    Caption = 'Show details'
    TabOrder = 1
  end
  object DetailsEdit: TEdit
    Left = 8
    Top = 82
    Width = 150
    Hint = 'DETAILTEXT'
    Text = 'detail'
    TabOrder = 2
  end
  object Status: TLabel
    Left = 8
    Top = 112
    Width = 300
    Height = 13
    Caption = 'unset'
  end
  object LoopEdit: TEdit
    Left = 8
    Top = 136
    Width = 150
    Hint = 'LOOP'
    TabOrder = 3
  end
  object NextButton: TButton
    Left = 240
    Top = 200
    Caption = 'Next'
    Tag = 1
    TabOrder = 20
  end
  object CancelButton: TButton
    Left = 320
    Top = 200
    Caption = 'Cancel'
    Tag = 3
    TabOrder = 21
  end
end
"""

RULES = [
    "IF (AgreeBox.Checked = True)  THEN  NextButton.Enabled := True;",
    "IF (AgreeBox.Checked <> True)  THEN  NextButton.Enabled := False;",
    "IF (DetailsBox.Checked = True)  THEN  DetailsEdit.Visible := True;",
    "IF (DetailsBox.Checked <> True)  THEN  DetailsEdit.Visible := False;",
    "IF (DetailsBox.Checked = True)  THEN  Status.Caption := Details shown;",
    "IF (DetailsBox.Checked <> True)  THEN  Status.Caption := Details hidden;",
    # The value is a reference: the Cancel button shows the edit's current text.
    "IF (DetailsBox.Checked = True)  THEN  CancelButton.Caption := DetailsEdit.Text;",
    "IF (DetailsBox.Checked <> True)  THEN  CancelButton.Caption := Cancel;",
    # Names that the page does not have are skipped; the rules after them still run.
    "IF (Ghost.Text = )  THEN  Phantom.Enabled := False;",
]

# A rule file whose every change runs it again (the edit's change event applies the rules).
LOOP_RULES = [
    "IF (LoopEdit.Text = ping)  THEN  LoopEdit.Text := pong;",
    "IF (LoopEdit.Text = pong)  THEN  LoopEdit.Text := ping;",
]


def cases(h):
    line, expect, unescape = h.line, h.expect, h.unescape

    def windriver(b, *args):
        return h.drive(b, ["--title", h.page("Ruled page")], *args)

    def make(d, b, rules):
        h.dialog_archive(b, d, [("Ruled", PAGE, rules)])
        script = ([line("If", "$NATIVE_ROLLBACK$", "0", "never", "")] +
                  [line("Set Variable", n, "") for n in ("PRODUCT", "AGREE", "DETAILS", "LOOP")] +
                  [line("End"),
                   line("Display Dialog", "Ruled", "RES", "TRUE", "", "", "FALSE"),
                   line("If", "$AGREE$", "0", "TRUE", "TRUE"), line("Terminate with Exit Code", "41"),
                   line("End"), line("Terminate with Exit Code", "40")])
        return b.make_setup(d, {"script": script})

    def controls(b):
        """Each child's (flags, text) by its role on the page."""
        rows = [r.split("\t") for r in windriver(b, "--hidden", "--list").splitlines()]
        kids = [(f[3], f[4], unescape(f[5])) for f in rows if f[0] == "child"]
        by = {}
        for cls, flags, text in kids:
            by.setdefault(cls.lower(), []).append((flags, text))
        buttons = {t.replace("&", ""): fl for fl, t in by.get("button", [])}
        edits = by.get("edit", [])
        statics = [t for _, t in by.get("static", [])]
        return buttons, edits, statics

    def case_rules_follow_the_controls(b, d):
        """Rules run before showing and after each change: Next waits for I agree, the details
        edit shows and hides with its box, captions change, a reference copies a text."""
        exe = make(d, b, RULES)
        outcome = {}
        # (action before looking, then what the page must show)
        steps_table = [
            (None, dict(next="v-", details="-e", status="Details hidden", cancel="Cancel")),
            ("Show details", dict(next="v-", details="ve", status="Details shown", cancel="detail")),
            ("Show details", dict(next="v-", details="-e", status="Details hidden", cancel="Cancel")),
            ("I agree", dict(next="ve", details="-e", status="Details hidden", cancel="Cancel")),
            ("I agree", dict(next="v-", details="-e", status="Details hidden", cancel="Cancel")),
            ("I agree", dict(next="ve", details="-e", status="Details hidden", cancel="Cancel")),
        ]

        def steps():
            try:
                for n, (action, want) in enumerate(steps_table):
                    if action:
                        windriver(b, "--check", action)
                    buttons, edits, statics = controls(b)
                    cancel = [t for t in buttons if t not in ("Next", "I agree", "Show details")]
                    seen = dict(next=buttons.get("Next"), details=edits[0][0] if edits else None,
                                status=next((s for s in statics if s.startswith("Details")), None),
                                cancel=cancel[0] if len(cancel) == 1 else cancel)
                    expect(seen == want, "step %d (%s): %r, not %r" % (n, action, seen, want))
                    expect("Install Widget into C:\\Ruled" in statics, "title: %r" % statics)
                windriver(b, "--click", "Next")
            except AssertionError as e:
                outcome["err"] = str(e)
                b.windriver("--title", h.page("Ruled page"), "--close", timeout=30)

        rc, log, _ = b.run_traced(exe, ["PRODUCT=Widget", "TARGETDIR=C:\\Ruled"], during=steps, timeout=120)
        expect("err" not in outcome, "%s (exit %d)" % (outcome.get("err"), rc))
        expect(rc == 40, "exit %d" % rc)
        expect(any("Ghost.Text" in l for l in log) and any("Phantom.Enabled" in l for l in log),
               "unknown names not traced: %r" % log[-20:])

    def case_rules_running_themselves_stop(b, d):
        """A rule file whose changes run it again stops at the nesting limit with a trace line;
        the page still answers."""
        exe = make(d, b, LOOP_RULES + RULES[:2])
        outcome = {}

        def steps():
            try:
                windriver(b, "--set-text", "%Edit:1", "ping")
                windriver(b, "--check", "I agree")
                windriver(b, "--click", "Next")
            except AssertionError as e:
                outcome["err"] = str(e)
                b.windriver("--title", h.page("Ruled page"), "--close", timeout=30)

        rc, log, _ = b.run_traced(exe, [], during=steps, timeout=120)
        expect("err" not in outcome, "%s (exit %d)" % (outcome.get("err"), rc))
        expect(rc == 40, "exit %d" % rc)
        expect(any("nested deeper than 8 levels" in l for l in log), "no nesting trace: %r" % log[-20:])

    def case_rules_bad_value_reported(b, d):
        """A rule value that the property cannot take, reached from a control event, is reported
        in a box; the page stays and goes on."""
        exe = make(d, b, RULES[:2] + ["IF (DetailsBox.Checked = True)  THEN  DetailsEdit.Enabled := Perhaps;"])
        outcome = {}

        def steps():
            try:
                r = b.windriver("--title", h.page("Ruled page"), "--wait", "20000", "--check", "Show details", timeout=30)
                # The check does not come back in time: its handler shows the box.
                outcome["check"] = (r.returncode, r.stderr)
                box = b.windriver("--class", "#32770", "--wait", "20000", "--list", timeout=30)
                outcome["box"] = box.stdout
                outcome["list"] = box.returncode
                b.windriver("--class", "#32770", "--wait", "5000", "--click", "OK", timeout=30)
                # Every later event runs the rule again while the box is ticked: untick it first.
                windriver(b, "--check", "Show details")
                windriver(b, "--check", "I agree")
                windriver(b, "--click", "Next")
            except (AssertionError, subprocess.TimeoutExpired) as e:
                outcome["err"] = str(e)
                b.windriver("--title", h.page("Ruled page"), "--close", timeout=30)

        try:
            rc, _ = b.run(exe, [], during=steps, timeout=120)
        except AssertionError as e:
            raise AssertionError("%s; driver: %r" % (e, outcome))
        expect("err" not in outcome, "%s (exit %d)" % (outcome.get("err"), rc))
        expect("Invalid property value 'Perhaps'" in outcome.get("box", ""), "box: %r" % outcome.get("box"))
        expect(rc == 40, "exit %d" % rc)

    return [("rules_follow_the_controls", case_rules_follow_the_controls),
            ("rules_bad_value_reported", case_rules_bad_value_reported),
            ("rules_running_themselves_stop", case_rules_running_themselves_stop)]
