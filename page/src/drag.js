// Drag scrolling: a press on the playing or paused text toggles playback, and a drag moves the
// text by hand, faster than the pointer, as far as the playing layout reaches.
import { playback } from './state.js';
import { byId } from './dom.js';
import { isWindows } from './platform.js';
import { isEditing } from './edit.js';
import { stop, pause, togglePlay, scrollLimit, applyOffset } from './engine.js';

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
      // The limit of the playing layout, read before a stop lays the text out for editing, where
      // its minimum height of the whole area would allow an offset past the end of a short text.
      press.limit = scrollLimit();
      // On Windows the text stays where the drag puts it; elsewhere the drag enters edit mode.
      if (isWindows) pause();
      else stop();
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

  // While the text plays or is paused, a press must neither select text nor move the focus.
  area.addEventListener('mousedown', (event) => {
    if (!isEditing()) event.preventDefault();
  });
}
