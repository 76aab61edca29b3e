#!/usr/bin/env python3
"""Checks the program's Debian package and `cmake --install` in scratch
directories: the package's fields and files, the same files from
`cmake --install`, a passing run of the unpacked program from a scratch copy
of the simulated tools, and lintian (when installed) without errors or
warnings."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from run_directory import copy_run_directory

ARGS = None


def parse_arguments():
    parser = argparse.ArgumentParser()
    for name in ("cpack", "cmake", "build-dir", "run-dir", "program", "version", "launcher"):
        parser.add_argument("--" + name, required=True)
    return parser.parse_known_args()


def package_name():
    return ARGS.program.replace("_", "-")


def expected_files():
    """Everything the package installs: the program and Debian's documents."""
    name = package_name()
    return sorted([
        "usr/bin/" + ARGS.program,
        "usr/share/doc/%s/changelog.gz" % name,
        "usr/share/doc/%s/copyright" % name,
        "usr/share/man/man1/%s.1.gz" % ARGS.program,
    ])


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options)


def files_below(root):
    found = []
    for directory, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(directory, name), root))
    return sorted(found)


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="package-test-")
        try:
            out = os.path.join(cls.scratch, "out")
            run([ARGS.cpack, "-G", "DEB", "--config",
                 os.path.join(ARGS.build_dir, "CPackConfig.cmake"), "-B", out])
            debs = [name for name in os.listdir(out) if name.endswith(".deb")]
            if len(debs) != 1:
                raise AssertionError("cpack made %s" % debs)
            cls.deb = os.path.join(out, debs[0])
        except BaseException:
            shutil.rmtree(cls.scratch)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def field(self, name):
        return run(["dpkg-deb", "--field", self.deb, name]).stdout.strip()

    def test_fields_come_from_the_build(self):
        self.assertEqual(package_name(), self.field("Package"))
        self.assertEqual(ARGS.version, self.field("Version"))
        depends = self.field("Depends")
        self.assertIn("libc6", depends)
        self.assertIn("libstdc++6", depends)
        self.assertNotIn("tarq", depends)  # the maker's, not a package's
        self.assertNotIn("gtest", depends)  # linked in statically
        self.assertTrue(self.field("Description").startswith("Integration test of a TVG"))
        self.assertIn("Package: " + package_name(), run(["dpkg-deb", "--info", self.deb]).stdout)

    def test_package_holds_the_program_only(self):
        listing = run(["dpkg-deb", "--contents", self.deb]).stdout.splitlines()
        files = sorted(line.split()[5][2:] for line in listing if not line.startswith("d"))
        self.assertEqual(expected_files(), files)

    def test_cmake_install_installs_the_same(self):
        prefix = os.path.join(self.scratch, "prefix")
        run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", os.path.join(prefix, "usr")])
        self.assertEqual(expected_files(), files_below(prefix))

    def test_unpacked_program_passes_from_a_tool_directory(self):
        root = os.path.join(self.scratch, "root")
        run(["dpkg-deb", "-x", self.deb, root])
        tools = self.tool_directory()
        temp = os.path.join(self.scratch, "tmp")
        os.mkdir(temp)
        report = os.path.join(self.scratch, "report.json")
        # The simulated host's state goes where a user runs it: the tool
        # directory's simhost/.
        environment = dict(os.environ, LD_LIBRARY_PATH=tools, TEST_TMPDIR=temp + "/")
        for name in ("SIMBOARD_HOST_DIR", "SIMBOARD_FAULT", "GTEST_FILTER", "GTEST_OUTPUT"):
            environment.pop(name, None)
        program = os.path.join(root, "usr", "bin", ARGS.program)
        done = subprocess.run([ARGS.launcher, "--", program, "--gtest_output=json:" + report],
                              cwd=tools, env=environment, capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(0, done.returncode, done.stdout + done.stderr)
        with open(report) as file:
            summary = json.load(file)
        self.assertEqual((2, 0), (summary["tests"], summary["failures"]))
        self.assertEqual([], os.listdir(temp))
        self.assertTrue(os.path.isfile(os.path.join(tools, "simhost", "host.conf")))

    def test_lintian_finds_no_error_or_warning(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed")
        # lintian leaves a temporary file behind; it goes with the scratch.
        environment = dict(os.environ, TMPDIR=self.scratch)
        done = subprocess.run(["lintian", self.deb], capture_output=True, text=True,
                              env=environment)
        found = [line for line in done.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual([], found, done.stdout)

    def tool_directory(self):
        """The simulated tools as a lab host holds the maker's, without the program."""
        tools = os.path.join(self.scratch, "tools")
        copy_run_directory(ARGS.run_dir, tools, leave_out=[ARGS.program])
        return tools


if __name__ == "__main__":
    ARGS, remaining = parse_arguments()
    unittest.main(argv=[sys.argv[0]] + remaining, verbosity=2)
