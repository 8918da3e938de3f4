#!/usr/bin/python3
"""Every committed recording verifies the same natively and in WebAssembly
under node: the same verdict line and status, for the recordings as they
are and for copies whose closing record was changed.

    verify_test.py NATIVE_BINARY NODE_VERIFY_JS [unittest arguments]"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

NATIVE = NODE_VERIFY = None
DEMOS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "demos")


def demos():
    return sorted(d for d in os.listdir(DEMOS) if os.path.isdir(os.path.join(DEMOS, d)))


def verify(command, folder):
    done = subprocess.run(command + ["--verify", "game.rec"], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr.replace("vorquoda: ", "")


class RecordingsVerifyTheSameUnderNode(unittest.TestCase):
    def copy_of(self, demo):
        folder = tempfile.mkdtemp(prefix="vq-verify-")
        self.addCleanup(shutil.rmtree, folder)
        for name in ("game.rec", "quoda"):
            shutil.copy(os.path.join(DEMOS, demo, name), folder)
        return folder

    def both(self, folder):
        return verify([NATIVE], folder), verify(["node", NODE_VERIFY], folder)

    def test_every_recording_matches_natively_and_under_node(self):
        self.assertTrue(demos())
        for demo in demos():
            with self.subTest(demo):
                native, node = self.both(self.copy_of(demo))
                self.assertEqual(native[0], 0, native)
                self.assertTrue(native[1].startswith("game.rec: matches the recording"), native)
                self.assertEqual(node, native)

    def test_a_changed_ending_differs_the_same_way_under_node(self):
        for demo in demos():
            with self.subTest(demo):
                folder = self.copy_of(demo)
                path = os.path.join(folder, "game.rec")
                with open(path) as f:
                    lines = f.read().split("\n")
                closing = next(i for i, line in enumerate(lines) if line.startswith("closing "))
                words = lines[closing].split()
                score = words.index("score") + 1
                words[score] = str(int(words[score]) + 50)
                lines[closing] = " ".join(words)
                with open(path, "w") as f:
                    f.write("\n".join(lines))
                native, node = self.both(folder)
                self.assertEqual(native[0], 1, native)
                self.assertEqual(node, native)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    NATIVE, NODE_VERIFY = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
