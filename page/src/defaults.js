// The state record's defaults: what a fresh start holds. A module of its own that imports nothing,
// so that the page's tests can read the same values outside a page.
const DEFAULT_SETTINGS = Object.freeze({
  scrollSpeed: 30,
  fontSize: 48,
  bgTransparency: 70,
  fontColor: '#ffffff',
  mirrorMode: false,
  loopPlayback: true,
});

export const DEFAULT_STATE = Object.freeze({
  prompts: Object.freeze([Object.freeze({ id: 'default', title: '预设 1', text: '' })]),
  settings: DEFAULT_SETTINGS,
});
