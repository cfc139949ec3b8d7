#!/usr/bin/env python3
"""The layer include check on a small tree: what it lets through and what fails the build."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_includes.py")
LAYERS = "base,ui,core,dialogs,script,zimlib"


def run(root, layer, allowed):
    p = subprocess.run([sys.executable, CHECK, "--layer", layer, "--root", root,
                        "--allowed=" + allowed, "--layers=" + LAYERS,
                        "--stamp", os.path.join(root, layer + ".stamp")],
                       capture_output=True, text=True)
    return p.returncode, p.stderr, os.path.exists(os.path.join(root, layer + ".stamp"))


class CheckIncludes(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp(prefix="layers_")
        self.addCleanup(shutil.rmtree, root)
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    def test_allowed_and_foreign_includes_pass(self):
        root = self.tree({
            "core/a.cpp": '#include "core/a.h"\n#include "base/SysUtils.h"\n#include "zimlib/ZimApi.h"\n'
                          '#include <windows.h>\n#include "gtest/gtest.h"\n#include "jpeglib.h"\n'
                          '#include <script/not_checked.h>\n',
            "core/sub/b.h": '#  include   "ui/Pictures.h"\n',
            # Tests, fuzz targets and benchmarks may use every layer.
            "core/tests/t.cpp": '#include "script/mscriptexec.h"\n',
            "core/sub/fuzz/f.cpp": '#include "dialogs/uDlgAPI.h"\n',
            "core/bench/b.cpp": '#include "script/ScriptState.h"\n',
            "core/notes.txt": '#include "script/x.h"\n',
        })
        rc, err, stamped = run(root, "core", "ui,zimlib,base")
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(stamped)

    def test_higher_layer_fails_with_file_and_line(self):
        root = self.tree({
            "core/a.cpp": '// comment\n#include "core/a.h"\n#include "script/ScriptState.h"\n',
            "core/sub/c.h": '#include "../../dialogs/uDlgAPI.h"\n',
            "core/res.rc": '#include "script/x.h"\n',
            "ui/p.cpp": '  #include "dialogs/uDlgAPI.h"\n',
        })
        rc, err, stamped = run(root, "core", "ui,zimlib,base")
        self.assertEqual(rc, 1)
        self.assertFalse(stamped, "a failed check must not look done")
        lines = err.splitlines()
        self.assertEqual(len(lines), 3, err)
        self.assertIn(os.path.join(root, "core", "a.cpp") + ':3: error: layer core may not include '
                      '"script/ScriptState.h"', err)
        self.assertIn(os.path.join(root, "core", "sub", "c.h") + ":1: error", err)
        self.assertIn(os.path.join(root, "core", "res.rc") + ":1: error", err)
        rc, err, _ = run(root, "ui", "base")
        self.assertEqual(rc, 1)
        self.assertIn("p.cpp:1: error: layer ui may not include \"dialogs/uDlgAPI.h\" (it may use base", err)

    def test_lowest_layer_may_use_no_other(self):
        root = self.tree({"base/x.cpp": '#include "ui/Components.h"\n'})
        rc, err, _ = run(root, "base", "")
        self.assertEqual(rc, 1)
        self.assertIn("(it may use no other layer", err)


if __name__ == "__main__":
    unittest.main()
