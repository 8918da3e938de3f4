#!/usr/bin/env python3
"""The board's page in headless Chromium, served by the board itself with
the page's site: the games in rank order, names shown as the characters
they are, a game sent by the page's form, and "watch" replaying a game in
the game's page, which verifies it again.

    board_page_test.py SITE_DIR VORQUODA_BOARD SOURCE_DIR"""

import json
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

    def send_from_page(self, browser, game, name):
        """Submits the demo `game` by the page's form; the answer's line."""
        root = browser.call("DOM.getDocument")["root"]["nodeId"]
        node = browser.call("DOM.querySelector", nodeId=root, selector="#game")["nodeId"]
        browser.call("DOM.setFileInputFiles", nodeId=node,
                     files=[os.path.join(os.path.abspath(SOURCE), "demos", game, "game.rec")])
        browser.evaluate("document.getElementById('name').value = %s;"
                         " document.getElementById('answer').textContent = '';"
                         " document.querySelector('#submit button').click()" % json.dumps(name))
        return browser.wait_for("(() => { const a = document.getElementById('answer').textContent;"
                                " return !a.startsWith('Verifying') && a; })()", timeout=60)

    def test_the_board_shows_names_as_text_and_watch_verifies_the_game(self):
        self.submit(demo("v2-stopped-and-paused"), "<b>bold</b>")
        with Browser() as browser:
            browser.open(self.url)
            browser.wait_for("document.body.dataset.loaded === 'yes'")
            self.assertEqual(self.send_from_page(browser, "v2-at-speed-100", "slow"),
                             "It does not count: matches the recording: status 0, score 0 after 716 passes; "
                             "not live: pace 100")
            self.assertEqual(self.send_from_page(browser, "v2-live-with-a-pause", "<img src=x>&lt;"),
                             "On the board at rank 1.")
            browser.wait_for("document.querySelectorAll('#scores tr').length === 2")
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
