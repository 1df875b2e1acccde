// Element lookup, the status line and the version texts.
export const APP_VERSION = 'v1.6.0';
export const BUILD_DATE = '2026-10-28';

const STATUS_CLEAR_MS = 3000;

export function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error('Missing element #' + id);
  return element;
}

// Each message owns its timer; a timer clears the line only while its own message still shows.
export function showStatus(message) {
  const line = byId('status');
  const text = String(message);
  line.textContent = text;
  setTimeout(() => {
    if (line.textContent === text) line.textContent = '';
  }, STATUS_CLEAR_MS);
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
