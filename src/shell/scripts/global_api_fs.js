// Adds the file-system service to the global script API: the one read the program offers.
(() => {
  const api = window.__QUILLMARQUEE__;
  if (!api) return;
  const { invoke } = api.core;
  api.fs = Object.freeze({
    readTextFile: async (path) => {
      const encoded = await invoke('plugin:fs|read_text_file', { path });
      const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
      return new TextDecoder('utf-8').decode(bytes);
    },
  });
})();
