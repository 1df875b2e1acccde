// The body of a function of command ("undo" or "redo") that the shell calls, in the world of
// editing_history.js, before it gives a key press to the web view's editing command: true when
// the command may run now. Without that script (a page without the script editor) nothing may.
const editing = globalThis.quillmarqueeEditingHistory;
return editing !== undefined && editing.allows(command);
