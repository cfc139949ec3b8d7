"""End-to-end cases of the service commands on the native road: a test service (testservice.exe,
which logs its starts and stops) made in the prefix by the case, started and stopped by a setup's
"Control Service" lines, and deleted by them; the same service installed by "Install Service" from
the setup's data folder, run, and taken away by the rollback of a later failure. Loaded by
run_e2e.py."""

import os
import shutil
import subprocess
import uuid


def cases(h):
    line, expect, exit_ = h.line, h.expect, h.exit_line

    def sc(*args):
        return subprocess.run(["wine", "sc"] + list(args), capture_output=True, text=True, timeout=60)

    @h.locks("services")
    def case_control_service(b, d):
        name = "EngE2ESvc%d" % os.getpid()
        log = os.path.join(d, "service.log")
        program = h.winpath(os.path.join(b.bin, "testservice.exe")) + " " + h.winpath(log)
        made = sc("create", name, "binpath=", program)
        expect(made.returncode == 0, "sc create: %s %s" % (made.stdout, made.stderr))
        try:
            script = [line("Control Service", name, "first", "0", "TRUE"),
                      line("Control Service", name, "", "2", "TRUE"),
                      exit_(7)]
            exe = h.setup_with_script(b, d, script)
            rc, trace, _ = b.run_traced(exe, ["/s", "NATIVE_ENGINE=TRUE"], timeout=120)
            expect(rc == 7, "exit %d, trace %r" % (rc, trace))
            text = open(log).read() if os.path.exists(log) else ""
            expect(text == "start [first]\nstop\n", "service log %r" % text)
            for tag in ("        < %s, first >" % name, "        < %s,  >" % name):
                expect(tag in trace, "no %r in the trace %r" % (tag, trace))
            gone = sc("query", name)
            expect(gone.returncode != 0, "service still there: %s" % gone.stdout)
        finally:
            sc("stop", name)
            sc("delete", name)

    @h.locks("services")
    def case_install_service_and_rollback(b, d):
        name = "EngE2EInst%d" % os.getpid()
        log = os.path.join(d, "service.log")
        target = os.path.join(d, "app")
        blocker = os.path.join(d, "blocker")
        open(blocker, "w").write("a file where a folder is asked for")
        # Line 3 is the Install Service line: its header comes from there. The folder under a
        # file cannot be made: with ABORTONERROR the failure rolls the run back.
        script = [line("Set Variable", "NATIVE_ENGINE", "TRUE"),
                  line("Set Variable", "ABORTONERROR", "TRUE"),
                  line("Set Variable", "NATIVE_ERROR", "ABORT"),
                  line("Install Service", "", h.winpath(target), "", name, "Engine e2e service",
                       "Installed by a setup", "0", "FALSE", "", "", "1", "1", "", "",
                       h.winpath(log)),
                  line("Control Service", name, "go", "0", "TRUE"),
                  line("Control Service", name, "", "1", "TRUE"),
                  line("Create Folder", h.winpath(os.path.join(blocker, "sub"))),
                  exit_(5)]
        desc = {"script": script, "product_code": "{%s}" % str(uuid.uuid4()).upper(),
                "revision_code": "{%s}" % str(uuid.uuid4()).upper(),
                "command_headers": ["0000C001", "3"],
                "install_files": ["0000C001", "NEWHEADER", "testservice.exe", ""]}
        exe = b.make_setup(d, desc)
        h.res_archive(d, {"readme.txt": "x"})
        os.makedirs(os.path.join(d, "data"))
        shutil.copy(os.path.join(b.bin, "testservice.exe"), os.path.join(d, "data"))
        try:
            rc, trace, _ = b.run_traced(exe, ["/s"], timeout=120)
            text = open(log).read() if os.path.exists(log) else ""
            expect(text == "start [go]\nstop\n", "service log %r, trace %r" % (text, trace))
            expect("      <NATIVE ROLLBACK>" in trace, "no rollback: %r" % trace)
            expect("        <Delete Service>" in trace, "the service is not undone: %r" % trace)
            gone = sc("query", name)
            expect(gone.returncode != 0, "service still there: %s" % gone.stdout)
            expect(not os.path.exists(os.path.join(target, "testservice.exe")), "program left")
        finally:
            sc("stop", name)
            sc("delete", name)
            b.clear_support_dirs()

    return [case_control_service, case_install_service_and_rollback]
