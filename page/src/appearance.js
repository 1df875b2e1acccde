// Appearance settings: the panel's controls that change them, and opening and collapsing the
// settings panel.
import { state, saveState } from './state.js';
import { byId } from './dom.js';
import { applyAppearance, renderSwatches } from './render.js';

// Each slider writes one numeric setting and echoes its value text in a label.
const SLIDERS = [
  { slider: 'speedSlider', label: 'speedValue', key: 'scrollSpeed' },
  { slider: 'fontSizeSlider', label: 'fontSizeValue', key: 'fontSize' },
  { slider: 'bgSlider', label: 'bgValue', key: 'bgTransparency' },
];

const FALLBACK_COLOR = '#ffffff';

export function saveAndApply() {
  saveState(state);
  applyAppearance(state.settings);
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
      renderSwatches();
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
