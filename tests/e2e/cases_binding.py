"""End-to-end cases of control binding: a page with one control of every bindable kind shows
the variables given on the command line, windriver.exe changes each control, and after Next the
script finds every new value in its variable. Loaded by run_e2e.py."""

import os
import subprocess
import time

PAGE = r"""object Page: TPageForm
  Left = 0
  Top = 0
  Caption = 'Bound controls'
  ClientWidth = 520
  ClientHeight = 400
  Position = poScreenCenter
  object Title: TLabel
    Left = 8
    Top = 6
    Width = 300
    Height = 13
    Caption = 'Install $PRODUCT$ now'
  end
  object NameEdit: TEdit
    Left = 8
    Top = 26
    Width = 150
    Hint = '$FULLNAME$'
    TabOrder = 0
  end
  object SerialEdit: TMaskEdit
    Left = 170
    Top = 26
    Width = 150
    Hint = 'SERIAL'
    TabOrder = 1
  end
  object NotesMemo: TMemo
    Left = 8
    Top = 56
    Width = 200
    Height = 60
    Hint = 'NOTES'
    TabOrder = 2
  end
  object AgreeBox: TRzCheckBox
    Left = 220
    Top = 56
    Width = 120
    Height = 17
    Hint = 'AGREE'
    Caption = 'I agree'
    TabOrder = 3
  end
  object RadioA: TRzRadioButton
    Left = 220
    Top = 80
    Width = 100
    Height = 17
    Hint = 'OPTA'
    Caption = 'Option A'
    TabOrder = 4
  end
  object RadioB: TRzRadioButton
    Left = 330
    Top = 80
    Width = 100
    Height = 17
    Hint = 'OPTB'
    Caption = 'Option B'
    TabOrder = 5
  end
  object ColourList: TListBox
    Left = 8
    Top = 126
    Width = 120
    Height = 60
    Hint = 'COLOUR'
    Items.Strings = (
      'Red'
      'Green'
      'Blue')
    TabOrder = 6
  end
  object SizeCombo: TComboBox
    Left = 140
    Top = 126
    Width = 120
    Hint = 'SIZE'
    Style = csDropDownList
    Items.Strings = (
      'Small'
      'Medium'
      'Large')
    TabOrder = 7
  end
  object LevelBar: TTrackBar
    Left = 270
    Top = 126
    Width = 150
    Height = 30
    Hint = 'LEVEL'
    TabOrder = 8
  end
  object Features: TCheckListBox
    Left = 8
    Top = 196
    Width = 120
    Height = 60
    Hint = 'FEATURES'
    Items.Strings = (
      'Docs'
      'Samples'
      'Tools')
    TabOrder = 9
  end
  object Progress1: TProgressBar
    Left = 140
    Top = 196
    Width = 150
    Height = 16
    Tag = 1
    TabOrder = 10
  end
  object Status: TStaticText
    Left = 140
    Top = 220
    Width = 200
    Height = 16
    Tag = 1
    TabOrder = 11
  end
  object NextButton: TButton
    Left = 340
    Top = 360
    Caption = 'Next'
    Tag = 1
    TabOrder = 20
  end
  object CancelButton: TButton
    Left = 420
    Top = 360
    Caption = 'Cancel'
    Tag = 3
    TabOrder = 21
  end
end
"""

# Variables given on the command line: what each control shows first.
PRESET = [("PRODUCT", "Widget"), ("FULLNAME", "Widget User"), ("SERIAL", "AB"),
          ("NOTES", "first$NEWLINE$second"), ("AGREE", "TRUE"), ("OPTB", "TRUE"),
          ("COLOUR", "green"), ("SIZE", "LARGE"), ("LEVEL", "7"),
          ("FEATURES", "Docs$NEWLINE$Tools"), ("PROGRESS", "40"), ("PROGRESSTEXT", "Copying")]

# Control (found as the n-th child of the class whose listing matches), what --read shows,
# windriver's change, and the variable's value after Next.
CONTROLS = [
    # class, match on its text (or on its read state), shown text, shown state, action, variable, value
    ("Static", "Install Widget now", "Install Widget now", "", None, None, None),
    ("Edit", "Widget User", "Widget User", "", ("--set-text", "Ann"), "FULLNAME", "Ann"),
    ("Edit", "AB", "AB", "", ("--type", "99"), "SERIAL", "AB99"),
    ("Edit", "first\r\nsecond", "first\r\nsecond", "", ("--type", "\nthird"), "NOTES",
     "first$NEWLINE$second$NEWLINE$third"),
    ("Button", "I agree", "I agree", "checked", ("--check",), "AGREE", "FALSE"),
    ("Button", "Option B", "Option B", "checked", None, "OPTB", "FALSE"),
    ("Button", "Option A", "Option A", "unchecked", ("--check",), "OPTA", "TRUE"),
    ("ListBox", "Red=-|Green=s|Blue=-", "", "Red=-|Green=s|Blue=-", ("--select", "Blue"), "COLOUR",
     "Blue$NEWLINE$"),
    ("ComboBox", "Large", "Large", "2", ("--select", "Small"), "SIZE", "Small"),
    ("msctls_trackbar32", None, "", "7", ("--set-pos", "3"), "LEVEL", "3"),
    ("ListBox", "Docs=c|Samples=-|Tools=c", "", "Docs=c|Samples=-|Tools=c",
     ("--check-item", "Samples"), "FEATURES", "Docs$NEWLINE$Samples$NEWLINE$Tools$NEWLINE$"),
    ("msctls_progress32", None, "", "40", None, None, None),
    ("Static", "Copying", "Copying", "", None, None, None),
]


def cases(h):
    line, expect, unescape = h.line, h.expect, h.unescape

    windriver = h.drive

    def declare(names):
        """Lines that only the compile check reads: they declare the names and never run."""
        return ([line("If", "$NATIVE_ROLLBACK$", "0", "never", "")] +
                [line("Set Variable", n, "") for n in names] + [line("End")])

    def check_script(results):
        """Ends with 0 when every variable holds its value, else with the 1-based case number."""
        out = []
        for i, (var, value) in enumerate(results):
            out += [line("If", "$%s$" % var, "0", value, "TRUE"),
                    line("Terminate with Exit Code", str(i + 1)), line("End")]
        return out + [line("Terminate with Exit Code", "0")]

    def case_binding_every_control(b, d):
        """Each control shows its preset variable; windriver changes it; Next writes it back."""
        h.dialog_archive(b, d, [("Controls", PAGE, [])])
        results = [(c[5], c[6]) for c in CONTROLS if c[5]] + [("RES", "NEXT")]
        script = (declare([n for n, _ in PRESET] + ["OPTA"]) +
                  [line("Display Dialog", "Controls", "RES", "TRUE", "", "", "FALSE")] + check_script(results))
        exe = b.make_setup(d, {"script": script})
        artifacts = os.path.join(b.build, "artifacts")
        os.makedirs(artifacts, exist_ok=True)
        shot = os.path.join(artifacts, "binding-every-control.png")
        outcome = {}

        def steps():
            try:
                find = ["--title", h.page("Bound controls")]
                children = []
                for row in windriver(b, find, "--list").splitlines():
                    f = row.split("\t")
                    if f[0] == "child":
                        children.append((int(f[1]), f[3], unescape(f[5])))
                reads = {}
                for index, cls, text in children:
                    fields = windriver(b, find, "--read", "@%d" % index).rstrip("\n").split("\t")
                    reads[index] = (unescape(fields[2]), unescape(fields[3]) if len(fields) > 3 else "")
                targets = []
                for cls, match, shown_text, shown_state, action, var, value in CONTROLS:
                    found = [i for i, c, t in children if c.lower() == cls.lower() and
                             (match is None or t == match or reads[i][1] == match)]
                    expect(len(found) == 1, "%s %r: %d controls match in %r" % (cls, match, len(found), children))
                    i = found[0]
                    expect(reads[i] == (shown_text, shown_state),
                           "%s %r shows %r, not %r" % (cls, match, reads[i], (shown_text, shown_state)))
                    targets.append((i, action))
                windriver(b, find, "--screenshot", subprocess.run(
                    ["winepath", "-w", shot], capture_output=True, text=True).stdout.strip())
                for i, action in targets:
                    if action:
                        windriver(b, find, action[0], "@%d" % i, *action[1:])
                windriver(b, find, "--click", "Next")
            except AssertionError as e:
                outcome["err"] = str(e)
                b.windriver("--title", h.page("Bound controls"), "--click", "Next", timeout=30)

        args = ["%s=%s" % kv for kv in PRESET]
        rc, _ = b.run(exe, args, during=steps, timeout=120)
        expect("err" not in outcome, "%s (exit %d)" % (outcome.get("err"), rc))
        expect(rc == 0, "exit %d: %s" % (rc, results[rc - 1] if 0 < rc <= len(results) else "?"))
        expect(os.path.getsize(shot) > 0, "no screenshot")

    def case_cancel_asks(b, d):
        """Cancel asks first: No leaves the page up, Yes ends it with CANCEL and the flag set."""
        h.dialog_archive(b, d, [("Controls", PAGE, [])])
        script = declare(["QORV_IsCancelled"]) + [
                  line("Display Dialog", "Controls", "RES", "TRUE", "", "", "FALSE"),
                  line("If", "$RES$", "0", "CANCEL", "TRUE"), line("Terminate with Exit Code", "31"),
                  line("End"),
                  line("If", "$QORV_IsCancelled$", "0", "TRUE", "TRUE"), line("Terminate with Exit Code", "32"),
                  line("End"), line("Terminate with Exit Code", "30")]
        exe = b.make_setup(d, {"script": script})
        outcome = {}

        def steps():
            try:
                page = ["--title", h.page("Bound controls")]
                box = ["--class", "#32770"]
                windriver(b, page, "--click", "Cancel")
                listing = windriver(b, box, "--list")
                outcome["box"] = listing
                windriver(b, box, "--click", "No")
                time.sleep(1)  # the box goes; the page must still be there
                # The page is still up and answers: Cancel again, then Yes.
                windriver(b, page, "--click", "Cancel")
                windriver(b, box, "--click", "Yes")
            except AssertionError as e:
                outcome["err"] = str(e)

        try:
            rc, _ = b.run(exe, [], during=steps, timeout=120)
        except AssertionError as e:
            raise AssertionError("%s; driver: %s" % (e, outcome.get("err")))
        expect("err" not in outcome, "%s (exit %d)" % (outcome.get("err"), rc))
        expect("Are you sure you want to cancel?" in outcome.get("box", ""), "box: %r" % outcome.get("box"))
        expect(rc == 30, "exit %d" % rc)

    return [("binding_every_control", case_binding_every_control),
            ("binding_cancel_asks", case_cancel_asks)]
