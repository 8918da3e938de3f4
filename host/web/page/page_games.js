// A game once played: verified and kept, its verdict in a line with
// Download and Share at hand, offered to the score board when one serves
// the page, and the hall of fame of the best kept games beside the
// picture. Shared as window.vqGames; the page makes it with what it asks
// of the page.
'use strict';
window.vqGames = (() => {
  const FAME_ROOM = 210;  // CSS pixels
  const NAME_KEPT = 'vorquoda-board-name';

  // `page`: { verify(name, bytes), headlineOf(verdict), replayInPage(name,
  // bytes), linkOf(bytes), recordingName, stats (the page's) }.
  function create(page) {
    const afterGame = document.getElementById('after-game');
    const afterText = document.getElementById('after-text');
    const shareLink = document.getElementById('share-link');
    const shareNote = document.getElementById('share-note');
    const fame = document.getElementById('fame');
    const fameBody = document.querySelector('#fame-table tbody');

    // The game just played, verified, as the page keeps it.
    function gameOf(bytes) {
      const verdict = page.verify(page.recordingName, bytes);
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
      const link = await page.linkOf(game.bytes);
      afterGame.hidden = false;
      shareLink.hidden = false;
      shareLink.value = link;
      shareLink.select();
      page.stats.sharedLink = link;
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
        games = await vqKept.best();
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
        actions.append(button('\u25b6', () => page.replayInPage(page.recordingName, g.bytes)),
                       button('\u2b07', () => download(g)), button('Share', () => share(g)));
        actions.children[0].title = 'Replay';
        actions.children[1].title = 'Download';
        return row;
      }));
      page.stats.fameShown = games.length;
    }

    // After a game: kept, with Download and Share at hand.
    async function keepGame() {
      const size = Module._vq_recording_size();
      if (size <= 0) return;
      const bytes = HEAPU8.slice(Module._vq_recording(), Module._vq_recording() + size);
      const played = gameOf(bytes);
      afterGame.hidden = false;
      afterText.textContent = page.headlineOf({ status: played.status, score: played.scoreText,
                                                passes: played.passes, how: played.how });
      document.getElementById('download').onclick = () => download(played);
      document.getElementById('share').onclick = () => share(played);
      offerTheBoard(played);
      try {
        await vqKept.add(played);
        page.stats.keptGame = played.id;
      } catch (e) {
        afterText.textContent += ' \u00b7 not kept: ' + e.message;
      }
      await showFame(played);
    }

    // ---- The score board, when one serves the page: a game played live may
    // be sent to it under the player's name, which this browser remembers.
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
        page.stats.boardAnswer = sent;
      };
      page.stats.boardOffered = true;
    }

    // The hall of fame beside the picture where there is room for it; else
    // over the picture's right side while asked for.
    function placeFame(room) {
      fame.classList.toggle('beside', room >= FAME_ROOM);
      if (room >= FAME_ROOM) fame.style.width = Math.floor(room - 16) + 'px';
      else fame.style.width = '';
    }
    document.getElementById('fame-toggle').addEventListener('click', () => fame.classList.toggle('open'));

    return { keep: keepGame, showFame, placeFame };
  }

  return { create };
})();
