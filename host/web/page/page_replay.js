// The replay's controls, the window's: space (or P) pauses and goes on, a
// period (or the right arrow) steps one pass while paused, a comma (or the
// left arrow) goes back one, + and - (or ] and [) play faster and slower,
// from a quarter to sixteen times the pace, N and T jump to the next hit
// and the next tower strike, digits and Enter to a pass number, Home goes
// back to the start. The buttons do the same on a touch screen. The game
// takes them at its next pass (replay_controls.h) and says its state,
// which the page shows as it is. Shared as window.vqReplay; the page makes
// one with what the replay asks of it.
'use strict';
window.vqReplay = (() => {
  const SPEEDS = [1 / 4, 1 / 2, 1, 2, 4, 8, 16];
  // The keys of the PC's keyboard the controls send: a character, or none
  // and a grey key's scan code.
  const HOME_SCAN = 71;
  // (The window's replay has the same keys.)
  const REPLAY_KEYS = { ' ': 'pause', 'p': 'pause', 'P': 'pause', 'Pause': 'pause', '.': 'step',
                        'ArrowRight': 'step', ',': 'back', 'ArrowLeft': 'back', '+': 'faster', '=': 'faster',
                        ']': 'faster', '-': 'slower', '[': 'slower', 'n': 'hit', 'N': 'hit', 't': 'strike',
                        'T': 'strike', 'Enter': 'go', 'Backspace': 'erase', 'Home': 'restart' };

  // `page`: { touchScreen(), wakeAnySleep(), statusLine, game, newRun,
  // stats (the page's, where the replay's state is read) }.
  function create(page) {
    const replayBar = document.getElementById('replay-bar');
    const replayState = document.getElementById('replay-state');
    const replayPauseButton = document.getElementById('replay-pause');
    let replaying = false;
    // What the page asked for (the game's own state follows at its next pass).
    let replay = { step: 2 /* of SPEEDS: x1 */, paused: false, ended: false, total: 0, line: '' };

    function show() {
      let text = replay.line;
      if (replay.ended) text = page.touchScreen() ? 'The replay has ended: Start plays it again'
                                                  : 'The replay has ended \u00b7 Home or Start plays it again';
      else if (replay.paused && !page.touchScreen() && text) text += ' \u00b7 space goes on, a period steps';
      if (replayState.textContent !== text) replayState.textContent = text;
      const pauseWord = replay.paused ? 'Go on' : 'Pause';
      if (replayPauseButton.textContent !== pauseWord) replayPauseButton.textContent = pauseWord;
    }

    function sendReplayKey(character, scan = 0) {
      if (replay.ended) return;
      Module._vq_replay_key(character, scan);
      page.wakeAnySleep();
    }
    const controls = {
      pause() {
        replay.paused = !replay.paused;
        sendReplayKey(32);
        show();
      },
      step() {
        replay.paused = true;
        sendReplayKey(46);
        show();
      },
      back() {
        replay.paused = true;
        sendReplayKey(44);
        show();
      },
      faster() { controls.speed(1, 43); },
      slower() { controls.speed(-1, 45); },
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
        page.wakeAnySleep();
        show();
      },
    };
    page.stats.replay = () => Object.assign({}, replay, { speed: SPEEDS[replay.step] });

    // Whether the key was the replay's.
    function key(event) {
      if (event.ctrlKey || event.altKey || event.metaKey) return false;
      if (event.key.length === 1 && event.key >= '0' && event.key <= '9') {
        controls.digit(event.key.charCodeAt(0) - 48);
        return true;
      }
      const control = REPLAY_KEYS[event.key];
      if (!control) return false;
      if (!event.repeat || control === 'step' || control === 'back') controls[control]();
      return true;
    }
    for (const [id, control] of [['replay-start', 'restart'], ['replay-slower', 'slower'], ['replay-pause', 'pause'],
                                 ['replay-back', 'back'], ['replay-step', 'step'], ['replay-faster', 'faster'],
                                 ['replay-hit', 'hit'], ['replay-strike', 'strike']])
      document.getElementById(id).addEventListener('click', () => controls[control]());

    // Replays the recording `name`, which the verifier found replayable.
    function start(name, verdict) {
      replaying = true;
      page.statusLine.textContent = page.touchScreen()
        ? 'A recorded game: the buttons pause, step, go back, change the speed, jump and start again.'
        : 'A recorded game: space pauses · . and , step · + and - change the speed · ' +
          'N next hit · T next strike · digits and Enter a pass · Home starts again';
      replay.total = verdict.passes > 0 ? verdict.passes : 0;
      page.game.classList.add('replay');
      replayBar.hidden = false;
      page.newRun.textContent = 'Play a game';
      page.newRun.hidden = false;
      Module.callMain(['--replay', name]);
    }

    return {
      start,
      key,
      show,
      playing: () => replaying,
      // Out of sight, the replay pauses as by its own control.
      hidden() {
        if (!replay.paused) controls.pause();
      },
      // What the game says of the replay.
      ended(line) {
        replay.ended = true;
        page.stats.replayLine = line;
        replay.paused = false;
        show();
      },
      state(line) {
        if (!line) return;
        replay.line = line;
        // The game's own word on its pause and speed.
        replay.paused = line.startsWith('paused');
        const speed = /^x(1\/)?(\d+)/.exec(line);
        if (speed) replay.step = SPEEDS.indexOf(speed[1] ? 1 / Number(speed[2]) : Number(speed[2]));
        show();
      },
    };
  }

  return { create };
})();
