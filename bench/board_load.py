#!/usr/bin/env python3
"""The score board under load: 32 clients submitting games for 20 s, then
the board read at 1,000 requests a second.

    bench/board_load.py BUILD_DIR [--database postgresql://...] [--seconds 20]
                                  [--clients 32] [--workers N] [--reads-per-second 1000]

Every submission is a game of its own that counts (the committed live demo
of 13,661 passes with keys the game ignores pressed in two places, under a name of its own),
so that each is verified and stored: the answers are 201. Prints the
submissions a second, a second per verifier (one per core unless
--workers), their p50 and p99 latency, and the reads' p50 and p99, timed
from when each read was due, so that a server that falls behind shows it."""

import argparse
import http.client
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "board"))
from board_test import with_ignored_key  # noqa: E402


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))] if ordered else float("nan")


def games():
    """Distinct live games: two ignored keys in the long first stretch of
    a live demo's play (some 1,800 passes: some 1.6 million games)."""
    with open(os.path.join(SOURCE, "demos", "v2-stopped-and-paused", "game.rec"), "rb") as f:
        base = f.read()
    for a in range(2, 1800):
        for b in range(1, a):
            yield with_ignored_key(with_ignored_key(base, a), b)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--database")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--clients", type=int, default=32)
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    parser.add_argument("--reads-per-second", type=int, default=1000)
    args = parser.parse_args()

    data = tempfile.mkdtemp(prefix="vq-board-bench-")
    store = ["--database", args.database] if args.database else ["--data", data]
    server = subprocess.Popen([os.path.join(args.build, "board", "vorquoda-board"), *store, "--port", "0",
                               "--picture", os.path.join(SOURCE, "data", "quoda"), "--rate", "1e9", "--burst", "1e9",
                               "--workers", str(args.workers)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    try:
        address = urllib.parse.urlparse(server.stdout.readline().decode().split()[4])
        host, port = address.hostname, address.port

        # Made before the clock starts, so that the clients only send.
        count = int(args.seconds * args.clients * 40) + 1000
        made = games()
        recordings = [next(made) for _ in range(count)]
        taken = iter(range(count))
        lock = threading.Lock()
        latencies, statuses = [], {}
        end = time.monotonic() + args.seconds

        def submitter(k):
            connection = http.client.HTTPConnection(host, port, timeout=120)
            while time.monotonic() < end:
                with lock:
                    n = next(taken)
                started = time.monotonic()
                connection.request("POST", "/api/games?name=p%d" % n, body=recordings[n])
                response = connection.getresponse()
                response.read()
                elapsed = time.monotonic() - started
                with lock:
                    latencies.append(elapsed)
                    statuses[response.status] = statuses.get(response.status, 0) + 1
            connection.close()

        started = time.monotonic()
        threads = [threading.Thread(target=submitter, args=(k,)) for k in range(args.clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        took = time.monotonic() - started
        rate = len(latencies) / took
        print("submissions: %d in %.1f s from %d clients, answers %s" % (len(latencies), took, args.clients,
                                                                         dict(sorted(statuses.items()))))
        print("  %.1f a second, %.1f a second per verifier (%d verifiers, %d cores here)"
              % (rate, rate / args.workers, args.workers, os.cpu_count()))
        print("  latency p50 %.1f ms, p99 %.1f ms" % (percentile(latencies, 50) * 1000,
                                                      percentile(latencies, 99) * 1000))

        # Reads on a schedule: each reader sends every `period` s on its own
        # kept-alive connection, timed from when the read was due.
        readers = 16
        period = readers / args.reads_per_second
        read_seconds = min(10.0, args.seconds)
        reads, failures = [], []
        begin = time.monotonic() + 0.2

        def reader(k):
            connection = http.client.HTTPConnection(host, port, timeout=30)
            due = begin + k * period / readers
            while due < begin + read_seconds:
                pause = due - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
                try:
                    connection.request("GET", "/api/scores?limit=100")
                    response = connection.getresponse()
                    response.read()
                    ok = response.status == 200
                except (OSError, http.client.HTTPException):
                    connection.close()
                    connection = http.client.HTTPConnection(host, port, timeout=30)
                    ok = False
                with lock:
                    (reads if ok else failures).append(time.monotonic() - due)
                due += period
            connection.close()

        threads = [threading.Thread(target=reader, args=(k,)) for k in range(readers)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print("reads of /api/scores?limit=100: %d at %d a second for %.0f s (%d failed), of a board of %d"
              % (len(reads), args.reads_per_second, read_seconds, len(failures), statuses.get(201, 0)))
        print("  from when due: p50 %.2f ms, p99 %.2f ms" % (percentile(reads, 50) * 1000,
                                                             percentile(reads, 99) * 1000))
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
