"""End-to-end cases of the ways a run ends: "Terminate with Exit Code" (the first one wins, codes
above 255 reach the caller whole, the run closes normally) and the ending when the setup's medium
has gone during the run. Loaded by run_e2e.py."""

import os
import shutil


def cases(h):
    line, expect, exit_ = h.line, h.expect, h.exit_line

    def case_terminate_with_code(b, d):
        exe = h.setup_with_script(b, d, [exit_(42), exit_(7)])
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 42, "exit %d" % rc)
        h.expect_normal_end(trace)
        expect(b.support_dirs() == [], "support folder left: %r" % b.support_dirs())

    def case_terminate_with_code_3010(b, d):
        exe = h.setup_with_script(b, d, [line("Terminate with Exit Code", "$CODE$")])
        rc, trace, _ = b.run_traced(exe, ["/s", "CODE=3010"])
        expect(rc == 3010, "exit %d" % rc)
        h.expect_normal_end(trace)

    @h.locks("dosdevices_r")
    def case_media_gone(b, d):
        """The setup runs from drive R:, a drive letter of the prefix whose folder stands for a
        medium. Taken out while the first page is shown (the folder goes, so the drive has no root
        and is no fixed drive), the run ends through the media-gone path: the support folder is
        removed and the trace closes with the eject tags. With the medium left in, the same setup
        ends normally."""
        import cases_dialogs
        letter = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "r:")
        medium = os.path.join(d, "medium")
        script = [line("Set Variable", "RES", ""),
                  line("Display Dialog", "Page", "RES", "TRUE", "", "", "FALSE"), exit_(5)]
        gone_end = h.NORMAL_END[:-1] + ["  <RemovableMediaPrematureEject>", "  </RemovableMediaPrematureEject>",
                                        "</Brambleworks>"]
        if os.path.lexists(letter):
            os.remove(letter)
        os.symlink(medium, letter)
        try:
            for eject in (False, True):
                pack = os.path.join(medium, "pack")
                os.makedirs(pack)
                b.make_setup(pack, {"script": script})
                cases_dialogs.archive(pack, cases_dialogs.pages("Page"))
                log = os.path.join(d, "eject.log" if eject else "kept.log")

                def next_page():
                    r = b.windriver("--title", h.page("Page"), "--wait", "20000", "--list")
                    expect(r.returncode == 0, "no page: %r" % (r.stdout + r.stderr))
                    if eject:
                        shutil.rmtree(medium)
                    r = b.windriver("--title", h.page("Page"), "--wait", "5000", "--click", "Next")
                    expect(r.returncode == 0, "click: %r" % (r.stdout + r.stderr))

                rc, _ = b.run("R:\\pack\\setup.exe", ["/l=" + h.winpath(log)], during=next_page, cwd=d)
                expect(rc == 5, "eject=%r: exit %d" % (eject, rc))
                trace = h.read_log(log)
                if eject:
                    expect(trace == h.SKELETON_FULL[:-len(h.NORMAL_END)] + gone_end, "trace %r" % trace)
                else:
                    expect(trace == h.SKELETON_FULL, "trace %r" % trace)
                    shutil.rmtree(medium)
                expect(b.support_dirs() == [], "eject=%r: support folder left: %r" % (eject, b.support_dirs()))
        finally:
            if os.path.islink(letter):
                os.remove(letter)

    return [case_terminate_with_code, case_terminate_with_code_3010, case_media_gone]
