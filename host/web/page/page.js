// The page around the game: draws the frame buffer on the canvas when it
// changed, passes keys and the on-screen keypad to the game, plays its sound
// through Web Audio, and says when the game has ended. Every game played is
// kept in the browser (kept.js) with its hall of fame; a game can be
// downloaded or shared as a link, and a link or a dropped recording is
// replayed under the replay's controls and verified. While the game waits
// for a key or is paused, nothing is scheduled: the page sleeps until a key,
// a touch or a resize.
'use strict';

(function () {
  const WIDTH = 640, HEIGHT = 350;
  const SAMPLE_FRAMES = 256;  // per audio callback: about 5 ms at 48 kHz
  const REST_AFTER_MS = 1000;  // of silence in play, before the sound output rests
  const REST_UNHEARD_MS = 200;  // the same, when nothing has sounded since it started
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
    placeFame(Math.floor((w - width) / 2) / ratio);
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
    if (woken.endless) soundAgain();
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
    audio = { ctx, node, analyser, rate, lastToneSample: -1, resting: false, silentSince: null, heard: false };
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
    // step with the page's for a while. Started for a key that sounded
    // nothing (S starting play), it rests soon after.
    if (!silent) {
      audio.silentSince = null;
      return;
    }
    if (audio.silentSince === null) audio.silentSince = startsAt;
    const restAfter = audio.heard ? REST_AFTER_MS : REST_UNHEARD_MS;
    const quietLong = startsAt - audio.silentSince >= restAfter && !Module._vq_audio_sounding();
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
    audio.heard = false;
    audio.silentSince = null;
    audio.node.connect(audio.analyser);
    audio.ctx.resume();
  }

  function toneScheduled() {
    soundAgain();
    if (audio) audio.heard = true;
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
    if (!running || replaying) return 0;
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
    if (replaying) {
      if (replayKey(event)) event.preventDefault();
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
    if (replaying) {
      if (!replay.paused) replayControls.pause();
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
    if (replaying) return showReplayState();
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
  const LARGEST_RECORDING = 16 << 20;  // bytes; the verifier refuses more
  const verdictBox = document.getElementById('verdict');
  const verdictHead = document.getElementById('verdict-head');
  const verdictLine = document.getElementById('verdict-line');
  const afterGame = document.getElementById('after-game');
  const afterText = document.getElementById('after-text');
  const shareLink = document.getElementById('share-link');
  const shareNote = document.getElementById('share-note');
  const fame = document.getElementById('fame');
  const fameBody = document.querySelector('#fame-table tbody');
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

  // ---- Links: the recording, deflated by the browser and in base64url,
  // in the address's fragment, so that no server is needed.
  const LINK_PREFIX = '#rec=';

  async function deflated(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The bytes inflated, up to the largest recording; an error beyond.
  async function inflated(bytes) {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > LARGEST_RECORDING) {
        reader.cancel();
        throw new RangeError('larger than any recording (16 MiB)');
      }
      parts.push(value);
    }
    const whole = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return whole;
  }

  function base64url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function linkOf(bytes) {
    return location.origin + location.pathname + LINK_PREFIX + base64url(await deflated(bytes));
  }

  // The recording a link carries: { bytes } or { refusal }.
  async function recordingOfLink(fragment) {
    const packed = fromBase64url(fragment);
    if (!packed || packed.length === 0) return { refusal: 'This link holds no recording: it has been cut or changed (it is not base64url).' };
    try {
      return { bytes: await inflated(packed) };
    } catch (e) {
      if (e instanceof RangeError) return { refusal: 'This link holds no recording: ' + e.message + '.' };
      return { refusal: 'This link holds no recording: it has been cut or changed (it does not inflate).' };
    }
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
      const found = await recordingOfLink(data);
      return Object.assign(found, { name: plainName(name) });
    }
    if (!location.hash.startsWith(LINK_PREFIX)) return null;
    return Object.assign(await recordingOfLink(location.hash.slice(LINK_PREFIX.length)), { name: RECORDING_NAME });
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
      sessionStorage.setItem(HANDED_OVER, JSON.stringify({ name, data: base64url(await deflated(bytes)) }));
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

  // ---- The replay's controls, the window's: space (or P) pauses and goes
  // on, a period (or the right arrow) steps one pass while paused, a comma
  // (or the left arrow) goes back one, + and - (or ] and [) play faster and
  // slower, from a quarter to sixteen times the pace, N and T jump to the
  // next hit and the next tower strike, digits and Enter to a pass number,
  // Home goes back to the start. The buttons do the same on a touch screen.
  // The game takes them at its next pass (replay_controls.h) and says its
  // state, which the page shows as it is.
  const SPEEDS = [1 / 4, 1 / 2, 1, 2, 4, 8, 16];
  const replayBar = document.getElementById('replay-bar');
  const replayState = document.getElementById('replay-state');
  const replayPauseButton = document.getElementById('replay-pause');
  let replaying = false;
  // What the page asked for (the game's own state follows at its next pass).
  let replay = { step: 2 /* of SPEEDS: x1 */, paused: false, ended: false, total: 0, line: '' };

  function showReplayState() {
    let text = replay.line;
    if (replay.ended) text = touchScreen ? 'The replay has ended: Start plays it again'
                                         : 'The replay has ended \u00b7 Home or Start plays it again';
    else if (replay.paused && !touchScreen && text) text += ' \u00b7 space goes on, a period steps';
    if (replayState.textContent !== text) replayState.textContent = text;
    const pauseWord = replay.paused ? 'Go on' : 'Pause';
    if (replayPauseButton.textContent !== pauseWord) replayPauseButton.textContent = pauseWord;
  }

  // The keys of the PC's keyboard the controls send: a character, or none
  // and a grey key's scan code.
  const HOME_SCAN = 71;
  function sendReplayKey(character, scan = 0) {
    if (replay.ended) return;
    Module._vq_replay_key(character, scan);
    wakeAnySleep();
  }
  const replayControls = {
    pause() {
      replay.paused = !replay.paused;
      sendReplayKey(32);
      showReplayState();
    },
    step() {
      replay.paused = true;
      sendReplayKey(46);
      showReplayState();
    },
    back() {
      replay.paused = true;
      sendReplayKey(44);
      showReplayState();
    },
    faster() { replayControls.speed(1, 43); },
    slower() { replayControls.speed(-1, 45); },
    speed(by, character) {
      replay.step = Math.min(SPEEDS.length - 1, Math.max(0, replay.step + by));
      sendReplayKey(character);
    },
    hit() { sendReplayKey(110); },
    strike() { sendReplayKey(116); },
    digit(d) { sendReplayKey(48 + d); },
    go() { sendReplayKey(13); },
    erase() { sendReplayKey(8); },
    restart() {
      if (!replay.ended) return sendReplayKey(0, HOME_SCAN);
      replay = Object.assign(replay, { step: 2, paused: false, ended: false, line: '' });
      Module._vq_replay_restart();
      wakeAnySleep();
      showReplayState();
    },
  };
  stats.replay = () => Object.assign({}, replay, { speed: SPEEDS[replay.step] });

  // (The window's replay has the same keys.)
  const REPLAY_KEYS = { ' ': 'pause', 'p': 'pause', 'P': 'pause', 'Pause': 'pause', '.': 'step',
                        'ArrowRight': 'step', ',': 'back', 'ArrowLeft': 'back', '+': 'faster', '=': 'faster',
                        ']': 'faster', '-': 'slower', '[': 'slower', 'n': 'hit', 'N': 'hit', 't': 'strike',
                        'T': 'strike', 'Enter': 'go', 'Backspace': 'erase', 'Home': 'restart' };
  function replayKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    if (event.key.length === 1 && event.key >= '0' && event.key <= '9') {
      replayControls.digit(event.key.charCodeAt(0) - 48);
      return true;
    }
    const control = REPLAY_KEYS[event.key];
    if (!control) return false;
    if (!event.repeat || control === 'step' || control === 'back') replayControls[control]();
    return true;
  }
  for (const [id, control] of [['replay-start', 'restart'], ['replay-slower', 'slower'], ['replay-pause', 'pause'],
                               ['replay-back', 'back'], ['replay-step', 'step'], ['replay-faster', 'faster'],
                               ['replay-hit', 'hit'], ['replay-strike', 'strike']])
    document.getElementById(id).addEventListener('click', () => replayControls[control]());

  function startReplay(name, verdict) {
    replaying = true;
    statusLine.textContent = touchScreen
      ? 'A recorded game: the buttons pause, step, go back, change the speed, jump and start again.'
      : 'A recorded game: space pauses · . and , step · + and - change the speed · ' +
        'N next hit · T next strike · digits and Enter a pass · Home starts again';
    replay.total = verdict.passes > 0 ? verdict.passes : 0;
    game.classList.add('replay');
    replayBar.hidden = false;
    newRun.textContent = 'Play a game';
    newRun.hidden = false;
    Module.callMain(['--replay', name]);
  }

  // ---- Games kept in the browser's IndexedDB: the last 50 and the 10 best.
  const LAST_KEPT = 50, BEST_KEPT = 10;
  const openKept = () => new Promise((resolve, reject) => {
    const request = indexedDB.open('vorquoda', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('games', { keyPath: 'id', autoIncrement: true });
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const done = (request) => new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const byScore = (a, b) => b.score - a.score || a.date - b.date;

  const kept = {
    async list() {
      const db = await openKept();
      try {
        return await done(db.transaction('games').objectStore('games').getAll());
      } finally {
        db.close();
      }
    },
    // Keeps `game` and lets go of every game neither among the last 50 nor
    // among the 10 best.
    async add(game) {
      const db = await openKept();
      try {
        const store = db.transaction('games', 'readwrite').objectStore('games');
        game.id = await done(store.add(game));
        const all = await done(store.getAll());
        const keep = new Set([...all].sort((a, b) => b.date - a.date || b.id - a.id).slice(0, LAST_KEPT)
                               .concat([...all].sort(byScore).slice(0, BEST_KEPT)).map((g) => g.id));
        await Promise.all(all.filter((g) => !keep.has(g.id)).map((g) => done(store.delete(g.id))));
        return game;
      } finally {
        db.close();
      }
    },
  };
  stats.kept = kept;
  stats.linkOf = linkOf;

  // The game just played, verified, as the page keeps it.
  function gameOf(bytes) {
    const verdict = verify(RECORDING_NAME, bytes);
    return { bytes, date: Date.now(), score: parseFloat(verdict.score) || 0, scoreText: verdict.score,
             passes: verdict.passes, live: verdict.how === 'played live at the pace', how: verdict.how,
             status: verdict.status, line: verdict.line };
  }

  const two = (n) => String(n).padStart(2, '0');
  function dateText(ms, forName) {
    const d = new Date(ms);
    const day = d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
    const time = two(d.getHours()) + ':' + two(d.getMinutes());
    return forName ? (day + '-' + time + two(d.getSeconds())).replace(/:/g, '') : day + ' ' + time;
  }

  let downloadUrl = null;
  function download(game) {
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = URL.createObjectURL(new Blob([game.bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = downloadUrl;
    link.download = 'vorquoda-' + dateText(game.date, true) + '.rec';
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  async function share(game) {
    const link = await linkOf(game.bytes);
    afterGame.hidden = false;
    shareLink.hidden = false;
    shareLink.value = link;
    shareLink.select();
    stats.sharedLink = link;
    shareNote.textContent = '';
    try {
      await navigator.clipboard.writeText(link);
      shareNote.textContent = 'The link is copied.';
    } catch (e) {
      shareNote.textContent = 'Copy the link: it holds the whole game.';
    }
  }

  function button(text, action) {
    const b = document.createElement('button');
    b.textContent = text;
    b.addEventListener('click', action);
    return b;
  }

  // The hall of fame: the best kept games, their rank, score, date and
  // whether they were played live; each can be replayed, downloaded or
  // shared.
  async function showFame(latest) {
    let games;
    try {
      games = (await kept.list()).sort(byScore).slice(0, BEST_KEPT);
    } catch (e) {
      document.getElementById('fame-empty').textContent = 'This browser keeps no games here: ' + e.message;
      return;
    }
    document.getElementById('fame-empty').hidden = games.length > 0;
    document.getElementById('fame-table').hidden = games.length === 0;
    fameBody.replaceChildren(...games.map((g, i) => {
      const row = document.createElement('tr');
      if (latest && g.id === latest.id) row.className = 'latest';
      for (const text of [String(i + 1), g.scoreText, dateText(g.date, false), g.live ? 'live' : 'not live'])
        row.appendChild(document.createElement('td')).textContent = text;
      const actions = row.appendChild(document.createElement('td'));
      actions.append(button('\u25b6', () => replayInPage(RECORDING_NAME, g.bytes)),
                     button('\u2b07', () => download(g)), button('Share', () => share(g)));
      actions.children[0].title = 'Replay';
      actions.children[1].title = 'Download';
      return row;
    }));
    stats.fameShown = games.length;
  }

  // After a game: kept, with Download and Share at hand.
  async function keepGame() {
    const size = Module._vq_recording_size();
    if (size <= 0) return;
    const bytes = HEAPU8.slice(Module._vq_recording(), Module._vq_recording() + size);
    const played = gameOf(bytes);
    afterGame.hidden = false;
    afterText.textContent = headlineOf({ status: played.status, score: played.scoreText, passes: played.passes,
                                         how: played.how });
    document.getElementById('download').onclick = () => download(played);
    document.getElementById('share').onclick = () => share(played);
    offerTheBoard(played);
    try {
      await kept.add(played);
      stats.keptGame = played.id;
    } catch (e) {
      afterText.textContent += ' \u00b7 not kept: ' + e.message;
    }
    await showFame(played);
  }

  // ---- The score board, when one serves the page: a game played live may
  // be sent to it under the player's name, which this browser remembers.
  const NAME_KEPT = 'vorquoda-board-name';
  const boardForm = document.getElementById('board-form');
  const boardName = document.getElementById('board-name');
  const boardSend = document.getElementById('board-send');
  const boardAnswer = document.getElementById('board-answer');

  async function offerTheBoard(played) {
    if (played.status !== 0 || !played.live || !(await vqBoard.servedByBoard())) return;
    try {
      boardName.value = localStorage.getItem(NAME_KEPT) || '';
    } catch (e) { /* a browser that keeps nothing: the name is typed each time */ }
    boardForm.hidden = false;
    boardForm.onsubmit = async (event) => {
      event.preventDefault();
      const name = boardName.value;
      try {
        localStorage.setItem(NAME_KEPT, name);
      } catch (e) { /* as above */ }
      boardSend.disabled = true;
      boardAnswer.className = '';
      boardAnswer.textContent = 'Verifying\u2026';
      const sent = await vqBoard.send(played.bytes, name);
      boardAnswer.textContent = sent.text;
      boardAnswer.className = sent.good ? 'good' : 'bad';
      // Once on the board, the game is there for good.
      boardSend.disabled = sent.good || sent.status === 409;
      stats.boardAnswer = sent;
    };
    stats.boardOffered = true;
  }

  // The hall of fame beside the picture where there is room for it; else
  // over the picture's right side while asked for.
  const FAME_ROOM = 210;  // CSS pixels
  function placeFame(room) {
    fame.classList.toggle('beside', room >= FAME_ROOM);
    if (room >= FAME_ROOM) fame.style.width = Math.floor(room - 16) + 'px';
    else fame.style.width = '';
  }
  document.getElementById('fame-toggle').addEventListener('click', () => fame.classList.toggle('open'));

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
      if (verdict.replayable) return startReplay(open.name, verdict);
    }
    showFame(null);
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
      toneScheduled,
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
        // (Once the game's program has returned, not within it.)
        if (!replaying) queueMicrotask(keepGame);
      },
      replayEnded(line) {
        replay.ended = true;
        stats.replayLine = line;
        replay.paused = false;
        showReplayState();
      },
      replayState(line) {
        if (!line) return;
        replay.line = line;
        // The game's own word on its pause and speed.
        replay.paused = line.startsWith('paused');
        const speed = /^x(1\/)?(\d+)/.exec(line);
        if (speed) replay.step = SPEEDS.indexOf(speed[1] ? 1 / Number(speed[2]) : Number(speed[2]));
        showReplayState();
      },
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
