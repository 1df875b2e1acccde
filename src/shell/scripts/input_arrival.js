// Counts the key presses and pointer releases that reach the page, for the shell, which holds a
// press (or the close) until the keys typed before it have arrived, and keys typed right after a
// release until the page has handled it. Runs in a script world of the shell's own from the start
// of the document, so its listeners on the window come before any of the page's.
(() => {
  let keys = 0;
  let releases = 0;
  const waiting = new Set();

  function wake() {
    for (const wait of waiting) {
      if (keys >= wait.keys && releases >= wait.releases) {
        waiting.delete(wait);
        wait.resolve();
      }
    }
  }

  window.addEventListener(
    'keydown',
    () => {
      keys += 1;
      wake();
    },
    true,
  );
  window.addEventListener(
    'pointerup',
    (event) => {
      if (event.pointerType !== 'mouse') return;
      releases += 1;
      wake();
    },
    true,
  );

  // An input method's composition under way: its text is in the document until it ends.
  let composing = false;
  const compositionEnded = new Set();
  window.addEventListener(
    'compositionstart',
    () => {
      composing = true;
    },
    true,
  );
  window.addEventListener(
    'compositionend',
    () => {
      composing = false;
      for (const resolve of compositionEnded) resolve();
      compositionEnded.clear();
    },
    true,
  );

  // The page's answer to a release (the caret put back, say) reaches the shell with the next
  // rendering update, which comes before a timer queued in a frame callback.
  const afterNextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  globalThis.quillmarqueeInput = {
    // Answers -1 once as many keys and releases as asked have arrived since the document started
    // (and, with `frame`, a frame has passed since), or after `patience` milliseconds the number
    // of keys that have arrived.
    async reach(wantedKeys, wantedReleases, frame, patience) {
      const reached = () => keys >= wantedKeys && releases >= wantedReleases;
      if (!reached()) {
        await new Promise((resolve) => {
          const wait = { keys: wantedKeys, releases: wantedReleases, resolve };
          waiting.add(wait);
          setTimeout(() => {
            waiting.delete(wait);
            resolve();
          }, patience);
        });
      }
      if (!reached()) return keys;
      if (frame) await afterNextFrame();
      return -1;
    },
    composing() {
      return composing;
    },
    // Settles once no composition is under way.
    async compositionEnd() {
      if (composing) await new Promise((resolve) => compositionEnded.add(resolve));
      return true;
    },
  };
})();
