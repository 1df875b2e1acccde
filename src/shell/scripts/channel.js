// The page side of the command channel, run at the start of every document of the main frame.
// The shell replaces the key placeholder with this run's invoke key before injecting the script;
// the key stays inside this closure and is sent with every message, never exposed to the page.
(() => {
  const key = '@QUILLMARQUEE_INVOKE_KEY@';
  const handler = window.webkit.messageHandlers.quillmarquee;
  const pending = new Map();
  let nextId = 1;

  function toBase64(view) {
    const bytes = view instanceof ArrayBuffer ? new Uint8Array(view) : new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      const body = JSON.stringify(raw ? { key, cmd, bytes: toBase64(args) } : { key, cmd, args });
      const id = nextId++;
      pending.set(id, { resolve, reject });
      handler.postMessage({ id, body });
    });
  }

  // The shell answers each call exactly once: a JSON text on success, the error text otherwise.
  function settle(id, ok, text) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(JSON.parse(text));
    else call.reject(text);
  }

  // The shell's own events into the page (its close, whether saves are kept): the page sets one
  // handler a name, and the shell's call of notify returns what the handler answers.
  const listeners = new Map();

  function listen(name, handler) {
    listeners.set(String(name), handler);
  }

  function notify(name, detail) {
    const handler = listeners.get(name);
    return handler === undefined ? undefined : handler(detail);
  }

  const internals = Object.freeze({
    invoke,
    settle,
    listen,
    notify,
    pattern: 'plain',
    metadata: Object.freeze({
      currentWindow: Object.freeze({ label: 'main' }),
      currentWebview: Object.freeze({ label: 'main' }),
    }),
  });
  Object.defineProperty(window, '__QUILLMARQUEE_INTERNALS__', { value: internals });
})();
