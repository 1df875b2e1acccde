// A right press where the web view's menu would offer no editing asks for no menu at all. The
// shell drops every item but the editing ones, and a menu it then declines leaves the web view
// waiting for it: the press's release and the next press would be lost to the page, so a right
// press on the playing text would keep the next tap from stopping it.
(() => {
  const editsText = (target) => target instanceof HTMLElement && (target.isContentEditable ||
    ((target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) && target.selectionStart !== null));
  window.addEventListener('contextmenu', (event) => {
    const selection = document.getSelection();
    if (editsText(event.target) || (selection && !selection.isCollapsed)) return;
    event.preventDefault();
  }, true);
})();
