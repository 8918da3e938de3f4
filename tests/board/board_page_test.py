#!/usr/bin/env python3
"""The board's page in headless Chromium, served by the board itself with
the page's site: the games in rank order, names shown as the characters
they are, and "watch" replaying a game in the game's page, which verifies
it again.

    board_page_test.py SITE_DIR VORQUODA_BOARD SOURCE_DIR"""

import os
import subprocess
import sys
import tempfile
import shutil
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from browser import Browser  # noqa: E402

SITE, BOARD, SOURCE = sys.argv[1:4]


def demo(name):
    with open(os.path.join(SOURCE, "demos", name, "game.rec"), "rb") as f:
        return f.read()


class BoardPage(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="vq-board-page-")
        self.server = subprocess.Popen([BOARD, "--data", self.data, "--site", SITE, "--port", "0", "--picture",
                                        os.path.join(SOURCE, "data", "quoda")],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.url = self.server.stdout.readline().decode().split()[4]

    def tearDown(self):
        self.server.terminate()
        self.server.wait(10)
        self.server.stdout.close()
        shutil.rmtree(self.data, ignore_errors=True)

    def submit(self, recording, name):
        base = self.url.rsplit("/", 1)[0]
        request = urllib.request.Request(base + "/api/games?name=" + urllib.parse.quote(name), data=recording)
        with urllib.request.urlopen(request, timeout=60) as answer:
            self.assertEqual(answer.status, 201)

    def test_the_board_shows_names_as_text_and_watch_verifies_the_game(self):
        self.submit(demo("v2-stopped-and-paused"), "<b>bold</b>")
        self.submit(demo("v2-live-with-a-pause"), "<img src=x>&lt;")
        with Browser() as browser:
            browser.open(self.url)
            browser.wait_for("document.body.dataset.loaded === 'yes'")
            rows = browser.evaluate("[...document.querySelectorAll('#scores tr')]"
                                    ".map(r => [...r.cells].slice(0, 3).map(c => c.textContent))")
            self.assertEqual(rows, [["1", "<img src=x>&lt;", "150"], ["2", "<b>bold</b>", "0"]])
            self.assertEqual(browser.evaluate("document.querySelectorAll('#scores img, #scores b').length"), 0)
            browser.evaluate("document.querySelector('#scores tr a').click()")
            browser.wait_for("location.pathname.endsWith('/index.html') && location.hash.startsWith('#rec=')")
            verdict = browser.wait_for("(() => { const v = document.getElementById('verdict');"
                                       " return v && !v.hidden && v.innerText.includes('matches') && v.innerText; })()",
                                       timeout=60)
            self.assertIn("score 150 after 27502 passes; played live at the pace", verdict)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
