// Games kept in the browser's IndexedDB: the last 50 and the 10 best, of
// which the hall of fame is drawn. Shared as window.vqKept.
'use strict';
window.vqKept = (() => {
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

  async function list() {
    const db = await openKept();
    try {
      return await done(db.transaction('games').objectStore('games').getAll());
    } finally {
      db.close();
    }
  }

  // Keeps `game` and lets go of every game neither among the last 50 nor
  // among the 10 best.
  async function add(game) {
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
  }

  // The hall of fame: the best kept games, best first.
  const best = async () => (await list()).sort(byScore).slice(0, BEST_KEPT);

  return { list, add, best };
})();
