// The preset list's buttons and the operations that add, switch, rename and delete presets.
import { state, newPresetId, saveState, currentPreset } from './state.js';
import { byId, showStatus } from './dom.js';
import { renderAll, renderPresetList } from './render.js';
import { commitEdit } from './edit.js';
import { stop, resetScroll, clearCountdown, startCountdown } from './engine.js';
import { importIntoPreset } from './importer.js';

// What each button of a preset row does, by the button's class, given the row's position.
const ROW_ACTIONS = {
  'prompt-title': (i) => switchPreset(i),
  'prompt-rename': (i) => renamePreset(i),
  'prompt-import': (i) => importIntoPreset(i),
  'prompt-delete': (i) => deletePreset(i),
};

function isPosition(i) {
  return Number.isInteger(i) && i >= 0 && i < state.prompts.length;
}

// One listener serves every row the list shows now or later. The list is rendered afresh on every
// change of the presets, so a row's place among the rows is the position of its preset.
export function wirePresetList() {
  const list = byId('promptsList');
  list.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (button === null || button.disabled) return;
    const row = button.parentElement;
    if (row.parentElement !== list) return;
    const act = ROW_ACTIONS[button.className];
    if (act !== undefined) act([...list.children].indexOf(row));
  });
}

export function switchPreset(i) {
  if (!isPosition(i) || i === state.currentIndex) return;
  commitEdit();
  clearCountdown();
  stop();
  resetScroll();
  state.currentIndex = i;
  saveState(state);
  renderAll();
  showStatus(`已切换: ${currentPreset().title}`);
}

export function addPreset() {
  commitEdit();
  stop();
  resetScroll();
  state.prompts.push({ id: newPresetId(), title: '新预设', text: '' });
  state.currentIndex = state.prompts.length - 1;
  saveState(state);
  renderAll();
  showStatus(`已新建预设 (共 ${state.prompts.length})`);
}

export function deletePreset(i) {
  // A position that names no preset would otherwise report a deletion that never happened.
  if (!isPosition(i)) return;
  commitEdit();
  if (state.prompts.length === 1) {
    showStatus('至少保留一个预设');
    return;
  }
  state.prompts.splice(i, 1);
  if (state.currentIndex >= state.prompts.length) state.currentIndex = state.prompts.length - 1;
  else if (i < state.currentIndex) state.currentIndex -= 1;
  stop();
  resetScroll();
  saveState(state);
  renderAll();
  showStatus(`已删除 (剩 ${state.prompts.length})`);
}

export function renamePreset(i) {
  if (!isPosition(i)) return;
  commitEdit();
  const preset = state.prompts[i];
  const answer = window.prompt('重命名预设', preset.title);
  if (answer === null) return;
  const title = answer.trim();
  if (title !== '') preset.title = title;
  saveState(state);
  renderPresetList();
}

export function previousPreset() {
  if (state.currentIndex === 0) return;
  switchPreset(state.currentIndex - 1);
  startCountdown();
}

export function nextPreset() {
  if (state.currentIndex >= state.prompts.length - 1) return;
  switchPreset(state.currentIndex + 1);
  startCountdown();
}
