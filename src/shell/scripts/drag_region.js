// Makes an element that carries the bare drag-region attribute act as the window's caption:
// a first press asks for a window drag, a second press for maximise or restore. Only presses on
// the element itself count, so its buttons stay ordinary buttons.
(() => {
  const attribute = 'data-quillmarquee-drag-region';
  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element)) return;
    if (!target.hasAttribute(attribute) || target.getAttribute(attribute) !== '') return;
    const internals = window.__QUILLMARQUEE_INTERNALS__;
    const label = internals.metadata.currentWindow.label;
    const command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize'
      : event.detail === 1 ? 'plugin:window|start_dragging' : null;
    if (command) internals.invoke(command, { label }).catch(() => {});
  });
})();
