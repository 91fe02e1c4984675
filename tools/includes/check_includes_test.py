#!/usr/bin/env python3
"""The include check on small trees made in a temporary folder."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_includes.py")

# A tree that keeps the layers: every include goes down or stays in its
# layer without a cycle, and the files the check must pass over include
# upward.
CLEAN = {
    "runtime/testing/core_hooks.h": "",
    "runtime/core/value.h": '#include "runtime/testing/core_hooks.h"\n',
    "runtime/ui/window.h": '#include "runtime/core/value.h"\n#include <QWidget>\n',
    "runtime/dw/data/coltype.h": '#include "runtime/core/value.h"\n',
    "runtime/dw/expr/expression.h": '#include "runtime/core/value.h"\n',
    "runtime/dw/dwbase.h": '#include "runtime/dw/expr/expression.h"\n#include "data/coltype.h"\n',
    "controls/uo_bar.h": '#include "runtime/ui/window.h"\n',
    "students/w_students.h": '#include "controls/uo_bar.h"\n#include "ui_generated.h"\n',
    "division/w_guide.cpp": '#include "../students/w_students.h"\n',
    "shell/globals.h": '#include "runtime/core/value.h"\n',
    "shell/w_main.cpp": '#include "students/w_students.h"\n#include "controls/uo_bar.h"\n',
    # test code may include anything
    "students/w_students_test.cpp": '#include "shell/globals.h"\n',
    "students/students_test_support.h": '#include "shell/globals.h"\n',
    "tests/e2e/first_hour_test.cpp": '#include "shell/globals.h"\n',
    "bench/students_bench.cpp": '#include "shell/w_main.cpp"\n',
    # a header only tests include, through another such header
    "runtime/testing/keys.h": '#include "runtime/ui/window.h"\n',
    "students/w_frame.h": '#include "shell/globals.h"\n#include "runtime/testing/keys.h"\n',
    "tests/load/office.cpp": '#include "students/w_frame.h"\n',
    # not this tree's code
    "build/students/moc_w_students.cpp": '#include "shell/globals.h"\n',
    "build-release/students/moc_w_students.cpp": '#include "shell/globals.h"\n',
    "third_party/zlib/zlib.h": '#include "shell/globals.h"\n',
    "runtime/core/notes.txt": '#include "shell/globals.h"\n',
}

# Faults added to the clean tree.
UPWARD = {"runtime/core/strings.cpp": '#include "controls/uo_bar.h"\n'}
# a header tests include, but the program's code too
TESTS_AND_CODE = {"students/w_students.cpp": '#include "students/w_frame.h"\n'}
CYCLE = {"students/w_students.cpp": '#include "division/w_guide.h"\n', "division/w_guide.h": ""}
DW_CYCLE = {"runtime/dw/expr/expression.h": '#include "runtime/dw/dwbase.h"\n'}
NO_LAYER = {"reports/w_report.cpp": '#include "runtime/ui/window.h"\n'}


def run(files, *args):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        # a build directory that is not called build
        os.makedirs(os.path.join(root, "out", "shell"))
        with open(os.path.join(root, "out", "CMakeCache.txt"), "w") as f:
            f.write("")
        with open(os.path.join(root, "out", "shell", "x.cpp"), "w") as f:
            f.write('#include "students/w_students.h"\n#include "runtime/core/value.h"\n')
        result = subprocess.run([sys.executable, CHECK, "--root", root, *args],
                                capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class CheckIncludesTest(unittest.TestCase):
    def test_a_tree_that_keeps_its_layers_passes(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)
        self.assertIn("no cycle, no upward include", out)

    def test_each_fault_fails_naming_the_edge_and_its_files(self):
        cases = [
            ("upward include", UPWARD,
             ["upward include: runtime/core (layer runtime/core) includes from controls "
              "(layer session and controls)",
              "runtime/core/strings.cpp includes controls/uo_bar.h"]),
            ("cycle inside a layer", CYCLE,
             ["include cycle between division, students:",
              "division/w_guide.cpp includes students/w_students.h",
              "students/w_students.cpp includes division/w_guide.h"]),
            ("cycle between runtime/dw and a sub-folder", DW_CYCLE,
             ["include cycle between runtime/dw, runtime/dw/expr:",
              "upward include: runtime/dw/expr (layer runtime/dw/expr) includes from runtime/dw (layer runtime/dw)",
              "runtime/dw/expr/expression.h includes runtime/dw/dwbase.h"]),
            ("a header tests include that the program includes too", TESTS_AND_CODE,
             ["upward include: students (layer subsystems) includes from shell (layer shell):",
              "students/w_frame.h includes shell/globals.h"]),
            ("folder of no layer", NO_LAYER,
             ["folder reports is in no layer"]),
        ]
        for name, faults, expected in cases:
            with self.subTest(name):
                code, out = run({**CLEAN, **faults})
                self.assertEqual(code, 1, out)
                for line in expected:
                    self.assertIn(line, out)
                # the files the check passes over are never named
                for skipped in ("_test.cpp", "test_support.h", "tests/", "bench/", "build/", "build-release/",
                                "third_party/", "out/", "notes.txt"):
                    self.assertNotIn(skipped, out)

    def test_a_cycle_across_layers_is_both_faults(self):
        code, out = run({**CLEAN, "controls/uo_state.cpp": '#include "shell/globals.h"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("include cycle between controls, shell, students:", out)
        self.assertIn("upward include: controls (layer session and controls) includes from shell", out)
        self.assertIn("controls/uo_state.cpp includes shell/globals.h", out)
        # the downward edge of the cycle is not one to cut
        self.assertNotIn("shell/w_main.cpp includes", out)
        self.assertIn("2 include fault(s)", out)

    def test_dot_draws_the_graph_with_the_faults_in_red(self):
        code, out = run({**CLEAN, **UPWARD, **CYCLE}, "--dot")
        self.assertEqual(code, 0, out)
        self.assertTrue(out.startswith("digraph includes {"), out)
        self.assertIn('"runtime/core" -> "controls" [label="1", color=red', out)
        self.assertIn('"students" -> "division" [label="1", color=red', out)
        self.assertIn('"division" -> "students" [label="1", color=red', out)
        self.assertIn('"shell" -> "students" [label="1"];', out)
        self.assertIn('subgraph cluster_', out)


if __name__ == "__main__":
    unittest.main()
