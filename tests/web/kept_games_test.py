#!/usr/bin/python3
"""Games kept and shared in the page, in headless Chromium: a game played
in the page is kept in the browser, downloaded, and verifies natively with
the very line the page's verifier gave; shared as a link, it replays and
verifies in a fresh browser; every committed recording (most of them made
in the window) verifies in the page as natively; a broken or foreign link
or file gets one line and changes nothing kept; the replay's controls; the
games the page keeps, and its hall of fame.

    kept_games_test.py SITE_DIR NATIVE_BINARY [unittest arguments]"""

import base64
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, StaticServer  # noqa: E402
from firefox import Firefox, find_firefox  # noqa: E402
from page_test import PAGE_HELPERS, PAUSE, SCHEDULING, TITLE_TEXT, press  # noqa: E402

SITE = NATIVE = None
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMOS = os.path.join(SOURCE, "demos")
PICTURE = os.path.join(SOURCE, "data", "quoda")
GROUND = "a"
LONGEST_LINK = 8192


def demo_recordings():
    """Every committed recording, by its folder's name."""
    return sorted((os.path.basename(os.path.dirname(p)), p) for p in glob.glob(os.path.join(DEMOS, "*", "game.rec")))


def native_verify(recording_bytes, name="game.rec"):
    """What the native --verify says of these bytes as NAME, beside the
    page's picture file: status and the line (on standard output, or
    standard error without the program's name)."""
    folder = tempfile.mkdtemp(prefix="vq-native-")
    try:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(recording_bytes)
        shutil.copy(PICTURE, os.path.join(folder, "quoda"))
        done = subprocess.run([NATIVE, "--verify", name], cwd=folder, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
    finally:
        shutil.rmtree(folder)
    out = done.stdout if done.stdout else done.stderr.replace(b"vorquoda: ", b"", 1)
    return done.returncode, out.decode("utf-8", "replace").rstrip("\n")


def fragment_of(data):
    """A link's fragment as the page makes it: deflated, base64url."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return "#rec=" + base64.urlsafe_b64encode(packer.compress(data) + packer.flush()).rstrip(b"=").decode()


def last_verdict(browser):
    return browser.wait_for("vqStats.verdicts.length > 0 && vqStats.verdicts[vqStats.verdicts.length - 1]")


def text(browser, element_id):
    return browser.evaluate("document.getElementById(%r).textContent" % element_id)


def kept_ids(browser):
    return browser.evaluate("vqStats.kept.list().then((games) => games.map((g) => g.id).sort((a, b) => a - b))",
                            await_promise=True)


def scheduled_in(browser, seconds):
    """What the page scheduled over the coming `seconds` (see SCHEDULING)."""
    before = browser.evaluate("vqScheduled")
    time.sleep(seconds)
    return browser.evaluate("vqScheduled") - before


def drop(browser, name, data):
    """Drops a file of these bytes on the page, as a person drags one there."""
    browser.evaluate(
        "(() => { const bytes = Uint8Array.from(atob(%r), (c) => c.charCodeAt(0));"
        " const transfer = new DataTransfer(); transfer.items.add(new File([bytes], %r));"
        " document.getElementById('screen').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer,"
        " bubbles: true, cancelable: true})); return true; })()"
        % (base64.b64encode(data).decode(), name))


def play_a_short_game(b):
    """S, a few moves, a pause, more moves, Escape: the game ends."""
    b.wait_for("vqTest.at(%d, %d) === '%s'" % TITLE_TEXT, timeout=10)
    press(b, "s")
    b.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)
    press(b, "66")
    time.sleep(0.5)
    b.key(*PAUSE)
    b.wait_for("document.getElementById('status').textContent.startsWith('Paused')")
    time.sleep(0.4)
    press(b, "6")  # ends the pause only
    press(b, "2")
    time.sleep(0.5)
    b.key("Escape", "Escape", 27)
    b.wait_for("vqStats.ended === 0")
    return b.wait_for("vqStats.keptGame !== undefined && vqStats.keptGame", timeout=20)


class PageBrowser:
    """A fresh headless Chromium with its own profile, on the page."""

    def __init__(self, test, query="", before_pages=None):
        self.browser = Browser(1400, 900)
        test.addCleanup(self.browser.close)
        if before_pages:
            self.browser.run_before_pages(before_pages)
        self.url = test.server.url

    def load(self, fragment="", query=""):
        b = self.browser
        b.open("about:blank")
        b.open(self.url + query + fragment)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        b.evaluate(PAGE_HELPERS)
        return b


class KeptGamesTest(unittest.TestCase):
    def setUp(self):
        self.server = StaticServer(SITE).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def test_a_game_played_is_kept_downloaded_shared_and_verified_the_same_everywhere(self):
        player = PageBrowser(self, before_pages=SCHEDULING).load()
        downloads = tempfile.mkdtemp(prefix="vq-downloads-")
        self.addCleanup(shutil.rmtree, downloads)
        player.call("Page.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        kept_id = play_a_short_game(player)
        page_verdict = last_verdict(player)
        self.assertEqual(page_verdict["status"], 0, page_verdict)
        # Kept, the page sleeps again.
        time.sleep(0.3)
        self.assertEqual(scheduled_in(player, 1.0), 0)
        # Beside the picture, the hall of fame has it, played live.
        rows = player.evaluate("[...document.querySelectorAll('#fame tbody tr')].map((r) =>"
                               " [...r.cells].slice(0, 4).map((c) => c.textContent))")
        self.assertEqual(len(rows), 1)
        self.assertEqual((rows[0][0], rows[0][1], rows[0][3]), ("1", page_verdict["score"], "live"))
        self.assertTrue(text(player, "after-text").startswith("Verified: score %s after " % page_verdict["score"]))
        # The download is the recording kept, a pause and all, and the native
        # build's --verify says of it what the page said.
        player.evaluate("document.getElementById('download').click(); true")
        deadline = time.monotonic() + 20
        while not [n for n in os.listdir(downloads) if n.endswith(".rec")] and time.monotonic() < deadline:
            time.sleep(0.1)
        [name] = [n for n in os.listdir(downloads) if n.endswith(".rec")]
        with open(os.path.join(downloads, name), "rb") as f:
            downloaded = f.read()
        kept = player.evaluate("vqStats.kept.list().then((games) => btoa(String.fromCharCode(...games.find("
                               "(g) => g.id === %d).bytes)))" % kept_id, await_promise=True)
        self.assertEqual(downloaded, base64.b64decode(kept))
        self.assertTrue(downloaded.startswith(b"vorquoda recording 2\n"), downloaded[:40])
        self.assertIn(b" pause ", downloaded)
        status, line = native_verify(downloaded)
        self.assertEqual((status, line), (0, page_verdict["line"]))
        self.assertTrue(line.endswith("; played live at the pace"), line)
        # Shared: the link, opened in a fresh profile, replays the game to its
        # end and says it is verified.
        player.evaluate("document.getElementById('share').click(); true")
        link = player.wait_for("vqStats.sharedLink")
        self.assertEqual(player.evaluate("document.getElementById('share-link').value"), link)
        viewer = Browser(1024, 800)
        self.addCleanup(viewer.close)
        viewer.run_before_pages(SCHEDULING)
        viewer.open(link)
        viewer.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        self.assertEqual(last_verdict(viewer)["line"], page_verdict["line"])
        self.assertTrue(text(viewer, "verdict-head").startswith("Verified: score %s after " % page_verdict["score"]))
        self.assertTrue(text(viewer, "verdict-head").endswith(", played live"))
        viewer.wait_for("vqStats.replay().ended", timeout=30)
        self.assertEqual(viewer.evaluate("vqStats.passes()"), page_verdict["passes"])
        # Its end waits for the controls with nothing scheduled.
        time.sleep(0.3)
        self.assertEqual(scheduled_in(viewer, 1.0), 0)
        # Watching keeps nothing.
        self.assertEqual(kept_ids(viewer), [])

    def test_every_committed_recording_verifies_in_the_page_as_natively_from_a_short_link(self):
        b = PageBrowser(self).browser
        b.open(self.server.url)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        longest = (0, None)
        for demo, path in demo_recordings():
            with self.subTest(demo):
                with open(path, "rb") as f:
                    data = f.read()
                # The page's own link to it.
                link = b.evaluate("vqStats.linkOf(Uint8Array.from(atob(%r), (c) => c.charCodeAt(0)))"
                                  % base64.b64encode(data).decode(), await_promise=True)
                self.assertLess(len(link), LONGEST_LINK)
                longest = max(longest, (len(link), demo))
                b.open("about:blank")
                b.open(link)
                b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
                verdict = last_verdict(b)
                self.assertEqual((verdict["status"], verdict["line"]), native_verify(data))
                # Replayed, unless it was made with another picture file.
                self.assertEqual(verdict["replayable"], verdict["status"] != 2)
                self.assertEqual(b.evaluate("!!document.querySelector('.replay')"), verdict["replayable"])
        print("\n  the longest link, to %s: %d bytes" % (longest[1], longest[0]), file=sys.stderr)

    def test_a_broken_or_foreign_link_or_file_gets_its_line_and_changes_nothing(self):
        page = PageBrowser(self)
        b = page.load()
        with open(os.path.join(DEMOS, "v2-piped-whole-game", "game.rec"), "rb") as f:
            whole_game = f.read()
        b.evaluate("vqStats.kept.add({bytes: new Uint8Array([1]), date: 1, score: 50, scoreText: '50',"
                   " passes: 9, live: false, how: '', status: 0, line: ''})", await_promise=True)
        kept = kept_ids(b)
        good = fragment_of(whole_game)
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        not_deflate = "#rec=" + base64.urlsafe_b64encode(b"\x07\xff\xfe" * 20).rstrip(b"=").decode()
        # What the link carries -> the line the page gives instead of a
        # replay (None: the native verifier's for the bytes inflated).
        cases = [
            ("a fragment that is not base64url", "#rec=" + good[5:40] + "*" + good[40:],
             "This link holds no recording: it has been cut or changed (it is not base64url)."),
            ("a link cut short", good[:5 + (len(good) - 5) // 8 * 4],
             "This link holds no recording: it has been cut or changed (it does not inflate)."),
            ("bytes that do not inflate", not_deflate,
             "This link holds no recording: it has been cut or changed (it does not inflate)."),
            ("an empty link", "#rec=", "This link holds no recording: it has been cut or changed (it is not base64url)."),
        ]
        foreign = [
            ("text that is no recording", b"hello, world\n"),
            ("another program's recording", whole_game.replace(b"vorquoda recording 2", b"vorquoda recording 9")),
            ("a recording whose picture is another", whole_game.replace(b"fingerprint 67fee2dca3dc66c3",
                                                                        b"fingerprint 67fee2dca3dc66c4")),
        ]
        for case, data in foreign:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            cases.append((case, "#rec=" + base64.urlsafe_b64encode(packer.compress(data) + packer.flush())
                          .rstrip(b"=").decode(), data))
        for case, fragment, expected in cases:
            with self.subTest(case):
                page.load(fragment)
                if isinstance(expected, bytes):
                    verdict = last_verdict(b)
                    self.assertEqual((verdict["status"], verdict["line"]), native_verify(expected))
                    self.assertEqual(verdict["status"], 2)
                    self.assertEqual(text(b, "verdict-line"), verdict["line"])
                else:
                    self.assertEqual(b.evaluate("vqStats.refusal"), expected)
                    self.assertEqual(text(b, "verdict-head"), expected)
                # No replay: the page plays, and what it keeps is as it was.
                self.assertFalse(b.evaluate("vqStats.replay().total > 0 || !!document.querySelector('.replay')"))
                b.wait_for("vqTest.at(%d, %d) === '%s'" % TITLE_TEXT, timeout=10)
                self.assertEqual(kept_ids(b), kept)
        # A file dropped on the page that is no recording: its line, and the
        # game goes on where it was.
        page.load()
        press(b, "s")
        b.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)
        drop(b, "notes.txt", b"not a game\n")
        verdict = last_verdict(b)
        self.assertEqual((verdict["status"], verdict["line"]), native_verify(b"not a game\n", "notes.txt"))
        self.assertEqual(text(b, "verdict-line"), verdict["line"])
        passes = b.evaluate("vqStats.passes()")
        time.sleep(0.3)
        self.assertGreater(b.evaluate("vqStats.passes()"), passes + 300)
        self.assertEqual(kept_ids(b), kept)

    def test_a_recording_dropped_on_the_page_is_verified_and_replayed_under_its_name(self):
        page = PageBrowser(self)
        with open(os.path.join(DEMOS, "v2-stopped-and-paused", "game.rec"), "rb") as f:
            data = f.read()
        # The file's name -> the name the verdict gives it: its own, unless
        # that is no plain name or the picture file's.
        for dropped, named in [("stopped.rec", "stopped.rec"), ("partie \u00e9t\u00e9 2.rec", "partie \u00e9t\u00e9 2.rec"),
                               ("quoda", "game.rec"), ("..", "game.rec")]:
            with self.subTest(dropped):
                b = page.load()
                drop(b, dropped, data)
                # The page is loaded again with it, and verifies it there.
                b.wait_for("!!document.querySelector('.replay')", timeout=20)
                b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
                verdict = last_verdict(b)
                self.assertEqual((verdict["status"], verdict["line"]), native_verify(data, named))
                # (As natively, the line shows a name's bytes beyond ASCII escaped.)
                self.assertEqual(verdict["status"], 0, verdict["line"])

    def test_the_replays_controls_pause_step_change_speed_and_go_back_to_the_start(self):
        page = PageBrowser(self, before_pages=SCHEDULING)
        with open(os.path.join(DEMOS, "v2-live-with-a-pause", "game.rec"), "rb") as f:
            b = page.load(fragment_of(f.read()))
        # Past the hits' bursts, into the long stretch of play.
        b.wait_for("vqStats.passes() > 6000", timeout=30)

        def rate(seconds=1.0):
            first, start = b.evaluate("vqStats.passes()"), time.monotonic()
            time.sleep(seconds)
            return (b.evaluate("vqStats.passes()") - first) / (time.monotonic() - start)

        def control(key, code, virtual_key):
            b.key(code, key, virtual_key, text=key if len(key) == 1 else None)

        at_pace = rate()
        self.assertAlmostEqual(at_pace, 1750, delta=1750 * 0.1)
        control("+", "Equal", 187)
        self.assertEqual(b.evaluate("vqStats.replay().speed"), 2)
        self.assertAlmostEqual(rate(), 3500, delta=3500 * 0.1)
        control("-", "Minus", 189)
        control("-", "Minus", 189)
        self.assertEqual(b.evaluate("vqStats.replay().speed"), 0.5)
        self.assertAlmostEqual(rate(), 875, delta=875 * 0.1)
        # Paused, it stands still and schedules nothing; a period steps one
        # pass at a time.
        control(" ", "Space", 32)
        time.sleep(0.3)
        before = b.evaluate("vqScheduled")
        self.assertEqual(rate(), 0)
        self.assertEqual(b.evaluate("vqScheduled"), before)
        self.assertIn("paused", text(b, "replay-state"))
        for _ in range(3):
            passes = b.evaluate("vqStats.passes()")
            control(".", "Period", 190)
            b.wait_for("vqStats.passes() === %d" % (passes + 1))
            time.sleep(0.1)
            self.assertEqual(b.evaluate("vqStats.passes()"), passes + 1)
        # Home: back to the title of the recording, still paused at its first pass.
        b.key("Home", "Home", 36)
        b.wait_for("vqStats.passes() <= 1")
        control(" ", "Space", 32)
        b.wait_for("vqStats.passes() > 100")
        # The buttons do the same.
        b.evaluate("document.getElementById('replay-faster').click(); true")
        self.assertEqual(b.evaluate("vqStats.replay().speed"), 1)
        # The window's other keys for the same controls.
        for key, code, virtual_key, speed in [("]", "BracketRight", 221, 2), ("[", "BracketLeft", 219, 1)]:
            control(key, code, virtual_key)
            self.assertEqual(b.evaluate("vqStats.replay().speed"), speed)
        # Out of sight it pauses, and says so when back; space goes on.
        b.hide()
        b.wait_for("vqStats.replay().paused")
        b.show()
        self.assertEqual(rate(0.5), 0)
        self.assertIn("paused", text(b, "replay-state"))
        control(" ", "Space", 32)
        self.assertGreater(rate(0.5), 500)
        # At sixteen times the pace, to its end, as the window's --replay ends it.
        for _ in range(4):
            control("+", "Equal", 187)
        self.assertEqual(b.evaluate("vqStats.replay().speed"), 16)
        b.wait_for("vqStats.replay().ended", timeout=30)
        self.assertEqual(b.evaluate("vqStats.passes()"), 27502)
        self.assertEqual(b.evaluate("vqStats.replayLine"),
                         "game.rec: matches the recording: status 0, score 150 after 27502 passes")

    def test_the_replays_jumps_show_the_picture_of_the_game_played_to_that_pass(self):
        """Back one pass, to a pass number, to the next hit and the next
        tower strike: the canvas after each is the one the game played up to
        that pass shows, and the verdict at the end is unchanged."""
        page = PageBrowser(self)
        with open(os.path.join(DEMOS, "whole-game", "game.rec"), "rb") as f:
            recording = f.read()
        b = page.load(fragment_of(recording))
        b.wait_for("vqStats.passes() > 300", timeout=30)
        keys = {",": ("Comma", 188), ".": ("Period", 190), " ": ("Space", 32), "n": ("KeyN", 78),
                "t": ("KeyT", 84), "+": ("Equal", 187), "Enter": ("Enter", 13)}
        keys.update({str(d): ("Digit%d" % d, 48 + d) for d in range(10)})

        def press_all(*presses):
            for key in presses:
                code, virtual_key = keys[key]
                b.key(code, key, virtual_key, text=key if len(key) == 1 else None)

        def held_at():
            """Once the replay holds still: its pass, and the canvas's pixels' hash."""
            b.wait_for("vqStats.replay().line.startsWith('paused')", timeout=20)
            time.sleep(0.4)  # the run to the target, and the canvas drawn after
            line = text(b, "replay-state")
            at = int(line.split("pass ")[1].split(" of")[0].replace(",", ""))
            self.assertEqual(b.evaluate("vqStats.passes()"), at, line)
            picture = b.evaluate(
                "(() => { const d = document.getElementById('screen').getContext('2d')"
                ".getImageData(0, 0, 640, 350).data; let h = 2166136261;"
                " for (let i = 0; i < d.length; i += 4) h = Math.imul(h ^ (d[i] | d[i + 1] << 8 | d[i + 2] << 16),"
                " 16777619) >>> 0; return h; })()")
            return at, picture

        def played_to(target, steps=5):
            """The canvas of the game played, a pass at a time, up to `target`."""
            press_all(*str(target - steps), "Enter")
            self.assertEqual(held_at()[0], target - steps)
            for _ in range(steps):
                press_all(".")
            at, picture = held_at()
            self.assertEqual(at, target)
            return picture

        # Paused as it plays, then a pass on: pictures of play alone.
        press_all(" ")
        paused_at, paused_picture = held_at()
        press_all(".")
        self.assertEqual(held_at()[0], paused_at + 1)
        stepped_picture = held_at()[1]
        self.assertIn(" of 28,201 \u00b7 0:", text(b, "replay-state"))
        # (keys, the pass it lands on, the picture played up to it: None for
        # one made by playing there a pass at a time from a few passes before)
        cases = [("back one", [","], paused_at, paused_picture),
                 ("a pass number", list(str(paused_at + 1)) + ["Enter"], paused_at + 1, stepped_picture),
                 ("the next hit", ["n"], None, None),
                 ("the next tower strike", ["t"], None, None),
                 ("back one after a jump", [","], None, None)]
        for name, presses, expected_at, expected_picture in cases:
            with self.subTest(name):
                before = held_at()[0]
                press_all(*presses)
                at, picture = held_at()
                if expected_at is None:
                    expected_at = before - 1 if presses == [","] else max(at, before + 1)
                self.assertEqual(at, expected_at)
                if expected_picture is None:
                    expected_picture = played_to(at)
                self.assertEqual(picture, expected_picture)
        # On to the end at sixteen times the pace: the verdict as natively.
        press_all("+", "+", "+", "+", " ")
        b.wait_for("vqStats.replay().ended", timeout=60)
        status, line = native_verify(recording)
        self.assertEqual(status, 0)
        self.assertEqual(b.evaluate("vqStats.replayLine"), line.split("; ")[0])

    def test_on_a_phone_held_sideways_the_replay_is_steered_by_taps(self):
        page = PageBrowser(self)
        page.browser.emulate_screen(844, 390, 3, touch=True)
        with open(os.path.join(DEMOS, "whole-game", "game.rec"), "rb") as f:
            b = page.load(fragment_of(f.read()))
        b.wait_for("vqStats.passes() > 100", timeout=20)

        def tap(button):
            x, y, width, height = b.evaluate(
                "(() => { const r = document.getElementById(%r).getBoundingClientRect();"
                " return [r.x + r.width / 2, r.y + r.height / 2, r.width, r.height]; })()" % button)
            # Under a thumb, and on the screen.
            self.assertGreaterEqual(min(width, height), 40, button)
            self.assertLessEqual(y + height / 2, 390, button)
            b.touch(x, y)

        self.assertIn("the buttons", text(b, "status"))
        tap("replay-pause")
        b.wait_for("vqStats.replay().paused")
        time.sleep(0.3)  # the pass going on comes to its end
        passes = b.evaluate("vqStats.passes()")
        tap("replay-step")
        b.wait_for("vqStats.passes() === %d" % (passes + 1))
        # Back one, on to the next hit and the next strike, still paused.
        tap("replay-back")
        b.wait_for("vqStats.passes() === %d && vqStats.replay().line.includes('pass %d of')" % (passes, passes))
        tap("replay-hit")
        b.wait_for("vqStats.passes() > %d && vqStats.replay().line.startsWith('paused')" % (passes + 1))
        hit = b.evaluate("vqStats.passes()")
        tap("replay-strike")
        b.wait_for("vqStats.passes() > %d && vqStats.replay().line.startsWith('paused')" % hit)
        tap("replay-faster")
        self.assertEqual(b.evaluate("vqStats.replay().speed"), 2)
        tap("replay-slower")
        tap("replay-start")
        b.wait_for("vqStats.passes() <= 1")
        tap("replay-pause")
        b.wait_for("!vqStats.replay().paused && vqStats.passes() > 100")


class KeepingTest(unittest.TestCase):
    """Which games the page keeps: the last 50 and the 10 best."""

    def setUp(self):
        self.server = StaticServer(SITE).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def test_the_last_50_and_the_10_best_are_kept_and_the_best_shown_ranked(self):
        b = PageBrowser(self).load()
        # Game i, played in that order: the first 20 score high (the best
        # ten of them are 10..19), the 50 after them low.
        scores = [100 + i for i in range(20)] + [i % 7 for i in range(50)]
        b.evaluate("(async () => { const scores = %r; for (let i = 0; i < scores.length; ++i)"
                   " await vqStats.kept.add({bytes: new Uint8Array([i]), date: 1000 + i, score: scores[i],"
                   " scoreText: String(scores[i]), passes: i, live: i %% 2 === 0, how: '', status: 0, line: ''}); })()"
                   % scores, await_promise=True)
        kept = b.evaluate("vqStats.kept.list().then((games) => games.map((g) => g.bytes[0]).sort((a, b) => a - b))",
                          await_promise=True)
        self.assertEqual(kept, list(range(10, 20)) + list(range(20, 70)))
        # The hall of fame: the ten best, ranked, on the page loaded again.
        b.open(self.server.url + "?again")
        b.wait_for("window.vqStats && vqStats.fameShown === 10")
        rows = b.evaluate("[...document.querySelectorAll('#fame tbody tr')].map((r) =>"
                          " [...r.cells].slice(0, 4).map((c) => c.textContent))")
        self.assertEqual([r[0] for r in rows], [str(i) for i in range(1, 11)])
        self.assertEqual([r[1] for r in rows], [str(s) for s in range(119, 109, -1)])
        self.assertEqual([r[3] for r in rows], ["not live" if s % 2 else "live" for s in range(19, 9, -1)])


@unittest.skipUnless(find_firefox(), "no Firefox installed")
class FirefoxKeptGamesTest(unittest.TestCase):
    """The same page in Firefox: a game kept, shared, and its link replayed
    and verified in a fresh profile."""

    def setUp(self):
        self.server = StaticServer(SITE).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def test_a_game_kept_and_shared_replays_verified_from_its_link(self):
        player = Firefox()
        self.addCleanup(player.close)
        player.open(self.server.url)
        player.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        player.evaluate(PAGE_HELPERS)
        player.wait_for("vqTest.at(%d, %d) === '%s'" % TITLE_TEXT, timeout=10)
        press(player, "s")
        player.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)
        press(player, "66")
        time.sleep(0.5)
        player.key("Escape", "Escape", 27)
        player.wait_for("vqStats.keptGame !== undefined", timeout=20)
        played = last_verdict(player)
        player.evaluate("document.getElementById('share').click(); true")
        link = player.wait_for("vqStats.sharedLink")
        viewer = Firefox()
        self.addCleanup(viewer.close)
        viewer.open(link)
        viewer.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        self.assertEqual(last_verdict(viewer)["line"], played["line"])
        self.assertTrue(played["line"].endswith("; played live at the pace"), played["line"])
        viewer.wait_for("vqStats.replay().ended", timeout=30)
        self.assertEqual(viewer.evaluate("vqStats.passes()"), played["passes"])


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SITE, NATIVE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
