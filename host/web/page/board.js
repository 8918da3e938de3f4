// The board's page: its best hundred games, read from the board's server.
// Every word of an entry is put in as text (never as markup), so that a
// name such as <script> shows as those characters. "watch" opens the game's
// page on a link that carries the recording in its fragment, as the page's
// own links do, where the page replays it and verifies it again.
'use strict';
(() => {
  const SHOWN = 100;
  const LINK_PREFIX = '#rec=';
  const statusLine = document.getElementById('status');
  const table = document.querySelector('table');
  const rows = document.getElementById('scores');

  function say(text, bad) {
    statusLine.textContent = text;
    statusLine.className = bad ? 'bad' : '';
  }

  function cell(row, text, kind) {
    const td = document.createElement('td');
    td.textContent = text;
    if (kind) td.className = kind;
    row.appendChild(td);
    return td;
  }

  function timePlayed(ms) {
    // Whole seconds gone, as --scores tells them.
    const seconds = Math.floor(ms / 1000);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  }

  // The recording packed as the game's page reads it from a link: deflated
  // and in base64url.
  async function packed(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    const deflated = new Uint8Array(await new Response(stream).arrayBuffer());
    let text = '';
    for (let i = 0; i < deflated.length; i += 0x8000) text += String.fromCharCode(...deflated.subarray(i, i + 0x8000));
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  async function watch(id) {
    const answer = await fetch('api/games/' + encodeURIComponent(id));
    if (!answer.ok) throw new Error('the board has no game ' + id);
    const bytes = new Uint8Array(await answer.arrayBuffer());
    location.href = 'index.html' + LINK_PREFIX + (await packed(bytes));
  }

  function row(entry) {
    const tr = document.createElement('tr');
    cell(tr, String(entry.rank), 'number');
    cell(tr, String(entry.name), 'name');
    cell(tr, String(entry.score), 'number');
    cell(tr, timePlayed(Number(entry.time_played)), 'number');
    cell(tr, String(entry.date).replace('T', ' ').replace('Z', ' UTC'));
    const link = document.createElement('a');
    // Without the browser's compression the link still gives the recording.
    link.href = 'api/games/' + encodeURIComponent(entry.id);
    link.textContent = 'watch';
    link.dataset.id = String(entry.id);
    link.addEventListener('click', (event) => {
      if (typeof CompressionStream === 'undefined') return;
      event.preventDefault();
      watch(entry.id).catch((e) => say('That game cannot be watched: ' + e.message, true));
    });
    cell(tr, '').appendChild(link);
    return tr;
  }

  async function load() {
    const answer = await fetch('api/scores?limit=' + SHOWN);
    if (!answer.ok) throw new Error('the board answered ' + answer.status);
    const board = await answer.json();
    rows.replaceChildren(...board.scores.map(row));
    table.hidden = board.scores.length === 0;
    if (board.total === 0) say('No game is on the board yet.');
    else say(board.total > SHOWN ? 'The best ' + SHOWN + ' of ' + board.total + ' games.' :
             board.total === 1 ? 'One game.' : board.total + ' games.');
    document.body.dataset.loaded = 'yes';
  }

  // A game sent from a file: the board's answer in a line, as text.
  const form = document.getElementById('submit');
  const answerLine = document.getElementById('answer');
  function answer(text, good) {
    answerLine.textContent = text;
    answerLine.className = good ? 'good' : 'bad';
  }
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const file = document.getElementById('game').files[0];
    const name = document.getElementById('name').value;
    if (!file) return;
    answer('Verifying\u2026', true);
    const sent = await vqBoard.send(file, name);
    answer(sent.text, sent.good);
    if (sent.good) load().catch((e) => say('The board cannot be read now: ' + e.message, true));
  });

  load().catch((e) => {
    say('The board cannot be read now: ' + e.message, true);
    document.body.dataset.loaded = 'failed';
  });
})();
