"""End-to-end cases of the components: the component commands on a payload with component sizes,
a maintenance run that restores the component states from the state file, and a page whose
feature tree and check list windriver.exe reads and changes. Results are checked by "If" lines
(exit 100 + the row that failed). Loaded by run_e2e.py."""

import os
import re
import shutil
import subprocess
import time
import uuid

IDENT = "HKCU\\Software\\Harrowgate\\Brambleworks\\Ident.Cache\\"
LOG_SUFFIXES = (".native.elements.log", ".native.data.log", ".native.weight.log", ".native.bitness.log")

PAGE = r"""object Page: TPageForm
  Left = 0
  Top = 0
  Caption = 'Features'
  ClientWidth = 480
  ClientHeight = 320
  Position = poScreenCenter
  object Tree: TTreeView
    Left = 8
    Top = 8
    Width = 200
    Height = 200
    Tag = 1
    TabOrder = 0
  end
  object Checks: TCheckListBox
    Left = 220
    Top = 8
    Width = 200
    Height = 100
    Tag = 1
    TabOrder = 1
  end
  object Description: TStaticText
    Left = 220
    Top = 120
    Width = 250
    Height = 16
    Tag = 2
    TabOrder = 2
  end
  object Size: TStaticText
    Left = 220
    Top = 140
    Width = 250
    Height = 16
    Tag = 3
    TabOrder = 3
  end
  object Required: TStaticText
    Left = 220
    Top = 160
    Width = 250
    Height = 16
    Tag = 4
    TabOrder = 4
  end
  object Free: TStaticText
    Left = 220
    Top = 180
    Width = 250
    Height = 16
    Tag = 5
    TabOrder = 6
  end
  object Remaining: TStaticText
    Left = 220
    Top = 200
    Width = 250
    Height = 16
    Tag = 6
    TabOrder = 7
  end
  object NextButton: TButton
    Left = 380
    Top = 280
    Caption = 'Next'
    Tag = 1
    TabOrder = 8
  end
end
"""


MENU_PAGE = r"""object Page: TPageForm
  Left = 0
  Top = 0
  Caption = 'Feature menu'
  ClientWidth = 480
  ClientHeight = 320
  Position = poScreenCenter
  object Tree: TTreeView
    Left = 8
    Top = 8
    Width = 260
    Height = 240
    Tag = 1
    TabOrder = 0
  end
  object Required: TStaticText
    Left = 280
    Top = 8
    Width = 190
    Height = 16
    Tag = 4
    TabOrder = 1
  end
  object NextButton: TButton
    Left = 380
    Top = 280
    Caption = 'Next'
    Tag = 1
    TabOrder = 2
  end
end
"""


def cases(h):
    line, expect, unescape = h.line, h.expect, h.unescape

    exit_ = h.exit_line

    def checks(table):
        """Ends with 100 + i at the first row (variable, value) whose variable holds another value."""
        return h.checks([("$%s$" % var, "0", value, True) for var, value in table], 100)

    def declare(names):
        """Lines that only the compile check reads: they declare the names and never run."""
        return ([line("If", "$NATIVE_ROLLBACK$", "0", "never", "")] +
                [line("Set Variable", n, "") for n in names] + [line("End")])

    def expect_rc(rc, table, what):
        expect(rc == 1, "%s: exit %d, row %r" % (what, rc, h.failed_row(rc, table, 100)))

    def define(name, selected, description=""):
        return line("Define Component", name, selected, description)

    def case_commands(b, d):
        """Every command on a payload whose sizes include components named "0" and "1000": sizes
        are only ever read and replaced at name positions of the size list."""
        sizes = {"App": 3000, "Docs": 500, "0": 7, "1000": 20}
        script = [
            line("Set Variable", "NINE", "9"),
            define("App", "TRUE", "Main"), define("Docs", "FALSE", "Manuals"),
            define("0", "TRUE"), define("1000", "TRUE"),
            line("Get Component State", "App", "S_APP"),
            line("Get Component State", "Docs", "S_DOCS"),
            line("Get Component State", "Nobody", "S_NOBODY"),
            line("Get Component Space", "", "R_FIRST"),
            line("Get Component Space", "0", "Z_SIZE"),
            line("Get Component Space", "1000", "T_SIZE"),
            line("Set Component State", "docs", "TRUE"),
            line("Get Component State", "Docs", "S_DOCS2"),
            line("Set Component Space", "Docs", "1500"),
            line("Set Component Space", "0", "$NINE$"),
            line("Set Component Space", "App", "many"),
            line("Set Component Space", "Nobody", "5"),
            line("Get Component Space", "", "R_SET"),
            line("Get Component Space", "App", "A_SIZE"),
            line("Get Component Space", "Nobody", "N_SIZE"),
            line("Set Component Choice", "App", "FALSE"),
            line("Set Component Choice", "App", "TRUE"),
            line("Set Component Visibility", "Docs", "FALSE"),
            line("Set Component Visibility", "Docs", "TRUE"),
            line("Delete Component", "App"),
            line("Get Component State", "App", "S_DELETED"),
            line("Get Component Space", "", "R_DELETED"),
            define("App", "FALSE", "again"),  # visible again; its state stays
            line("Get Component State", "App", "S_AGAIN"),
            line("Get Component Space", "", "R_AGAIN"),
        ]
        table = [("S_APP", "TRUE"), ("S_DOCS", "FALSE"), ("S_NOBODY", "FALSE"), ("R_FIRST", "3027"),
                 ("Z_SIZE", "7"), ("T_SIZE", "20"), ("S_DOCS2", "TRUE"), ("R_SET", "4529"),
                 ("A_SIZE", "3000"), ("N_SIZE", "0"), ("S_DELETED", "FALSE"), ("R_DELETED", "1529"),
                 ("S_AGAIN", "TRUE"), ("R_AGAIN", "4529")]
        exe = h.setup_with_script(b, d, script + checks(table) + [exit_(1)], components=sizes)
        rc, _ = b.run(exe, ["/s"])
        expect_rc(rc, table, "commands")

    def case_maintenance_restores_states(b, d):
        """An installed product: its saved component states, hidden set and sizes come back; the
        installed size is taken from the required space; a definition keeps a restored state."""
        code, rev = "{%s}" % str(uuid.uuid4()).upper(), "{%s}" % str(uuid.uuid4()).upper()
        local = subprocess.run(["wine", "cmd", "/c", "echo %LOCALAPPDATA%"], capture_output=True,
                               text=True).stdout.strip().rstrip("\\")
        cache_w = local + "\\" + rev + "\\"
        cache = subprocess.run(["winepath", "-u", cache_w], capture_output=True, text=True).stdout.strip()
        try:
            os.makedirs(cache, exist_ok=True)
            for s in LOG_SUFFIXES:
                open(os.path.join(cache, code + s), "w").close()
            subprocess.run(["wine", "reg", "add", IDENT + code, "/ve", "/d", cache_w, "/f"],
                           capture_output=True, check=True)
            sections = [["QORV-PREDEF-COMPONENT", "App", "Docs", "Tools", "Saved"],
                        ["TRUE", "FALSE", "TRUE", "TRUE", "TRUE"], ["Docs"], [], ["App"],
                        ["QORV-PREDEF-COMPONENT", "0", "App", "100", "Docs", "20", "Tools", "40",
                         "Saved", "60"]]
            lines = []
            for s in sections:
                lines += s + ["$"]
            lines += ["C:\\Saved\\", "FALSE", "Menu", "", "QORV64WOW", "Win32"]
            open(os.path.join(cache, "setup.dat"), "wb").write("".join(l + "\r\n" for l in lines).encode())
            script = [
                line("Get Component State", "App", "S_APP"),
                line("Get Component State", "Docs", "S_DOCS"),
                line("Get Component State", "Tools", "S_TOOLS"),
                line("Get Component Space", "Saved", "SAVED_SIZE"),
                line("Get Component Space", "Tools", "TOOLS_SIZE"),
                line("Get Component Space", "", "R_START"),
                define("App", "TRUE"), define("Docs", "FALSE", "unhidden"), define("Tools", "FALSE"),
                line("Get Component State", "App", "S_APP2"),
                line("Get Component State", "Docs", "S_DOCS2"),
                line("Get Component State", "Tools", "S_TOOLS2"),
                line("Get Component Space", "", "R_DEFINED"),
            ]
            # The payload's sizes come first; the saved ones fill in what it lacks (Saved).
            # Installed: Tools (400) and Saved (60); Docs is hidden, App not selected.
            table = [("MAINTENANCE", "TRUE"), ("S_APP", "FALSE"), ("S_DOCS", "FALSE"),
                     ("S_TOOLS", "TRUE"), ("SAVED_SIZE", "60"), ("TOOLS_SIZE", "400"), ("R_START", "0"),
                     ("S_APP2", "FALSE"), ("S_DOCS2", "TRUE"), ("S_TOOLS2", "TRUE"),
                     ("R_DEFINED", "5000")]
            exe = h.setup_with_script(b, d, script + checks(table) + [exit_(1)],
                                      components={"App": 3000, "Docs": 5000, "Tools": 400},
                                      product_code=code, revision_code=rev, title="Component Demo")
            rc, _ = b.run(exe, ["/s"])
            expect_rc(rc, table, "maintenance")
        finally:
            subprocess.run(["wine", "reg", "delete", IDENT + code, "/f"], capture_output=True)
            shutil.rmtree(cache, ignore_errors=True)

    windriver = h.drive

    def read(b, find, target):
        fields = windriver(b, find, "--read", target).rstrip("\n").split("\t")
        return unescape(fields[2]), unescape(fields[3]) if len(fields) > 3 else ""

    def case_feature_tree_and_check_list(b, d):
        """A page with a feature tree and a check list: hidden and tree-hidden components are not
        shown, a node defined before its parent gets the parent's node, the labels follow the
        selected node, a check covers its component and those below it (not "Apple"), and a fixed
        component's check returns to its stored state. After Next the script reads the states."""
        h.dialog_archive(b, d, [("Features", PAGE, [])])
        sizes = {"App": 1048576, "App\\Tools": 2048, "Apple": 10, "Docs": 5000, "Docs\\Api": 1000,
                 "Secret": 999999}
        script = [
            define("App\\Tools", "TRUE", "Helpers"), define("App", "TRUE", "Main program"),
            define("Apple", "TRUE", "Fruit"), define("Docs", "FALSE", "Manuals"),
            define("Docs\\Api", "FALSE", "Reference"), define("Lock", "TRUE", "Locked"),
            define("Lock\\Part", "FALSE"), define("Secret", "TRUE"), define("Folded", "TRUE"),
            define("Folded\\Sub", "TRUE"),
            line("Set Component Choice", "Lock", "FALSE"),
            line("Delete Component", "Secret"),
            line("Set Component Visibility", "Folded", "FALSE"),
            line("Display Dialog", "Features", "RES", "TRUE", "", "", "FALSE"),
        ]
        results = ["App", "App\\Tools", "Apple", "Docs", "Docs\\Api", "Lock", "Lock\\Part"]
        for i, name in enumerate(results):
            script.append(line("Get Component State", name, "S%d" % i))
        script.append(line("Get Component Space", "", "REQUIRED"))
        table = [("RES", "NEXT")] + list(zip(["S%d" % i for i in range(len(results))],
                                             ["FALSE", "FALSE", "TRUE", "TRUE", "TRUE", "TRUE", "FALSE"]))
        table.append(("REQUIRED", "6010"))
        exe = b.make_setup(d, {"script": declare(["RES"]) + script + checks(table) + [exit_(1)],
                               "components": sizes})
        outcome = {}
        find = ["--title", h.page("Features")]

        def steps():
            try:
                tree, checklist = "%SysTreeView32:0", "%ListBox:0"
                labels = ["%Static:0", "%Static:1", "%Static:2"]
                seen = [("tree", read(b, find, tree)[1],
                         "App=1*|App\\Tools=1|Apple=1|Docs=0|Docs\\Api=0|Lock=1|Lock\\Part=0"),
                        ("checks", read(b, find, checklist)[1], "App=c|Apple=c|Docs=-|Lock=c"),
                        ("labels", [read(b, find, l)[0] for l in labels],
                         ["Main program", "1,024 KB", "1,026 KB"])]
                windriver(b, find, "--select", tree, "App\\Tools")
                seen.append(("selected", [read(b, find, l)[0] for l in labels[:2]],
                             ["Helpers", "2,048 bytes"]))
                seen.append(("tree after", read(b, find, tree)[1],
                             "App=1|App\\Tools=1*|Apple=1|Docs=0|Docs\\Api=0|Lock=1|Lock\\Part=0"))
                windriver(b, find, "--check-item", checklist, "Docs")
                seen.append(("with docs", read(b, find, labels[2])[0], "1,031 KB"))
                windriver(b, find, "--check-item", checklist, "App")
                windriver(b, find, "--check-item", checklist, "Lock")
                seen.append(("checks after", read(b, find, checklist)[1], "App=-|Apple=c|Docs=c|Lock=sc"))
                seen.append(("required after", read(b, find, labels[2])[0], "6,010 bytes"))
                # The free space of the target's drive and what is left of it: the bench's drive
                # has more than a megabyte free.
                for label in ("%Static:3", "%Static:4"):
                    text = read(b, find, label)[0]
                    if not re.fullmatch(r"\d{1,3}(,\d{3})* (KB|MB)", text):
                        seen.append(("space text", text, "a size in KB or MB"))
                for what, got, want in seen:
                    expect(got == want, "%s: %r, not %r" % (what, got, want))
            except AssertionError as e:
                outcome["err"] = str(e)
            b.windriver(*find, "--click", "Next", timeout=30)

        rc, _ = b.run(exe, [], during=steps, timeout=120)
        expect("err" not in outcome, "%s (exit %d)" % (outcome.get("err"), rc))
        expect_rc(rc, table, "after the page")

    def case_feature_menu(b, d):
        """The feature menu of a component tree, opened by the context-menu key, a right click and
        a left click on a node's picture: each item changes the component states and the node
        pictures, leaves a fixed child alone and updates the computed labels; a fixed node opens
        no menu. After Next the script reads the states. Pictures of the tree and of the open
        menu are kept as artifacts."""
        h.dialog_archive(b, d, [("Features", MENU_PAGE, [])])
        sizes = {"App": 1000, "App\\Tools": 2000, "App\\Locked": 4000, "Docs": 100, "Docs\\Api": 50,
                 "Kit\\Part": 7}
        script = [
            define("App", "TRUE"), define("App\\Tools", "FALSE"), define("App\\Locked", "FALSE"),
            define("Docs", "TRUE"), define("Docs\\Api", "TRUE"), define("Kit\\Part", "FALSE"),
            line("Set Component Choice", "App\\Locked", "FALSE"),
            line("Display Dialog", "Features", "RES", "TRUE", "", "", "FALSE"),
        ]
        results = ["App", "App\\Tools", "App\\Locked", "Docs", "Docs\\Api", "Kit\\Part"]
        for i, name in enumerate(results):
            script.append(line("Get Component State", name, "S%d" % i))
        table = [("RES", "NEXT")] + list(zip(["S%d" % i for i in range(len(results))],
                                             ["TRUE", "TRUE", "FALSE", "FALSE", "FALSE", "TRUE"]))
        exe = b.make_setup(d, {"script": declare(["RES"]) + script + checks(table) + [exit_(1)],
                               "components": sizes})
        artifacts = os.path.join(b.build, "artifacts")
        os.makedirs(artifacts, exist_ok=True)

        def shot(name):
            return subprocess.run(["winepath", "-w", os.path.join(artifacts, name)], capture_output=True,
                                  text=True).stdout.strip()

        page, menu = ["--title", h.page("Feature menu")], ["--class", "#32768"]
        tree, required = "%SysTreeView32:0", "%Static:0"

        def open_menu(*action):
            """Runs the action that opens the menu until the menu is there: under load Wine's tree
            view can take a posted click for the start of a drag and open nothing."""
            for _ in range(3):
                windriver(b, page, *action)
                if b.windriver(*menu, "--wait", "8000", "--rect", timeout=30).returncode == 0:
                    return
            raise AssertionError("%r opened no menu" % (action,))

        def choose(letter):
            """Picks the item of the open menu by its letter and waits until the menu has gone."""
            windriver(b, menu, "--mnemonic", letter, "--wait-gone", "10000")

        def steps():
            seen = [("tree", read(b, page, tree)[1],
                     "App=1*|App\\Tools=0|App\\Locked=0|Docs=1|Docs\\Api=1|Kit=0|Kit\\Part=0"),
                    ("required", read(b, page, required)[0], "1,150 bytes")]
            windriver(b, page, "--move", "20", "20", "--screenshot", shot("feature-tree-images.png"))
            # The context-menu key on the selected App: everything below it but the fixed child.
            windriver(b, page, "--key", tree, "93")
            windriver(b, menu, "--wait", "10000", "--rect")
            # The picture of the page with the menu open, once the menu is on the screen: until
            # then the page looks as it did before.
            before = open(os.path.join(artifacts, "feature-tree-images.png"), "rb").read()
            for _ in range(10):
                windriver(b, page, "--screenshot", shot("feature-menu-open.png"))
                if open(os.path.join(artifacts, "feature-menu-open.png"), "rb").read() != before:
                    break
                time.sleep(0.5)
            choose("e")
            seen += [("entire", read(b, page, tree)[1],
                      "App=1*|App\\Tools=1|App\\Locked=0|Docs=1|Docs\\Api=1|Kit=0|Kit\\Part=0"),
                     ("required after entire", read(b, page, required)[0], "3,150 bytes")]
            # A right click on the selected node's picture: Docs and Api become unavailable.
            windriver(b, page, "--select", tree, "Docs")
            open_menu("--click-node-image", tree, "Docs", "right")
            choose("u")
            # A left click selects the node and opens its menu: Part alone (Kit has no component).
            open_menu("--click-node-image", tree, "Kit\\Part", "left")
            choose("i")
            seen += [("after clicks", read(b, page, tree)[1],
                      "App=1|App\\Tools=1|App\\Locked=0|Docs=0|Docs\\Api=0|Kit=0|Kit\\Part=1*"),
                     ("required after clicks", read(b, page, required)[0], "3,007 bytes")]
            # The fixed node opens nothing, by key or by click.
            windriver(b, page, "--select", tree, "App\\Locked")
            windriver(b, page, "--key", tree, "93")
            windriver(b, page, "--click-node-image", tree, "App\\Locked", "left")
            r = b.windriver(*menu, "--wait", "1500", "--rect", timeout=30)
            seen.append(("menu of a fixed node", r.returncode, 1))
            windriver(b, page, "--screenshot", shot("feature-tree-after-menu.png"))
            for what, got, want in seen:
                expect(got == want, "%s: %r, not %r" % (what, got, want))
            windriver(b, page, "--click", "Next")

        rc = h.run_driven(b, exe, [], steps)
        expect_rc(rc, table, "after the page")
        for name in ("feature-tree-images.png", "feature-menu-open.png"):
            expect(os.path.getsize(os.path.join(artifacts, name)) > 0, "no picture " + name)

    return [("components_commands", case_commands),
            ("components_maintenance_restores_states", case_maintenance_restores_states),
            ("components_feature_tree_and_check_list", case_feature_tree_and_check_list),
            ("components_feature_menu", case_feature_menu)]
