// Playback engine: moves the current preset's text up through the scroll area, one step per
// animation frame, and runs the 3-2-1 countdown that leads into playback.
import { state, currentPreset, DEFAULT_STATE, playback } from './state.js';
import { byId, showStatus } from './dom.js';
import { renderPlayButton } from './render.js';
import { commitEdit, setEditMode, holdScript } from './edit.js';

const COUNTDOWN_FROM = 3;
const COUNTDOWN_TICK_MS = 1000;

// A stored record keeps its settings unchecked, so a speed of 0, a negative one or one that is
// no finite number could leave the loop running for ever without reaching the end, or write
// NaN into the transform. Such a speed plays at the default speed instead.
function effectiveSpeed() {
  const speed = Number(state.settings.scrollSpeed);
  return Number.isFinite(speed) && speed > 0 ? speed : DEFAULT_STATE.settings.scrollSpeed;
}

function transformText(offset) {
  return `translateY(${-offset}px)${state.settings.mirrorMode ? ' scaleX(-1)' : ''}`;
}

function isBlank(text) {
  return text.trim() === '';
}

export function applyOffset() {
  byId('scrollContent').style.transform = transformText(playback.offset);
}

export function scrollLimit() {
  return byId('scrollContent').scrollHeight + byId('scrollArea').clientHeight;
}

export function onFrame(timestamp) {
  // The request that called us has fired; only a new one below is pending.
  playback.frameRequest = null;
  if (!playback.playing) return;
  const elapsed = playback.lastFrameTime !== 0 ? (timestamp - playback.lastFrameTime) / 1000 : 0;
  playback.lastFrameTime = timestamp;
  playback.offset += effectiveSpeed() * elapsed;
  const limit = scrollLimit();
  if (playback.offset >= limit) {
    if (state.settings.loopPlayback && limit > 0) {
      playback.offset = 0;
    } else {
      playback.offset = Math.max(limit, 0);
      stop();
    }
  }
  applyOffset();
  if (playback.playing) playback.frameRequest = requestAnimationFrame(onFrame);
}

export function play() {
  commitEdit();
  if (isBlank(currentPreset().text)) {
    showStatus('请输入或修改提示词文本');
    return;
  }
  playback.playing = true;
  playback.lastFrameTime = 0;
  // A loop that already runs goes on; its next frame advances nothing since the time was reset.
  if (playback.frameRequest === null) playback.frameRequest = requestAnimationFrame(onFrame);
  setEditMode(false);
  // A text that has run out (or whose end moved above the offset) starts again from the top;
  // kept at the end it would stop again on the first frame. The limit is read here, in the
  // playing layout, which the edit layout's minimum height would overstate.
  if (playback.offset >= scrollLimit()) {
    playback.offset = 0;
    applyOffset();
  }
  renderPlayButton();
}

function haltFrameLoop() {
  playback.playing = false;
  if (playback.frameRequest !== null) {
    cancelAnimationFrame(playback.frameRequest);
    playback.frameRequest = null;
  }
}

export function stop() {
  haltFrameLoop();
  // A countdown that still runs keeps the text out of reach until it plays.
  if (playback.countdownTimer === null) setEditMode(true);
  else holdScript();
  renderPlayButton();
}

export function pause() {
  haltFrameLoop();
  renderPlayButton();
}

export function resetScroll() {
  stop();
  playback.offset = 0;
  applyOffset();
}

export function togglePlay() {
  if (playback.playing) stop();
  else play();
}

// Setting the animation to none and reading the layout makes the web view drop the running
// animation, so clearing the inline value starts the style sheet's pulse from its beginning.
function showDigit(overlay, count) {
  overlay.textContent = String(count);
  overlay.hidden = false;
  overlay.style.animation = 'none';
  void overlay.offsetWidth;
  overlay.style.animation = '';
}

export function clearCountdown() {
  if (playback.countdownTimer === null) return;
  clearInterval(playback.countdownTimer);
  playback.countdownTimer = null;
  byId('countdownOverlay').hidden = true;
}

export function startCountdown() {
  commitEdit();
  if (isBlank(currentPreset().text)) {
    showStatus('请输入或导入提示词文本');
    return;
  }
  resetScroll();
  clearCountdown();
  holdScript();
  let count = COUNTDOWN_FROM;
  const overlay = byId('countdownOverlay');
  showDigit(overlay, count);
  playback.countdownTimer = setInterval(() => {
    count -= 1;
    if (count > 0) {
      showDigit(byId('countdownOverlay'), count);
    } else {
      clearCountdown();
      play();
      // A text emptied meanwhile (a new preset) does not play, and the speaker edits it again.
      if (!playback.playing) setEditMode(true);
    }
  }, COUNTDOWN_TICK_MS);
}
