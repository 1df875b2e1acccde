// Keeps the script editor's undo and redo to the speaker's own edits. Runs in a script world of
// the shell's own, which the page's scripts cannot reach, at the start of the document, before any
// script of the page.
//
// WebKit keeps one undo stack for the page and leaves it as it is when the page replaces the text
// by script (a preset switch, an import): the steps recorded before still point into the content
// element, and undoing one puts the previous preset's text back into the new one. So whenever
// the page sets the content itself, every step on the undo stack is taken off at once: undone
// with its effect cancelled, which moves it to the redo stack and changes nothing. WebKit does not
// clear the redo stack on a new edit either, so redo is allowed only for steps undone since the
// last edit and since the last time the page set the content; editing_question.js asks.
//
// An edit is told from the page's own change by its input event, which comes after the edit's
// changes to the content and before the observer hears of them, but only if this script's
// listener is the first to run: the observer's callback runs at the first microtask checkpoint
// after the changes, which follows whichever listener of the event returns first (WebKit fires
// one for every step of an input method's composition). So the listeners are registered on the
// window, for the capture phase, here at the start of the document: the first of all, whatever
// the page adds later.
//
// The page may also change a text of the content and put it back in one step (it reads the text
// without an input method's pending composition that way): that leaves every step on the stack
// pointing where it did, so it is no change of the page's and keeps the history.
(() => {
  // The script editor, once the document is parsed; null before, and in a page without it.
  let content = null;

  let discarding = false;
  // How many of the speaker's undone steps lie on top of the redo stack.
  let redoable = 0;
  // True from an edit's input event until the microtasks of that moment have run.
  let edited = false;
  // True while an input method composes in the script: its text is not the speaker's yet, and an
  // undo or redo would act on the text around it, into which the composition is then committed.
  let composing = false;

  // An undo from here runs at once, within execCommand, and takes the top step off WebKit's undo
  // stack whether its effect is cancelled or not; while discarding, every one is cancelled.
  function discard(steps) {
    discarding = true;
    try {
      for (let i = 0; i < steps && document.queryCommandEnabled('undo'); i += 1) document.execCommand('undo');
    } finally {
      discarding = false;
    }
  }

  window.addEventListener(
    'beforeinput',
    (event) => {
      if (!event.isTrusted) return;
      if (event.inputType === 'historyUndo' && discarding) {
        event.preventDefault();
      } else if (event.inputType === 'historyRedo' && redoable === 0) {
        // A redo that nothing allows (a second key press that came before the first had run):
        // WebKit moves the step to the undo stack all the same, where it is on top once this
        // listener has returned, and nothing else can come in between.
        event.preventDefault();
        queueMicrotask(() => discard(1));
      }
    },
    true,
  );

  window.addEventListener(
    'input',
    (event) => {
      if (!event.isTrusted || content === null || !content.contains(event.target)) return;
      edited = true;
      queueMicrotask(() => {
        edited = false;
      });
      if (event.inputType === 'historyUndo') redoable += 1;
      else if (event.inputType === 'historyRedo') redoable -= 1;
      else redoable = 0;
    },
    true,
  );

  window.addEventListener(
    'compositionstart',
    (event) => {
      if (event.isTrusted && content !== null && content.contains(event.target)) composing = true;
    },
    true,
  );
  // Any end is taken, wherever it comes from: ending the refusal is always safe, and an engine may
  // mark the end of a composition that an inserted text commits as untrusted.
  window.addEventListener(
    'compositionend',
    () => {
      composing = false;
    },
    true,
  );

  // True when the changes leave every text they touched as it was and add or remove no node.
  function changesNothing(records) {
    const before = new Map();
    for (const record of records) {
      if (record.type !== 'characterData') return false;
      if (!before.has(record.target)) before.set(record.target, record.oldValue);
    }
    for (const [node, text] of before) if (node.data !== text) return false;
    return true;
  }

  // The page renders its first text before this; the history starts empty all the same.
  document.addEventListener('DOMContentLoaded', () => {
    content = document.getElementById('scrollContent');
    if (content === null) return;
    // A change to the content without an input event is the page's own.
    new MutationObserver((records) => {
      if (edited || changesNothing(records)) return;
      discard(Infinity);
      redoable = 0;
      // A composition in a text the page has replaced is gone with it.
      composing = false;
    }).observe(content, { childList: true, characterData: true, characterDataOldValue: true, subtree: true });
  });

  const inEditMode = () =>
    content !== null && content.contentEditable === 'true' && document.body.classList.contains('editing');

  globalThis.quillmarqueeEditingHistory = {
    allows(command) {
      if (!inEditMode() || composing) return false;
      return command === 'undo' || (command === 'redo' && redoable > 0);
    },
  };
})();
