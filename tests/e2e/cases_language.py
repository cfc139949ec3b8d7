"""End-to-end cases of the run's language: the language form offers the setup's translations,
the chosen one translates script texts and page captions, LANGUAGE on the command line needs
no form, a Cancel ends the setup as cancelled, and the engine's own texts follow the language.
Loaded by run_e2e.py."""

import os
import subprocess
import uuid

PAGE = r"""object Welcome: TPageForm
  Left = 0
  Top = 0
  Caption = 'Welcome'
  ClientWidth = 360
  ClientHeight = 200
  Position = poScreenCenter
  object NextButton: TButton
    Left = 270
    Top = 160
    Width = 75
    Height = 25
    Caption = 'Next'
    Tag = 1
  end
end
"""

GREETING_KEY = "{6D1A3C55-0A4B-4C1E-9E77-0F0B1C2D3E4F}"

# Row k of every table describes one text: the greeting of the script line, then the page's
# own caption.
TABLES = {
    "translations.Map": ["", "Welcome.dfm"],
    "Demo.mtx": [GREETING_KEY, "Welcome.dfm"],
    "translations.Original": ["Hello", "Welcome"],
    "translations.English": ["Hello", "Welcome"],
    "translations.French": ["Bonjour", "Bienvenue"],
    "translations.German": ["Hallo", "Willkommen"],
}

FORM = "Select Setup Language"


def cases(h):
    line, expect = h.line, h.expect

    def script():
        return [dict(line("Set Variable", "G", "Hello"), key=GREETING_KEY),
                line("Display Dialog", "Welcome", "RES", "TRUE", "", "", "FALSE"),
                line("If", "$G$", "0", "Bonjour", ""), line("Terminate with Exit Code", "21"), line("End"),
                line("If", "$G$", "0", "Hallo", ""), line("Terminate with Exit Code", "22"), line("End"),
                line("If", "$G$", "0", "Hello", ""), line("Terminate with Exit Code", "23"), line("End"),
                line("Terminate with Exit Code", "29")]

    def setup(b, d, extra=None, body=None):
        res = os.path.join(d, "res_src")
        os.makedirs(res, exist_ok=True)
        for name, rows in dict(TABLES, **(extra or {})).items():
            open(os.path.join(res, name), "w", newline="").write("".join(r + "\r\n" for r in rows))
        h.dialog_archive(b, d, [("Welcome", PAGE, [])])
        return b.make_setup(d, {"title": "Demo", "ask_language": True, "default_language": "English",
                                "script": body or script()})

    def drive(b, *args):
        r = b.windriver(*args, timeout=40)
        if r.returncode != 0:
            raise AssertionError("%r: windriver %s" % (args, (r.returncode, r.stdout + r.stderr)))
        return r.stdout

    def run_driven(b, exe, args, steps):
        return h.run_driven(b, exe, args, steps, timeout=120)

    def case_form_chooses_the_language(b, d):
        """The form offers every translation with the user's language preselected; French
        translates the script's text and the page's caption."""
        exe = setup(b, d)
        shot = os.path.join(b.build, "artifacts", "language-french-page.png")
        os.makedirs(os.path.dirname(shot), exist_ok=True)

        def steps():
            listing = drive(b, "--title", FORM, "--wait", "20000", "--list")
            combo = [f for f in (r.split("\t") for r in listing.splitlines())
                     if f[0] == "child" and f[3] == "ComboBox"]
            expect(len(combo) == 1 and combo[0][5] == "English", "form: %r" % listing)
            expect("Please select the language to use during the installation:" in listing, listing)
            drive(b, "--title", FORM, "--select", "%ComboBox:0", "French", "--click", "OK")
            page = ["--title", h.page("Bienvenue"), "--wait", "20000"]
            # Out of the screen's centre, where other cases' windows appear.
            drive(b, *page, "--move", "30", "420", "--screenshot",
                  subprocess.run(["winepath", "-w", shot], capture_output=True, text=True).stdout.strip())
            drive(b, *page, "--click", "Next")

        rc = run_driven(b, exe, [], steps)
        expect(rc == 21, "exit %d" % rc)
        expect(os.path.getsize(shot) > 0, "no picture of the French page")

    def case_cancel_is_a_cancelled_setup(b, d):
        """Cancel on the form ends the setup before its first line, with 1602."""
        exe = setup(b, d)
        rc = run_driven(b, exe, [], lambda: drive(b, "--title", FORM, "--wait", "20000", "--click", "Cancel"))
        expect(rc == 1602, "exit %d" % rc)

    def case_command_line_language_needs_no_form(b, d):
        """LANGUAGE=German on the command line: no form, the German page and text."""
        exe = setup(b, d)
        rc = run_driven(b, exe, ["LANGUAGE=German"],
                        lambda: drive(b, "--title", h.page("Willkommen"), "--wait", "20000", "--click", "Next"))
        expect(rc == 22, "exit %d" % rc)

    def case_engine_texts_follow_the_language(b, d):
        """The engine's shared translation replaces its own texts: the runtime error box."""
        block = ["x"] * 126
        block[19] = "Erreur dans le script :"
        body = [dict(line("Comment", "first"), source="main.zim*10"),
                dict(line("Terminate with Exit Code"), source="main.zim*11")]
        exe = setup(b, d, {"shared.translations.French": block}, body)
        rc, listing = b.run(exe, ["LANGUAGE=French"], box=True)
        expect(listing and "Erreur dans le script :" in listing, "box: %r" % listing)
        expect("Runtime error in setup script:" not in listing, "box: %r" % listing)

    def case_maintenance_keeps_the_language(b, d):
        """A product installed in French: its maintenance run is French without the form, and
        removes the product again."""
        body = [line("Set Variable", "NATIVE_ENGINE", "TRUE"),
                line("If", "$MAINTENANCE$", "0", "TRUE", ""),
                line("Apply Changes", "", "RES", "FALSE", "TRUE"),
                line("If", "$LANGUAGE$", "0", "French", ""), line("Terminate with Exit Code", "31"),
                line("End"), line("Terminate with Exit Code", "32"),
                line("End"),
                line("Apply Changes", "", "RES", "TRUE", "FALSE"),
                line("If", "$RES$", "0", "COMPLETE", ""), line("Terminate with Exit Code", "30"), line("End"),
                line("Terminate with Exit Code", "39")]
        res = os.path.join(d, "res_src")
        os.makedirs(res, exist_ok=True)
        for name, rows in TABLES.items():
            open(os.path.join(res, name), "w", newline="").write("".join(r + "\r\n" for r in rows))
        h.dialog_archive(b, d, [("Welcome", PAGE, [])])
        code = "{%s}" % str(uuid.uuid4()).upper()
        exe = b.make_setup(d, {"title": "Demo", "ask_language": True, "default_language": "English",
                               "product_code": code, "revision_code": "{%s}" % str(uuid.uuid4()).upper(),
                               "script": body})
        rc, _ = b.run(exe, ["/s", "LANGUAGE=French", "ALLUSERS=FALSE"], timeout=90)
        expect(rc == 30, "install: exit %d" % rc)
        # Not silent: a form shown now would never be answered and the run would time out.
        rc, _ = b.run(exe, ["ALLUSERS=FALSE"], timeout=90)
        expect(rc == 31, "maintenance run: exit %d (31: French, kept from the install)" % rc)

    return [case_form_chooses_the_language, case_maintenance_keeps_the_language, case_cancel_is_a_cancelled_setup,
            case_command_line_language_needs_no_form, case_engine_texts_follow_the_language]
