// Counts the keydowns, and the releases after which the page may move its focus, that reach the
// page, for the shell's input gate, which holds a press (or the close) until the keys typed before
// it have arrived, and a key typed right after a click (or Space on a button) until the page has
// handled it and a frame has shown what it did (the caret put back in the script reaches the input
// method with the next frame). Runs in a script world of the shell's own from the start of the
// document, so its listeners on the window come before any of the page's. The primary button's
// mouseup is counted rather than a pointerup: a chord of two buttons has one pointerup, but a
// mouseup for each button.
(() => {
  // A timer that runs this much later than asked ran behind work the page was busy with.
  const LATE_MS = 100;
  let keys = 0;
  let releases = 0;
  // Releases whose frame has not passed yet.
  let framesDue = 0;
  const waiting = new Set();

  function wake() {
    for (const wait of waiting) wait();
  }

  // A frame callback, then a task after it: by then the frame's rendering update has gone to the
  // shell. A page that draws no frames (its window hidden) lets it pass after a moment instead.
  function afterNextFrame(then) {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      then();
    };
    requestAnimationFrame(() => setTimeout(finish, 0));
    setTimeout(finish, 100);
  }

  window.addEventListener(
    'keydown',
    (event) => {
      if (!event.isTrusted) return;
      keys += 1;
      wake();
    },
    true,
  );
  function released() {
    releases += 1;
    framesDue += 1;
    afterNextFrame(() => {
      framesDue -= 1;
      wake();
    });
    wake();
  }
  window.addEventListener(
    'mouseup',
    (event) => {
      if (event.isTrusted && event.button === 0) released();
    },
    true,
  );
  // The keys that press a button or move the focus: Space, Enter and Tab.
  const FOCUS_KEYS = new Set([' ', 'Enter', 'Tab']);
  window.addEventListener(
    'keyup',
    (event) => {
      if (event.isTrusted && FOCUS_KEYS.has(event.key)) released();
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

  globalThis.quillmarqueeInput = {
    // Answers once as many keys and releases as asked have arrived since the document started (and,
    // with `frame`, the frames after those releases have passed), or after `patience` milliseconds,
    // with what has arrived by then and whether the page was still busy with input meanwhile: some
    // arrived, or the page was too busy to run the timer on time (a key into a large script keeps
    // WebKit busy for a while, and the next key comes only after it).
    async reach(wantedKeys, wantedReleases, frame, patience) {
      const before = keys + releases;
      const asked = performance.now();
      let late = false;
      const reached = () => keys >= wantedKeys && releases >= wantedReleases && !(frame && framesDue > 0);
      if (!reached()) {
        await new Promise((resolve) => {
          const timer = setTimeout(() => {
            late = performance.now() - asked > patience + LATE_MS;
            waiting.delete(check);
            resolve();
          }, patience);
          function check() {
            if (!reached()) return;
            waiting.delete(check);
            clearTimeout(timer);
            resolve();
          }
          waiting.add(check);
        });
      }
      return { keys, releases, reached: reached(), moved: late || keys + releases !== before };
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
