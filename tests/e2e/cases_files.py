"""End-to-end cases of the native file actions: a setup whose payload lists files in its
InstallFileTable installs them from the data folder beside it with "Install Files" on the native
engine, byte for byte with the asked attributes; a target folder that is a drive root is refused.
Loaded by run_e2e.py."""

import os
import shutil
import uuid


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

    return [case_install_files_native, case_install_files_into_a_root_refused]
