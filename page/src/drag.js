// Drag scrolling: a press on the playing or paused text toggles playback, and a drag pauses it
// and moves the text by hand, faster than the pointer, as far as the playing layout reaches.
import { playback } from './state.js';
import { byId } from './dom.js';
import { isEditing, isEditable } from './edit.js';
import { pause, togglePlay, scrollLimit, applyOffset } from './engine.js';

export const DRAG_THRESHOLD_PX = 6;
export const DRAG_GAIN = 1.5;

export function wireDragScrolling() {
  const area = byId('scrollArea');
  const press = { active: false, startY: 0, startOffset: 0, dragging: false, limit: 0 };

  area.addEventListener('pointerdown', (event) => {
    if (isEditing()) return;
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    press.active = true;
    press.dragging = false;
    press.startY = event.clientY;
    press.startOffset = playback.offset;
    // Capture can fail for a pointer that is already gone; the press is followed all the same.
    try {
      area.setPointerCapture(event.pointerId);
    } catch {}
  });

  area.addEventListener('pointermove', (event) => {
    if (!press.active) return;
    const movement = event.clientY - press.startY;
    if (!press.dragging && Math.abs(movement) > DRAG_THRESHOLD_PX) {
      press.dragging = true;
      // The drag pauses without entering edit mode, so the text keeps its playing layout and
      // follows the pointer on screen. The limit is read once, as the drag begins, so that a move
      // costs no layout read.
      press.limit = scrollLimit();
      pause();
      event.preventDefault();
    }
    if (!press.dragging) return;
    const target = press.startOffset - movement * DRAG_GAIN;
    playback.offset = Math.min(Math.max(target, 0), press.limit);
    applyOffset();
  });

  const endPress = (event) => {
    if (!press.active) return;
    if (event.pointerId !== undefined) {
      try {
        area.releasePointerCapture(event.pointerId);
      } catch {}
    }
    if (!press.dragging) togglePlay();
    press.active = false;
    press.dragging = false;
  };
  area.addEventListener('pointerup', endPress);
  area.addEventListener('pointercancel', endPress);

  // While the text plays, is paused or waits for the countdown, a press must neither select text
  // nor move the focus.
  area.addEventListener('mousedown', (event) => {
    if (!isEditable()) event.preventDefault();
  });
}
