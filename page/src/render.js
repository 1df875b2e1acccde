// Brings what the page shows up to date with the state record and the playback state. Rendering
// only reads the state; the modules that change it call in here afterwards.
import { state, currentPreset, playback, floating } from './state.js';
import { byId } from './dom.js';

const SLIDERS = [
  ['speedSlider', 'speedValue', 'scrollSpeed'],
  ['fontSizeSlider', 'fontSizeValue', 'fontSize'],
  ['bgSlider', 'bgValue', 'bgTransparency'],
];

// The four buttons of a preset row, in their order. A row without a text of its own shows the
// preset's position and title; the preset list's one listener tells the buttons apart by class.
export const PRESET_ROW_BUTTONS = [
  { className: 'prompt-title', title: '点击切换到此预设' },
  { className: 'prompt-rename', text: '✎', title: '重命名' },
  { className: 'prompt-import', text: '📂', title: '导入文件到此预设' },
  { className: 'prompt-delete', text: '×', title: '删除' },
];

const FLOATING_FACES = {
  on: {
    text: '退出悬浮',
    background: 'rgba(251, 191, 36, 0.28)',
    borderColor: 'rgba(251, 191, 36, 0.8)',
    color: '#ffd66b',
    title: '退出悬浮（停止滚动并进入编辑状态）',
  },
  off: {
    text: '悬浮',
    background: 'rgba(74, 158, 255, 0.4)',
    borderColor: 'rgba(74, 158, 255, 0.7)',
    color: 'white',
    title: '悬浮模式（置顶、收起设置，并直接开始滚动）',
  },
};

export function applyAppearance(settings) {
  const content = byId('scrollContent');
  content.style.fontSize = `${settings.fontSize}px`;
  content.style.color = settings.fontColor;
  content.style.lineHeight = '1.4';
  content.classList.toggle('mirrored', Boolean(settings.mirrorMode));
  document.documentElement.style.setProperty('--bg-alpha', String(1 - settings.bgTransparency / 100));
}

export function renderSwatches() {
  for (const swatch of document.querySelectorAll('.swatch')) {
    swatch.classList.toggle('active', swatch.dataset.color === state.settings.fontColor);
  }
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
    for (const kind of PRESET_ROW_BUTTONS) {
      const button = document.createElement('button');
      button.className = kind.className;
      button.textContent = kind.text ?? rowLabel(preset, i);
      button.title = kind.title;
      if (kind.className === 'prompt-delete') button.disabled = lone;
      row.append(button);
    }
    list.append(row);
  });
}

// A preset's new title shown in its row, in place: a commit while the speaker types renames the
// preset, and rebuilding the list would take the focus from a row and the list's scroll position.
export function renderPresetTitle(i) {
  const button = byId('promptsList').children[i]?.querySelector('.prompt-title');
  if (button) button.textContent = rowLabel(state.prompts[i], i);
}

export function renderPlayButton() {
  const button = byId('playPauseBtn');
  button.textContent = playback.playing ? '⏸' : '▶';
  button.title = playback.playing ? '暂停' : '播放';
  button.classList.toggle('playing', playback.playing);
}

export function renderFloatingButton() {
  const face = floating.on ? FLOATING_FACES.on : FLOATING_FACES.off;
  const button = byId('startFloatingBtn');
  button.textContent = face.text;
  button.style.background = face.background;
  button.style.borderColor = face.borderColor;
  button.style.color = face.color;
  button.style.fontWeight = 'bold';
  button.title = face.title;
}

export function renderAll() {
  const preset = currentPreset();
  const settings = state.settings;
  // Plain text only: a script is never parsed as markup.
  byId('scrollContent').textContent = preset.text;
  for (const [slider, label, key] of SLIDERS) {
    const text = String(settings[key]);
    byId(slider).value = text;
    byId(label).textContent = text;
  }
  byId('mirrorToggle').checked = settings.mirrorMode === true;
  byId('loopToggle').checked = settings.loopPlayback === true;
  renderSwatches();
  applyAppearance(settings);
  renderPresetList();
  renderPlayButton();
}
