"""End-to-end cases of the IIS commands on a machine without IIS (Wine has none): every command
gives its failure answer and the script goes on, through directory services and, with an IIS 7
version in the registry, through the carried helper library. Values are observed with
conditions and exit codes (exit 100 + the row that failed, 0 when all hold). Loaded by
run_e2e.py."""

import subprocess

KEY = "HKLM\\SOFTWARE\\Microsoft\\INetStp"


def cases(h):
    line, expect, checks, exit_ = h.line, h.expect, h.checks, h.exit_line

    def explain(rc, table):
        row = h.failed_row(rc, table, 100)
        return "exit %d%s" % (rc, " at %r" % (row,) if row else "")

    def site(number):
        return line("Create IIS Site", "Shop", number, "", "", "8080", "", "120", "TRUE", "TRUE",
                    "FALSE", "FALSE", "FALSE", "FALSE", "10", "1")

    def folder(aspnet):
        return line("Create Virtual Folder", "app", "C:\\inetpub\\app", "0", "1", "0", "0", "1",
                    "0", "2|Pool", aspnet, "1", "index.htm", "", "1", "0", "0", ".x=text/plain",
                    "1")

    def every_command(extra=()):
        table = [("$LIST$", "0", "", True), ("$INDEX$", "0", "0", True),
                 ("$PROP$", "0", "!ERROR!", True), ("$ANON$", "0", "", True),
                 ("$REACHED$", "0", "yes", True)] + list(extra)
        script = [line("Set Variable", "LIST", "unset"), line("Set Variable", "ANON", "unset"),
                  line("Set Variable", "PROP", "unset"),
                  site("1"), site("next"), folder("1|2"), folder("1"),
                  line("Set IIS Property", "TRUE", "", "1", "", "ServerComment", "x"),
                  line("Control IIS Site", "1", "2"), line("Control IIS Site", "1", "soon"),
                  line("Delete Virtual Folder", "1", "app"), line("Delete IIS Site", "1"),
                  line("Delete IIS Site", "one"),
                  line("Get IIS Site List", "LIST"), line("Get IIS Site Index", "Shop", "INDEX"),
                  line("Get IIS Property", "TRUE", "", "1", "", "ServerComment", "PROP"),
                  line("IIS Anonymous User", "ANON"), line("IIS Anonymous User", ""),
                  line("Does File/Folder Exist", "HELPER", "$SUPPORTDIR$\\ahadmin_wrapper.dll",
                       "TRUE"),
                  line("Set Variable", "REACHED", "yes")]
        return table, script + checks(table, 100) + [exit_(0)]

    @h.locks("iis_version")
    def case_without_iis_every_command_fails_quietly(b, d):
        """Directory services cannot be bound: the changing commands do nothing, the queries
        store "", "0", "!ERROR!", and no helper library is written."""
        table, script = every_command([("$HELPER$", "0", "FALSE", True)])
        exe = h.setup_with_script(b, d, script)
        rc, _ = b.run(exe, ["/s"])
        expect(rc == 0, explain(rc, table))

    def reg(*args):
        return subprocess.run(["wine", "reg"] + list(args) + ["/reg:32", "/f"],
                              capture_output=True)

    @h.locks("iis_version")
    def case_iis7_commands_go_through_the_carried_helper(b, d):
        """With IIS 7.0 in the registry the helper library is written into the support folder
        and answers "not available": the same answers, and the script goes on."""
        table, script = every_command([("$HELPER$", "0", "TRUE", True)])
        try:
            for name, value in (("MajorVersion", "7"), ("MinorVersion", "0")):
                reg("add", KEY, "/v", name, "/t", "REG_DWORD", "/d", value)
            exe = h.setup_with_script(b, d, script)
            rc, trace, _ = b.run_traced(exe, ["/s"])
            expect(rc == 0, explain(rc, table) + " " + repr(trace[-12:]))
        finally:
            reg("delete", KEY)
            b.clear_support_dirs()

    return [case_without_iis_every_command_fails_quietly,
            case_iis7_commands_go_through_the_carried_helper]
