// Adds the dialog service to the global script API.
(() => {
  const api = window.__QUILLMARQUEE__;
  if (!api) return;
  const { invoke } = api.core;
  api.dialog = Object.freeze({
    open: (options = {}) => invoke('plugin:dialog|open', { options }),
    message: (message, options = {}) => invoke('plugin:dialog|message', { message, ...options }),
  });
})();
