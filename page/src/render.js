// Brings everything on the page that shows the state record up to date.
import { state, currentPreset } from './state.js';
import { byId } from './dom.js';
import { applyAppearance } from './appearance.js';
import { renderPresetList } from './presets.js';
import { renderPlayButton } from './engine.js';

const SLIDERS = [
  ['speedSlider', 'speedValue', 'scrollSpeed'],
  ['fontSizeSlider', 'fontSizeValue', 'fontSize'],
  ['bgSlider', 'bgValue', 'bgTransparency'],
];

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
  for (const swatch of document.querySelectorAll('.swatch')) {
    swatch.classList.toggle('active', swatch.getAttribute('data-color') === settings.fontColor);
  }
  applyAppearance(settings);
  renderPresetList();
  renderPlayButton();
}
