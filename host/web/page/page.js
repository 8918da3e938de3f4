// The page around the game: draws the frame buffer on the canvas when it
// changed, passes keys and the on-screen keypad to the game, plays its sound
// through Web Audio, and says when the game has ended. While the game waits
// for a key or is paused, nothing is scheduled: the page sleeps until a key,
// a touch or a resize.
'use strict';

(function () {
  const WIDTH = 640, HEIGHT = 350;
  const SAMPLE_FRAMES = 256;  // per audio callback: about 5 ms at 48 kHz
  const REST_AFTER_MS = 1000;  // of silence in play, before the sound output rests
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
  const context2d = canvas.getContext('2d', { alpha: false });
  const image = context2d.createImageData(WIDTH, HEIGHT);
  const imageWords = new Uint32Array(image.data.buffer);

  // What tests and the curious can read of the running page.
  const stats = {
    titleDrawnAt: null,
    draws: 0,
    ended: null,
    lastReport: '',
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
  }
  if (window.ResizeObserver) new ResizeObserver(placeCanvas).observe(stage);
  window.addEventListener('resize', placeCanvas);
  placeCanvas();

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

  // The game changed the picture: it is drawn at the next display frame,
  // and no display frame is asked for while nothing changes.
  let frameAsked = false;
  function pictureChanged() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(onDisplayFrame);
  }

  function onDisplayFrame() {
    frameAsked = false;
    if (!running) return;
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
    if (woken.endless) soundAgain();
    woken.resolve();
  }

  function wakeGame() {
    if (sleeping && sleeping.wakeable) endSleep();
  }
  const gameIdle = () => sleeping !== null && sleeping.endless;

  // ---- Sound: the game's tones rendered in the page's audio callback.
  let audio = null;

  function startSound() {
    if (audio || !running) return;
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType) {
      soundNote.textContent = 'This browser plays no sound.';
      return;
    }
    const rate = Module._vq_audio_start();
    const ctx = new AudioContextType({ sampleRate: rate, latencyHint: 'interactive' });
    const node = ctx.createScriptProcessor(SAMPLE_FRAMES, 0, 1);
    const analyser = ctx.createAnalyser();
    analyser.fftSize = 8192;
    node.onaudioprocess = (event) => renderSound(ctx, event);
    node.connect(analyser);
    analyser.connect(ctx.destination);
    audio = { ctx, node, analyser, rate, lastToneSample: -1, resting: false, silentSince: null };
    stats.audio = audio;
    ctx.resume();
    soundNote.textContent = '';
  }

  // The page's clock at a moment of the audio context's: the context is
  // rendering its currentTime now, and plays it after the output's latency.
  function pageTimeOf(ctx, contextTime) {
    return performance.now() + (contextTime - ctx.currentTime) * 1000;
  }

  function renderSound(ctx, event) {
    const out = event.outputBuffer.getChannelData(0);
    const first = Module._vq_audio_cursor();
    const startsAt = pageTimeOf(ctx, event.playbackTime);
    const samples = HEAP16.subarray(Module._vq_audio_render(out.length, startsAt) >> 1);
    let silent = true;
    for (let i = 0; i < out.length; ++i) {
      out[i] = samples[i] / 32768;
      if (samples[i] !== 0) silent = false;
    }
    noteSoundLag(startsAt, first);
    // The output rests (no callbacks, no work in the browser's audio
    // service) at once when it falls silent while the game waits for a key
    // or is paused, else once it has been silent a while with nothing
    // waiting to sound, never between the tones of one effect: starting it
    // again takes a few milliseconds, and each time puts its clock out of
    // step with the page's for a while.
    if (!silent) {
      audio.silentSince = null;
      return;
    }
    if (audio.silentSince === null) audio.silentSince = startsAt;
    const quietLong = startsAt - audio.silentSince >= REST_AFTER_MS && !Module._vq_audio_sounding();
    if (running && (gameIdle() || quietLong)) {
      audio.resting = true;
      audio.node.disconnect();
      ctx.suspend();
    }
  }

  // A tone was scheduled, or the game woke from a wait for a key.
  function soundAgain() {
    if (!audio || !audio.resting || !running) return;
    audio.resting = false;
    audio.silentSince = null;
    audio.node.connect(audio.analyser);
    audio.ctx.resume();
  }

  // How long after it was due a tone reaches the audio output: the moment
  // its first sample is played into the output, on the page's clock. The
  // output device adds its own latency (stats.outputLatencyMs) after that,
  // as the display does after the canvas is drawn (stats.pictureLagsMs: from
  // a change of the picture to its drawing on the canvas).
  function noteSoundLag(startsAt, firstSample) {
    const toneSample = Module._vq_last_tone_sample();
    if (toneSample < 0 || toneSample === audio.lastToneSample || toneSample < firstSample) return;
    audio.lastToneSample = toneSample;
    const playedAt = startsAt + (toneSample - firstSample) * 1000 / audio.rate;
    stats.soundLagsMs.push(playedAt - Module._vq_last_tone_due_ms());
    if (stats.soundLagsMs.length > 1000) stats.soundLagsMs.shift();
    stats.outputLatencyMs = (audio.ctx.outputLatency || 0) * 1000;
  }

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
    if (!running) return 0;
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
    if (pressKey(event.code, event.key, keyFlags(event) | (event.repeat ? REPEATED : 0)) === 1)
      event.preventDefault();
  });

  // Out of sight the game pauses (unless it waits for a key anyway); back
  // in sight it stays paused until a key.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden || !running) return;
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
    if (!audio) soundNote.textContent = 'Sound comes on with your first tap.';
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

  newRun.addEventListener('click', () => location.reload());

  // ---- What the game calls.
  window.Module = {
    vqPage: {
      sleep,
      pictureOpened() {
        running = true;
        showState();
      },
      pictureChanged,
      toneScheduled: soundAgain,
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
        if (audio) audio.ctx.suspend();
        // Escape is the browser's again: it leaves full screen.
        if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
        if (!escapeNote.hidden) escapeNote.textContent = 'Escape leaves full screen.';
        statusLine.textContent = status === 0 ? 'The game has ended.'
                                              : 'The game has ended: ' + (stats.lastReport || 'an error');
        newRun.hidden = false;
        newRun.focus();
      },
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onRuntimeInitialized() {
      colours = paletteWords();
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
