// The preset list in the settings panel and the operations that add, switch, rename and
// delete presets.
import { state, newPresetId, saveState, currentPreset } from './state.js';
import { byId, showStatus } from './dom.js';
import { renderAll } from './render.js';
import { commitEdit } from './edit.js';
import { stop, resetScroll, clearCountdown, startCountdown } from './engine.js';
import { importIntoPreset } from './importer.js';

// The four buttons of a row, in their order; `act` receives the row's position.
const ROW_BUTTONS = [
  { className: 'prompt-title', title: '点击切换到此预设', act: (i) => switchPreset(i) },
  { className: 'prompt-rename', text: '✎', title: '重命名', act: (i) => renamePreset(i) },
  { className: 'prompt-import', text: '📂', title: '导入文件到此预设', act: (i) => importIntoPreset(i) },
  { className: 'prompt-delete', text: '×', title: '删除', act: (i) => deletePreset(i) },
];

function isPosition(i) {
  return Number.isInteger(i) && i >= 0 && i < state.prompts.length;
}

function rowLabel(preset, i) {
  return `${i + 1}. ${preset.title === '' ? '未命名' : preset.title}`;
}

export function renderPresetList() {
  const list = byId('promptsList');
  list.replaceChildren();
  const lone = state.prompts.length === 1;
  state.prompts.forEach((preset, i) => {
    const row = document.createElement('div');
    row.className = i === state.currentIndex ? 'prompt-row active' : 'prompt-row';
    for (const kind of ROW_BUTTONS) {
      const button = document.createElement('button');
      button.className = kind.className;
      button.textContent = kind.text ?? rowLabel(preset, i);
      button.title = kind.title;
      if (kind.className === 'prompt-delete') button.disabled = lone;
      button.addEventListener('click', () => kind.act(i));
      row.append(button);
    }
    list.append(row);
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
