// Counts, for the shell's input gate, the keydowns that reach the page and the releases after which
// the page may move its focus: the primary button's mouseup (one per button, where a chord has one
// pointerup) and the keyup of Space, Enter and Tab. Runs in a world of the shell's own from the
// start of the document, so its listeners come before the page's.
(() => {
  // A timer this much later than asked ran behind work the page was busy with.
  const LATE_MS = 100;
  const FOCUS_KEYS = new Set([' ', 'Enter', 'Tab']);
  let keys = 0;
  let releases = 0;
  let framesDue = 0; // releases whose frame has not been shown yet
  const waiting = new Set();
  const wake = () => waiting.forEach((wait) => wait());

  // After a frame and a task, the frame's update (the caret put back) has reached the shell; a
  // hidden page that draws no frames lets it pass after a moment.
  function released() {
    releases += 1;
    framesDue += 1;
    let done = false;
    const shown = () => {
      if (done) return;
      done = true;
      framesDue -= 1;
      wake();
    };
    requestAnimationFrame(() => setTimeout(shown, 0));
    setTimeout(shown, 100);
    wake();
  }

  const listen = (type, counted) => window.addEventListener(type, (event) => event.isTrusted && counted(event), true);
  listen('keydown', () => {
    keys += 1;
    wake();
  });
  listen('mouseup', (event) => event.button === 0 && released());
  listen('keyup', (event) => FOCUS_KEYS.has(event.key) && released());

  let composing = false;
  const compositionEnded = new Set();
  window.addEventListener('compositionstart', () => (composing = true), true);
  window.addEventListener(
    'compositionend',
    () => {
      composing = false;
      compositionEnded.forEach((resolve) => resolve());
      compositionEnded.clear();
    },
    true,
  );

  globalThis.quillmarqueeInput = {
    // Answers once as many keys and releases as asked have arrived since the document began (with
    // `frame`, and their frames shown), or after `patience` ms, with what has arrived and whether the
    // page was still busy with input: some arrived, or the timer ran late behind a key in a large
    // script (the next key comes only after it).
    async reach(wantedKeys, wantedReleases, frame, patience) {
      const before = keys + releases;
      const asked = performance.now();
      let late = false;
      const reached = () => keys >= wantedKeys && releases >= wantedReleases && !(frame && framesDue > 0);
      if (!reached()) {
        await new Promise((resolve) => {
          const check = () => reached() && finish();
          const timer = setTimeout(() => {
            late = performance.now() - asked > patience + LATE_MS;
            finish();
          }, patience);
          function finish() {
            waiting.delete(check);
            clearTimeout(timer);
            resolve();
          }
          waiting.add(check);
        });
      }
      return { keys, releases, reached: reached(), moved: late || keys + releases !== before };
    },
    composing: () => composing,
    // Settles once no composition is under way.
    async compositionEnd() {
      if (composing) await new Promise((resolve) => compositionEnded.add(resolve));
      return true;
    },
  };
})();
