// Edit mode (the stopped text is edited in place) and drag scrolling of the playing text.
import { state, currentPreset, titleFromText, saveState } from './state.js';
import { byId } from './dom.js';
import { isWindows } from './platform.js';
import { renderPresetList } from './presets.js';
import { floating, renderFloatingButton } from './floating.js';
import { playback, stop, pause, togglePlay, scrollLimit, applyOffset } from './engine.js';

export const DRAG_THRESHOLD_PX = 6;
export const DRAG_GAIN = 1.5;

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

function isEditing() {
  return document.body.classList.contains('editing');
}

export function setEditMode(on) {
  byId('scrollContent').contentEditable = on ? 'true' : 'false';
  document.body.classList.toggle('editing', on);
  if (!on) return;
  byId('scrollArea').scrollTop = 0;
  // On Windows every stop ends floating mode on the page; the window stays pinned until the
  // floating button itself releases it.
  if (isWindows && floating.on) {
    floating.on = false;
    renderFloatingButton();
  }
}

export function commitEdit() {
  const content = byId('scrollContent');
  if (content.contentEditable !== 'true') return;
  const text = withoutTrailingWhiteSpace(content.innerText.replaceAll('\u00a0', ' '));
  const preset = currentPreset();
  if (text === preset.text) return;
  preset.text = text;
  if (DEFAULT_TITLES.includes(preset.title)) {
    preset.title = titleFromText(text);
    renderPresetList();
  }
  saveState(state);
}

export function wireDragScrolling() {
  const area = byId('scrollArea');
  const press = { active: false, startY: 0, startOffset: 0, dragging: false };

  area.addEventListener('pointerdown', (event) => {
    if (isEditing()) return;
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    press.active = true;
    press.dragging = false;
    press.startY = event.clientY;
    press.startOffset = playback.offset;
    // Capture can fail for a pointer that is already gone; the press is followed all the same.
    try {
      area.setPointerCapture(event.pointerId);
    } catch {}
  });

  area.addEventListener('pointermove', (event) => {
    if (!press.active) return;
    const movement = event.clientY - press.startY;
    if (!press.dragging && Math.abs(movement) > DRAG_THRESHOLD_PX) {
      press.dragging = true;
      // On Windows the text stays where the drag puts it; elsewhere the drag enters edit mode.
      if (isWindows) pause();
      else stop();
      event.preventDefault();
    }
    if (!press.dragging) return;
    const target = press.startOffset - movement * DRAG_GAIN;
    playback.offset = Math.min(Math.max(target, 0), scrollLimit());
    applyOffset();
  });

  const endPress = (event) => {
    if (!press.active) return;
    if (event.pointerId !== undefined) {
      try {
        area.releasePointerCapture(event.pointerId);
      } catch {}
    }
    if (!press.dragging) togglePlay();
    press.active = false;
    press.dragging = false;
  };
  area.addEventListener('pointerup', endPress);
  area.addEventListener('pointercancel', endPress);

  // While the text plays or is paused, a press must neither select text nor move the focus.
  area.addEventListener('mousedown', (event) => {
    if (!isEditing()) event.preventDefault();
  });
}
