// The page's one state record: its shape, the repair of whatever storage holds,
// and the write-through save; beside it the playback state, which is never stored.
import { showWarning, clearWarning, holdWarning, releaseWarning } from './dom.js';
import { DEFAULT_STATE } from './defaults.js';

export { DEFAULT_STATE };

export const STORAGE_KEY = 'prompter-state';
const DEFAULT_SETTINGS = DEFAULT_STATE.settings;

const EMPTY_TITLE = '新预设';
const TITLE_MAX = 20;

// Shown after every refused save, so the user learns before exit that changes are not kept.
const SAVE_REFUSED_MESSAGE = '无法保存更改：本地存储已满或不可用，退出后本次修改将丢失';

// The page's one record, set once by initState at start-up and changed in place afterwards.
export let state;

// The text of the latest save the page made, or null before the first: what the shell is handed at
// its close, to make sure the store holds it once WebKit has finished writing. A save the storage
// refused counts too: the record is the user's newest work, and the shell can keep it where
// WebKit's limit would not.
let newest = null;

// The page's one playback state. A frame request is pending exactly while `playing` is on;
// a `lastFrameTime` of 0 means no frame has been seen since playback started.
export const playback = {
  playing: false,
  offset: 0,
  lastFrameTime: 0,
  frameRequest: null,
  countdownTimer: null,
};

// The floating flag is page state only, like playback: every start begins not floating.
export const floating = { on: false };

export function newPresetId() {
  return Date.now().toString(36) + Math.random().toString(36).slice(2, 7);
}

export function titleFromText(text) {
  const end = text.indexOf('\n');
  const line = (end < 0 ? text : text.slice(0, end)).trim();
  if (line === '') return EMPTY_TITLE;
  return line.length > TITLE_MAX ? line.slice(0, TITLE_MAX) + '…' : line;
}

export function freshState() {
  return {
    prompts: [{ id: newPresetId(), title: '预设 1', text: '' }],
    currentIndex: 0,
    settings: { ...DEFAULT_SETTINGS },
  };
}

function isObject(value) {
  return typeof value === 'object' && value !== null;
}

// Stored settings are taken as they are, unknown members included. Spreading defines own
// members, so a stored "__proto__" member stays plain data and never reaches the prototype.
function normalizeSettings(stored) {
  if (!isObject(stored) || Array.isArray(stored)) return { ...DEFAULT_SETTINGS };
  return { ...DEFAULT_SETTINGS, ...stored };
}

function normalizePreset(stored) {
  const source = isObject(stored) ? stored : {};
  const id = typeof source.id === 'string' ? source.id : newPresetId();
  const text = typeof source.text === 'string' ? source.text : '';
  const title = typeof source.title === 'string' ? source.title : titleFromText(text);
  return { id, title, text };
}

export function normalizeState(parsed) {
  const settings = normalizeSettings(isObject(parsed) ? parsed.settings : undefined);

  if (isObject(parsed) && typeof parsed.text === 'string' && !Array.isArray(parsed.prompts)) {
    const preset = { id: newPresetId(), title: titleFromText(parsed.text), text: parsed.text };
    return { prompts: [preset], currentIndex: 0, settings };
  }

  const stored = isObject(parsed) ? parsed : {};
  const prompts =
    Array.isArray(stored.prompts) && stored.prompts.length > 0
      ? stored.prompts.map(normalizePreset)
      : DEFAULT_STATE.prompts.map((preset) => ({ ...preset }));
  const index = stored.currentIndex;
  const currentIndex = Number.isInteger(index) ? Math.min(Math.max(index, 0), prompts.length - 1) : 0;
  return { prompts, currentIndex, settings };
}

export function loadState() {
  let stored;
  try {
    stored = localStorage.getItem(STORAGE_KEY);
  } catch {
    return freshState();
  }
  if (!stored) return freshState();
  try {
    return normalizeState(JSON.parse(stored));
  } catch {
    return freshState();
  }
}

export function saveState(record) {
  const text = JSON.stringify(record);
  newest = text;
  try {
    localStorage.setItem(STORAGE_KEY, text);
  } catch {
    // The in-memory record stays in force. Every refusal is told, and the action's own message
    // that follows in the same handler is shown after the warning instead of over it.
    showWarning(SAVE_REFUSED_MESSAGE);
    return;
  }
  // The whole record is stored now, so an earlier warning that changes are lost no longer holds.
  clearWarning();
}

export function newestRecord() {
  return newest;
}

// The storage takes saves even when the disk under it cannot keep them; the shell, which watches
// the disk, says when that is so, and the warning stays up for as long as it lasts.
export function showSavesKept(kept) {
  if (kept) releaseWarning();
  else holdWarning(SAVE_REFUSED_MESSAGE);
}

export function initState() {
  state = loadState();
  return state;
}

export function currentPreset() {
  return state.prompts[state.currentIndex];
}
