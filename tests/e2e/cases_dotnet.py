"""End-to-end cases of the .NET, platform and installed-product commands: "Set 64 Bit Mode"
(registry view and file-system redirection) for the commands after it, "Remove Assemblies" writing only the tool it needs, and
"Is MSI Setup Installed" against a product a wixl package installed. Values are observed with
conditions and exit codes (exit 100 + the row that failed, 0 when all hold). Loaded by
run_e2e.py."""

import os
import shutil
import subprocess
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "..", "backends", "msi", "tests", "data", "make-fixture.sh")


def cases(h):
    line, expect, checks, exit_ = h.line, h.expect, h.checks, h.exit_line

    def guid():
        return "{%s}" % str(uuid.uuid4()).upper()

    def unix(path):
        return subprocess.run(["winepath", "-u", path], capture_output=True, text=True).stdout.strip()

    def explain(rc, table):
        row = h.failed_row(rc, table, 100)
        return "exit %d%s" % (rc, " at %r" % (row,) if row else "")

    def case_set_64_bit_mode_switches_view_and_redirection(b, d):
        """A value only in the 64-bit registry view is seen only after the switch to "x64"; a
        file only in the 32-bit system folder (SysWOW64) is seen as System32 only before it."""
        key = "Software\\BramDotNetCase" + uuid.uuid4().hex[:8]
        name = "only32_%s.txt" % uuid.uuid4().hex[:8]
        wow = unix("C:\\windows\\syswow64")
        subprocess.run(["wine", "reg", "add", "HKLM\\" + key, "/v", "V", "/d", "only64",
                        "/reg:64", "/f"], capture_output=True, check=True)
        open(os.path.join(wow, name), "w").write("x")
        file = "C:\\windows\\system32\\" + name
        before = [("$V1$", "0", "", True), ("$F1$", "0", "TRUE", True)]
        after = [("$V2$", "0", "only64", True), ("$F2$", "0", "FALSE", True)]
        table = before + after
        script = [line("Read Registry", "V1", "2", key, "V"),
                  line("Does File/Folder Exist", "F1", file, "TRUE"),
                  line("Set 64 Bit Mode", "", "", "TRUE"),
                  line("Read Registry", "V2", "2", key, "V"),
                  line("Does File/Folder Exist", "F2", file, "TRUE")]
        script += checks(table, 100) + [exit_(0)]
        try:
            exe = h.setup_with_script(b, d, script)
            rc, _ = b.run(exe, ["/s"])
            expect(rc == 0, explain(rc, table))
        finally:
            os.remove(os.path.join(wow, name))
            subprocess.run(["wine", "reg", "delete", "HKLM\\" + key, "/reg:64", "/f"],
                           capture_output=True)

    def case_remove_assemblies_without_package_writes_only_the_newest_tool(b, d):
        """No package: the 4.0 tool removes nothing (0), so the 2.0 tool is never written."""
        table = [("$T4$", "0", "TRUE", True), ("$C4$", "0", "TRUE", True),
                 ("$ZR$", "0", "TRUE", True), ("$T2$", "0", "FALSE", True)]
        script = [line("Remove Assemblies"),
                  line("Does File/Folder Exist", "T4", "$SUPPORTDIR$\\mgacy.exe", "TRUE"),
                  line("Does File/Folder Exist", "C4", "$SUPPORTDIR$\\mgacy.exe.config", "TRUE"),
                  line("Does File/Folder Exist", "ZR", "$SUPPORTDIR$\\gacutlrc.dll", "TRUE"),
                  line("Does File/Folder Exist", "T2", "$SUPPORTDIR$\\mgac.exe", "TRUE")]
        script += checks(table, 100) + [exit_(0)]
        exe = h.setup_with_script(b, d, script)
        rc, _ = b.run(exe, ["/s"])
        expect(rc == 0, explain(rc, table))

    def case_msi_setup_installed_asks_the_installer(b, d):
        """Another product's code, installed from a package: TRUE; an unknown code: FALSE."""
        code, rev = guid(), guid()
        subprocess.run(["sh", FIXTURE, d, code, "1.0.0", "", rev], check=True)
        expect(os.path.exists(os.path.join(d, "fixture.done")),
               "fixture not built: %s" % open(os.path.join(d, "fixture.log")).read())
        package = os.path.join(d, "fixture.msi")
        table = [("$A$", "0", "TRUE", True), ("$B$", "0", "FALSE", True)]
        script = [line("Is MSI Setup Installed", code, "A"),
                  line("Is MSI Setup Installed", guid(), "B")]
        script += checks(table, 100) + [exit_(0)]
        try:
            r = subprocess.run(["wine", "msiexec", "/i", h.winpath(package), "/qn"],
                               capture_output=True, text=True)
            expect(r.returncode == 0, "msiexec /i: %d" % r.returncode)
            exe = h.setup_with_script(b, d, script, product_code=guid(), revision_code=guid(),
                                      title="Dotnet Case")
            rc, _ = b.run(exe, ["/s"])
            expect(rc == 0, explain(rc, table))
        finally:
            subprocess.run(["wine", "msiexec", "/x", code, "/qn"], capture_output=True)

    return [("set_64_bit_mode", case_set_64_bit_mode_switches_view_and_redirection),
            ("remove_assemblies_tools", case_remove_assemblies_without_package_writes_only_the_newest_tool),
            ("msi_setup_installed", case_msi_setup_installed_asks_the_installer)]
