// The page's one way to native code. The shell's start script defines the channel core before
// any page script runs; the binding chunks reach it through this module of the main chunk.
export function invoke(cmd, args = {}) {
  return window.__QUILLMARQUEE_INTERNALS__.invoke(cmd, args);
}
