// The game's sound through Web Audio: its tones rendered in the page's
// audio callback, and the output resting while nothing sounds. Shared as
// window.vqSound; the page makes one with what the sound asks of it.
'use strict';
window.vqSound = (() => {
  const SAMPLE_FRAMES = 256;  // per audio callback: about 5 ms at 48 kHz
  const REST_AFTER_MS = 1000;  // of silence in play, before the sound output rests
  const REST_UNHEARD_MS = 200;  // the same, when nothing has sounded since it started

  // `page`: { running(), gameIdle(), note (the element that speaks of the
  // sound), stats (the page's, for the lags and the audio) }.
  function create(page) {
    const stats = page.stats;
    let audio = null;

    function start() {
      if (audio || !page.running()) return;
      const AudioContextType = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextType) {
        page.note.textContent = 'This browser plays no sound.';
        return;
      }
      const rate = Module._vq_audio_start();
      const ctx = new AudioContextType({ sampleRate: rate, latencyHint: 'interactive' });
      const node = ctx.createScriptProcessor(SAMPLE_FRAMES, 0, 1);
      const analyser = ctx.createAnalyser();
      analyser.fftSize = 8192;
      node.onaudioprocess = (event) => render(ctx, event);
      node.connect(analyser);
      analyser.connect(ctx.destination);
      audio = { ctx, node, analyser, rate, lastToneSample: -1, resting: false, silentSince: null, heard: false };
      stats.audio = audio;
      ctx.resume();
      page.note.textContent = '';
    }

    // The page's clock at a moment of the audio context's: the context is
    // rendering its currentTime now, and plays it after the output's latency.
    function pageTimeOf(ctx, contextTime) {
      return performance.now() + (contextTime - ctx.currentTime) * 1000;
    }

    function render(ctx, event) {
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
      if (page.running() && (page.gameIdle() || quietLong)) {
        audio.resting = true;
        audio.node.disconnect();
        ctx.suspend();
      }
    }

    // A tone was scheduled, or the game woke from a wait for a key.
    function again() {
      if (!audio || !audio.resting || !page.running()) return;
      audio.resting = false;
      audio.heard = false;
      audio.silentSince = null;
      audio.node.connect(audio.analyser);
      audio.ctx.resume();
    }

    function toneScheduled() {
      again();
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

    return {
      start,
      again,
      toneScheduled,
      started: () => audio !== null,
      // The game has ended: the output stops for good.
      stop() {
        if (audio) audio.ctx.suspend();
      },
    };
  }

  return { create };
})();
