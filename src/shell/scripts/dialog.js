// Sends the page's alert and confirm boxes to the dialog service. prompt stays the web view's own
// modal prompt, which renaming a preset relies on.
(() => {
  const internals = window.__QUILLMARQUEE_INTERNALS__;
  if (!internals) return;

  // A box is shown, or refused, on the native side; either way the page goes on, so a failure
  // here is never the page's concern.
  function send(cmd, message) {
    try {
      internals.invoke(cmd, { message: String(message) }).catch(() => {});
    } catch {
      // The message could not even be turned into text; there is nothing to show.
    }
  }

  window.alert = (message = '') => {
    send('plugin:dialog|message', message);
  };

  // The native confirm answers at once and a channel call cannot, so this one answers false: a
  // caller that guards an action with it never goes ahead without the user's consent.
  window.confirm = (message = '') => {
    send('plugin:dialog|confirm', message);
    return false;
  };
})();
