#!/usr/bin/env python3
"""The board's page in headless Chromium, served by the board itself with
the page's site: the games in rank order, names shown as the characters
they are, a game sent by the page's form, and "watch" replaying a game in
the game's page, which verifies it again; and a game played in the game's
page sent to the board that serves it (and no such offer where no board
serves the page).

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
from browser import Browser, StaticServer  # noqa: E402
from kept_games_test import play_a_short_game  # noqa: E402
from page_test import PAGE_HELPERS  # noqa: E402

SITE, BOARD, SOURCE = sys.argv[1:4]


def demo(name):
    with open(os.path.join(SOURCE, "demos", name, "game.rec"), "rb") as f:
        return f.read()


def play_in_page(browser, url):
    """Plays a short game in the game's page at `url`; the page's verdict."""
    browser.open(url)
    browser.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
    browser.evaluate(PAGE_HELPERS)
    play_a_short_game(browser)
    return browser.evaluate("vqStats.verdicts[vqStats.verdicts.length - 1]")


class BoardServed(unittest.TestCase):
    """A board of its own for each test, serving the page's site."""
    # The board's own options, beyond its data, site and picture.
    board_options = []

    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="vq-board-page-")
        self.server = subprocess.Popen([BOARD, "--data", self.data, "--site", SITE, "--port", "0", "--picture",
                                        os.path.join(SOURCE, "data", "quoda")] + self.board_options,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.url = self.server.stdout.readline().decode().split()[4]
        self.base = self.url.rsplit("/", 1)[0]

    def tearDown(self):
        self.server.terminate()
        self.server.wait(10)
        self.server.stdout.close()
        shutil.rmtree(self.data, ignore_errors=True)

    def submit(self, recording, name):
        request = urllib.request.Request(self.base + "/api/games?name=" + urllib.parse.quote(name), data=recording)
        with urllib.request.urlopen(request, timeout=60) as answer:
            self.assertEqual(answer.status, 201)


class BoardPage(BoardServed):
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
                             "On the board at rank 1 (game 2).")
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


class GamesFromThePage(BoardServed):
    # One game an address, so that the second is refused as too many.
    board_options = ["--burst", "1", "--rate", "0"]

    def send(self, browser):
        """Submits the game just played by the page's own button; the
        answer's line."""
        browser.wait_for("vqStats.boardOffered === true")
        browser.evaluate("document.getElementById('board-form').requestSubmit()")
        return browser.wait_for("vqStats.boardAnswer && vqStats.boardAnswer.text", timeout=60)

    def test_a_game_played_in_the_page_goes_to_the_board_under_a_name_the_page_keeps(self):
        with Browser() as browser:
            played = play_in_page(browser, self.base + "/index.html")
            self.assertEqual((played["status"], played["how"]), (0, "played live at the pace"), played)
            self.assertTrue(browser.evaluate("document.getElementById('board-form').checkVisibility()"))
            self.assertEqual(browser.evaluate("document.getElementById('board-name').value"), "")
            browser.evaluate("document.getElementById('board-name').value = '<i>me</i>'")
            self.assertEqual(self.send(browser), "On the board at rank 1 (game 1).")
            with urllib.request.urlopen(self.base + "/api/scores", timeout=10) as answer:
                board = json.load(answer)
            self.assertEqual([(e["name"], e["score"], e["passes"]) for e in board["scores"]],
                             [("<i>me</i>", int(played["score"]), played["passes"])])
            # The next game, in a page loaded again, offers the name kept; the
            # board's refusal is told as it says it.
            play_in_page(browser, self.base + "/index.html")
            browser.wait_for("vqStats.boardOffered === true")
            self.assertEqual(browser.evaluate("document.getElementById('board-name').value"), "<i>me</i>")
            self.assertEqual(self.send(browser), "Too many submissions from this address: try again later.")

    def test_a_page_served_without_a_board_offers_no_submission(self):
        with StaticServer(SITE) as server, Browser() as browser:
            play_in_page(browser, server.url)
            self.assertTrue(browser.evaluate("document.getElementById('after-game').checkVisibility()"))
            # (The page's question to the board has had its answer by now.)
            self.assertFalse(browser.evaluate("vqBoard.servedByBoard()", await_promise=True))
            self.assertFalse(browser.evaluate("document.getElementById('board-form').checkVisibility()"))
            self.assertIsNone(browser.evaluate("vqStats.boardOffered"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
