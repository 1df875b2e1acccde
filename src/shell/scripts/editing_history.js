// Keeps the script editor's undo and redo to the speaker's own edits. Runs in a script world of
// the shell's own, out of the page's reach, at the start of the document.
//
// WebKit keeps one undo stack for the page and leaves it as it is when the page replaces the text
// by script (a preset switch, an import), where undoing a step would put the previous preset's text
// back. So whenever the page sets the content itself, every step is undone with its effect
// cancelled, which moves it to the redo stack and changes nothing. WebKit does not clear the redo
// stack on a new edit either, so redo is allowed only over steps undone since the last edit and
// the page's last change; editing_question.js asks.
//
// An edit is told from the page's change by its input event, which comes before the observer hears
// of the changes only if this script's listener runs first: the observer runs at the first
// microtask checkpoint, after the first listener returns (WebKit fires one for every step of a
// composition). So the listeners are on the window, for the capture phase, from here.
(() => {
  // The script editor, once the document is parsed; null before, and in a page without it.
  let content = null;

  let discarding = false;
  // How many of the speaker's undone steps lie on top of the redo stack.
  let redoable = 0;
  // True from an edit's input event until the microtasks of that moment have run.
  let edited = false;
  // While an input method composes in the script, an undo or redo would act on the text around the
  // composition, which is then committed into what is left.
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

  // Any end counts: an engine may mark the end of a composition committed by inserted text untrusted.
  for (const type of ['compositionstart', 'compositionend']) {
    window.addEventListener(
      type,
      (event) => {
        composing =
          type === 'compositionstart' && event.isTrusted && content !== null && content.contains(event.target);
      },
      true,
    );
  }

  // The page may change texts and put them back at once (to read the script without a pending
  // composition): every step still fits, so that is no change of the page's.
  function changesNothing(records) {
    const first = new Map();
    for (const { type, target, oldValue } of records) {
      if (type !== 'characterData') return false;
      if (!first.has(target)) first.set(target, oldValue);
    }
    return [...first].every(([node, text]) => node.data === text);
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
      // A composition goes with the text the page replaced.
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
