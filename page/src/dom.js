// Element lookup, the status line and the version texts.
// The version is config/app.json's, put in by the page build (page/vite.config.js).
export const APP_VERSION = `v${__QM_APP_VERSION__}`;
export const BUILD_DATE = '2026-10-28';

const STATUS_CLEAR_MS = 3000;

export function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error('Missing element #' + id);
  return element;
}

// A warning that changes will not be kept is in force for three seconds from its latest showing,
// or until clearWarning. Messages shown meanwhile follow it on the same line instead of hiding it.
let warning = null;

// The same warning held for as long as the shell says that the disk cannot keep saves (it is full
// or read-only), where the web view's storage takes every save without a word. The status line
// rests on it instead of going blank.
let held = null;

// The latest showing: its text and the warning it carries (null for a plain message).
let latest = { text: '', warning: null };

const WARNING_JOINER = ' · ';

function inForce() {
  return warning ?? held;
}

function restingText() {
  return held === null ? '' : held.text;
}

function render(text) {
  const line = byId('status');
  line.textContent = text;
  line.title = text;
  // The warning line stands in for the status line while the settings panel, and the status
  // line with it, is collapsed; the style sheet shows it only then.
  const warningLine = byId('saveWarning');
  const shown = inForce();
  warningLine.textContent = shown === null ? '' : shown.text;
  warningLine.hidden = shown === null;
}

// Each showing owns its timer, which empties the line only while the line still shows its text.
// A line that carries a warning still in force stays, so a warning shown again keeps its full time.
function show(text, carried) {
  latest = { text, warning: carried };
  render(text);
  setTimeout(() => {
    if (carried !== null && warning === carried) warning = null;
    const line = byId('status');
    const kept = latest.warning !== null && latest.warning === warning;
    render(line.textContent === text && !kept ? restingText() : line.textContent);
  }, STATUS_CLEAR_MS);
}

export function showStatus(message) {
  const text = String(message);
  const carried = inForce();
  if (carried === null) show(text, null);
  else show(carried.text + WARNING_JOINER + text, carried);
}

// The text of a failure for the status line: an error's message, else the value itself (the
// channel rejects with its error string).
export function reasonText(reason) {
  return reason instanceof Error ? reason.message : String(reason);
}

// Shows a warning that changes will not be kept; every call shows it anew for its full time.
export function showWarning(message) {
  warning = { text: String(message) };
  show(warning.text, warning);
}

// Ends the warning at once, because what it warned of no longer holds.
export function clearWarning() {
  if (warning === null) return;
  warning = null;
  const line = byId('status');
  render(latest.warning !== null && line.textContent === latest.text ? restingText() : line.textContent);
}

// Holds the warning until releaseWarning; a message on the line stays until its own time is up.
export function holdWarning(message) {
  held = { text: String(message) };
  const line = byId('status');
  render(line.textContent === '' ? held.text : line.textContent);
}

export function releaseWarning() {
  if (held === null) return;
  const released = held;
  held = null;
  const line = byId('status');
  render(line.textContent === released.text ? '' : line.textContent);
}

// The version texts are optional decoration: a missing element is skipped, never an error.
export function showVersion() {
  const texts = {
    appVersion: `墨岚笺 ${APP_VERSION} · 构建 ${BUILD_DATE}`,
    helpVersion: `版本 ${APP_VERSION}`,
    buildDate: BUILD_DATE,
  };
  for (const [id, text] of Object.entries(texts)) {
    const element = document.getElementById(id);
    if (element) element.textContent = text;
  }
}
