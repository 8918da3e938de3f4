// The page around the game: draws the frame buffer on the canvas when it
// changed, runs the game's sleeps, passes keys and the on-screen keypad to
// the game, says its state and when it has ended, verifies recordings and
// starts the game; and wires the page's other parts to it. Its sound is
// page_sound.js's. Every game played is kept in the browser (page_kept.js)
// and shown in the hall of fame (page_games.js); a game can be downloaded or
// shared as a link (page_links.js), and a link or a dropped recording is
// verified and replayed under the replay's controls (page_replay.js). While
// the game waits for a key or is paused, nothing is scheduled: the page
// sleeps until a key, a touch or a resize.
'use strict';

(function () {
  const WIDTH = 640, HEIGHT = 350;
  const KEY_REPEAT_DELAY_MS = 300, KEY_REPEAT_MS = 50;  // a held touch key, like a held PC key

  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const statusLine = document.getElementById('status');
  const soundNote = document.getElementById('sound');
  const escapeNote = document.getElementById('escape-note');
  const newRun = document.getElementById('new-run');
  const fullScreenButton = document.getElementById('fullscreen');
  const game = document.getElementById('game');
  const keypad = document.getElementById('keypad');
  // (Desynchronized: the canvas goes to the screen by a shorter way, which
  // costs the browser less in play.)
  const context2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const image = context2d.createImageData(WIDTH, HEIGHT);
  const imageWords = new Uint32Array(image.data.buffer);

  // What tests and the curious can read of the running page.
  const stats = {
    titleDrawnAt: null,
    draws: 0,
    ended: null,
    lastReport: '',
    verdicts: [],  // every verdict the page's verifier gave, with how long it took (ms)
    refusal: null,
    soundLagsMs: [],
    pictureLagsMs: [],
    outputLatencyMs: null,
    passes: () => (running ? Module._vq_passes() : lastPasses),
    audio: null,
  };
  window.vqStats = stats;

  let running = false;
  let lastPasses = 0;
  let colours = null;

  // The picture as the window shows it, 640 x 480 times a whole number of
  // the screen's own pixels, so that every pixel is as wide as the next: the
  // largest that fits, where that is at least 640 x 480 of the page's
  // pixels. Elsewhere (a small window, a phone, whose pixels are too fine
  // to tell) the largest 4:3 area of the stage, in whole screen pixels. The
  // rest is the page's black.
  function placeCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const area = stage.getBoundingClientRect();
    const w = Math.floor(area.width * ratio), h = Math.floor(area.height * ratio);
    const whole = Math.floor(Math.min(w / 640, h / 480));
    const width = whole >= ratio ? whole * 640 : Math.max(1, Math.min(w, Math.floor(h * 4 / 3)));
    const height = Math.floor(width * 3 / 4);
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    canvas.style.left = Math.floor((w - width) / 2) / ratio + 'px';
    canvas.style.top = Math.floor((h - height) / 2) / ratio + 'px';
    games.placeFame(Math.floor((w - width) / 2) / ratio);
  }

  function paletteWords() {
    const rgb = HEAPU8.subarray(Module._vq_palette(), Module._vq_palette() + 48);
    const words = new Uint32Array(16);
    for (let i = 0; i < 16; ++i)
      words[i] = 0xff000000 | (rgb[i * 3 + 2] << 16) | (rgb[i * 3 + 1] << 8) | rgb[i * 3];
    return words;
  }

  // The rows that differ from the canvas (all of them when asked).
  function drawFrame(all) {
    const first = all ? 0 : Module._vq_frame_undrawn_first();
    const last = all ? HEIGHT - 1 : Module._vq_frame_undrawn_last();
    if (first > last) return;
    const pixels = HEAPU8.subarray(Module._vq_frame_pixels(), Module._vq_frame_pixels() + WIDTH * HEIGHT);
    for (let i = first * WIDTH, end = (last + 1) * WIDTH; i < end; ++i) imageWords[i] = colours[pixels[i] & 15];
    context2d.putImageData(image, 0, 0, 0, first, WIDTH, last - first + 1);
    ++stats.draws;
    const changed = Module._vq_frame_drawn();
    if (all) return;
    stats.pictureLagsMs.push(performance.now() - changed);
    if (stats.pictureLagsMs.length > 1000) stats.pictureLagsMs.shift();
  }

  // The game changed the picture: it is drawn as the game goes to sleep,
  // at once after the passes that changed it, which run at most once a
  // display frame (a key aside). The browser shows the canvas at its next
  // display frame; no display frame is asked for, which would cost the
  // browser a frame of the whole page each time.
  let pictureUndrawn = false;
  function pictureChanged() {
    pictureUndrawn = true;
  }

  function drawChanges() {
    if (!pictureUndrawn || !running) return;
    pictureUndrawn = false;
    drawFrame(false);
    if (stats.titleDrawnAt === null) stats.titleDrawnAt = performance.now();
  }

  // ---- The game's sleeps (web_machine.cpp): until a moment on the page's
  // clock, or, for a wait for a key or a pause, until the page wakes the
  // game (a key came, the pause began or ended). A timed sleep ends by the
  // page's timer; while the player touches the screen, and for a while
  // after, by a worker's as well (whichever comes first), since the browser
  // holds the page's own timers back while it handles a touch, which would
  // slow the game.
  const TOUCH_TIMING_MS = 2000;
  const workerTimers = (() => {
    const source = 'onmessage = (e) => setTimeout(() => postMessage(e.data[0]), e.data[1]);';
    try {
      const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
      worker.onmessage = (event) => timerFired(event.data);
      return (number, ms) => worker.postMessage([number, ms]);
    } catch (e) {
      return null;  // the page's timers alone
    }
  })();
  let touchedAt = -Infinity;
  let sleeping = null;  // the game's sleep: { number, resolve, wakeable, endless, untilMs, timer, byWorker }
  let sleeps = 0;

  function sleep(untilMs, wakeable) {
    drawChanges();
    return new Promise((resolve) => {
      sleeping = { number: ++sleeps, resolve, wakeable, endless: untilMs < 0, untilMs, timer: null, byWorker: false };
      if (sleeping.endless) return;
      const number = sleeping.number;
      sleeping.timer = setTimeout(() => timerFired(number), msUntil(untilMs));
      if (performance.now() - touchedAt < TOUCH_TIMING_MS) timeByWorker();
    });
  }

  const msUntil = (untilMs) => Math.max(0, Math.ceil(untilMs - performance.now()));

  function timeByWorker() {
    if (!workerTimers || !sleeping || sleeping.endless || sleeping.byWorker) return;
    sleeping.byWorker = true;
    workerTimers(sleeping.number, msUntil(sleeping.untilMs));
  }

  window.addEventListener('touchstart', () => {
    touchedAt = performance.now();
    timeByWorker();
  }, { capture: true, passive: true });

  function timerFired(number) {
    if (sleeping && sleeping.number === number) endSleep();
  }

  // The game goes on at once, in the task that woke it.
  function endSleep() {
    const woken = sleeping;
    sleeping = null;
    clearTimeout(woken.timer);
    if (woken.endless) sound.again();
    woken.resolve();
  }

  function wakeGame() {
    if (sleeping && sleeping.wakeable) endSleep();
  }
  // Every sleep ends, timed or not: each looks again at what it waits for.
  function wakeAnySleep() {
    if (sleeping) endSleep();
  }
  const gameIdle = () => sleeping !== null && sleeping.endless;

  // ---- Sound: the game's tones, which rest while nothing sounds.
  const sound = vqSound.create({ running: () => running, gameIdle, note: soundNote, stats });
  const startSound = sound.start;

  // ---- Keys.
  function keyFlags(event) {
    const state = (name) => (event.getModifierState && event.getModifierState(name) ? 1 : 0);
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (state('CapsLock') ? 8 : 0) | (state('NumLock') ? 16 : 0);
  }

  // 0: not a key of the PC; 1: the game's alone; 2: the browser's as well.
  // Called straight, not through ccall, which answers with a promise while
  // the game sleeps. The game takes the key once the caller has returned.
  const KEY_NAME_BYTES = 64;
  const REPEATED = 32;
  let keyNames = 0;
  function pressKey(code, key, flags) {
    if (!running || replay.playing()) return 0;
    if (!keyNames) keyNames = Module._malloc(2 * KEY_NAME_BYTES);
    stringToUTF8(code, keyNames, KEY_NAME_BYTES);
    stringToUTF8(key, keyNames + KEY_NAME_BYTES, KEY_NAME_BYTES);
    const taken = Module._vq_key_down(keyNames, keyNames + KEY_NAME_BYTES, flags);
    if (taken) {
      showState();
      queueMicrotask(wakeGame);
    }
    return taken;
  }

  document.addEventListener('keydown', (event) => {
    startSound();
    if (replay.playing()) {
      if (replay.key(event)) event.preventDefault();
      return;
    }
    if (pressKey(event.code, event.key, keyFlags(event) | (event.repeat ? REPEATED : 0)) === 1)
      event.preventDefault();
  });

  // Out of sight the game pauses (unless it waits for a key anyway); back
  // in sight it stays paused until a key. A replay pauses as by its own
  // control, and goes on by it.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden || !running) return;
    if (replay.playing()) {
      replay.hidden();
      return;
    }
    Module._vq_hidden();
    showState();
    wakeGame();
  });

  // ---- The on-screen keypad: a held button repeats like a held key.
  function holdButton(button) {
    let repeat = null;
    const press = (flags) => pressKey(button.dataset.code, button.dataset.key, flags);
    const release = () => {
      button.classList.remove('held');
      clearTimeout(repeat);
      repeat = null;
    };
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      startSound();
      button.setPointerCapture && button.setPointerCapture(event.pointerId);
      button.classList.add('held');
      press(0);
      const again = () => {
        press(REPEATED);
        repeat = setTimeout(again, KEY_REPEAT_MS);
      };
      clearTimeout(repeat);
      repeat = setTimeout(again, KEY_REPEAT_DELAY_MS);
    });
    for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(name, release);
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }
  for (const button of keypad.querySelectorAll('button')) holdButton(button);

  // ---- A touch screen: the keypad is shown, and the page's words speak
  // of taps. A screen is taken for one when it says so, or at its first
  // touch; ?keypad in the address shows the keypad anyway.
  let touchScreen = false;
  function showKeypad() {
    if (!game.classList.contains('keypad')) game.classList.add('keypad');
  }
  function useTouch() {
    if (touchScreen) return;
    touchScreen = true;
    showKeypad();
    if (!sound.started()) soundNote.textContent = 'Sound comes on with your first tap.';
    showState();
  }
  document.addEventListener('touchstart', () => {
    useTouch();
    startSound();
  }, { passive: true });
  document.addEventListener('pointerdown', startSound);
  if (window.matchMedia && matchMedia('(pointer: coarse)').matches) useTouch();
  if (new URLSearchParams(location.search).has('keypad')) showKeypad();

  // ---- The status line: how to play, or that the game is paused.
  // Set only when it changes, so that a key costs the page no layout.
  function showState() {
    if (!running) return;
    if (replay.playing()) return replay.show();
    let text;
    if (touchScreen) {
      text = Module._vq_paused() ? 'Paused: tap a button to go on.'
                                 : 'Tap S to start \u00b7 the arrows move the sight \u00b7 FIRE fires \u00b7 Esc leaves';
    } else {
      text = Module._vq_paused()
        ? 'Paused: press a key to go on.'
        : 'S starts \u00b7 7 8 9 4 6 1 2 3 move \u00b7 space fires \u00b7 Pause pauses \u00b7 Escape leaves';
    }
    if (statusLine.textContent !== text) statusLine.textContent = text;
  }

  // ---- Full screen: Escape belongs to the game where the browser lets it.
  fullScreenButton.addEventListener('click', async () => {
    startSound();
    try {
      await game.requestFullscreen({ navigationUI: 'hide' });
    } catch (e) {
      escapeNote.hidden = false;
      escapeNote.textContent = 'This browser cannot show the game in full screen.';
      return;
    }
    let locked = false;
    try {
      if (navigator.keyboard && navigator.keyboard.lock) {
        await navigator.keyboard.lock(['Escape']);
        locked = true;
      }
    } catch (e) { /* not allowed here */ }
    // The keypad's Esc always reaches the game; only a keyboard's may not.
    if (touchScreen) return;
    escapeNote.hidden = false;
    escapeNote.textContent = locked ? 'Escape goes to the game; hold Escape to leave full screen.'
                                    : 'Escape leaves full screen here, and does not reach the game.';
  });
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) {
      escapeNote.hidden = true;
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    }
  });

  // A new game, from the page without a recording in its address.
  const playAGame = () => location.replace(location.pathname + location.search);
  newRun.addEventListener('click', playAGame);


  // ---- Recordings in the page: verified in WebAssembly as --verify does,
  // kept in the browser, shared as links.
  const RECORDING_NAME = 'game.rec';
  const { LINK_PREFIX, LARGEST_RECORDING } = vqLinks;
  const verdictBox = document.getElementById('verdict');
  const verdictHead = document.getElementById('verdict-head');
  const verdictLine = document.getElementById('verdict-line');
  const count = (n) => Number(n).toLocaleString('en-US');

  // A name the recording can have in the page's folder: its own where it is
  // a plain one, else game.rec.
  function plainName(name) {
    const base = String(name || '').split(/[\\/]/).pop();
    const bytes = new TextEncoder().encode(base).length;
    return base && bytes <= 255 && base !== '.' && base !== '..' && base !== 'quoda' ? base : RECORDING_NAME;
  }

  // The verifier's verdict on these bytes, as --verify NAME gives it.
  function verify(name, bytes) {
    const namePlace = Module._malloc(new TextEncoder().encode(name).length + 1);
    stringToUTF8(name, namePlace, 1 << 20);
    const bytesPlace = Module._malloc(Math.max(1, bytes.length));
    HEAPU8.set(bytes, bytesPlace);
    const started = performance.now();
    const status = Module._vq_verify(namePlace, bytesPlace, bytes.length);
    const verdict = {
      status,
      line: UTF8ToString(Module._vq_verdict_line()),
      score: UTF8ToString(Module._vq_verdict_score()),
      passes: Module._vq_verdict_passes(),
      how: UTF8ToString(Module._vq_verdict_how()),
      replayable: Module._vq_verdict_replayable() === 1,
      ms: performance.now() - started,
    };
    Module._free(namePlace);
    Module._free(bytesPlace);
    stats.verdicts.push(verdict);
    return verdict;
  }

  // "Verified: score 300 after 28,201 passes, played live", or what the
  // verifier found instead.
  function headlineOf(verdict) {
    if (verdict.status !== 0) return verdict.status === 1 ? 'Not verified:' : 'Cannot be verified here:';
    const how = verdict.how === 'played live at the pace' ? 'played live' : verdict.how;
    return 'Verified: score ' + verdict.score + ' after ' + count(verdict.passes) + ' passes' + (how ? ', ' + how : '');
  }

  function showVerdict(verdict) {
    verdictBox.hidden = false;
    verdictBox.className = verdict.status === 0 ? 'good' : 'bad';
    verdictHead.textContent = headlineOf(verdict);
    verdictLine.textContent = verdict.line;
  }

  // One line for what is not a recording at all (a broken link, a file
  // too large).
  function showRefusal(line) {
    verdictBox.hidden = false;
    verdictBox.className = 'bad';
    verdictHead.textContent = line;
    verdictLine.textContent = '';
    stats.refusal = line;
  }

  // ---- Links: the recording in the address's fragment (page_links.js).
  async function linkOf(bytes) {
    return location.origin + location.pathname + LINK_PREFIX + await vqLinks.packed(bytes);
  }

  // A recording handed over from before the page was loaded again (a file
  // dropped on it, a kept game to replay), or in the address: { name,
  // bytes }, { refusal }, or null for none.
  const HANDED_OVER = 'vq-recording';
  async function recordingToOpen() {
    const handed = sessionStorage.getItem(HANDED_OVER);
    if (handed !== null) {
      sessionStorage.removeItem(HANDED_OVER);
      const { name, data } = JSON.parse(handed);
      const found = await vqLinks.unpacked(data);
      return Object.assign(found, { name: plainName(name) });
    }
    if (!location.hash.startsWith(LINK_PREFIX)) return null;
    return Object.assign(await vqLinks.unpacked(location.hash.slice(LINK_PREFIX.length)), { name: RECORDING_NAME });
  }
  // A link to a game followed from this very page changes only the
  // address's fragment: the page is loaded again for it.
  window.addEventListener('hashchange', () => {
    if (location.hash.startsWith(LINK_PREFIX)) location.reload();
  });
  const opening = recordingToOpen().catch((e) => ({ refusal: 'The recording cannot be opened: ' + e.message }));

  // Replays `bytes` as `name`: the page is loaded again with it.
  async function replayInPage(name, bytes) {
    try {
      sessionStorage.setItem(HANDED_OVER, JSON.stringify({ name, data: await vqLinks.packed(bytes) }));
    } catch (e) {
      return showRefusal(name + ': cannot be handed to the replay here (' + e.message + ')');
    }
    playAGame();
  }

  // ---- A recording dropped on the page: verified here at once; one that
  // can be replayed is then replayed. A file that is not one gets its line,
  // and nothing else changes.
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (!file || !colours) return;
    const name = plainName(file.name);
    if (file.size > LARGEST_RECORDING) return showRefusal(name + ': larger than any recording (16 MiB)');
    const bytes = new Uint8Array(await file.arrayBuffer());
    const verdict = verify(name, bytes);
    showVerdict(verdict);
    if (verdict.replayable) await replayInPage(name, bytes);
  });

  // ---- The replay's controls (page_replay.js).
  const replay = vqReplay.create({ touchScreen: () => touchScreen, wakeAnySleep, statusLine, game, newRun, stats });

  // ---- Games kept in the browser's IndexedDB (page_kept.js).
  stats.kept = vqKept;
  stats.linkOf = linkOf;

  // ---- A game once played, and the hall of fame (page_games.js).
  const games = vqGames.create({ verify, headlineOf, replayInPage, linkOf, recordingName: RECORDING_NAME, stats });

  if (window.ResizeObserver) new ResizeObserver(placeCanvas).observe(stage);
  window.addEventListener('resize', placeCanvas);
  placeCanvas();

  // The game starts once the page knows what it is to do: replay a
  // recording it was given, or play.
  async function begin() {
    colours = paletteWords();
    const open = await opening;
    if (open && open.refusal) showRefusal(open.refusal);
    if (open && open.bytes) {
      statusLine.textContent = 'Verifying the recorded game\u2026';
      // (Shown before the verifier holds the page.)
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const verdict = verify(open.name, open.bytes);
      showVerdict(verdict);
      if (verdict.replayable) return replay.start(open.name, verdict);
    }
    games.showFame(null);
    // (Known by the game's end, when a game played may go to the board.)
    vqBoard.servedByBoard();
    Module.callMain([]);
  }

  // ---- What the game calls.
  window.Module = {
    vqPage: {
      sleep,
      pictureOpened() {
        running = true;
        showState();
      },
      pictureChanged,
      toneScheduled: sound.toneScheduled,
      log(text, isError) {
        if (isError) {
          stats.lastReport = text;
          console.error(text);
        } else {
          console.log(text);
        }
      },
      gameEnded(status) {
        // The last picture stays, exactly as the game left it.
        drawFrame(true);
        lastPasses = Module._vq_passes();
        running = false;
        stats.ended = status;
        sound.stop();
        // Escape is the browser's again: it leaves full screen.
        if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
        if (!escapeNote.hidden) escapeNote.textContent = 'Escape leaves full screen.';
        statusLine.textContent = status === 0 ? 'The game has ended.'
                                              : 'The game has ended: ' + (stats.lastReport || 'an error');
        newRun.hidden = false;
        newRun.focus();
        // (Once the game's program has returned, not within it.)
        if (!replay.playing()) queueMicrotask(games.keep);
      },
      replayEnded: (line) => replay.ended(line),
      replayState: (line) => replay.state(line),
    },
    noInitialRun: true,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onRuntimeInitialized() {
      begin();
    },
    onAbort(what) {
      running = false;
      stats.ended = 'aborted';
      statusLine.textContent = 'The game stopped: ' + what;
      newRun.hidden = false;
    },
  };
  // ---- Offline: the service worker keeps the whole site. When a new build
  // takes over, the page becomes it at once while the game is still on its
  // title; once play has begun, with the next game.
  if (navigator.serviceWorker) {
    const hadWorker = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.register('service-worker.js')
      .catch((e) => console.error('The page cannot be kept for playing offline: ' + e.message));
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      // (The first visit's worker is this very build's.)
      if (hadWorker && running && Module._vq_passes() === 0) location.reload();
    });
  }

  window.addEventListener('error', (event) => {
    if (stats.ended === null) statusLine.textContent = 'The page failed: ' + event.message;
  });
})();
