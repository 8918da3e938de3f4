// What the game's page and the board's page share of the score board on
// the site's own server: whether there is one, and a game sent to it under
// a player's name, with the board's answer said in a line of text.
'use strict';
window.vqBoard = (() => {
  // The board answers its scores in JSON; a site served without one has no
  // such address (or answers it with a page). Asked once, at the first need.
  let served = null;
  function servedByBoard() {
    if (!served) {
      served = fetch('api/scores?limit=1', { cache: 'no-store' })
        .then(async (answer) => answer.ok && (answer.headers.get('Content-Type') || '').startsWith('application/json') &&
                                Array.isArray((await answer.json()).scores))
        .catch(() => false);
    }
    return served;
  }

  const capital = (text) => text.charAt(0).toUpperCase() + text.slice(1);

  // The line that tells what the board said to a game sent (its status and
  // its JSON).
  function answerText(status, said) {
    const at = ' at rank ' + said.rank + ' (game ' + said.id + ').';
    if (status === 201) return 'On the board' + at;
    if (status === 409) return 'That game is on the board already,' + at;
    if (status === 422) return 'It does not count: ' + String(said.verdict).replace(/^recording: /, '');
    return capital(String(said.error || 'the board answered ' + status)) + '.';
  }

  // Sends `body` (a recording's bytes, a Blob or a File) as `name`'s game:
  // { good, status, text }.
  async function send(body, name) {
    try {
      const answer = await fetch('api/games?name=' + encodeURIComponent(name), { method: 'POST', body });
      const said = await answer.json().catch(() => ({}));
      return { good: answer.status === 201, status: answer.status, text: answerText(answer.status, said) };
    } catch (e) {
      return { good: false, status: 0, text: 'The board cannot be reached: ' + e.message };
    }
  }

  return { servedByBoard, send };
})();
