"""End-to-end cases of the wizard page's window: the system menu's About item and its box, Alt+F4
that brings the page back instead of closing it, glass margins that answer the hit test as a
caption, minimising into the tray, and the HTML viewer's program links and meta refresh.
Loaded by run_e2e.py."""

import os
import subprocess
import time

WM_CLOSE, WM_NCHITTEST, WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND = 0x10, 0x84, 0x100, 0x104, 0x112
WM_LBUTTONDOWN, WM_LBUTTONUP = 0x201, 0x202
SC_MINIMIZE, SC_KEYMENU = 0xF020, 0xF100
VK_RETURN, VK_ESCAPE, VK_UP, VK_F4 = 0x0D, 0x1B, 0x26, 0x73
ABOUT_ITEM = 1025
TRAY_MESSAGE = 0x8000 + 7  # the tray icon's callback message (WM_APP + 7)


def page_text(caption, extra="", glass=""):
    return r"""object Page: TPageForm
  Left = 0
  Top = 0
  Caption = '%s'
  ClientWidth = 360
  ClientHeight = 240
  Position = poScreenCenter
%s  object NextButton: TButton
    Left = 270
    Top = 200
    Width = 75
    Height = 25
    Caption = 'Next'
    Tag = 1
  end
%send
""" % (caption, glass, extra)


VIEWER = r"""  object Html: THTMLViewer
    Left = 10
    Top = 10
    Width = 340
    Height = 150
    Tag = 1
  end
"""


def cases(h):
    line, expect, drive = h.line, h.expect, h.drive

    def shot(b, name):
        folder = os.path.join(b.build, "artifacts")
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, name)

    def winpath(path):
        return subprocess.run(["winepath", "-w", path], capture_output=True, text=True).stdout.strip()

    def shown_twice():
        """The page shown, then shown again; NEXT both times ends with 10."""
        return [line("Display Dialog", "Page", "RES", "TRUE", "", "", "FALSE"),
                line("Display Dialog", "Page", "RES", "TRUE", "", "", "FALSE"),
                line("If", "$RES$", "0", "NEXT", ""), h.exit_line(10), line("End"), h.exit_line(19)]

    def rect(b, find):
        fields = drive(b, find, "--rect").split()
        expect(len(fields) == 5 and fields[0] == "rect", "rect output %r" % fields)
        return [int(v) for v in fields[1:]]

    def open_system_menu(b, page):
        """Opens the page's system menu: the menu's find arguments and its rectangle. Under load
        a posted request can come too early, or another test's window takes the shared display
        and the menu closes: then it is asked for again."""
        menu = ["--class", "#32768"]
        for _ in range(4):
            drive(b, page, "--post", ".", str(WM_SYSCOMMAND), str(SC_KEYMENU), str(ord(" ")))
            r = b.windriver(*menu, "--wait", "5000", "--rect", timeout=30)
            fields = r.stdout.split()
            if r.returncode == 0 and len(fields) == 5 and fields[0] == "rect":
                return menu, [int(v) for v in fields[1:]]
        expect(False, "the system menu did not open")

    def case_system_menu_about_box(b, d):
        """The About item is in the system menu once however often the page is shown; choosing
        it shows the About box, which closes with OK."""
        caption = "Menu page"
        h.dialog_archive(b, d, [("Page", page_text(caption), [])])
        exe = b.make_setup(d, {"script": shown_twice()})
        page = ["--title", h.page(caption)]
        menu_shot, box_shot = shot(b, "window-system-menu.png"), shot(b, "window-about-box.png")
        seen = {}

        def steps():
            box = ["--class", "#32770", "--title", "Brambleworks Wizard"]
            for show in range(2):
                drive(b, page, "--move", "40", "40")
                if show == 0:
                    for _ in range(4):
                        menu, menu_rect = open_system_menu(b, page)
                        if b.windriver(*menu, "--screenshot", winpath(menu_shot), timeout=30).returncode == 0:
                            break
                    seen.setdefault("menus", []).append(menu_rect)
                    b.windriver(*menu, "--post", ".", str(WM_KEYDOWN), str(VK_ESCAPE), "0", timeout=30)
                    drive(b, page, "--click", "Next")
                    continue
                # The last item of the menu is the About item. Under load the menu window can
                # exist before it takes keys, or close again: then it is opened again, unless a
                # late first choice has opened the box meanwhile.
                r = None
                for attempt in range(4):
                    if attempt:
                        r = b.windriver(*box, "--wait", "1500", "--list", timeout=30)
                        if r.returncode == 0:
                            break
                        b.windriver(*menu, "--wait", "1000", "--post", ".", str(WM_KEYDOWN),
                                    str(VK_ESCAPE), "0", timeout=30)
                    menu, menu_rect = open_system_menu(b, page)
                    if len(seen["menus"]) == 1:
                        seen["menus"].append(menu_rect)
                    b.windriver(*menu, "--post", ".", str(WM_KEYDOWN), str(VK_UP), "0",
                                "--post", ".", str(WM_KEYDOWN), str(VK_RETURN), "0", timeout=30)
                    r = b.windriver(*box, "--wait", "8000", "--list", timeout=30)
                    if r.returncode == 0:
                        break
                expect(r is not None and r.returncode == 0, "no About box after choosing the About item")
                seen["box"] = r.stdout
                drive(b, box, "--screenshot", winpath(box_shot), "--click", "OK", "--wait-gone", "5000")
                # A retry that raced a slow first choice leaves a second box: closed too.
                for _ in range(2):
                    if b.windriver(*box, "--wait", "1000", "--click", "OK", timeout=30).returncode:
                        break
                drive(b, page, "--click", "Next")

        rc = h.run_driven(b, exe, [], steps)
        expect(rc == 10, "exit %d" % rc)
        first, second = seen["menus"]
        expect(second[3] - second[1] == first[3] - first[1],
               "the menu grew on the second display: %r then %r" % (first, second))
        text = [h.unescape(f.split("\t")[5]) for f in seen["box"].splitlines() if f.startswith("child")]
        expect(any(t.startswith("Brambleworks Wizard\r\n\r\n") for t in text), "box: %r" % seen["box"])
        for f in (menu_shot, box_shot):
            expect(os.path.getsize(f) > 0, "no picture %s" % f)

    def case_alt_f4_keeps_the_page(b, d):
        """Alt+F4 and a close request leave the page shown; Next still works."""
        caption = "Stay page"
        h.dialog_archive(b, d, [("Page", page_text(caption), [])])
        script = [line("Display Dialog", "Page", "RES", "TRUE", "", "", "FALSE"),
                  line("If", "$RES$", "0", "NEXT", ""), h.exit_line(10), line("End"), h.exit_line(19)]
        exe = b.make_setup(d, {"script": script})
        page = ["--title", h.page(caption)]

        def steps():
            drive(b, page, "--post", ".", str(WM_SYSKEYDOWN), str(VK_F4), "0x20000001", "--close")
            time.sleep(1)
            listing = drive(b, page, "--wait", "2000", "--list")
            expect(listing.split("\t")[2].startswith("v"), "page after Alt+F4: %r" % listing)
            drive(b, page, "--click", "Next")

        rc = h.run_driven(b, exe, [], steps)
        expect(rc == 10, "exit %d" % rc)

    def case_glass_margins_are_caption(b, d):
        """On a glass page the margins answer the hit test as the caption; the inner area is
        client area."""
        caption = "Glass page"
        glass = "  GlassFrame.Enabled = True\n  GlassFrame.Left = 40\n  GlassFrame.Bottom = 50\n"
        h.dialog_archive(b, d, [("Page", page_text(caption, glass=glass), [])])
        script = [line("Display Dialog", "Page", "RES", "TRUE", "", "", "FALSE"), h.exit_line(10)]
        exe = b.make_setup(d, {"script": script})
        page = ["--title", h.page(caption)]
        seen = {}

        def steps():
            left, top, right, bottom = rect(b, page)
            middle = (top + bottom) // 2
            for name, x, y in [("left margin", left + 20, middle), ("inner area", (left + right) // 2, middle),
                               ("bottom margin", (left + right) // 2 - 60, bottom - 20)]:
                out = drive(b, page, "--send", ".", str(WM_NCHITTEST), "0", str((y << 16) | x))
                seen[name] = int(out.split()[1])
            drive(b, page, "--click", "Next")

        rc = h.run_driven(b, exe, [], steps)
        expect(rc == 10, "exit %d" % rc)
        expect(seen == {"left margin": 2, "inner area": 1, "bottom margin": 2}, "hit test %r" % seen)

    def case_minimise_to_tray(b, d):
        """With the tray icon shown, minimising hides the page; a click on the icon brings it back."""
        caption = "Tray page"
        h.dialog_archive(b, d, [("Page", page_text(caption), [])])
        script = [line("System Tray", "", "TRUE", "", ""),
                  line("Display Dialog", "Page", "RES", "TRUE", "", "", "FALSE"),
                  line("If", "$RES$", "0", "NEXT", ""), h.exit_line(10), line("End"), h.exit_line(19)]
        exe = b.make_setup(d, {"script": script})
        page = ["--title", h.page(caption)]

        def flags():
            return drive(b, page + ["--hidden"], "--list").split("\t")[2]

        def steps():
            drive(b, page, "--post", ".", str(WM_SYSCOMMAND), str(SC_MINIMIZE), "0")
            for _ in range(50):
                if not flags().startswith("v"):
                    break
                time.sleep(0.1)
            expect(not flags().startswith("v"), "the page is still shown")
            drive(b, ["--hidden", "--class", "TBrambleworksTray"], "--post", ".", str(TRAY_MESSAGE), "0",
                  str(WM_LBUTTONUP))
            drive(b, page, "--click", "Next")

        rc = h.run_driven(b, exe, [], steps)
        expect(rc == 10, "exit %d" % rc)

    def viewer_setup(b, d, caption, files):
        res = os.path.join(d, "res_src")
        os.makedirs(res, exist_ok=True)
        for name, text in files.items():
            open(os.path.join(res, name), "w").write(text)
        h.dialog_archive(b, d, [("Page", page_text(caption, extra=VIEWER), [])])
        script = [line("Display Dialog", "Page", "RES", "TRUE", "", "", "FALSE"),
                  line("If", "$RES$", "0", "NEXT", ""), h.exit_line(10), line("End"), h.exit_line(19)]
        return b.make_setup(d, {"script": script})

    def case_html_link_runs_a_program(b, d):
        """A link made of a program file, a blank and an argument runs that program with it."""
        record = os.path.join(d, "probe out.txt")
        probe = winpath(os.path.join(b.bin, "probe.exe"))
        index = ("<html><head><title>Links</title></head><body><a href='%s \"%s\"'>Run the probe</a>"
                 "</body></html>" % (probe, winpath(record)))
        exe = viewer_setup(b, d, "Link page", {"index.htm": index})
        page = ["--title", h.page("Link page")]

        def steps():
            viewer = "%THTMLViewer:0"
            drive(b, page, "--post", viewer, str(WM_LBUTTONDOWN), "1", str((14 << 16) | 14),
                  "--post", viewer, str(WM_LBUTTONUP), "0", str((14 << 16) | 14))
            for _ in range(100):
                if os.path.exists(record):
                    break
                time.sleep(0.1)
            drive(b, page, "--click", "Next")

        rc = h.run_driven(b, exe, [], steps)
        expect(rc == 10, "exit %d" % rc)
        expect(os.path.exists(record), "the link did not run the probe")
        lines = open(record).read().splitlines()
        cmdline = [l for l in lines if l.startswith("cmdline=")]
        expect(cmdline and cmdline[0].endswith(' "%s"' % winpath(record)), "probe saw %r" % cmdline)
        expect("show=1" in lines, "probe window not shown normally: %r" % lines[:3])

    def case_meta_refresh_switches_page(b, d):
        """A meta refresh of 3 seconds loads the other page after its delay; the page's caption
        becomes that page's title."""
        index = ('<html><head><title>First</title><meta http-equiv="refresh" '
                 'content="3;url=second%20page.htm"></head><body>First</body></html>')
        second = '<html><head><title>Second page</title></head><body>Second</body></html>'
        exe = viewer_setup(b, d, "Refresh page", {"index.htm": index, "second page.htm": second})
        page = ["--title", h.page("Refresh page")]
        seen = {}

        def steps():
            drive(b, page, "--list")
            start = time.time()
            drive(b, ["--title", "Second page"], "--list")
            seen["after"] = time.time() - start
            drive(b, ["--title", "Second page"], "--click", "Next")

        rc = h.run_driven(b, exe, [], steps)
        expect(rc == 10, "exit %d" % rc)
        expect(seen["after"] > 1.5, "switched after %.1f s" % seen["after"])

    return [case_system_menu_about_box, case_alt_f4_keeps_the_page, case_glass_margins_are_caption,
            case_minimise_to_tray, case_html_link_runs_a_program, case_meta_refresh_switches_page]
