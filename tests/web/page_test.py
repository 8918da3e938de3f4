#!/usr/bin/python3
"""The game's page in headless Chromium: the title, play by keys and by the
on-screen keypad, a hit's burst seen and heard, the end, the pace (under
taps too), a key drawn in the next display frame, a page that schedules
nothing while the game waits or is paused, and the page kept for playing
offline and installable, a new build taking the old one's place; and, where
Debian's firefox-esr is installed, the same page played in it.

    page_test.py SITE_DIR TOOLS_DIR [unittest arguments]

SITE_DIR is the built page (build-web/site); TOOLS_DIR holds the native
picture tools, which paint the reference title."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, StaticServer  # noqa: E402
from firefox import Firefox, find_firefox  # noqa: E402
from indexed_png import read_indexed_png  # noqa: E402
from rgba_png import read_rgba_png  # noqa: E402

SITE = TOOLS = None
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Helpers in the page: the canvas as colour indices, and what an analyser on
# the page's audio output hears.
PAGE_HELPERS = r"""
window.vqTest = {
  colours() {
    const rgb = HEAPU8.subarray(Module._vq_palette(), Module._vq_palette() + 48);
    const map = new Map();
    for (let i = 0; i < 16; ++i) map.set((rgb[i*3] << 16) | (rgb[i*3+1] << 8) | rgb[i*3+2], i);
    return map;
  },
  indices(x, y, w, h) {
    const map = this.colours();
    const d = document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data;
    let out = '';
    for (let i = 0; i < d.length; i += 4) {
      const c = map.get((d[i] << 16) | (d[i+1] << 8) | d[i+2]);
      out += c === undefined ? '?' : c.toString(16);
    }
    return out;
  },
  at(x, y) { return this.indices(x, y, 1, 1); },
  // Each keydown the page saw, and whether it kept the browser from acting on it.
  prevented: [],
  // The loudest frequency every 10 ms for `ms`, where anything is heard.
  listen(ms) {
    const a = vqStats.audio && vqStats.audio.analyser;
    if (!a) return Promise.resolve(null);
    const bins = new Float32Array(a.frequencyBinCount);
    const heard = [];
    return new Promise((resolve) => {
      const started = performance.now();
      const timer = setInterval(() => {
        a.getFloatFrequencyData(bins);
        let best = 0;
        for (let i = 1; i < bins.length; ++i) if (bins[i] > bins[best]) best = i;
        if (bins[best] > -60) heard.push(best * a.context.sampleRate / a.fftSize);
        if (performance.now() - started > ms) { clearInterval(timer); resolve(heard); }
      }, 10);
    });
  },
};
window.addEventListener('keydown', (e) => vqTest.prevented.push([e.code, e.defaultPrevented]));
true
"""

# Counts what the page schedules (timers, display frames, messages to its
# workers), from before its own scripts run.
SCHEDULING = r"""
window.vqScheduled = 0;
for (const [owner, name] of [[window, 'setTimeout'], [window, 'setInterval'],
                             [window, 'requestAnimationFrame'], [Worker.prototype, 'postMessage']]) {
  const original = owner[name];
  owner[name] = function (...args) { ++window.vqScheduled; return original.apply(this, args); };
}
"""

# From a key to the canvas showing the sight where the key moved it: how
# long, and whether it was drawn in the first display frame after the key.
KEY_TO_CANVAS = r"""
window.vqKeyLag = {
  lags: [], inNextFrame: [], pressedAt: null, from: null, nextFrame: null,
  sight() { return vqTest.indices(0, 100, 250, 1).indexOf('4'); },
};
window.addEventListener('keydown', (e) => {
  const k = vqKeyLag;
  k.pressedAt = e.timeStamp;
  k.from = k.sight();
  k.nextFrame = null;
  requestAnimationFrame((t) => { if (k.nextFrame === null) k.nextFrame = t; });
}, true);
(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    const k = vqKeyLag;
    if (k.pressedAt === null || k.sight() === k.from) return;
    k.lags.push(performance.now() - k.pressedAt);
    // Drawn before the frame's callback above had run: in that frame too.
    k.inNextFrame.push(k.nextFrame === null || k.nextFrame === document.timeline.currentTime);
    k.pressedAt = null;
  };
})();
true
"""

# The PC keys the tests press: DOM code, key and Windows virtual key code.
KEYS = {c: ("Digit" + c, c, ord(c)) for c in "0123456789"}
KEYS.update({"s": ("KeyS", "s", ord("S")), " ": ("Space", " ", 32)})
PAUSE = ("Pause", "Pause", 19)

GROUND, RED, YELLOW, WHITE = "a", "4", "e", "f"
# The end of the title's last line of text, "<S> TO START.", once painted.
TITLE_TEXT = (542, 286, WHITE)


def press(browser, keys):
    """Presses the PC keys `keys` (of KEYS) one after another."""
    for k in keys:
        code, key, virtual_key = KEYS[k]
        browser.key(code, key, virtual_key, text=key)


def start_counting_passes(browser):
    """Counts the passes in the page each second for ten seconds, on the
    page's clock."""
    browser.evaluate("window.vqCounts = []; (function take() { vqCounts.push([performance.now(), vqStats.passes()]);"
                     " if (vqCounts.length <= 10) setTimeout(take, 1000); })(); true")


def passes_counted(browser):
    """Once counted: the average rate of passes, and each second's."""
    counts = browser.wait_for("vqCounts.length > 10 && vqCounts", timeout=15)
    rates = [(b[1] - a[1]) * 1000 / (b[0] - a[0]) for a, b in zip(counts, counts[1:])]
    average = (counts[-1][1] - counts[0][1]) * 1000 / (counts[-1][0] - counts[0][0])
    return average, rates


def passes_each_second(browser):
    """The passes counted each second for ten seconds: their average rate,
    and each second's."""
    start_counting_passes(browser)
    time.sleep(10)
    return passes_counted(browser)


def keypad_centre(browser, key):
    """Where the on-screen keypad's button for `key` is."""
    return browser.evaluate(
        "(() => { const r = document.querySelector('#keypad [data-key=\"%s\"]').getBoundingClientRect();"
        " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % key)


class PageTest(unittest.TestCase):
    def setUp(self):
        self.server = StaticServer(SITE).__enter__()
        self.browser = Browser()

    def tearDown(self):
        self.browser.close()
        self.server.__exit__(None, None, None)

    def load(self, query=""):
        b = self.browser
        b.open(self.server.url + query)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        b.evaluate(PAGE_HELPERS)

    def press(self, keys):
        press(self.browser, keys)

    def at(self, x, y):
        return self.browser.evaluate("vqTest.at(%d, %d)" % (x, y))

    def wait_for_pixel(self, x, y, colour, timeout=10):
        return self.browser.wait_for("vqTest.at(%d, %d) === '%s'" % (x, y, colour), timeout)

    def sight_left_end(self):
        """The left end of the sight's left arm on its row (100 until moved up or down)."""
        row = self.browser.evaluate("vqTest.indices(0, 100, 250, 1)")
        return row.find(RED)

    def start_play(self):
        self.press("s")
        self.wait_for_pixel(600, 322, GROUND)

    def test_title_is_the_picture_and_its_text_as_the_game_paints_them(self):
        self.load()
        reference = os.path.join(tempfile.mkdtemp(), "title.png")
        subprocess.run([os.path.join(TOOLS, "picture_to_png"), "--with-text",
                        os.path.join(SOURCE, "data", "quoda"), reference], check=True)
        width, height, indices, _ = read_indexed_png(reference)
        expected = "".join("%x" % i for i in indices)
        # Wait for the last of the text to be drawn.
        self.browser.wait_for("vqTest.indices(0, 0, 640, 350) === %r" % expected, timeout=10)
        shown = self.browser.evaluate("vqTest.indices(0, 0, 640, 350)")
        differing = sum(1 for a, b in zip(shown, expected) if a != b)
        self.assertEqual(differing, 0)
        # The text band: "<S> TO START." in white on the picture's row 21.
        self.assertIn(WHITE, shown[21 * 14 * 640 - 640 * 10:21 * 14 * 640])
        # Nothing changes on the title: nothing is drawn again.
        draws = self.browser.evaluate("vqStats.draws")
        time.sleep(1)
        self.assertEqual(self.browser.evaluate("vqStats.draws"), draws)
        title_ms = self.browser.evaluate("vqStats.titleDrawnAt")
        print("\n  load to title: %.0f ms" % title_ms, file=sys.stderr)

    def test_keys_play_to_a_hit_heard_and_escape_ends_the_game(self):
        self.load()
        # Browsers play nothing before the player's first key or touch.
        self.assertEqual(self.browser.evaluate("document.getElementById('sound').textContent"),
                         "Sound comes on with your first key or touch.")
        self.assertIsNone(self.browser.evaluate("vqStats.audio"))
        self.start_play()
        self.assertEqual(self.sight_left_end(), 45)
        self.press("6")
        self.browser.wait_for("vqTest.indices(0, 100, 250, 1).indexOf('4') === 48")
        # The game's keys, and the PC's others, are the game's alone; the
        # browser keeps reloading, and keys the PC lacks.
        self.browser.evaluate("vqTest.prevented.length = 0")
        self.browser.key("Tab", "Tab", 9)
        self.browser.key("F5", "F5", 116)
        self.browser.key("MetaLeft", "Meta", 91)
        self.assertEqual(self.browser.evaluate("vqTest.prevented"),
                         [["Tab", True], ["F5", False], ["MetaLeft", False]])
        self.browser.evaluate("vqTest.prevented.length = 0")
        # Onto the left plane's path at 5, 138, and fire once its nose is past.
        self.press("2" * 19 + "4" * 16)
        self.wait_for_pixel(3, 138, RED)
        self.browser.wait_for("vqTest.at(12, 140) === '%s'" % WHITE, timeout=10)
        self.assertEqual(self.browser.evaluate("document.getElementById('sound').textContent"), "")
        self.assertIsNotNone(self.browser.evaluate("vqStats.audio && vqStats.audio.rate"))
        listening = ("vqHeard = null; vqStats.soundLagsMs.length = 0;"
                     " vqTest.listen(2500).then(h => vqHeard = h); true")
        self.browser.evaluate(listening)
        self.press(" ")
        self.assertTrue(all(kept for _, kept in self.browser.evaluate("vqTest.prevented")))
        # The burst: red, then yellow, around the sight, and the output,
        # which rested while nothing sounded, plays it.
        self.browser.wait_for("/[4e]/.test(vqTest.indices(0, 125, 25, 25))", timeout=5)
        self.browser.wait_for("vqStats.audio.ctx.state === 'running'", timeout=2)
        heard = self.browser.wait_for("vqHeard", timeout=10)
        burst = [f for f in heard if 880 <= f <= 960]
        self.assertTrue(burst, "heard only %s" % sorted(set(round(f) for f in heard)))
        lags = self.browser.evaluate("vqStats.soundLagsMs")
        self.assertTrue(lags)
        lags.sort()
        # A lag that builds up shows in the median; single late buffers on a
        # busy machine are the benchmark's business.
        self.assertLessEqual(lags[len(lags) // 2], 50, [round(x) for x in lags])
        print("\n  sound lag to the output: median %.1f ms, largest %.1f ms over %d tones;"
              " the output device adds %.1f ms" % (lags[len(lags) // 2], lags[-1], len(lags),
                                                   self.browser.evaluate("vqStats.outputLatencyMs")),
              file=sys.stderr)
        # Escape ends the game; the page says so and offers a new one.
        self.browser.key("Escape", "Escape", 27)
        self.browser.wait_for("vqStats.ended === 0")
        self.assertEqual(self.browser.evaluate("document.getElementById('status').textContent"),
                         "The game has ended.")
        self.assertFalse(self.browser.evaluate("document.getElementById('new-run').hidden"))
        self.browser.evaluate("document.getElementById('new-run').click(); true")
        self.browser.wait_for("window.vqStats && vqStats.titleDrawnAt !== null && vqStats.ended === null")

    def test_the_on_screen_keypad_starts_play_and_moves_the_sight_while_held(self):
        self.load("?keypad")
        self.browser.evaluate(PAGE_HELPERS)

        def centre(label):
            return keypad_centre(self.browser, label)

        self.browser.touch(*centre("s"))
        self.wait_for_pixel(600, 322, GROUND)
        self.assertEqual(self.sight_left_end(), 45)
        self.browser.touch(*centre("6"), hold_seconds=0.05)
        self.browser.wait_for("vqTest.indices(0, 100, 250, 1).indexOf('4') === 48")
        # Held, it repeats as a held key does.
        self.browser.touch(*centre("6"), hold_seconds=1.0)
        time.sleep(0.2)
        self.assertGreaterEqual(self.sight_left_end(), 48 + 3 * 5)

    def rect(self, selector):
        return self.browser.evaluate(
            "(() => { const r = document.querySelector(%r).getBoundingClientRect();"
            " return {left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height}; })()"
            % selector)

    def assert_largest_four_by_three(self, picture, stage):
        """The picture is 4:3 and as wide or as tall as the stage (within the
        rounding to whole screen pixels)."""
        self.assertAlmostEqual(picture["width"] * 3, picture["height"] * 4, delta=4)
        self.assertTrue(abs(picture["width"] - stage["width"]) <= 2 or abs(picture["height"] - stage["height"]) <= 2,
                        (picture, stage))

    def test_the_picture_is_a_whole_multiple_of_640_by_480_where_one_fits(self):
        # (viewport, screen pixels per CSS pixel) -> the picture's CSS size,
        # or None for the largest 4:3 area of the stage.
        cases = [((1400, 1040), 1, (1280, 960)),
                 ((900, 700), 1, (640, 480)),
                 ((1000, 800), 2, (960, 720)),  # three times 640 x 480 of the screen's pixels
                 ((600, 500), 1, None),
                 ((390, 844), 3, None)]  # a phone: finer pixels than the eye tells apart
        for (width, height), scale, expected in cases:
            with self.subTest(viewport=(width, height), scale=scale):
                self.browser.emulate_screen(width, height, scale)
                self.load("?%d" % width)
                picture, stage = self.rect("#screen"), self.rect("#stage")
                if expected:
                    self.assertEqual((picture["width"], picture["height"]), expected)
                else:
                    self.assert_largest_four_by_three(picture, stage)

    def test_a_phone_held_sideways_has_the_directions_left_and_fire_right(self):
        self.browser.emulate_screen(844, 390, 3, touch=True)
        self.load()
        picture = self.rect("#screen")
        directions = [self.rect("#keypad [data-key='%s']" % k) for k in "78946123"]
        fire = self.rect("#keypad .fire")
        self.assertLessEqual(max(d["right"] for d in directions), picture["left"])
        self.assertGreaterEqual(fire["left"], picture["right"])
        # Under the thumbs: every button at least 48 CSS pixels, FIRE larger.
        self.assertGreaterEqual(min(min(d["width"], d["height"]) for d in directions), 48)
        self.assertGreaterEqual(min(fire["width"], fire["height"]), 96)
        # Between the pads, the largest 4:3 picture: no whole multiple of
        # 640 x 480 fits.
        self.assert_largest_four_by_three(picture, self.rect("#stage"))
        self.browser.screenshot(os.path.join(tempfile.gettempdir(), "vq-page-844x390.png"))
        # The words speak of taps.
        status = self.browser.evaluate("document.getElementById('status').textContent")
        self.assertIn("Tap S", status)
        self.assertNotIn("space", status)
        self.assertEqual(self.browser.evaluate("document.getElementById('sound').textContent"),
                         "Sound comes on with your first tap.")
        # And they play: S starts, an arrow moves the sight.
        self.browser.touch(*keypad_centre(self.browser, "s"))
        self.wait_for_pixel(600, 322, GROUND)
        self.browser.touch(*keypad_centre(self.browser, "6"))
        self.browser.wait_for("vqTest.indices(0, 100, 250, 1).indexOf('4') === 48")

    def test_an_upright_phone_shows_the_picture_across_its_whole_width(self):
        self.browser.emulate_screen(390, 844, 3, touch=True)
        self.load()
        picture = self.rect("#screen")
        self.assertGreaterEqual(picture["width"], 389)
        # The pads below it, the directions on the left, FIRE on the right.
        fire, left = self.rect("#keypad .fire"), self.rect("#keypad [data-key='4']")
        self.assertGreaterEqual(min(fire["top"], left["top"]), picture["bottom"])
        self.assertLess(left["right"], fire["left"])
        self.browser.screenshot(os.path.join(tempfile.gettempdir(), "vq-page-390x844.png"))

    def test_in_full_screen_escape_reaches_the_game_where_the_browser_lets_it(self):
        self.load()
        button = self.browser.evaluate(
            "(() => { const r = document.getElementById('fullscreen').getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        self.browser.click(*button)
        self.browser.wait_for("!!document.fullscreenElement")
        locks = self.browser.evaluate("!!(navigator.keyboard && navigator.keyboard.lock)")
        note = self.browser.wait_for("document.getElementById('escape-note').textContent")
        if not locks:
            self.assertEqual(note, "Escape leaves full screen here, and does not reach the game.")
            return
        self.assertEqual(note, "Escape goes to the game; hold Escape to leave full screen.")
        self.start_play()
        self.browser.key("Escape", "Escape", 27)
        self.browser.wait_for("vqStats.ended === 0")
        self.assertTrue(self.browser.evaluate("!!document.fullscreenElement"))
        self.assertEqual(self.browser.evaluate("document.getElementById('escape-note').textContent"),
                         "Escape leaves full screen.")

    def test_a_fatal_error_is_reported_on_the_canvas_and_waits_for_a_key(self):
        # The site with a picture file that ends before its end mark, in the
        # preloaded data's place (filled up with end-of-file marks to its size).
        site = tempfile.mkdtemp(prefix="vq-site-")
        self.addCleanup(shutil.rmtree, site)
        for name in os.listdir(SITE):
            shutil.copy(os.path.join(SITE, name), site)
        with open(os.path.join(SOURCE, "demos", "picture-failure", "quoda"), "rb") as f:
            cut = f.read()
        size = os.path.getsize(os.path.join(SITE, "vorquoda.data"))
        with open(os.path.join(site, "vorquoda.data"), "wb") as f:
            f.write(cut + b"\x1a" * (size - len(cut)))
        with StaticServer(site) as server:
            self.browser.open(server.url)
            self.browser.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
            self.browser.evaluate(PAGE_HELPERS)
            # The report on the second text row, the prompt on the fourth, in
            # white over what was painted of the picture.
            white_in_row = "(vqTest.indices(0, %d, 640, 14).match(/f/g) || []).length > 300"
            self.browser.wait_for(white_in_row % (3 * 14))
            self.assertTrue(self.browser.evaluate(white_in_row % 14))
            time.sleep(1)
            self.assertIsNone(self.browser.evaluate("vqStats.ended"), "the prompt waits for a key")
            self.press("s")
            self.browser.wait_for("vqStats.ended === 255")
        status = self.browser.evaluate("document.getElementById('status').textContent")
        self.assertRegex(status, r"^The game has ended: Input past end of file in module \S+ at address "
                                 r"[0-9A-F]{4}:[0-9A-F]{4}$")

    def test_pace_is_steady_at_1750_passes_a_second(self):
        self.load()
        self.start_play()
        time.sleep(1)
        average, rates = passes_each_second(self.browser)
        print("\n  passes/s: average %.1f, each second %.1f to %.1f" % (average, min(rates), max(rates)),
              file=sys.stderr)
        # The schedule is absolute, so small lags are caught up and the average
        # holds; how steady each second is depends on the machine and is
        # measured by the benchmark.
        self.assertAlmostEqual(average, 1750, delta=1750 * 0.02)

    def test_taps_on_the_keypad_cost_the_game_no_passes(self):
        # Ten taps a second on the directions for ten seconds, as a thumb
        # plays: the browser handling the touches must not hold the game back.
        self.browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        self.load("?keypad")
        self.browser.touch(*keypad_centre(self.browser, "s"))
        self.wait_for_pixel(600, 322, GROUND)
        time.sleep(0.5)
        right, left = keypad_centre(self.browser, "6"), keypad_centre(self.browser, "4")
        start_counting_passes(self.browser)
        started, taps = time.monotonic(), 0
        while time.monotonic() - started < 10.2:
            self.browser.touch(*(right if taps % 2 == 0 else left), hold_seconds=0.03)
            taps += 1
            time.sleep(max(0.0, started + taps / 10 - time.monotonic()))
        average, rates = passes_counted(self.browser)
        print("\n  passes/s under %d taps in 10 s: average %.1f, each second %.1f to %.1f"
              % (taps, average, min(rates), max(rates)), file=sys.stderr)
        self.assertAlmostEqual(average, 1750, delta=1750 * 0.02)

    def test_a_key_is_drawn_in_the_next_display_frame(self):
        self.load()
        self.start_play()
        self.browser.evaluate(KEY_TO_CANVAS)
        for i in range(20):
            self.press("6" if i % 2 == 0 else "4")
            time.sleep(0.05 + 0.007 * i)  # at every moment of the display frame and the pacer's sleep
        self.browser.wait_for("vqKeyLag.pressedAt === null")
        in_next_frame = self.browser.evaluate("vqKeyLag.inNextFrame")
        self.assertEqual(len(in_next_frame), 20)
        self.assertTrue(all(in_next_frame), in_next_frame)

    def test_play_draws_as_the_game_sleeps_and_asks_for_no_display_frame(self):
        # A display frame asked for costs the browser a frame of the whole
        # page; the canvas alone is shown at the next one anyway.
        self.browser.run_before_pages(
            "window.vqFramesAsked = 0; const ask = window.requestAnimationFrame;"
            " window.requestAnimationFrame = (f) => { ++vqFramesAsked; return ask(f); };")
        self.load()
        self.start_play()
        asked, draws = self.browser.evaluate("[vqFramesAsked, vqStats.draws]")
        time.sleep(1)
        asked_after, draws_after = self.browser.evaluate("[vqFramesAsked, vqStats.draws]")
        self.assertGreater(draws_after - draws, 10)  # the planes fly
        self.assertEqual(asked_after - asked, 0)

    def test_the_sound_output_rests_soon_after_a_key_that_sounded_nothing(self):
        # S starts the sound and play, which is silent until a shot: the
        # output's callbacks and the browser's audio service stop soon.
        self.load()
        self.start_play()
        self.browser.wait_for("vqStats.audio && vqStats.audio.ctx.state === 'running'")
        time.sleep(0.6)
        self.assertTrue(self.browser.evaluate("vqStats.audio.resting"))
        # A shot sounds at once, and then the output stays on a while.
        self.press(" ")
        self.browser.wait_for("!vqStats.audio.resting && vqStats.audio.ctx.state === 'running'")
        time.sleep(0.6)
        self.assertFalse(self.browser.evaluate("vqStats.audio.resting"))

    def test_a_page_held_up_runs_on_without_a_burst(self):
        # As a tab in the background whose timers the browser held back: the
        # page's thread is kept busy for 2 s, and the passes missed meanwhile
        # are not run when it comes back.
        self.load()
        self.start_play()
        time.sleep(0.5)
        self.browser.evaluate("(() => { const t = performance.now(); while (performance.now() - t < 2000) {} })()")
        count = ("new Promise((resolve) => { const first = vqStats.passes(), start = performance.now();"
                 " setTimeout(() => resolve((vqStats.passes() - first) * 1000 / (performance.now() - start)), %d); })")
        after = self.browser.evaluate(count % 1000, await_promise=True)
        print("\n  passes/s in the second after a 2 s hold-up: %.1f" % after, file=sys.stderr)
        # The 3,500 passes missed would more than double the second's count.
        self.assertGreater(after, 1750 * 0.5)
        self.assertLess(after, 1750 * 1.25)


class IdlePageTest(unittest.TestCase):
    """While the game waits for a key, or is paused, the page schedules
    nothing: no timer, no display frame, no message to a worker."""

    def setUp(self):
        self.server = StaticServer(SITE).__enter__()
        self.browser = Browser()
        self.browser.run_before_pages(SCHEDULING)
        self.browser.open(self.server.url)
        self.browser.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        self.browser.evaluate(PAGE_HELPERS)
        # The title painted to its last line of text.
        self.browser.wait_for("vqTest.at(%d, %d) === '%s'" % TITLE_TEXT, timeout=10)

    def tearDown(self):
        self.browser.close()
        self.server.__exit__(None, None, None)

    def scheduled_in(self, seconds):
        before = self.browser.evaluate("vqScheduled")
        time.sleep(seconds)
        return self.browser.evaluate("vqScheduled") - before

    def status(self):
        return self.browser.evaluate("document.getElementById('status').textContent")

    def sight_left_end(self):
        return self.browser.evaluate("vqTest.indices(0, 100, 250, 1).indexOf('4')")

    def passes_go_on(self):
        first = self.browser.evaluate("vqStats.passes()")
        time.sleep(0.3)
        return self.browser.evaluate("vqStats.passes()") > first

    def test_the_title_schedules_nothing_until_a_key(self):
        time.sleep(0.3)
        self.assertEqual(self.scheduled_in(1.0), 0)
        # A key the title ignores wakes the game, which looks and sleeps again.
        press(self.browser, "5")
        time.sleep(0.2)
        self.assertEqual(self.scheduled_in(1.0), 0)
        press(self.browser, "s")
        self.browser.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)
        self.assertGreater(self.scheduled_in(0.5), 0)

    def test_pause_stops_the_game_until_a_key_which_does_nothing_else(self):
        press(self.browser, "s")
        self.browser.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)
        self.browser.key(*PAUSE)
        self.browser.wait_for("document.getElementById('status').textContent.startsWith('Paused')")
        time.sleep(0.2)
        self.assertEqual(self.scheduled_in(1.0), 0)
        self.assertFalse(self.passes_go_on())
        # The key that ends the pause is not the game's: the sight stays.
        press(self.browser, "6")
        self.browser.wait_for("!document.getElementById('status').textContent.startsWith('Paused')")
        self.assertTrue(self.passes_go_on())
        self.assertEqual(self.sight_left_end(), 45)
        press(self.browser, "6")
        self.browser.wait_for("vqTest.indices(0, 100, 250, 1).indexOf('4') === 48")

    def test_a_hidden_page_pauses_play_but_not_a_wait_for_a_key(self):
        self.browser.hide()
        time.sleep(0.3)
        self.assertFalse(self.status().startswith("Paused"))
        self.browser.show()
        press(self.browser, "s")
        self.browser.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)
        self.browser.hide()
        self.browser.wait_for("document.getElementById('status').textContent.startsWith('Paused')")
        time.sleep(0.2)
        self.assertEqual(self.scheduled_in(1.0), 0)
        self.browser.show()
        # Back in sight, the game stays paused until a key.
        self.assertFalse(self.passes_go_on())
        press(self.browser, "6")
        self.assertTrue(self.passes_go_on())


class OfflineTest(unittest.TestCase):
    """After one visit the page loads and plays with no network; it can be
    installed; a new build takes the place of the one kept."""

    def setUp(self):
        self.site = tempfile.mkdtemp(prefix="vq-site-")
        self.addCleanup(shutil.rmtree, self.site)
        for name in os.listdir(SITE):
            shutil.copy(os.path.join(SITE, name), self.site)
        self.browser = Browser()
        self.addCleanup(self.browser.close)

    def visit(self, url):
        b = self.browser
        b.open(url)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        b.wait_for("navigator.serviceWorker.controller !== null")

    def kept(self):
        """The caches the page keeps, and the files in each."""
        return self.browser.evaluate(
            "caches.keys().then((names) => Promise.all(names.map((name) => caches.open(name)"
            " .then((cache) => cache.keys()).then((requests) => [name, requests.map((r) => r.url).sort()]))))",
            await_promise=True)

    def go_offline(self):
        self.browser.call("Network.enable")
        self.browser.call("Network.emulateNetworkConditions", offline=True, latency=0,
                          downloadThroughput=-1, uploadThroughput=-1)

    def plays(self, url):
        """The page, loaded again, shows the title and plays."""
        b = self.browser
        b.open(url)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        b.evaluate(PAGE_HELPERS)
        b.wait_for("vqTest.at(%d, %d) === '%s'" % TITLE_TEXT, timeout=10)
        press(b, "s")
        b.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)
        first = b.evaluate("vqStats.passes()")
        time.sleep(0.5)
        self.assertGreater(b.evaluate("vqStats.passes()") - first, 500)

    def new_build(self, rule):
        """The site as another build makes it: a rule more in its style
        sheet, and its service worker written again as the build writes it."""
        with open(os.path.join(self.site, "page.css"), "a") as f:
            f.write(rule + "\n")
        subprocess.run([shutil.which("cmake") or "cmake", "-DSITE=" + self.site,
                        "-DTEMPLATE=" + os.path.join(SOURCE, "host", "web", "page", "service-worker.js.in"),
                        "-P", os.path.join(SOURCE, "host", "web", "site_version.cmake")], check=True)
        # Made later than the first: the server's times are whole seconds,
        # and a file as old as the one the browser has is not sent again.
        later = time.time() + 10
        for name in ("page.css", "service-worker.js"):
            os.utime(os.path.join(self.site, name), (later, later))

    def test_after_one_visit_the_page_loads_and_plays_with_the_network_off(self):
        with StaticServer(self.site) as server:
            url = server.url
            self.visit(url)
            [(name, files)] = self.kept()
            self.assertEqual(files, sorted([url] + [url + f for f in os.listdir(self.site)
                                                    if f != "service-worker.js"]))
        # The server is gone, and the browser is offline too.
        self.go_offline()
        self.plays(url + "?keypad")

    def test_the_page_can_be_installed_in_landscape_with_the_games_icons(self):
        with StaticServer(self.site) as server:
            self.visit(server.url)
            self.assertEqual(self.browser.call("Page.getInstallabilityErrors")["installabilityErrors"], [])
            manifest = self.browser.call("Page.getAppManifest")
            self.assertEqual(manifest["errors"], [])
        shown = manifest["manifest"]
        self.assertEqual((shown["name"], shown["display"], shown["orientation"]),
                         ("VORANTHEL QUODA", "kStandalone", "LANDSCAPE"))
        self.assertEqual(sorted(icon["sizes"] for icon in shown["icons"]), ["192x192", "512x512"])
        # The icons are the game's own, as the native tool draws it.
        drawn = tempfile.mkdtemp(prefix="vq-icons-")
        self.addCleanup(shutil.rmtree, drawn)
        subprocess.run([os.path.join(TOOLS, "draw_icons"), "vorquoda", drawn], check=True)
        self.assertEqual(read_rgba_png(os.path.join(self.site, "icon-32.png")),
                         read_rgba_png(os.path.join(drawn, "32x32", "apps", "vorquoda.png")))
        for size in (180, 192, 512):
            width, height, _ = read_rgba_png(os.path.join(self.site, "icon-%d.png" % size))
            self.assertEqual((width, height), (size, size))

    def test_a_new_build_takes_the_place_of_the_one_kept_at_the_next_visit(self):
        with StaticServer(self.site) as server:
            url = server.url
            self.visit(url)
            [(old, _)] = self.kept()
            self.new_build("#vq-another-build { color: red; }")
            # The next visit finds the new build, keeps it instead of the old
            # one and, still on the title, becomes it at once.
            self.browser.open(url)
            self.browser.wait_for("caches.keys().then((names) => names.length === 1 && names[0] !== %r)" % old)
            self.browser.wait_for("window.vqStats && [...document.styleSheets[0].cssRules]"
                                  ".some((rule) => rule.selectorText === '#vq-another-build')")
        self.go_offline()
        self.plays(url)
        self.assertTrue(self.browser.evaluate("[...document.styleSheets[0].cssRules]"
                                              ".some((rule) => rule.selectorText === '#vq-another-build')"))


@unittest.skipUnless(find_firefox(), "no Firefox installed")
class FirefoxPageTest(unittest.TestCase):
    """The page in a second browser engine, Firefox over WebDriver BiDi."""

    def setUp(self):
        self.server = StaticServer(SITE).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.browser = Firefox()
        self.addCleanup(self.browser.close)

    def load(self):
        b = self.browser
        b.open(self.server.url)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        b.evaluate(PAGE_HELPERS)

    def test_keys_play_at_the_pace_and_pause(self):
        self.load()
        press(self.browser, "s")
        self.browser.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)
        press(self.browser, "6")
        self.browser.wait_for("vqTest.indices(0, 100, 250, 1).indexOf('4') === 48")
        average, _ = passes_each_second(self.browser)
        self.assertAlmostEqual(average, 1750, delta=1750 * 0.02)
        self.browser.key(*PAUSE)
        self.browser.wait_for("document.getElementById('status').textContent.startsWith('Paused')")
        press(self.browser, "6")
        self.browser.wait_for("!document.getElementById('status').textContent.startsWith('Paused')")
        self.assertEqual(self.browser.evaluate("vqTest.indices(0, 100, 250, 1).indexOf('4')"), 48)

    def test_a_phone_held_sideways_plays_by_taps(self):
        b = self.browser
        b.emulate_screen(844, 390, 3)
        self.load()
        # Its first touch tells the page that the screen is a touch screen.
        b.touch(422, 200)
        b.wait_for("document.getElementById('status').textContent.startsWith('Tap S')")
        layout = b.evaluate("(() => { const r = (s) => document.querySelector(s).getBoundingClientRect();"
                            " return [r('#directions').right, r('#screen').left, r('#screen').right,"
                            " r('#keypad .fire').left]; })()")
        self.assertLessEqual(layout[0], layout[1])
        self.assertLessEqual(layout[2], layout[3])
        b.touch(*keypad_centre(b, "s"))
        b.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)
        right, left = keypad_centre(b, "6"), keypad_centre(b, "4")
        start_counting_passes(b)
        started, taps = time.monotonic(), 0
        while time.monotonic() - started < 10.2:
            b.touch(*(right if taps % 2 == 0 else left), hold_seconds=0.03)
            taps += 1
            time.sleep(max(0.0, started + taps / 10 - time.monotonic()))
        average, _ = passes_counted(b)
        print("\n  Firefox: passes/s under %d taps in 10 s: %.1f" % (taps, average), file=sys.stderr)
        self.assertAlmostEqual(average, 1750, delta=1750 * 0.02)

    def test_after_one_visit_the_page_plays_with_the_server_gone(self):
        self.load()
        self.browser.wait_for("navigator.serviceWorker.controller !== null")
        self.server.__exit__(None, None, None)
        self.browser.reload()
        self.browser.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        self.browser.evaluate(PAGE_HELPERS)
        press(self.browser, "s")
        self.browser.wait_for("vqTest.at(600, 322) === '%s'" % GROUND)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SITE, TOOLS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
