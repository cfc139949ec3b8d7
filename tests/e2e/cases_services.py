"""End-to-end cases of the service commands on the native road: a test service (testservice.exe,
which logs its starts and stops) made in the prefix by the case, started and stopped by a setup's
"Control Service" lines, and deleted by them. Loaded by run_e2e.py."""

import os
import subprocess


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

    return [case_control_service]
