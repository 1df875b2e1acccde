// Start-up: runs once per document load, in this order, and then leaves everything to events.
import { initState, newestRecord, showSavesKept } from './state.js';
import { isWindows } from './platform.js';
import { byId, showVersion } from './dom.js';
import { invoke, onShellEvent } from './channel.js';
import { renderAll, renderFloatingButton } from './render.js';
import { setEditMode, commitEdit, wirePlainTextInput, wireCommitOnPause } from './edit.js';
import { togglePlay, startCountdown } from './engine.js';
import { addPreset, previousPreset, nextPreset, wirePresetList } from './presets.js';
import { toggleFloating } from './floating.js';
import { wireDragScrolling } from './drag.js';
import { toggleSettings, wireSettingsControls } from './appearance.js';

// The record is loaded before anything is rendered. The playback and floating state take their
// initial values when their module loads, which is before this line runs.
initState();

if (isWindows) {
  document.body.classList.add('windows');
  document.documentElement.classList.add('windows');
  byId('settingsPanel').classList.add('collapsed');
}

renderAll();
setEditMode(true);
wireDragScrolling();
wirePlainTextInput();
wireCommitOnPause();
wirePresetList();
showVersion();

// Handlers are wrapped so that none of them receives the event as an argument.
const CLICK_HANDLERS = [
  // The page does not wait for the answer: the program is ending, and its close takes the edit in.
  ['closeBtn', () => invoke('exit_app')],
  [
    'helpBtn',
    () => {
      byId('helpModal').hidden = false;
    },
  ],
  [
    'helpClose',
    () => {
      byId('helpModal').hidden = true;
    },
  ],
  ['settingsToggle', () => toggleSettings()],
  ['resetBtn', () => startCountdown()],
  ['prevBtn', () => previousPreset()],
  ['playPauseBtn', () => togglePlay()],
  ['nextBtn', () => nextPreset()],
  ['addPromptBtn', () => addPreset()],
];
for (const [id, handler] of CLICK_HANDLERS) {
  byId(id).addEventListener('click', handler);
}

wireSettingsControls();
byId('startFloatingBtn').addEventListener('click', () => toggleFloating());
renderFloatingButton();

// However the program closes (this close button, the window manager, a signal), the shell asks
// first: the edit is taken in, and the newest record goes to the shell, which makes sure the
// store holds it once WebKit has finished. While the disk cannot keep saves, the warning stays.
onShellEvent('closing', () => {
  commitEdit();
  return newestRecord();
});
onShellEvent('saves', (kept) => {
  showSavesKept(kept === 1);
  return true;
});
