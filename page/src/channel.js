// The page's one way to native code. The shell's start script defines the channel core before
// any page script runs; the binding chunks reach it through this module of the main chunk.
export function invoke(cmd, args = {}) {
  return window.__QUILLMARQUEE_INTERNALS__.invoke(cmd, args);
}

// Lets the shell reach the page: the handler answers the shell's event of that name (its close,
// whether saves are kept). One handler a name; a later one replaces it.
export function onShellEvent(name, handler) {
  window.__QUILLMARQUEE_INTERNALS__.listen(name, handler);
}
