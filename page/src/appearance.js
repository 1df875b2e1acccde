// Appearance settings: applying them to the scroll area, the panel's controls, and opening and
// collapsing the settings panel.
import { state, saveState } from './state.js';
import { byId } from './dom.js';

// Each slider writes one numeric setting and echoes its value text in a label.
const SLIDERS = [
  { slider: 'speedSlider', label: 'speedValue', key: 'scrollSpeed' },
  { slider: 'fontSizeSlider', label: 'fontSizeValue', key: 'fontSize' },
  { slider: 'bgSlider', label: 'bgValue', key: 'bgTransparency' },
];

const FALLBACK_COLOR = '#ffffff';

export function applyAppearance(settings) {
  const content = byId('scrollContent');
  content.style.fontSize = `${settings.fontSize}px`;
  content.style.color = settings.fontColor;
  content.style.lineHeight = '1.4';
  content.classList.toggle('mirrored', Boolean(settings.mirrorMode));
  document.documentElement.style.setProperty('--bg-alpha', String(1 - settings.bgTransparency / 100));
}

export function saveAndApply() {
  saveState(state);
  applyAppearance(state.settings);
}

export function refreshSwatches() {
  for (const swatch of document.querySelectorAll('.swatch')) {
    swatch.classList.toggle('active', swatch.dataset.color === state.settings.fontColor);
  }
}

function setOpen(open) {
  byId('settingsPanel').classList.toggle('collapsed', !open);
  byId('settingsToggle').classList.toggle('active', open);
  document.body.classList.toggle('settings-open', open);
}

export function toggleSettings() {
  setOpen(byId('settingsPanel').classList.contains('collapsed'));
}

export function collapseSettings() {
  if (byId('settingsPanel').classList.contains('collapsed')) return;
  setOpen(false);
  // The style sheet alone decides the area's height once the panel is gone.
  byId('scrollArea').style.flex = '';
}

export function wireSettingsControls() {
  for (const { slider, label, key } of SLIDERS) {
    const input = byId(slider);
    input.addEventListener('input', () => {
      state.settings[key] = Number(input.value);
      byId(label).textContent = input.value;
      saveAndApply();
    });
  }
  for (const swatch of document.querySelectorAll('.swatch')) {
    swatch.addEventListener('click', () => {
      state.settings.fontColor = swatch.dataset.color || FALLBACK_COLOR;
      refreshSwatches();
      saveAndApply();
    });
  }
  const mirror = byId('mirrorToggle');
  mirror.addEventListener('change', () => {
    state.settings.mirrorMode = mirror.checked;
    saveAndApply();
  });
  const loop = byId('loopToggle');
  loop.addEventListener('change', () => {
    state.settings.loopPlayback = loop.checked;
    saveState(state);
  });
}
