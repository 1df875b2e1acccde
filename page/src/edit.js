// Edit mode: the stopped text is edited in place, takes only plain text in, and is committed to
// the current preset.
import { state, currentPreset, titleFromText, saveState, floating } from './state.js';
import { byId } from './dom.js';
import { isWindows } from './platform.js';
import { renderPresetTitle, renderFloatingButton } from './render.js';

// Titles that nobody chose: a preset still carrying one is named after its text on commit.
const DEFAULT_TITLES = ['预设 1', '新预设', '未命名'];

const WHITE_SPACE = /^\s$/;

// Drops the trailing run of white space (the regular-expression class) by walking back from
// the end, which costs only that run in every script engine; a /\s+$/ search may retry from each
// position of an inner run, quadratic in engines that do not optimise the pattern.
function withoutTrailingWhiteSpace(text) {
  let end = text.length;
  while (end > 0 && WHITE_SPACE.test(text[end - 1])) end -= 1;
  return text.slice(0, end);
}

export function isEditing() {
  return document.body.classList.contains('editing');
}

// True only while the speaker can type into the script: stopped, and no countdown running.
export function isEditable() {
  return byId('scrollContent').contentEditable === 'true';
}

// An input method's composition that is pending in the script: where it starts (a live range, or
// null when there was no selection to start from) and its text, or null. The web view keeps its
// text in the content as if typed until the input method commits or drops it, and a focus moved by
// the keyboard (Shift+Tab with the composition open, to a button that Space then presses) leaves it
// standing there, where the input method has already let it go.
let composition = null;

// The script's text as a GTK field would hold it once the focus has left: without the pending
// composition, which IBus drops on a focus change. The composition's own text node is changed and
// put back exactly, so the web view's idea of the composition still fits the content.
function textWithoutComposition(content, read) {
  if (composition === null || composition.start === null) return read();
  const { start, text } = composition;
  let node = start.startContainer;
  let offset = start.startOffset;
  if (node.nodeType !== Node.TEXT_NODE) {
    node = node.childNodes[offset] ?? null;
    offset = 0;
  }
  if (node === null || node.nodeType !== Node.TEXT_NODE || !content.contains(node)) return read();
  if (text === '' || node.data.slice(offset, offset + text.length) !== text) return read();
  node.deleteData(offset, text.length);
  try {
    return read();
  } finally {
    node.insertData(offset, text);
  }
}

// Where the caret stood in the script when the countdown or playback took it out; null when it
// stood elsewhere. A live range, so a text the page replaces meanwhile leaves it at the start of
// the new text.
let keptCaret = null;

// Where the caret stood when a press on a button of the page took the focus from the script, until
// the focus comes back or the countdown or playback keeps it; null otherwise.
let caretLeft = null;

// The selection's range when it lies in the script, else null.
function selectionIn(content) {
  const selection = window.getSelection();
  if (selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  return content.contains(range.startContainer) ? range : null;
}

// Takes the caret out of the script: no focus and no selection in it, so no input method stays
// open over the text and none can compose into it until the speaker edits again. Where the
// speaker was typing is kept: the selection, or where a press on the button that started this
// found it (a focus moved by the keyboard takes the caret along, and nothing is kept).
function takeCaret(content) {
  const range = selectionIn(content);
  if (range !== null) {
    keptCaret = range.cloneRange();
    window.getSelection().removeAllRanges();
  } else if (caretLeft !== null) {
    keptCaret = caretLeft;
  }
  caretLeft = null;
  if (content.contains(document.activeElement)) document.activeElement.blur();
}

// Puts the caret back where it was taken from, with the focus, as it stood before playback; a
// field of the settings that the speaker has taken the focus to meanwhile keeps it.
function giveCaretBack(content) {
  const range = keptCaret;
  keptCaret = null;
  if (range === null || document.activeElement.matches('input, select, textarea')) return;
  content.focus({ preventScroll: true });
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

// The script is shown in one of three ways: 'edit' (the edit layout, editable, with the caret),
// 'held' (the same layout during the countdown, but out of the speaker's reach) and 'play' (the
// playing layout, out of reach as well).
function showScript(way) {
  const content = byId('scrollContent');
  const editable = way === 'edit';
  if (!editable) takeCaret(content);
  content.contentEditable = editable ? 'true' : 'false';
  document.body.classList.toggle('editing', way !== 'play');
  // Every way the area's own scroll position goes back to the top: the edit starts at the top of
  // the text, and playback's offset 0 means the first line just below the bottom edge only while
  // the area itself is not scrolled. A position kept from editing would show a later part of the
  // text at once, and the web view would clamp it as the transform moves the content.
  byId('scrollArea').scrollTop = 0;
  if (editable) giveCaretBack(content);
}

export function setEditMode(on) {
  showScript(on ? 'edit' : 'play');
  if (!on) return;
  // On Windows every stop ends floating mode on the page; the window stays pinned until the
  // floating button itself releases it.
  if (isWindows && floating.on) {
    floating.on = false;
    renderFloatingButton();
  }
}

// The countdown shows the text as it stands for editing, where nobody can type into it: what an
// input method composed there would be taken in as text when playback starts.
export function holdScript() {
  showScript('held');
}

export function commitEdit() {
  clearTimeout(pause.timer);
  pause.timer = null;
  pause.uncommitted = false;
  if (!isEditable()) return;
  const content = byId('scrollContent');
  const shown = textWithoutComposition(content, () => content.innerText);
  const text = withoutTrailingWhiteSpace(shown.replaceAll('\u00a0', ' '));
  const preset = currentPreset();
  if (text === preset.text) return;
  preset.text = text;
  if (DEFAULT_TITLES.includes(preset.title)) {
    preset.title = titleFromText(text);
    renderPresetTitle(state.currentIndex);
  }
  saveState(state);
}

// How long after the last change to the script's text the edit is taken in: a pause in typing.
const PAUSE_MS = 1000;

// Whether the script's text has changed since the last commit, and the timer that takes the change
// in once the speaker pauses. Only the timer is touched on a key: the commit reads the whole text.
const pause = { uncommitted: false, timer: null };

function commitAfterPause() {
  clearTimeout(pause.timer);
  pause.timer = setTimeout(commitUncommitted, PAUSE_MS);
}

// What an input method is still composing is no text yet; the composition's end arms the timer
// again.
function commitUncommitted() {
  pause.timer = null;
  if (pause.uncommitted && composition === null) commitEdit();
}

// The edit is taken in when the speaker pauses and when the window loses the focus (or is hidden),
// so an end that is no close (a crash, a killed process, a power cut) loses at most the last moments
// of typing. The commit reads the text and writes the record; it moves nothing the speaker sees.
export function wireCommitOnPause() {
  const content = byId('scrollContent');
  content.addEventListener('input', () => {
    pause.uncommitted = true;
    commitAfterPause();
  });
  content.addEventListener('compositionend', () => {
    if (pause.uncommitted) commitAfterPause();
  });
  // Focus events do not bubble: a listener on the window hears only the window's own.
  window.addEventListener('blur', () => commitUncommitted());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') commitUncommitted();
  });
}

// Markup that shows the text exactly as typed: the content keeps white space and line breaks
// (pre-wrap), so a line feed in a text node is a line break on screen and in innerText alike.
function textAsMarkup(text) {
  return text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
}

// Inserts plain text at the selection as one editing command, so one undo takes it back. The
// text goes in as escaped markup: insertText would make every line break a block of its own,
// which innerText reads back with an extra line break, and it slows down with every line.
function insertPlainText(text) {
  const lines = text.replace(/\r\n?/g, '\n');
  if (lines === '') return;
  document.execCommand('insertHTML', false, textAsMarkup(lines));
  revealCaret();
}

// A command run from a script does not always bring the caret into view as the web view's own
// paste does; the edit area is scrolled to it here so the user sees where the text went.
function revealCaret() {
  const selection = window.getSelection();
  if (selection.rangeCount === 0) return;
  const caret = selection.getRangeAt(0).getBoundingClientRect();
  // A caret between two elements may have no box of its own; the area then stays where it is.
  if (caret.top === 0 && caret.bottom === 0) return;
  const area = byId('scrollArea');
  const box = area.getBoundingClientRect();
  if (caret.bottom > box.bottom) area.scrollTop += caret.bottom - box.bottom;
  else if (caret.top < box.top) area.scrollTop -= box.top - caret.top;
}

// The collapsed range at a point of the viewport, by whichever of the two lookups the web view has.
function caretRangeAt(x, y) {
  if (document.caretPositionFromPoint) {
    const position = document.caretPositionFromPoint(x, y);
    if (!position) return null;
    const range = document.createRange();
    range.setStart(position.offsetNode, position.offset);
    return range;
  }
  return document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
}

// Only a script's plain text is kept, so pasting or dropping formatted content (bold, colours,
// sizes, links, images, tables) would show and play what a commit does not keep. Paste and drop
// insert the plain text of what came instead. Markup from outside is never parsed into the page.
export function wirePlainTextInput() {
  const content = byId('scrollContent');
  const editable = () => content.contentEditable === 'true';
  // A drag of part of the text itself keeps its default move: it carries only what is shown.
  let draggingOwnText = false;

  content.addEventListener('compositionstart', () => {
    const selection = window.getSelection();
    let start = null;
    if (selection.rangeCount > 0) {
      start = selection.getRangeAt(0).cloneRange();
      start.collapse(true);
    }
    composition = { start, text: '' };
  });
  content.addEventListener('input', (event) => {
    if (composition !== null && event.inputType === 'insertCompositionText') composition.text = event.data ?? '';
  });
  content.addEventListener('compositionend', () => {
    composition = null;
  });

  // As in a GTK window, a key typed while a button of the page has the focus goes nowhere. The web
  // view keeps the selection in the script when a press takes the focus to a button, and would put
  // typed text (or an input method's composition) there, where no caret shows: so the selection
  // leaves with the focus, and where it stood is kept for the caret's return after playback. The
  // window losing the focus keeps it, as any field does.
  content.addEventListener('focusout', () => {
    if (!document.hasFocus()) return;
    const range = selectionIn(content);
    if (range === null) return;
    caretLeft = range.cloneRange();
    window.getSelection().removeAllRanges();
  });
  content.addEventListener('focusin', () => {
    caretLeft = null;
  });

  content.addEventListener('paste', (event) => {
    if (!editable()) return;
    event.preventDefault();
    insertPlainText(event.clipboardData ? event.clipboardData.getData('text/plain') : '');
  });

  content.addEventListener('dragstart', () => {
    draggingOwnText = true;
  });
  content.addEventListener('dragend', () => {
    draggingOwnText = false;
  });

  content.addEventListener('drop', (event) => {
    if (!editable() || draggingOwnText) return;
    event.preventDefault();
    const text = event.dataTransfer ? event.dataTransfer.getData('text/plain') : '';
    const range = caretRangeAt(event.clientX, event.clientY);
    content.focus();
    if (range && content.contains(range.startContainer)) {
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    }
    insertPlainText(text);
  });
}
