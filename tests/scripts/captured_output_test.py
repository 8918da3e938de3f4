#!/usr/bin/python3
"""The scripts whose standard output other scripts capture print only what
their callers read, on a machine's first run too: with a package manager that
finds every package missing and talks on its standard output while it
installs, `scripts/install-deps` prints nothing there and `scripts/web-build`
prints exactly one line, its site folder.

    captured_output_test.py WEB_BUILD_DIR [unittest arguments]

WEB_BUILD_DIR is a page build made before (so that the build here has little
to do); the real emscripten must be installed."""

import os
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WEB_BUILD_DIR = None

# Stand-ins for the package tools, put first on PATH: every package is
# missing, and installing says a lot on standard output and succeeds.
NOISY_PACKAGE_TOOLS = {
    "dpkg-query": "exit 1",
    "apt-get": 'for i in 1 2 3; do echo "Get:$i http://deb.example/debian bookworm/main $*"; done',
    "apt-cache": 'echo "Package: $2"; echo "Version: 1"',
    "sudo": 'echo "[sudo] running $*"; [ "$1" = -n ] && shift; exec "$@"',
}


def write_tool(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class CapturedOutputOnAFirstRun(unittest.TestCase):
    def fake_path(self, as_user):
        folder = tempfile.TemporaryDirectory(prefix="vq-first-run-")
        self.addCleanup(folder.cleanup)
        for name, body in NOISY_PACKAGE_TOOLS.items():
            write_tool(folder.name, name, body)
        if as_user:
            # Not root: the installer goes through sudo.
            write_tool(folder.name, "id", textwrap.dedent("""\
                [ "$1" = -u ] && { echo 1000; exit 0; }
                exec /usr/bin/id "$@\""""))
        return folder.name + os.pathsep + os.environ["PATH"]

    def run_script(self, command, as_user=False, **extra_env):
        env = dict(os.environ, PATH=self.fake_path(as_user), **extra_env)
        return subprocess.run(command, cwd=ROOT, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=600)

    def test_installing_says_nothing_on_standard_output(self):
        cases = [
            ("as root", False),
            ("through sudo", True),
        ]
        for name, as_user in cases:
            with self.subTest(name):
                done = self.run_script(["scripts/install-deps", "test", "package", "web", "web-test"], as_user)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertIn("Get:1", done.stderr)  # what apt said is still shown

    def test_the_page_build_prints_its_site_folder_alone(self):
        done = self.run_script(["scripts/web-build"], VQ_WEB_BUILD_DIR=WEB_BUILD_DIR)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, os.path.join(WEB_BUILD_DIR, "site") + "\n")


if __name__ == "__main__":
    WEB_BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
