"""End-to-end cases of the wizard dialogs: pre-loaded pages shown by "Display Dialog", driven
with windriver.exe (on the setup's own windows only), silent runs and "Hide Dialog". The helpers
that make dialog files and archives are used by other case files too. Loaded by run_e2e.py."""

import os
import subprocess


def dialog_file(caption, width=400, height=300, buttons=(("Next", 1), ("Back", 2), ("Cancel", 3)),
                position="poScreenCenter"):
    """A dialog file: a page with the wizard buttons (Tag 1 Next, 2 Back, 3 Cancel)."""
    import dfm_fixture as f
    import struct
    kids = b""
    for i, (text, tag) in enumerate(buttons):
        kids += f.obj("TButton", "Button%d" % (i + 1), [
            f.prop("Left", f.int16(10 + 80 * i)), f.prop("Top", f.int16(height - 40)),
            f.prop("Width", f.int16(75)), f.prop("Height", f.int16(25)),
            f.prop("Caption", f.ansi(text.encode("latin-1"))), f.prop("Tag", f.int32(tag))])
    kids += f.obj("TLabel", "Label1", [f.prop("Left", f.int16(10)), f.prop("Top", f.int16(10)),
                                        f.prop("Caption", f.ansi(caption.encode("latin-1")))])
    root = f.obj("TPageForm", "PageForm", [
        f.prop("Caption", f.ansi(caption.encode("latin-1"))), f.prop("ClientWidth", f.int16(width)),
        f.prop("ClientHeight", f.int16(height)), f.prop("Position", f.ident(position))],
        children=kids)
    stream = b"TPF0" + root
    return bytes([0xFF, 10, 0]) + b"TPAGEFORM\0" + struct.pack("<HI", 0x1030, len(stream)) + stream


def archive(folder, files):
    src = os.path.join(folder, "res_src")
    os.makedirs(src)
    for name, data in files.items():
        open(os.path.join(src, name), "wb").write(data if isinstance(data, bytes) else data.encode())
    subprocess.run(["7z", "a", "-bso0", "-bsp0", os.path.join(folder, "setup.res"), "."], cwd=src, check=True)


def pages(*names, position="poScreenCenter", **sizes):
    files = {}
    for n in names:
        w, h = sizes.get(n, (400, 300))
        files[n + ".dfm"] = dialog_file(n, w, h, position=position)
        files[n + ".dfm.zimf"] = ""
    return files


def cases(h):
    line, expect = h.line, h.expect

    def dialog(name, var, modal):
        # A compiled line carries all its parameters: condition variable and its inversion too.
        return line("Display Dialog", name, var, modal, "", "", "FALSE")

    def result_exit(var, table, otherwise):
        """Lines that end the run with the code of the result text."""
        out = []
        for i, (text, code) in enumerate(table):
            out += [line("If" if i == 0 else "Else If", "$%s$" % var, "0", text, ""),
                    line("Terminate with Exit Code", str(code))]
        return out + [line("Else"), line("Terminate with Exit Code", str(otherwise)), line("End")]

    def wizard_script():
        return [line("Set Variable", "RES", ""), line("Wizard Loop"),
                dialog("Page1", "RES", "TRUE"),
                dialog("Page2", "RES", "TRUE"),
                dialog("Page3", "RES", "TRUE"),
                line("End")] + result_exit("RES", [("NEXT", 10), ("CANCEL", 12)], 19)

    def window(b, title, *actions):
        """Runs windriver on the setup's page with that caption; returns its output, or raises."""
        r = None
        for attempt in range(3):
            # The search can block on a window of the setup that does not answer during its
            # start-up (no message loop runs then); a fresh search gets past it.
            try:
                # A "#..." title is a window class: the message boxes are "#32770".
                find = ["--class", title] if title.startswith("#") else ["--title", h.page(title)]
                r = b.windriver(*find, "--wait", "20000", *actions, timeout=30)
                break
            except subprocess.TimeoutExpired:
                r = None
        if r is None or r.returncode != 0:
            raise AssertionError("%s %r: windriver %s" % (title, actions, r and (r.returncode, r.stdout + r.stderr)))
        return r.stdout

    def run_driven(b, exe, args, steps):
        """Runs the setup while steps() drives it; a failed step ends the setup and is raised."""
        outcome = {}

        def during():
            try:
                steps()
            except AssertionError as e:
                outcome["err"] = str(e)
                subprocess.run(["wine", "taskkill", "/f", "/pid", str(b.pid)], capture_output=True, timeout=60)

        rc, _ = b.run(exe, args, during=during)
        expect("err" not in outcome, outcome.get("err"))
        return rc

    def clicks(b, steps):
        """Clicks a button on each page in turn, each page found by its caption."""
        return lambda: [window(b, title, "--click", button) for title, button in steps]

    def case_wizard_pages_in_order(b, d):
        """Next, Next, Back, Next, Next through three pages of a Wizard Loop."""
        exe = b.make_setup(d, {"script": wizard_script()})
        archive(d, pages("Page1", "Page2", "Page3"))
        rc = run_driven(b, exe, [], clicks(b, [("Page1", "Next"), ("Page2", "Next"), ("Page3", "Back"),
                                               ("Page2", "Next"), ("Page3", "Next")]))
        expect(rc == 10, "exit %d" % rc)

    def screen_size():
        out = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
        import re
        m = re.search(r"dimensions:\s+(\d+)x(\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def rect_of(b, title):
        fields = window(b, title, "--rect").split()
        expect(len(fields) == 5 and fields[0] == "rect", "rect output %r" % fields)
        return tuple(int(v) for v in fields[1:])

    def case_wizard_placement(b, d):
        """A page of the same size appears where the one before was moved; another size is centred."""
        screen = screen_size()
        expect(screen is not None, "xdpyinfo gives no screen size")
        exe = b.make_setup(d, {"script": wizard_script()})
        # Designed in place (a page designed screen-centred is centred at every display).
        archive(d, pages("Page1", "Page2", "Page3", position="poDesigned", Page3=(520, 360)))
        seen = {}

        def steps():
            window(b, "Page1", "--move", "37", "41")
            moved = rect_of(b, "Page1")
            expect(moved[:2] == (37, 41), "page 1 not moved: %r" % (moved,))
            window(b, "Page1", "--click", "Next")
            seen["second"] = (rect_of(b, "Page2"), moved)
            window(b, "Page2", "--click", "Next")
            seen["third"] = rect_of(b, "Page3")
            window(b, "Page3", "--click", "Next")

        rc = run_driven(b, exe, [], steps)
        second, moved = seen["second"]
        expect(second == moved, "page 2 at %r, page 1 was moved to %r" % (second, moved))
        third = seen["third"]
        expect(third[2] - third[0] > second[2] - second[0], "page 3 is not wider: %r" % (third,))
        cx, cy = (third[0] + third[2]) / 2, (third[1] + third[3]) / 2
        expect(abs(cx - screen[0] / 2) <= 2 and abs(cy - screen[1] / 2) <= 2,
               "page 3 at %r is not centred on a %dx%d screen" % (third, screen[0], screen[1]))
        expect(rc == 10, "exit %d" % rc)

    def case_wizard_cancel(b, d):
        exe = b.make_setup(d, {"script": wizard_script()})
        archive(d, pages("Page1", "Page2", "Page3"))
        # Cancel asks first; Yes ends the wizard with CANCEL.
        rc = run_driven(b, exe, [], clicks(b, [("Page1", "Next"), ("Page2", "Cancel"), ("#32770", "Yes")]))
        expect(rc == 12, "exit %d" % rc)

    def case_wizard_silent_takes_next(b, d):
        exe = b.make_setup(d, {"script": wizard_script()})
        archive(d, pages("Page1", "Page2", "Page3"))
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 10, "exit %d" % rc)
        h.expect_normal_end(trace)

    def case_modeless_window_handle(b, d):
        """A modeless dialog gives WINDOWHANDLE a window; "Hide Dialog" sets it back to 0."""
        script = [dialog("Progress", "RES", "FALSE"),
                  line("If", "$WINDOWHANDLE$", "0", "0", ""), line("Terminate with Exit Code", "21"),
                  line("End"), line("Hide Dialog")]
        script += result_exit("WINDOWHANDLE", [("0", 20)], 22)
        exe = b.make_setup(d, {"script": script})
        archive(d, pages("Progress"))
        rc, trace, _ = b.run_traced(exe, [])
        expect(rc == 20, "exit %d" % rc)
        h.expect_normal_end(trace)
        # Silent: no window, so no handle either.
        rc, _ = b.run(exe, ["/s"])
        expect(rc == 21, "silent exit %d" % rc)

    return [case_wizard_pages_in_order, case_wizard_placement, case_wizard_cancel,
            case_wizard_silent_takes_next, case_modeless_window_handle]
