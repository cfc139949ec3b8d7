"""End-to-end cases of the variable, text and arithmetic commands through setup.exe.

Each case runs a script whose results are checked by "If" lines: the run ends with 100 + row at
the first row whose result is wrong, and with 1 when every row holds. Loaded by run_e2e.py."""

import os
import re
import subprocess

MAX = "9223372036854775807"
MIN = "-9223372036854775808"


def cases(h):
    line, expect = h.line, h.expect

    def exit_(code):
        return line("Terminate with Exit Code", str(code))

    def setup(b, d, script, **desc):
        desc["script"] = script
        exe = b.make_setup(d, desc)
        h.res_archive(d, {"readme.txt": "x"})
        return exe

    def checks(table, first_code=100):
        """A row: (variable, wanted value) compared as texts (code 0), or (variable, code, right,
        wanted truth). Left values are read through the variable and expanded, as "If" does."""
        out = []
        for i, row in enumerate(table):
            name, code, right, want = (row[0], "0", row[1], True) if len(row) == 2 else row
            out += [line("If", name, code, right, "TRUE" if want else ""), exit_(first_code + i),
                    line("End")]
        return out

    def declarations(table):
        """A block that never runs (its variable does not exist) declaring the checked names for
        the compile check (result parameters written as $NAME$ declare that text, not NAME)."""
        names = set()
        for row in table:
            if len(row) == 4 and row[1] == "5":
                continue
            names.add(row[0].strip("$"))
            names.update(re.findall(r"\$(\w+)\$", row[-2] if len(row) == 4 else row[1]))
        return ([line("If", "ZIM_NEVER_SET", "5", "", "")] +
                [line("Set Variable", n, "") for n in sorted(names)] + [line("End")])

    def run_checks(b, d, body, table, args=("/s",), env=None):
        exe = setup(b, d, declarations(table) + body + checks(table) + [exit_(1)])
        rc, _ = b.run(exe, list(args), env=env)
        row = table[rc - 100] if 100 <= rc < 100 + len(table) else None
        expect(rc == 1, "exit %d: row %r" % (rc, row))

    def winpath(path):
        return subprocess.run(["winepath", "-w", path], capture_output=True, text=True).stdout.strip()

    def unixpath(path):
        return subprocess.run(["winepath", "-u", path], capture_output=True, text=True).stdout.strip()

    sv = lambda name, value: line("Set Variable", name, value)

    # ---- Set Variable

    def case_set_variable_forms(b, d):
        """Named forms, expanded values, own references, the persistence marker."""
        body = [sv("B", "one"), sv("$Named$", "x$B$y"), sv("Self", "$self$"),
                sv("Cost", "$5 or $B$"), sv("Empty", ""),
                sv("Dest$QORV$QORV$TRUE", "d"), sv("Dest$QORV$QORV$TRUE", "e"),
                sv("Keep$QORV$QORV$FALSE", "k"), sv("Low$QORV$QORV$true", "l"),
                sv("Later", "$Dest$-$Keep$")]
        table = [("NAMED", "xoney"), ("$NAMED$", "xoney"), ("SELF", ""), ("COST", "$5 or one"),
                 ("EMPTY", ""), ("EMPTY", "5", "", True), ("DEST", "e"), ("KEEP", "k"),
                 ("LOW", "l"), ("LATER", "e-k"),
                 # The marker never becomes part of a name.
                 ("Dest$QORV$QORV$TRUE", "5", "", False), ("$NAMED$", "5", "", False)]
        run_checks(b, d, body, table)

    def case_set_variable_command_line(b, d):
        """Silent: a command-line property keeps its value; without /s the line sets it."""
        body = [sv("TargetDir", "C:\\Script"), sv("Other", "script"), sv("Third", "script")]
        run_checks(b, d, body, [("TARGETDIR", "D:\\Cmd"), ("OTHER", "cmd"), ("THIRD", "script")],
                   args=["/s", "TARGETDIR=D:\\Cmd", "OTHER=cmd"])
        d2 = os.path.join(d, "loud")
        os.makedirs(d2)
        run_checks(b, d2, body, [("TARGETDIR", "C:\\Script"), ("OTHER", "script")],
                   args=["TARGETDIR=D:\\Cmd", "OTHER=cmd"])

    def case_set_variable_special_names(b, d):
        """ABORT also sets QORV_IsCancelled; QORV_TIMEOUT keeps any text; NATIVE_LOGGING keeps
        only a base whose four log files all exist."""
        logs = os.path.join(d, "logs")
        os.makedirs(logs)
        suffixes = [".native.elements.log", ".native.data.log", ".native.weight.log",
                    ".native.bitness.log"]
        for s in suffixes:
            open(os.path.join(logs, "full" + s), "w").close()
        for s in suffixes[:3]:
            open(os.path.join(logs, "part" + s), "w").close()
        full, part = winpath(os.path.join(logs, "full")), winpath(os.path.join(logs, "part"))
        body = [sv("abort", "TRUE"), sv("Seen", "$QORV_IsCancelled$"),
                sv("QORV_TIMEOUT", "abc"),
                sv("NATIVE_LOGGING", part), sv("AfterPart", "$NATIVE_LOGGING$"),
                sv("NATIVE_LOGGING", full), sv("AfterFull", "$NATIVE_LOGGING$"),
                sv("NATIVE_LOGGING", "False"), sv("AfterFalse", "$NATIVE_LOGGING$"),
                sv("NATIVE_LOGGING", full + "x"), sv("AfterNone", "$NATIVE_LOGGING$"),
                sv("PROGRESS", "50"), sv("PROGRESSTEXT", "half")]
        table = [("SEEN", "TRUE"), ("QORV_IsCancelled", "TRUE"), ("ABORT", "TRUE"),
                 ("QORV_TIMEOUT", "abc"), ("AFTERPART", ""), ("AFTERFULL", full),
                 ("AFTERFALSE", "False"), ("AFTERNONE", ""), ("PROGRESS", "50")]
        run_checks(b, d, body, table)
        for s in suffixes:
            expect(os.path.getsize(os.path.join(logs, "full" + s)) == 0, "log %s written" % s)

    def case_set_variable_progress_not_a_number(b, d):
        """A PROGRESS that is not an integer raises: the run ends at that line (silent: no box)."""
        log = os.path.join(d, "run.log")
        exe = setup(b, d, [sv("PROGRESS", "4x"), exit_(5)])
        rc, _ = b.run(exe, ["/s", "/l=" + log])
        expect(rc == 0, "exit %d" % rc)
        trace = h.read_log(log)
        expect("    <qorv>" in trace and "    </qorv>" not in trace, "trace %r" % trace)

    def case_localization_variable(b, d):
        """Named form, value expanded (no language active)."""
        body = [sv("B", "b"), line("Localization Variable", "$Loc$", "a$B$c"),
                line("Localization Variable", "Plain", "")]
        run_checks(b, d, body, [("LOC", "abc"), ("PLAIN", ""), ("PLAIN", "5", "", True)])

    # ---- text commands

    def case_convert_case(b, d):
        """The system's 8-bit mapping, the value path-normalised first; the plain form."""
        body = [sv("W", "caf\u00e9 \\\\x"), line("Convert Case", "W", "TRUE"),
                sv("L", "MIXED\u00c9"), line("Convert Case", "l", "false"),
                sv("T", "Abc"), line("Convert Case", "T", "-1"),
                # A plain parameter written between dollar signs names "$T$", not T.
                line("Convert Case", "$T$", "FALSE")]
        table = [("W", "CAF\u00c9 \\X"), ("L", "mixed\u00e9"), ("T", "ABC")]
        run_checks(b, d, body, table)

    def case_replace_string(b, d):
        src, x = "aXbxc", "x"
        rows = [  # (source, search, replacement, ignore case, all, wanted)
            (src, x, "Y", "TRUE", "FALSE", "aYbxc"), (src, x, "Y", "TRUE", "TRUE", "aYbYc"),
            (src, x, "Y", "FALSE", "FALSE", "aXbYc"), ("aaa", "a", "aa", "FALSE", "TRUE", "aaaaaa"),
            ("abc", "", "z", "FALSE", "TRUE", "abc"), ("ab", "abc", "z", "FALSE", "TRUE", "ab"),
            ("abc", "abc", "", "FALSE", "FALSE", ""), ("", "a", "b", "TRUE", "TRUE", ""),
            ("caf\u00e9", "\u00c9", "e", "TRUE", "TRUE", "cafe"),
            ("l1$NEWLINE$l2", "$NEWLINE$", " ", "FALSE", "TRUE", "l1 l2"),
            ("a-b", "$B$", "+", "FALSE", "TRUE", "a+b"),  # search and replacement are expanded
        ]
        body, table = [sv("B", "-")], []
        for i, (s, what, with_, ic, all_, want) in enumerate(rows):
            body += [sv("R%d" % i, s), line("Replace String", "$R%d$" % i, what, with_, ic, all_)]
            table.append(("R%d" % i, want))
        run_checks(b, d, body, table)

    def case_extract_path(b, d):
        rows = [  # (path, part, wanted)
            ("C:\\dir\\file.tar.gz", "0", "file.tar.gz"), ("C:\\dir\\file.tar.gz", "1", "file.tar"),
            ("C:\\dir\\file.tar.gz", "2", "gz"), ("C:\\dir\\my.exetool.exe", "1", "mytool.exe"),
            ("C:\\a\\b\\c.txt", "3", "C:\\a\\b\\"), ("C:\\a\\b\\c.txt", "4", "C:\\a\\"),
            ("C:\\a\\b\\c.txt", "5", "C:\\"), ("\\\\srv\\share\\d\\f.txt", "5", "\\\\srv\\share\\"),
            ("C:\\\\a\\\\b.txt", "3", "C:\\a\\"),        # path-normalised first
            ("\\\\srv\\share\\f", "6", "\\srv\\share\\f"),
            ("file.txt", "3", ""), ("file.txt", "4", ""), ("file.txt", "5", ""),
            ("noext", "2", ""), ("C:\\x.y", "7", "C:\\x.y"), ("", "0", ""),
        ]
        body, table = [], []
        for i, (path, part, want) in enumerate(rows):
            body += [sv("P%d" % i, path), line("Extract Path", "P%d" % i, part)]
            table.append(("P%d" % i, want))
        run_checks(b, d, body, table)

    def case_parse_string(b, d):
        rows = [  # (text, delimiter, mode, trim, ignore case, first, second)
            ("key=value", "=", "0", "", "", "key", "value"), ("a.b.c", ".", "1", "", "", "a.b", "c"),
            ("a.b.c", ".", "0", "", "", "a", "b.c"), ("abc", "x", "0", "", "", "abc", ""),
            ("abc", "x", "1", "", "", "", "abc"), ("aXbxc", "x", "0", "", "TRUE", "a", "bxc"),
            (" a = b ", "=", "0", "TRUE", "", "a", "b"), ("abcdef", "2", "2", "", "", "ab", "cdef"),
            ("abcdef", "0", "2", "", "", "", "abcdef"), ("abcdef", "x", "2", "", "", "", ""),
            ("abcdef", "2", "3", "", "", "abcd", "ef"), ("abc", "3", "3", "", "", "", ""),
            ("abc", "4", "3", "", "", "", "abc"), ("abc", "1", "7", "", "", "", ""),
            ("C:\\\\a\\\\b", "\\", "1", "", "", "C:\\a", "b"), ("$K$=1", "=", "0", "", "", "k", "1"),
        ]
        body, table = [sv("K", "k")], []
        for i, (text, delim, mode, trim, ic, first, second) in enumerate(rows):
            body.append(line("Parse String", text, delim, "$F%d$" % i, "S%d" % i, mode, trim, ic))
            table += [("F%d" % i, first), ("S%d" % i, second)]
        # An empty variable parameter stores nothing.
        body.append(line("Parse String", "x=y", "=", "", "OnlySecond", "0", "", ""))
        table += [("ONLYSECOND", "y")]
        run_checks(b, d, body, table)

    # ---- Mathematics

    def case_mathematics(b, d):
        """Every operation, the wrap-around rules, empty results and the generator sequence."""
        rows = [  # (A, B, operation, wanted)
            ("7", "5", "0", "12"), ("7", "5", "1", "2"), ("-7", "5", "2", "-35"),
            ("-7", "2", "3", "-3"), ("-7", "2", "4", "-1"), ("12", "10", "5", "8"),
            ("12", "10", "6", "14"), ("12", "10", "7", "6"), ("1", "4", "8", "16"),
            ("-8", "1", "9", "9223372036854775804"), ("0", "", "10", "-1"),
            ("A", "", "11", "65"), ("\u00e9", "", "11", "233"), ("", "", "11", ""),
            ("5", "0", "3", ""), ("5", "0", "4", ""), ("x", "1", "0", ""), ("1", "", "0", ""),
            ("1", "1", "16", ""), ("1", "1", "-1", ""),
            (MAX, "1", "0", MIN), (MIN, "1", "1", MAX), (MIN, "-1", "3", MIN),
            (MIN, "-1", "4", "0"), (MIN, "-1", "2", MIN),
            ("1", "63", "8", MIN), ("1", "64", "8", "0"), ("1", "200", "8", "0"),
            ("1", "257", "8", "2"), ("-1", "64", "9", "0"), ("$N$", "$N$", "2", "36"),
        ]
        body, table = [sv("N", "6")], []
        for i, (a, b_, op, want) in enumerate(rows):
            body.append(line("Mathematics", a, b_, op, "M%d" % i))
            table.append(("M%d" % i, want))
        # Operation 12 stores a character, and an unknown operation never the last result.
        body += [line("Mathematics", "321", "", "12", "Chr"), line("Mathematics", "2", "2", "0", "Prev"),
                 line("Mathematics", "2", "2", "99", "Prev")]
        table += [("CHR", "A"), ("PREV", "")]
        # The generator: 0 before any seed, then the sequence of the seeded values.
        body.append(line("Mathematics", "100", "", "15", "G0"))
        body += [line("Mathematics", "1103515245", "12345", "13", "Seed"),
                 line("Mathematics", "1", "", "14", "State")]
        table += [("G0", "0"), ("SEED", "1103527590"), ("STATE", "1")]
        for i, want in enumerate(["90", "-95", "52", "-76"]):
            body.append(line("Mathematics", "100", "", "15", "G%d" % (i + 1)))
            table.append(("G%d" % (i + 1), want))
        body.append(line("Mathematics", "1", "1", "0", ""))  # no result variable: allowed
        run_checks(b, d, body, table)

    # ---- Evaluate Expression, environment, temporary files

    def case_evaluate_expression(b, d):
        q = lambda s: '"%s"' % s
        rows = [  # (expression, wanted)
            ("$V$ > " + q("9"), "TRUE"),                              # numbers
            ("$V$ > " + q("9a"), "FALSE"),                            # texts
            (q("abc") + " = " + q("ABC"), "FALSE"),
            ("(" + q("1") + " = " + q("1") + " or " + q("1") + " = " + q("2") + ") and " +
             q("a") + " = " + q("b"), "FALSE"),
            (q("a") + " = " + q("a") + " or " + q("1") + " = " + q("2") + " and " + q("a") + " = " +
             q("b"), "FALSE"),                                        # strictly left to right
            (q('a""b') + " = " + q('a""b'), "TRUE"),                  # doubled quotes
            ("$Bad$ = " + q("x"), "ERROR"),                           # a quote in a value
            ("$V$ <> " + q("10"), "FALSE"),
        ]
        body = [sv("V", "10"), sv("Bad", "x\"y")]
        table = []
        for i, (expr, want) in enumerate(rows):
            body.append(line("Evaluate Expression", expr, "E%d" % i))
            table.append(("E%d" % i, want))
        run_checks(b, d, body, table)

    def case_get_environment(b, d):
        env = dict(os.environ, ZIMVARTEST="hello world")
        body = [sv("Which", "ZIMVARTEST"), line("Get Environment", "$Which$", "$Env$"),
                line("Get Environment", "NO_SUCH_ZIM_VAR", "Missing"),
                line("Get Environment", "", "All")]
        table = [("ENV", "hello world"), ("MISSING", "%NO_SUCH_ZIM_VAR%"),
                 ("ALL", "1", "ZIMVARTEST=hello world", True)]
        run_checks(b, d, body, table, env=env)

    def case_get_temporary_file(b, d):
        """Two new empty files "zim....tmp" in the engine's temporary folder, names differing."""
        temp_w = winpath(b.temp).rstrip("\\") + "\\"
        before = set(b.temp_leftovers())
        body = [line("Get Temporary File", "$T1$"), line("Get Temporary File", "t2")]
        table = [("T2", "0", "$T1$", False), ("T1", "3", temp_w + "zim", True),
                 ("T2", "3", temp_w + "zim", True), ("T1", "3", ".tmp", True)]
        try:
            run_checks(b, d, body, table)
            made = set(b.temp_leftovers()) - before
            expect(len(made) == 2, "new temporary files: %r" % sorted(made))
            for name in made:
                expect(os.path.getsize(os.path.join(b.temp, name)) == 0, "%s not empty" % name)
        finally:
            for name in set(b.temp_leftovers()) - before:
                os.remove(os.path.join(b.temp, name))

    return [("vars_set_variable_forms", case_set_variable_forms),
            ("vars_set_variable_command_line", case_set_variable_command_line),
            ("vars_set_variable_special_names", case_set_variable_special_names),
            ("vars_set_variable_progress_not_a_number", case_set_variable_progress_not_a_number),
            ("vars_localization_variable", case_localization_variable),
            ("vars_convert_case", case_convert_case),
            ("vars_replace_string", case_replace_string),
            ("vars_extract_path", case_extract_path),
            ("vars_parse_string", case_parse_string),
            ("vars_mathematics", case_mathematics),
            ("vars_evaluate_expression", case_evaluate_expression),
            ("vars_get_environment", case_get_environment),
            ("vars_get_temporary_file", case_get_temporary_file)]
