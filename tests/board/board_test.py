#!/usr/bin/env python3
"""The score board's server, run for real: the same cases against SQLite and
against a PostgreSQL started here in a temporary folder.

    board_test.py --board build/board/vorquoda-board --vorquoda build/vorquoda --source .

The games come from demos/: two played live at the pace, and games made from
them by a key the game ignores (another game, of the same score), which is
how the board gets ties and more games than the demos hold."""

import argparse
import concurrent.futures
import glob
import http.client
import json
import os
import pwd
import random
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from processes import stop  # noqa: E402

ARGS = None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def demo(name):
    return read(os.path.join(ARGS.source, "demos", name, "game.rec"))


def with_ignored_key(recording, nth):
    """The game of `recording` with the key q (which the game ignores)
    pressed once more, `nth` passes into the first stretch of play between
    two keys: its time is the pace's."""
    lines = recording.decode().split("\n")
    for i, line in enumerate(lines):
        words = line.split()
        after = lines[i + 1].split() if i + 1 < len(lines) else []
        if (len(words) == 6 and words[0] == "pass" and words[2] == "key" and len(after) == 6
                and after[0] == "pass" and after[2] == "key"):
            first, at = int(words[1]), int(words[5])
            if first + nth < int(after[1]):
                pass_number = first + nth
                ms = at + round(nth * 1000 / 1750)
                lines.insert(i + 1, "pass %d key q at %d" % (pass_number, ms))
                return "\n".join(lines).encode()
    raise ValueError("no room for a key %d passes in" % nth)


def replaced(recording, old, new):
    assert old in recording, old
    return recording.replace(old, new, 1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Board:
    """A vorquoda-board process on a free port."""

    def __init__(self, store_args, *extra):
        self.store_args = store_args
        command = [ARGS.board, *store_args, "--port", "0", "--picture",
                   os.path.join(ARGS.source, "data", "quoda"), *extra]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 30)
        if not ready:
            self.process.kill()
            raise AssertionError("the board said nothing in 30 s")
        line = self.process.stdout.readline().decode()
        if "http://" not in line:
            self.process.wait(10)
            raise AssertionError("the board did not start: %r %r" % (line, self.process.stderr.read()))
        address = urllib.parse.urlparse(line.split()[4])
        self.host, self.port = address.hostname, address.port

    def request(self, method, path, body=None, timeout=60):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            connection.request(method, path, body=body)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def submit(self, recording, name):
        status, headers, body = self.request("POST", "/api/games?name=" + urllib.parse.quote(name, safe=""),
                                             recording)
        return status, headers, json.loads(body)

    def scores(self, query=""):
        status, _, body = self.request("GET", "/api/scores" + query)
        return status, json.loads(body)

    def alive(self):
        return self.process.poll() is None and self.request("GET", "/api/scores?limit=1")[0] == 200

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(10)

    def stop(self):
        """Ends it as a signal to end does, and says how it ended: its
        status and what it said on standard error."""
        if self.process.stderr.closed:
            return self.ended
        stop(self.process)
        said = self.process.stderr.read().decode(errors="replace")
        self.process.stdout.close()
        self.process.stderr.close()
        self.ended = (self.process.returncode, said)
        return self.ended


class Postgres:
    """A PostgreSQL server of its own in a temporary folder, run by an
    unprivileged user: as root, by nobody."""

    def __init__(self):
        found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        initdb = found[-1] if found else shutil.which("initdb")
        if not initdb:
            raise unittest.SkipTest("PostgreSQL's initdb and pg_ctl are not installed "
                                    "(Debian's postgresql): the board against PostgreSQL is not tested")
        self.bin = os.path.dirname(initdb)
        self.folder = tempfile.mkdtemp(prefix="vq-board-pg-")
        self.as_user = []
        if os.geteuid() == 0:
            os.chown(self.folder, pwd.getpwnam("nobody").pw_uid, -1)
            self.as_user = ["runuser", "-u", "nobody", "--"]
        data = os.path.join(self.folder, "data")
        self.run("initdb", "-D", data, "-A", "trust", "-U", "board", "-E", "UTF8", "--locale=C")
        self.port = free_port()
        self.run("pg_ctl", "-D", data, "-l", os.path.join(self.folder, "log"), "-w", "-t", "60", "-o",
                 "-p %d -k %s -c listen_addresses=127.0.0.1" % (self.port, self.folder), "start")
        self.data = data
        self.databases = 0

    def run(self, tool, *arguments):
        subprocess.run(self.as_user + [os.path.join(self.bin, tool), *arguments], check=True, timeout=120,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd="/")

    def new_database(self):
        self.databases += 1
        name = "board%d" % self.databases
        self.run("createdb", "-h", "127.0.0.1", "-p", str(self.port), "-U", "board", name)
        return "postgresql://board@127.0.0.1:%d/%s" % (self.port, name)

    def close(self):
        try:
            self.run("pg_ctl", "-D", self.data, "-m", "immediate", "-w", "stop")
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)


class BoardCases:
    """The cases, for a store that `new_store()` makes afresh."""

    def setUp(self):
        self.boards = []

    def tearDown(self):
        # Each board that was not killed ends cleanly when told to, with
        # nothing said.
        killed = [board.process.returncode == -signal.SIGKILL for board in self.boards]
        ended = [board.stop() for board in self.boards]
        self.assertEqual([e for e, k in zip(ended, killed) if not k], [(0, "")] * killed.count(False))

    def start(self, *extra, store=None):
        board = Board(store or self.new_store(), "--rate", "100000", "--burst", "100000", *extra)
        self.boards.append(board)
        return board

    def test_submissions_are_judged_ranked_and_kept(self):
        board = self.start()
        live = demo("v2-live-with-a-pause")            # 150
        stopped = demo("v2-stopped-and-paused")         # 0
        flipped = replaced(demo("v2-piped-whole-game"), b"input redirected", b"input console")  # 300
        picture = b"picture bytes 50630 fingerprint 67fee2dca3dc66c3"
        ids = {}
        # (what, recording, name, status, what the answer holds)
        cases = [
            ("a live game", live, "ann", 201, {"rank": 1}),
            ("a lower score ranks below", stopped, "bo", 201, {"rank": 2}),
            ("a higher score ranks above", flipped, "cy", 201, {"rank": 1}),
            ("a tie ranks below the earlier game", with_ignored_key(live, 10), "di", 201, {"rank": 3}),
            ("a tie at the bottom", with_ignored_key(stopped, 10), "<script>", 201, {"rank": 5}),
            ("the same events again", live, "eve", 409, {"id": "ann"}),
            ("the same events with times nudged",
             replaced(stopped, b"pass 2695 key 8 at 4532", b"pass 2695 key 8 at 4533"), "eve", 409, {"id": "bo"}),
            ("played at another pace", demo("v2-at-speed-100"), "fay", 422, {"verdict": "not live: pace 100"}),
            ("keys from a stream", demo("v2-piped-whole-game"), "gus", 422, {"verdict": "keys from a stream"}),
            ("a recording without times", demo("whole-game"), "hal", 422, {"verdict": "tells no times"}),
            ("another title picture", replaced(live, picture, b"picture bytes 50630 fingerprint 67fee2dca3dc66c4"),
             "ivy", 422, {"verdict": "another picture file"}),
            ("a score it did not make", replaced(live, b"score 150", b"score 950"), "jo", 422,
             {"verdict": "differs from the recording"}),
            ("cut short", live[:live.index(b"closing")], "kim", 422, {"verdict": "no closing record"}),
            ("not a recording", b"GET / HTTP/1.0\r\n\r\n", "lee", 422, {"verdict": "recording"}),
            ("too large", live + b"#" * (64 * 1024), "max", 413, {"error": "64 KiB"}),
            ("no name", live, "", 400, {"error": "name"}),
            ("a name too long", live, "n" * 17, 400, {"error": "16"}),
            ("a control character", live, "a\x1b[2Jb", 400, {"error": "printable"}),
            ("beyond ASCII", live, "zo\u00eb", 400, {"error": "printable"}),
            ("only spaces", live, "   ", 400, {"error": "spaces"}),
        ]
        for what, recording, name, status, holds in cases:
            with self.subTest(what):
                got, _, answer = board.submit(recording, name)
                self.assertEqual(got, status, answer)
                for key, value in holds.items():
                    if key == "id":
                        self.assertEqual(answer["id"], ids[value])
                    elif isinstance(value, str):
                        self.assertIn(value, answer[key])
                    else:
                        self.assertEqual(answer[key], value)
                if status == 201:
                    ids[name] = answer["id"]

        status, board_now = board.scores()
        self.assertEqual(status, 200)
        self.assertEqual(board_now["total"], 5)
        self.assertEqual([(e["rank"], e["name"], e["score"]) for e in board_now["scores"]],
                         [(1, "cy", 300), (2, "ann", 150), (3, "di", 150), (4, "bo", 0), (5, "<script>", 0)])
        entry = board_now["scores"][1]
        self.assertEqual((entry["id"], entry["passes"], entry["time_played"]), (ids["ann"], 27502, 72238))
        self.assertRegex(entry["date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

        for query, ranks in [("?limit=2", [1, 2]), ("?limit=2&offset=2", [3, 4]), ("?offset=4", [5]),
                             ("?offset=5", []), ("?limit=1000&offset=1", [2, 3, 4, 5])]:
            with self.subTest(query):
                status, page = board.scores(query)
                self.assertEqual(status, 200)
                self.assertEqual([e["rank"] for e in page["scores"]], ranks)
        for query in ["?limit=0", "?limit=1001", "?offset=-1", "?limit=ten", "?limit=1%00"]:
            with self.subTest(query):
                self.assertEqual(board.scores(query)[0], 400)

        status, headers, body = board.request("GET", "/api/games/%d" % ids["ann"])
        self.assertEqual((status, body), (200, live))
        self.assertEqual(board.request("GET", "/api/games/999999")[0], 404)
        self.assertEqual(board.request("GET", "/api/games/1x")[0], 404)

        # The board is the same when the server starts again on it.
        self.assertEqual(board.stop(), (0, ""))
        again = self.start(store=board.store_args)
        self.assertEqual(again.scores()[1], board_now)

    def test_submit_tells_the_rank_or_why_not_in_one_line(self):
        board = self.start()
        url = "http://%s:%d/board.html" % (board.host, board.port)
        demos = os.path.join(ARGS.source, "demos")
        live = os.path.join(demos, "v2-live-with-a-pause", "game.rec")
        nowhere = "http://127.0.0.1:%d/" % free_port()
        # (what, arguments, status, the line on standard output or error)
        cases = [
            ("a game that counts", ["--submit", live, "--board", url, "--name", "ann"], 0,
             live + ": on the board at rank 1, id "),
            ("the same game again", ["--submit", live, "--board", url, "--name", "bo"], 1,
             live + ": already on the board, id "),
            ("a game that does not count",
             ["--submit", os.path.join(demos, "v2-at-speed-100", "game.rec"), "--board", url, "--name", "cy"], 1,
             "does not count on the board: matches the recording: status 0, score 0 after 716 passes; "
             "not live: pace 100"),
            ("no such file", ["--submit", "/nonexistent/game.rec", "--board", url, "--name", "di"], 2,
             "/nonexistent/game.rec: No such file or directory"),
            ("no board there", ["--submit", live, "--board", nowhere, "--name", "eve"], 2,
             "cannot reach the board at " + nowhere),
            ("a name the board refuses", ["--submit", live, "--board", url, "--name", "f" * 17], 2,
             "the board answered 400: a name is at most 16 characters"),
            ("not a board's address", ["--submit", live, "--board", "127.0.0.1", "--name", "gus"], 2,
             "not a board's address"),
            ("no name", ["--submit", live, "--board", url], 2, "--submit FILE needs --board URL and --name NAME"),
            ("a board without a game", ["--board", url], 2, "--board and --name go with --submit"),
        ]
        for what, arguments, status, line in cases:
            with self.subTest(what):
                run = subprocess.run([ARGS.vorquoda, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                                     timeout=120, text=True)
                said = run.stdout + run.stderr
                self.assertEqual(run.returncode, status, said)
                self.assertIn(line, said)
                self.assertEqual(said.count("\n"), 1, said)
        self.assertEqual([e["name"] for e in board.scores()[1]["scores"]], ["ann"])

    def test_scores_marks_the_kept_games_on_a_board(self):
        board = self.start()
        url = "http://%s:%d/" % (board.host, board.port)
        home = tempfile.mkdtemp(prefix="vq-board-kept-")
        self.addCleanup(shutil.rmtree, home, True)
        kept = os.path.join(home, "vorquoda", "games")
        os.makedirs(kept)
        sent, other = os.path.join(kept, "2026-12-25_01-30-35.rec"), os.path.join(kept, "2026-12-25_01-40-00.rec")
        shutil.copy(os.path.join(ARGS.source, "demos", "v2-live-with-a-pause", "game.rec"), sent)
        shutil.copy(os.path.join(ARGS.source, "demos", "v2-stopped-and-paused", "game.rec"), other)
        environment = dict(os.environ, XDG_DATA_HOME=home)

        def run(*arguments):
            return subprocess.run([ARGS.vorquoda, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=120, text=True, env=environment, cwd=os.path.join(ARGS.source, "data"))

        self.assertEqual(run("--submit", sent, "--board", url, "--name", "ann").returncode, 0)
        lines = run("--scores").stdout.splitlines()
        self.assertEqual([line.endswith("on the board %s as 1" % url) for line in lines[1:3]], [True, False])
        self.assertIn(sent, lines[1])

    def test_an_address_that_sends_too_many_waits(self):
        board = Board(self.new_store(), "--rate", "1", "--burst", "2")
        self.boards.append(board)
        statuses = [board.submit(b"junk", "ann")[:2] for _ in range(3)]
        self.assertEqual([s for s, _ in statuses], [422, 422, 429])
        self.assertGreaterEqual(int(statuses[2][1]["Retry-After"]), 1)

    def test_hostile_recordings_and_clients_are_refused_and_it_goes_on(self):
        board = self.start()
        corpus = sorted(glob.glob(os.path.join(ARGS.source, "fuzz", "recordings", "*")))
        self.assertTrue(corpus)
        endless = replaced(demo("v2-stopped-and-paused"), b"pass 13661 key escape at 15320",
                           b"pass 4000000000 key escape at 15320")
        hostile = [endless, b"\0" * 65536, b"\xff\xfe" * 1000, b"vorquoda recording 2\n" + b"\n" * 60000]
        hostile += [replaced(demo("v2-live-with-a-pause"), b"x", b"x" * n) for n in (1000, 30000)]
        # The picture files' corpus: bytes of every kind, none a recording.
        hostile += [read(path)[:64 * 1024] for path in sorted(glob.glob(os.path.join(ARGS.source, "fuzz", "corpus", "*")))]

        def submit(recording):
            status, _, answer = board.submit(recording, "x")
            return status, answer

        # The corpus holds games that count as well as broken ones: each is
        # judged, none troubles the server.
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            for path, (status, answer) in zip(corpus, pool.map(submit, map(read, corpus))):
                self.assertIn(status // 100, (2, 4), (path, status, answer))
                self.assertNotEqual(status, 200, path)
            for recording, (status, answer) in zip(hostile, pool.map(submit, hostile)):
                self.assertTrue(400 <= status < 500, (status, answer, recording[:80]))
        # A verification that takes longer than its time limit is stopped.
        hasty = self.start("--time-limit", "1")
        status, _, answer = hasty.submit(demo("v2-live-with-a-pause"), "x")
        self.assertEqual((status, answer), (422, {"verdict": "recording: takes longer than 1 ms to verify"}))

        # A client that sends half a request is let go; many that send
        # nothing, more than the threads of a board of two verifiers (16)
        # and its queue, wait their turn in the kernel or are refused; the
        # board goes on.
        small = self.start("--workers", "2")
        slow = socket.create_connection((small.host, small.port), timeout=30)
        slow.sendall(b"POST /api/games?name=x HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nvorquoda")
        idle = []
        for _ in range(80):
            try:
                idle.append(socket.create_connection((small.host, small.port), timeout=5))
            except OSError:
                break
        self.assertTrue(small.alive())
        slow.recv(4096)  # closed (or answered) before the socket's 30 s are out, not held for ever
        for s in idle + [slow]:
            s.close()
        self.assertTrue(small.alive())

    def test_no_game_answered_201_is_lost_to_sigkill(self):
        store = self.new_store()
        board = self.start(store=store)
        games = [with_ignored_key(demo("v2-stopped-and-paused"), n) for n in range(1, 400)]
        accepted = {}
        lock = threading.Lock()
        stop = threading.Event()

        def client(k):
            for n in range(k, len(games), 16):
                if stop.is_set():
                    return
                try:
                    status, _, answer = board.submit(games[n], "p%d" % n)
                except (OSError, http.client.HTTPException, ValueError):
                    return  # the server was killed under it
                if status == 201:
                    with lock:
                        accepted[answer["id"]] = "p%d" % n

        threads = [threading.Thread(target=client, args=(k,)) for k in range(16)]
        for t in threads:
            t.start()
        time.sleep(random.uniform(1.0, 2.0))
        board.kill()
        stop.set()
        for t in threads:
            t.join(60)
        self.assertTrue(accepted, "nothing was accepted before the kill")

        again = self.start(store=store)
        status, kept = again.scores("?limit=1000")
        self.assertEqual(status, 200)
        names = {e["id"]: e["name"] for e in kept["scores"]}
        self.assertEqual({i: names.get(i) for i in accepted}, accepted)


class SqliteBoard(BoardCases, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="vq-board-")
        self.stores = 0

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.folder, ignore_errors=True)

    def new_store(self):
        self.stores += 1
        return ["--data", os.path.join(self.folder, "data%d" % self.stores)]


class PostgresBoard(BoardCases, unittest.TestCase):
    postgres = None

    @classmethod
    def setUpClass(cls):
        cls.postgres = Postgres()

    @classmethod
    def tearDownClass(cls):
        if cls.postgres:
            cls.postgres.close()

    def new_store(self):
        return ["--database", self.postgres.new_database()]


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--vorquoda", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.board, ARGS.vorquoda, ARGS.source = map(os.path.abspath, (ARGS.board, ARGS.vorquoda, ARGS.source))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
