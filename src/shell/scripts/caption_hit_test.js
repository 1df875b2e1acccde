// The body of a function of x and y, a point of the page in CSS pixels, that the shell calls on
// a primary press: true when the element under the point carries the drag-region attribute in
// its bare form. The element itself must carry it, not an ancestor, so the bar's buttons are no
// caption.
const element = document.elementFromPoint(x, y);
return element !== null && element.getAttribute('data-quillmarquee-drag-region') === '';
