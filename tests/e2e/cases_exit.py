"""End-to-end cases of the ways a run ends: "Terminate with Exit Code" (the first one wins, codes
above 255 reach the caller whole, the run closes normally). Loaded by run_e2e.py."""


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

    return [case_terminate_with_code, case_terminate_with_code_3010]
