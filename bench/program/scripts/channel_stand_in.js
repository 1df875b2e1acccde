// Evaluated in Chromium before the page loads: the page calls the shell's channel only from its
// handlers, and in Chromium this stand-in answers null.
window.__QUILLMARQUEE_INTERNALS__ = {
  invoke: async () => null,
  metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
};
