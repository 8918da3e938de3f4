#!/usr/bin/python3
"""Every committed recording verifies the same natively and in WebAssembly
under node: the same verdict line and status, for the recordings as they
are and for copies whose closing record was changed; and node reaches files
as natively: through links, into link loops, from devices and named pipes,
with every byte of a line kept.

    verify_test.py NATIVE_BINARY NODE_VERIFY_JS [unittest arguments]"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

NATIVE = NODE_VERIFY = None
DEMOS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "demos")


def demos():
    return sorted(d for d in os.listdir(DEMOS) if os.path.isdir(os.path.join(DEMOS, d)))


def verify(command, folder, recording="game.rec"):
    """Status, standard output and standard error, as bytes; the native
    build's name before its complaints is left out."""
    done = subprocess.run(command + ["--verify", recording], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)
    return done.returncode, done.stdout, re.sub(rb"^vorquoda: ", b"", done.stderr, flags=re.M)


class Writer:
    """Writes a file's bytes once into a named pipe, for its one reader (and
    gives up after a timeout)."""

    def __init__(self, pipe, source):
        self.process = subprocess.Popen(["timeout", "60", "sh", "-c", 'cat "$1" > "$2"', "-", source, pipe],
                                        stdin=subprocess.DEVNULL)

    def stop(self):
        # (timeout passes the signal on to a writer still waiting for a reader.)
        self.process.terminate()
        self.process.wait(timeout=10)


class Link(str):
    """A symbolic link to this target."""


class Pipe(str):
    """A named pipe that gives this file's bytes."""


REC = os.path.join(DEMOS, "many-hits", "game.rec")
QUODA = os.path.join(DEMOS, "many-hits", "quoda")


def recording_with_key_holding(byte):
    """The recording with `byte` inside the key of its first key line."""
    with open(REC, "rb") as f:
        lines = f.read().split(b"\n")
    first = next(i for i, line in enumerate(lines) if line.startswith(b"pass "))
    words = lines[first].split(b" ")
    words[words.index(b"key") + 1] += byte
    lines[first] = b" ".join(words)
    return b"\n".join(lines)


def lay_out(folder, entries):
    """Makes each entry (a name from the folder: a file copied from a path,
    bytes, a Link or a Pipe); gives the pipe's path and source, if any."""
    pipe = None
    for name, what in entries.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(what, Link):
            os.symlink(what, path)
        elif isinstance(what, Pipe):
            os.mkfifo(path)
            pipe = (path, what)
        elif isinstance(what, bytes):
            with open(path, "wb") as f:
                f.write(what)
        else:
            shutil.copy(what, path)
    return pipe


# What a case is, the recording's name as given to --verify, and what the
# folder holds.
FILE_CASES = [
    ("a recording reached through a link", "game.rec",
     {"../elsewhere/game.rec": REC, "game.rec": Link("../elsewhere/game.rec"), "quoda": QUODA}),
    ("a picture file reached through a link", "game.rec", {"game.rec": REC, "quoda": Link(QUODA)}),
    ("a recording that is a link to itself", "game.rec", {"game.rec": Link("game.rec"), "quoda": QUODA}),
    ("a folder in a loop of links", "here/game.rec", {"here": Link("there"), "there": Link("here")}),
    ("a picture file that is a link to itself", "game.rec", {"game.rec": REC, "quoda": Link("quoda")}),
    # The name's first 255 bytes are a recording's name.
    ("a name longer than a file's name can be", "g" * 255 + ".rec", {"g" * 255: REC, "quoda": QUODA}),
    ("a NUL byte in a key", "game.rec", {"game.rec": recording_with_key_holding(b"\0"), "quoda": QUODA}),
    ("a byte that is not UTF-8 in a key", "game.rec",
     {"game.rec": recording_with_key_holding(b"\xff"), "quoda": QUODA}),
    ("an endless device as the recording", "/dev/zero", {"quoda": QUODA}),
    ("a link to an endless device as the recording", "game.rec", {"game.rec": Link("/dev/zero"), "quoda": QUODA}),
    ("an endless device as the picture file", "game.rec", {"game.rec": REC, "quoda": Link("/dev/zero")}),
    # (The picture file is read more than once: it stays a file.)
    ("a named pipe as the recording", "game.rec", {"game.rec": Pipe(REC), "quoda": QUODA}),
]


class RecordingsVerifyTheSameUnderNode(unittest.TestCase):
    def copy_of(self, demo):
        folder = tempfile.mkdtemp(prefix="vq-verify-")
        self.addCleanup(shutil.rmtree, folder)
        for name in ("game.rec", "quoda"):
            shutil.copy(os.path.join(DEMOS, demo, name), folder)
        return folder

    def both(self, folder, recording="game.rec", pipe=None):
        answers = []
        for command in ([NATIVE], ["node", NODE_VERIFY]):
            writer = Writer(*pipe) if pipe else None
            try:
                answers.append(verify(command, folder, recording))
            finally:
                if writer:
                    writer.stop()
        return tuple(answers)

    def test_every_recording_matches_natively_and_under_node(self):
        self.assertTrue(demos())
        for demo in demos():
            with self.subTest(demo):
                native, node = self.both(self.copy_of(demo))
                self.assertEqual(native[0], 0, native)
                self.assertTrue(native[1].startswith(b"game.rec: matches the recording"), native)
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

    def test_files_are_reached_as_natively(self):
        for case, recording, entries in FILE_CASES:
            with self.subTest(case):
                top = tempfile.mkdtemp(prefix="vq-verify-")
                self.addCleanup(shutil.rmtree, top)
                folder = os.path.join(top, "here")
                os.mkdir(folder)
                pipe = lay_out(folder, entries)
                native, node = self.both(folder, recording, pipe)
                self.assertEqual(node, native)

if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    NATIVE, NODE_VERIFY = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
