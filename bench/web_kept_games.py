#!/usr/bin/python3
"""Figures of the page's kept and shared games in headless Chromium: for
each committed recording, the length of the link that carries it and how
long the page's verifier (WebAssembly, on the page's thread) takes over it,
the median of three; and how long verifying a game played takes at its
end, where the page keeps it.

    bench/web_kept_games.py [SITE_DIR]   (default build-web/site; ./play --web --build-only makes it)"""

import base64
import glob
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from browser import Browser, StaticServer  # noqa: E402
from page_test import PAGE_HELPERS, press  # noqa: E402


def main():
    site = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build-web", "site"))
    demos = sorted(glob.glob(os.path.join(HERE, "..", "demos", "*", "game.rec")))
    with StaticServer(site) as server, Browser() as b:
        b.open(server.url)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        print("%-28s %8s %8s %10s %s" % ("recording", "bytes", "link", "verify ms", "passes"))
        for path in demos:
            with open(path, "rb") as f:
                data = f.read()
            as_bytes = "Uint8Array.from(atob(%r), (c) => c.charCodeAt(0))" % base64.b64encode(data).decode()
            link = b.evaluate("vqStats.linkOf(%s)" % as_bytes, await_promise=True)
            # The verifier as the page calls it for a link (the file put in
            # its folder, verified, its line read), three times.
            times = []
            for _ in range(3):
                b.open("about:blank")
                b.open(link)
                b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
                verdict = b.wait_for("vqStats.verdicts.length > 0 && vqStats.verdicts[0]")
                times.append(verdict["ms"])
            print("%-28s %8d %8d %10.0f %s" % (os.path.basename(os.path.dirname(path)), len(data), len(link),
                                               sorted(times)[1], verdict["passes"]))
        # A short game played and kept: its verifying at the end.
        b.open("about:blank")
        b.open(server.url)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        b.evaluate(PAGE_HELPERS)
        b.wait_for("vqTest.at(542, 286) === 'f'", timeout=10)
        press(b, "s")
        b.wait_for("vqTest.at(600, 322) === 'a'")
        time.sleep(2)
        b.key("Escape", "Escape", 27)
        b.wait_for("vqStats.keptGame !== undefined && vqStats.fameShown > 0", timeout=20)
        verdict = b.evaluate("vqStats.verdicts[vqStats.verdicts.length - 1]")
        print("a game of %d passes kept at its end: verified in %.0f ms" % (verdict["passes"], verdict["ms"]))


if __name__ == "__main__":
    main()
