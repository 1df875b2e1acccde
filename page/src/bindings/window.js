// The window service's page binding, for the window that shows this page.
import { invoke } from '../channel.js';

export function getCurrentWindow() {
  const label = window.__QUILLMARQUEE_INTERNALS__.metadata.currentWindow.label;
  return {
    label,
    setAlwaysOnTop(value) {
      return invoke('plugin:window|set_always_on_top', { label, value });
    },
  };
}
