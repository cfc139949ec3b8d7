"""End-to-end cases of the native file actions: a setup whose payload lists files in its
InstallFileTable installs them from the data folder beside it with "Install Files" on the native
engine, byte for byte with the asked attributes; a target folder that is a drive root is refused.
On the Windows Installer road "Copy/Move Local Files" copies nothing itself: its folders reach
the setup's package as properties. Loaded by run_e2e.py."""

import os
import shutil
import subprocess
import uuid

UNINSTALL = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
IDENT = "HKCU\\Software\\Harrowgate\\Brambleworks\\Ident.Cache\\"
# A per-user package whose one component writes the records it was given as registry values.
RECORDS_WXS = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="$(var.ProductCode)" Name="Records Demo" Language="1033" Version="1.0.0"
           Manufacturer="Records Maker" UpgradeCode="{22222222-3333-4444-5555-666666666666}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser" />
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Component Id="Records" Guid="{22222222-3333-4444-5555-777777777777}">
        <RegistryValue Root="HKCU" Key="Software\\RecordsDemo\\$(var.Key)" Name="Ran" Type="string"
                       Value="[A$(var.Header)]" KeyPath="yes" />
        <RegistryValue Root="HKCU" Key="Software\\RecordsDemo\\$(var.Key)" Name="Source" Type="string"
                       Value="[P$(var.Header)_1]" />
        <RegistryValue Root="HKCU" Key="Software\\RecordsDemo\\$(var.Key)" Name="Destination"
                       Type="string" Value="[P$(var.Header)_2]" />
      </Component>
    </Directory>
    <Feature Id="Main" Level="1">
      <ComponentRef Id="Records" />
    </Feature>
  </Product>
</Wix>
"""


def cases(h):
    line, expect = h.line, h.expect

    def install_setup(b, d, folder_param, attributes=("TRUE", "FALSE", "FALSE")):
        # The Install Files line is the fourth script line (index 3): its header comes from there.
        # Without ABORTONERROR a failed action goes on, marked in ABORTEDONERROR (exit 9).
        script = [line("Set Variable", "NATIVE_ENGINE", "TRUE"),
                  line("Set Variable", "NATIVE_LOGGING", "FALSE"),
                  line("Set Variable", "ABORTONERROR", "FALSE"),
                  line("Install Files", "", "", folder_param, *attributes, "FALSE", "", "FALSE",
                       "FALSE", "FALSE", "FALSE"),
                  line("If", "$ABORTEDONERROR$", "0", "TRUE", ""), h.exit_line(9), line("End"),
                  h.exit_line(0)]
        desc = {"script": script, "product_code": "{%s}" % str(uuid.uuid4()).upper(),
                "revision_code": "{%s}" % str(uuid.uuid4()).upper(),
                "command_headers": ["0000A001", "3"],
                "install_files": ["0000A001", "NEWHEADER", "readme.txt", "",
                                  "lib\\blob.bin", "bin", "0000A002", "NEWHEADER", "other.txt", ""]}
        exe = b.make_setup(d, desc)
        h.res_archive(d, {"readme.txt": "x"})
        data = os.path.join(d, "data")
        os.makedirs(os.path.join(data, "lib"))
        files = {"readme.txt": b"read me\r\n", "lib/blob.bin": bytes(range(256)) * 4096,
                 "other.txt": b"not in the group"}
        for name, content in files.items():
            open(os.path.join(data, name), "wb").write(content)
        return exe, files

    def case_install_files_native(b, d):
        target = os.path.join(d, "app")
        exe, files = install_setup(b, d, "$TARGET$")
        rc, trace, _ = b.run_traced(exe, ["/s", "TARGET=" + h.winpath(target)])
        expect(rc == 0, "exit %d" % rc)
        expect(open(os.path.join(target, "readme.txt"), "rb").read() == files["readme.txt"],
               "readme.txt differs")
        expect(open(os.path.join(target, "bin", "blob.bin"), "rb").read() == files["lib/blob.bin"],
               "blob.bin differs")
        expect(not os.path.exists(os.path.join(target, "other.txt")), "a file of another group")
        # Read-only as asked: Wine keeps it as a file without write permission.
        mode = os.stat(os.path.join(target, "readme.txt")).st_mode
        expect(not mode & 0o222, "readme.txt not read-only: %o" % mode)
        expect("        < %s >" % (h.winpath(target) + "\\readme.txt") in trace,
               "no trace line of the file: %r" % trace)
        b.clear_support_dirs()
        shutil.rmtree(target, ignore_errors=True)

    def case_install_files_into_a_root_refused(b, d):
        exe, _ = install_setup(b, d, "C:\\")
        rc, trace, _ = b.run_traced(exe, ["/s"])
        expect(rc == 9, "exit %d: the refused action must mark the run as aborted" % rc)
        expect(any("is empty or the root of a drive" in t for t in trace), "no error line: %r" % trace)
        expect(not os.path.exists(os.path.join(os.environ["WINEPREFIX"], "drive_c", "readme.txt")),
               "copied into the drive root")
        b.clear_support_dirs()

    def reg_query(key, name):
        r = subprocess.run(["wine", "reg", "query", key, "/v", name], capture_output=True, text=True)
        for text in r.stdout.splitlines() if r.returncode == 0 else []:
            parts = text.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == name:
                return parts[2] if len(parts) == 3 else ""
        return None

    @h.locks("msi_fixture")
    def case_copy_move_on_the_installer_road(b, d):
        """The line records that it ran and its source and destination folders; the package
        receives them as properties, and the cache keeps them in the property list."""
        code, rev = "{%s}" % str(uuid.uuid4()).upper(), "{%s}" % str(uuid.uuid4()).upper()
        header, key = "0000E001", code[1:9]
        open(os.path.join(d, "records.wxs"), "w").write(RECORDS_WXS)
        r = subprocess.run(["wixl", "-D", "ProductCode=" + code, "-D", "Key=" + key, "-D", "Header=" + header,
                            "-o", os.path.join(d, "setup.msi"), os.path.join(d, "records.wxs")],
                           capture_output=True, text=True)
        expect(r.returncode == 0, "wixl: %s" % r.stderr)
        src, target = os.path.join(d, "in"), os.path.join(d, "app")
        os.makedirs(src)
        open(os.path.join(src, "a.txt"), "w").write("a")
        script = [line("Set Variable", "R", "9"),
                  line("Copy/Move Local Files", "$SRC$", "*.txt", "$TARGETDIR$\\Out", "", "TRUE", "0|TRUE"),
                  line("Apply Changes", "", "RES", "TRUE", "FALSE"),
                  line("If", "$RES$", "0", "COMPLETE", ""), line("Set Variable", "R", "1"), line("End"),
                  h.exit_line("1$R$")]
        title = "Records Demo " + key
        exe = b.make_setup(d, {"script": script, "product_code": code, "revision_code": rev,
                               "title": title, "command_headers": [header, "1"]})
        h.res_archive(d, {"readme.txt": "x"})
        values = "Software\\RecordsDemo\\" + key
        cache = None
        try:
            rc, _ = b.run(exe, ["/s", "ALLUSERS=FALSE", "TARGETDIR=" + h.winpath(target),
                                "SRC=" + h.winpath(src)])
            expect(rc == 11, "exit %d" % rc)
            expect(not os.path.exists(os.path.join(target, "Out")), "the engine copied the files itself")
            got = {n: reg_query("HKCU\\" + values, n) for n in ("Ran", "Source", "Destination")}
            expect(got == {"Ran": "TRUE", "Source": h.winpath(src), "Destination": h.winpath(target) + "\\Out"},
                   "package records %r" % got)
            ident = subprocess.run(["wine", "reg", "query", IDENT + code, "/ve"], capture_output=True,
                                   text=True).stdout
            cache_w = next((t.split("REG_SZ", 1)[1].strip() for t in ident.splitlines() if "REG_SZ" in t), "")
            cache = subprocess.run(["winepath", "-u", cache_w], capture_output=True, text=True).stdout.strip()
            par = open(os.path.join(cache, "setup.par"), "rb").read().decode("cp1252").split("\r\n")
            ran = [i for i, t in enumerate(par) if t == "A" + header]
            expect(len(ran) == 2 and par[ran[0] + 1] == "FALSE", "run-start record %r" % par)
            expect(par[ran[1]:ran[1] + 6] == ["A" + header, "TRUE", "P%s_1" % header, h.winpath(src),
                                              "P%s_2" % header, h.winpath(target) + "\\Out"],
                   "property list %r" % par)
        finally:
            subprocess.run(["wine", "msiexec", "/x", code, "/qn"], capture_output=True)
            for k in (UNINSTALL + title, UNINSTALL + code, IDENT + code, "HKCU\\" + values):
                subprocess.run(["wine", "reg", "delete", k, "/f"], capture_output=True)
            if cache:
                shutil.rmtree(cache, ignore_errors=True)

    return [case_install_files_native, case_install_files_into_a_root_refused,
            case_copy_move_on_the_installer_road]
