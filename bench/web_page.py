#!/usr/bin/python3
"""Figures of the game's page in headless Chromium: the size of each file and
of all of them gzipped, the time from loading the page to the title drawn,
the passes per second over ten seconds of play and how steady they are each
second, and the sound's lag to the audio output over a hit's burst; the
processor time all the browser's processes use on the idle title, in play
(and of that, the game's own passes) and paused, and the time from a key to
the canvas showing what it did; the same in Firefox where it is installed.

    bench/web_page.py [SITE_DIR]   (default build-web/site; ./play --web --build-only makes it)"""

import gzip
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from browser import Browser, StaticServer  # noqa: E402
from firefox import Firefox, find_firefox  # noqa: E402
from page_test import KEY_TO_CANVAS, PAGE_HELPERS, PAUSE, passes_each_second, press  # noqa: E402


def sizes(site):
    total_gzipped = 0
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        gzipped = len(gzip.compress(data, 9))
        total_gzipped += gzipped
        print("  %-16s %8d bytes, %7d gzipped" % (name, len(data), gzipped))
    print("  all files gzipped: %d bytes" % total_gzipped)


def percent(share):
    total, kinds = share
    return "%.2f %% of a core (%s)" % (100 * total, ", ".join(
        "%s %.2f %%" % (k, 100 * v) for k, v in sorted(kinds.items(), key=lambda kv: -kv[1])))


# The time the game itself takes on the page's thread: from each wake-up
# (its sleep ended) to its next sleep, in ms a second.
GAME_TIME = r"""(() => {
  const sleep = Module.vqPage.sleep;
  window.vqGameTime = { ms: 0, wakes: 0, woken: null, since: performance.now() };
  Module.vqPage.sleep = (until, wakeable) => {
    const t = vqGameTime;
    if (t.woken !== null) { t.ms += performance.now() - t.woken; ++t.wakes; }
    return sleep(until, wakeable).then(() => { t.woken = performance.now(); });
  };
  return true;
})()"""


def game_time(browser, seconds):
    browser.evaluate(GAME_TIME)
    time.sleep(seconds)
    ms, wakes, since = browser.evaluate("[vqGameTime.ms, vqGameTime.wakes, performance.now() - vqGameTime.since]")
    return "%.1f ms a second (%.2f %% of a core) over %.0f wake-ups a second" % (
        ms * 1000 / since, ms / since * 100, wakes * 1000 / since)


def cpu_and_key_to_canvas(server, make_browser):
    """A fresh browser: the idle title, play with no key, and keys in play
    (the right plane reaches its tower after some 12 s of play)."""
    with make_browser() as b:
        b.open(server.url)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        time.sleep(3)  # the title painted and settled
        print("idle title: %s" % percent(b.cpu_share(10)))
        b.evaluate(PAGE_HELPERS)
        press(b, "s")
        b.wait_for("vqTest.at(600, 322) === 'a'")
        time.sleep(0.5)
        print("play, no key: %s" % percent(b.cpu_share(6)))
        print("  of which the game's own passes: %s" % game_time(b, 3))
        b.key(*PAUSE)
        time.sleep(0.5)
        print("paused in play: %s" % percent(b.cpu_share(5)))
        b.open(server.url + "?again")
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        b.evaluate(PAGE_HELPERS)
        press(b, "s")
        b.wait_for("vqTest.at(600, 322) === 'a'")
        b.evaluate(KEY_TO_CANVAS)
        shuffle = random.Random(7)
        for i in range(60):
            press(b, "6" if i % 2 == 0 else "4")
            time.sleep(shuffle.uniform(0.08, 0.16))
        lags = sorted(b.evaluate("vqKeyLag.lags"))
        next_frame = b.evaluate("vqKeyLag.inNextFrame.filter(x => x).length")
        print("key to canvas over %d keys: median %.1f ms, 95th percentile %.1f ms, largest %.1f ms;"
              " %d drawn in the display frame after the key"
              % (len(lags), lags[len(lags) // 2], lags[int(len(lags) * 0.95)], lags[-1], next_frame))


def main():
    site = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build-web", "site"))
    print("page files:")
    sizes(site)
    with StaticServer(site) as server:
        cpu_and_key_to_canvas(server, Browser)
    if find_firefox():
        print("in Firefox:")
        with StaticServer(site) as server:
            cpu_and_key_to_canvas(server, Firefox)
    with StaticServer(site) as server, Browser() as b:
        loads = []
        for _ in range(5):
            b.open(server.url + "?%d" % len(loads))
            loads.append(b.wait_for("window.vqStats && vqStats.titleDrawnAt"))
            time.sleep(0.3)
        print("load to title: %s ms (median %.0f)" % (", ".join("%.0f" % t for t in loads), sorted(loads)[2]))
        b.evaluate(PAGE_HELPERS)
        press(b, "s")
        b.wait_for("vqTest.at(600, 322) === 'a'")
        time.sleep(1)
        average, rates = passes_each_second(b)
        worst = max(abs(r - 1750) / 1750 for r in rates)
        print("passes/s over 10 s: %.1f; each second %.1f to %.1f, at most %.2f %% from 1,750"
              % (average, min(rates), max(rates), 100 * worst))
        # A hit on the left plane, as the tests play it.
        b.evaluate("location.reload(); true")
        time.sleep(0.5)
        b.wait_for("window.vqStats && vqStats.titleDrawnAt !== null")
        b.evaluate(PAGE_HELPERS)
        press(b, "5")  # a key the title ignores starts the sound
        time.sleep(2)  # and the audio output settles
        press(b, "s")
        b.wait_for("vqTest.at(600, 322) === 'a'")
        press(b, "2" * 19 + "4" * 15)
        b.wait_for("vqTest.at(12, 140) === 'f'", timeout=10)
        b.evaluate("vqStats.soundLagsMs.length = 0; vqStats.pictureLagsMs.length = 0")
        press(b, " ")
        time.sleep(3)
        lags = sorted(b.evaluate("vqStats.soundLagsMs"))
        pictures = sorted(b.evaluate("vqStats.pictureLagsMs"))
        print("picture lag to the canvas over %d frames: median %.1f ms, largest %.1f ms"
              % (len(pictures), pictures[len(pictures) // 2], pictures[-1]))
        print("sound lag to the audio output over %d tones: median %.1f ms, largest %.1f ms;"
              " the output device reports %.1f ms more" % (len(lags), lags[len(lags) // 2], lags[-1],
                                                          b.evaluate("vqStats.outputLatencyMs")))


if __name__ == "__main__":
    main()
