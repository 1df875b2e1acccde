// The product's global script API. The page itself uses the channel core directly; this object is
// there for every document of the main frame, as the configuration turns the global API on.
(() => {
  const internals = window.__QUILLMARQUEE_INTERNALS__;
  if (!internals || window.__QUILLMARQUEE__) return;
  const api = {
    core: Object.freeze({ invoke: (cmd, args = {}) => internals.invoke(cmd, args) }),
  };
  Object.defineProperty(window, '__QUILLMARQUEE__', { value: api, enumerable: false });
})();
